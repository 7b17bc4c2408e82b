// The replacements' argument and result conventions and the audio and controller services, on a
// synthetic console memory with fake platform records.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "halvane/audio.h"
#include "halvane/callbacks.h"
#include "halvane/controllers.h"
#include "halvane/events.h"
#include "halvane/renderer_context.h"
#include "halvane/replacements.h"
#include "halvane/time.h"
#include "testsupport/rdram.h"

namespace {

using vantor::RegisterContext;

// Calls each replacement routine the way game code would: arguments go into the MIPS argument
// registers, the routine gets the memory base and the register context, and results are read back
// from r2, r3 or console memory. The callbacks are set through free functions and outlive a test,
// so the base SetUp empties them before anything else. The audio and controller fixtures run that
// SetUp first and then install fakes. The fakes talk to the tests through variables at namespace
// scope, which their SetUp clears where they collect records.
class Replacements : public ::testing::Test {
protected:
    void SetUp() override {
        vantor::reset_register_context(ctx);
        // Registers hold 32-bit values sign-extended to 64 bits, hence the signed cast. With the
        // stack pointer here, the first stack argument lies 0x10 above it, at 0x80380010, which
        // the timer test relies on.
        ctx.r29 = static_cast<std::int32_t>(0x80380000u);
        halvane::set_callbacks({}, {}, {}, {}, {}, {}, {}, {});
        halvane::set_runtime_hooks({});
    }

    // Arguments left out are written as 0, so nothing from an earlier call in the same test
    // remains in r5 to r7.
    void set_args(std::uint32_t r4, std::uint32_t r5 = 0, std::uint32_t r6 = 0, std::uint32_t r7 = 0) {
        ctx.r4 = static_cast<std::int32_t>(r4);
        ctx.r5 = static_cast<std::int32_t>(r5);
        ctx.r6 = static_cast<std::int32_t>(r6);
        ctx.r7 = static_cast<std::int32_t>(r7);
    }

    testsupport::Rdram memory;
    // Initialized from memory, so it must stay declared after it; members are constructed in
    // declaration order.
    std::uint8_t* rdram = memory.base();
    RegisterContext ctx;
};

TEST_F(Replacements, sixty_four_bit_arithmetic_takes_high_word_first_pairs_and_splits_the_result) {
    // x travels in r4 and r5 and y in r6 and r7, high word first. v0 is the expected high word of
    // the result and v1 the low word, each sign-extended from 32 bits.
    struct Case {
        vantor::GameFunction* routine;
        std::uint64_t x, y;
        std::int64_t v0, v1;
    };
    // 2^32 / 2 is 0x80000000, whose low word has its top bit set and so reads back negative. -7 /
    // 2 truncates toward zero to -3, with a high word of all ones. The lowest signed value divided
    // by -1 yields itself, and division by zero yields all ones, where the host's own division
    // would be undefined. 0x1'0000'0001 times 3 puts a 3 in both words.
    const Case cases[] = {
        {divide_u64_vantor, 0x1'0000'0000, 2, 0, static_cast<std::int32_t>(0x80000000u)},
        {divide_s64_vantor, static_cast<std::uint64_t>(-7), 2, -1, -3},
        {divide_s64_vantor, 0x8000'0000'0000'0000, static_cast<std::uint64_t>(-1),
         static_cast<std::int32_t>(0x80000000u), 0},
        {divide_u64_vantor, 5, 0, -1, -1},
        {remainder_u64_vantor, 0x1'0000'0005, 0x1'0000'0000, 0, 5},
        {multiply_64_vantor, 0x1'0000'0001, 3, 3, 3},
    };
    for (const Case& c : cases) {
        set_args(static_cast<std::uint32_t>(c.x >> 32), static_cast<std::uint32_t>(c.x),
                 static_cast<std::uint32_t>(c.y >> 32), static_cast<std::uint32_t>(c.y));
        c.routine(rdram, &ctx);
        EXPECT_EQ(ctx.r2, c.v0) << std::hex << c.x << " " << c.y;
        EXPECT_EQ(ctx.r3, c.v1) << std::hex << c.x << " " << c.y;
    }
}

TEST_F(Replacements, address_to_physical_strips_only_the_direct_mapped_segments) {
    // Addresses from 0x80000000 to 0xBFFFFFFF keep their low 29 bits, so 0xB0000000 becomes
    // 0x10000000. The neighbours just outside, 0x7FFFFFFF and 0xC0000000, come back unchanged.
    // 0xC0000000 is also the one case that tells zero extension from sign extension, since its
    // result has bit 31 set.
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {
        {0x80725800, 0x00725800}, {0xB0000000, 0x10000000}, {0xBFFFFFFF, 0x1FFFFFFF},
        {0x00725800, 0x00725800}, {0xC0000000, 0xC0000000}, {0x7FFFFFFF, 0x7FFFFFFF},
    };
    for (const auto& [address, physical] : cases) {
        set_args(address);
        osAddressToPhysical_vantor(rdram, &ctx);
        EXPECT_EQ(ctx.r2, std::int64_t{physical}) << std::hex << address;  // zero-extended
    }
}

TEST_F(Replacements, eeprom_detect_reports_the_eeprom_kind_of_the_save_type) {
    // Save types 2 and 5 share kind 2, and values outside the known range, such as 6 and -1, must
    // give 0 like the types without an EEPROM.
    const std::pair<int, std::int32_t> cases[] = {{1, 1}, {2, 2}, {3, 0}, {4, 0}, {5, 2}, {0, 0}, {6, 0}, {-1, 0}};
    for (const auto& [save_type, kind] : cases) {
        EXPECT_EQ(halvane::eeprom_kind_of_save_type(save_type), kind) << save_type;
    }
    // No game has set a save type in this process.
    ctx.r2 = 99;
    osEepromDetect_vantor(rdram, &ctx);
    EXPECT_EQ(ctx.r2, 0);
}

TEST_F(Replacements, return_zero_and_no_operation_leave_every_other_register_alone) {
    // Register 0 is hardwired to zero on MIPS, so filling starts at 1. Each register gets a
    // different value, which makes a swap between two of them visible too.
    for (unsigned n = 1; n < 32; ++n) {
        vantor::gpr(ctx, n) = 0x1111 * n;
    }
    const RegisterContext before = ctx;
    osNoOperation_vantor(rdram, &ctx);
    EXPECT_EQ(std::memcmp(&before, &ctx, sizeof ctx), 0);
    osReturnZero_vantor(rdram, &ctx);
    EXPECT_EQ(ctx.r2, 0);
    // r2 is the one register allowed to change. Putting its old value back lets a single
    // comparison cover the rest of the context.
    ctx.r2 = before.r2;
    EXPECT_EQ(std::memcmp(&before, &ctx, sizeof ctx), 0);
}

TEST_F(Replacements, timer_set_reads_the_interval_queue_and_message_from_the_stack) {
    const std::uint32_t timer = 0x80300000;
    // A 64-bit argument takes an even-aligned register pair, so the countdown fills r6 and r7 and
    // r5 is skipped. That pushes the interval to the stack, high word first: 1 and 2 make
    // 0x1'0000'0002.
    set_args(timer, 0, 0, 0);  // countdown 0: the first expiry is one interval away
    memory.write_u32(0x80380010, 0x1);
    memory.write_u32(0x80380014, 0x2);
    memory.write_u32(0x80380018, 0x80200000);
    memory.write_u32(0x8038001C, 77);
    ctx.r2 = 99;
    osTimerSet_vantor(rdram, &ctx);
    const halvane::GameTimer record{rdram, timer};
    EXPECT_EQ(ctx.r2, 0);
    EXPECT_EQ(record.interval(), 0x1'0000'0002u);
    // The expiry is the current count plus the interval. The count at the call is not known here,
    // so only the lower bound can be checked.
    EXPECT_GE(record.expiry(), 0x1'0000'0002u);
    EXPECT_EQ(record.mq(), 0x80200000u);
    EXPECT_EQ(record.msg(), 77u);
}

TEST_F(Replacements, every_bound_address_appears_once) {
    const auto table = halvane::replacement_table();
    // The size is pinned, so adding or removing a replacement means changing this number as well.
    EXPECT_EQ(table.size(), 65u);
    std::vector<std::uint32_t> addresses;
    for (const halvane::Replacement& entry : table) {
        EXPECT_NE(entry.function, nullptr) << entry.name;
        addresses.push_back(entry.address);
    }
    std::sort(addresses.begin(), addresses.end());
    // Sorting puts equal addresses side by side, so finding no adjacent pair proves that there is
    // no duplicate.
    EXPECT_EQ(std::adjacent_find(addresses.begin(), addresses.end()), addresses.end());
}

TEST_F(Replacements, the_next_framebuffer_is_what_the_game_just_swapped_in) {
    set_args(0x80400000);
    osViFramebufferSwap_vantor(rdram, &ctx);
    osViNextFramebufferGet_vantor(rdram, &ctx);
    EXPECT_EQ(ctx.r2, static_cast<std::int32_t>(0x80400000u));
    // The current one changes only at a retrace.
    osViCurrentFramebufferGet_vantor(rdram, &ctx);
    // r2 still held the swapped-in address before this call, so the 0 has to come from the routine
    // itself.
    EXPECT_EQ(ctx.r2, 0);
}

TEST(GraphicsApiNames, without_a_renderer_callback_the_runtime_names_the_api_itself) {
    // This test uses no fixture, so it must empty the callbacks itself before checking the
    // built-in names.
    halvane::set_callbacks({}, {}, {}, {}, {}, {}, {}, {});
    EXPECT_EQ(halvane::renderer::get_graphics_api_name(2), "Vulkan");
    EXPECT_EQ(halvane::renderer::get_graphics_api_name(0), "Auto");
    EXPECT_EQ(halvane::renderer::get_graphics_api_name(7), "[Unknown graphics API]");
    halvane::renderer_callbacks named{};
    named.get_graphics_api_name = [](std::string& out, std::uint32_t api) { out = "api" + std::to_string(api); };
    // Once the callback is set it takes precedence: 7, unknown to the runtime a moment ago, now
    // gets the callback's name.
    halvane::set_callbacks({}, named, {}, {}, {}, {}, {}, {});
    EXPECT_EQ(halvane::renderer::get_graphics_api_name(7), "api7");
}

std::uint32_t fake_frames = 0;
// Holds the pointers as they were passed, without copying samples, so that a test can check that
// the buffer was queued in place.
std::vector<std::pair<const std::int16_t*, std::size_t>> queued_buffers;

class Audio : public Replacements {
protected:
    void SetUp() override {
        // Has to come first: the base SetUp empties the callbacks and would wipe out the fakes if
        // it ran afterwards.
        Replacements::SetUp();
        queued_buffers.clear();
        halvane::audio_callbacks audio{};
        audio.queue_samples = [](std::int16_t* samples, std::size_t count) {
            queued_buffers.emplace_back(samples, count);
        };
        audio.get_frames_remaining = [] { return fake_frames; };
        halvane::set_callbacks({}, {}, audio, {}, {}, {}, {}, {});
    }
};

TEST_F(Audio, remaining_bytes_keep_one_frame_of_lead_and_never_wrap) {
    struct Case {
        std::uint32_t rate, frames, bytes;
    };
    // The expected bytes are 4 per queued frame less rate / 60, held between 0 and 4 * rate / 60.
    // At 48000 Hz, 300 frames are 1200 bytes, less 800 gives 400; 200 frames give exactly 0, and
    // 150 would go negative but stop at 0. With 0xFFFFFFFF frames the byte count no longer fits 32
    // bits, yet the upper limit must still hold.
    const Case cases[] = {
        {48000, 300, 400},
        {48000, 150, 0},
        {48000, 200, 0},
        // Far more queued than the game expects: stops at one frame of stereo samples (4 * 800).
        {48000, 5000, 3200},
        {48000, 0xFFFFFFFF, 3200},
        {44100, 100000, 4 * 735},
    };
    for (const Case& c : cases) {
        halvane::set_audio_frequency(c.rate);
        fake_frames = c.frames;
        osAudioRemainingGet_vantor(rdram, &ctx);
        EXPECT_EQ(ctx.r2, std::int64_t{c.bytes}) << c.rate << " Hz, " << c.frames << " frames";
    }
}

TEST_F(Audio, without_an_audio_record_one_hundred_bytes_count_as_queued) {
    halvane::set_callbacks({}, {}, {}, {}, {}, {}, {}, {});
    halvane::set_audio_frequency(48000);
    EXPECT_EQ(halvane::get_remaining_audio_bytes(), 0u);
    // At 4000 Hz the lead is 4000 / 60 = 66 bytes, so 100 queued bytes leave 34. At 48000 Hz the
    // lead of 800 exceeds the 100 and the result is 0.
    halvane::set_audio_frequency(4000);
    EXPECT_EQ(halvane::get_remaining_audio_bytes(), 34u);
}

TEST_F(Audio, buffers_queue_their_samples_in_place_and_the_rate_comes_back) {
    // The length is in bytes and samples are 16 bits wide: 7 bytes make 3 samples with the odd
    // byte dropped, while 1 byte makes none and must not reach the callback at all.
    set_args(0x80500000, 7);
    osAudioBufferQueue_vantor(rdram, &ctx);
    set_args(0x80500000, 1);
    osAudioBufferQueue_vantor(rdram, &ctx);
    ASSERT_EQ(queued_buffers.size(), 1u);
    EXPECT_EQ(queued_buffers[0].first, reinterpret_cast<const std::int16_t*>(rdram + 0x500000));
    EXPECT_EQ(queued_buffers[0].second, 3u);

    // The argument is sign-extended on its way in, but the returned rate must be zero-extended, so
    // a rate with bit 31 set tells the two apart.
    set_args(0xFFFF0000u);
    osAudioFrequencySet_vantor(rdram, &ctx);
    EXPECT_EQ(ctx.r2, std::int64_t{0xFFFF0000u});
    EXPECT_EQ(halvane::get_audio_rate(), 0xFFFF0000u);
}

TEST(StickShaping, the_host_stick_is_shaped_to_the_console_octagon) {
    struct Case {
        float x, y;
        int shaped_x, shaped_y;
    };
    // Full deflection along an axis gives 82 and on the diagonal 69 per axis. (1, 1) lies outside
    // the unit circle and lands on the same point as (0.7071, 0.7071). (1, 0.5) keeps its slope
    // and ends at 75 and 37. Half deflection gives 41, half of 82, and negative input mirrors
    // positive.
    const Case cases[] = {
        {1.0f, 0.0f, 82, 0},   {1.0f, 1.0f, 69, 69},     {0.7071f, 0.7071f, 69, 69},
        {1.0f, 0.5f, 75, 37},  {0.0f, 0.0f, 0, 0},       {-1.0f, 0.0f, -82, 0},
        {0.0f, -1.0f, 0, -82}, {-1.0f, -1.0f, -69, -69}, {0.5f, 0.0f, 41, 0},
    };
    for (const Case& c : cases) {
        const halvane::StickPosition shaped = halvane::shape_stick(c.x, c.y);
        EXPECT_EQ(shaped.x, c.shaped_x) << c.x << ", " << c.y;
        EXPECT_EQ(shaped.y, c.shaped_y) << c.x << ", " << c.y;
    }
}

std::vector<std::pair<int, bool>> rumbles;

class Controllers : public Replacements {
protected:
    void SetUp() override {
        Replacements::SetUp();
        rumbles.clear();
        halvane::input_callbacks input{};
        // The button word carries the port number, so each pad record shows which port filled it.
        // Port 3 writes values too but returns false, and those values must then be ignored.
        input.get_input = [](int port, std::uint16_t* buttons, float* x, float* y) {
            *buttons = static_cast<std::uint16_t>(0x1000 + port);
            *x = 1.0f;
            *y = 0.5f;
            return port != 3;
        };
        input.set_rumble = [](int port, bool on) { rumbles.emplace_back(port, on); };
        // Ports 0 and 2 have a controller, and port 2 alone reports a pak.
        input.get_connected_device_info = [](int port) {
            return port % 2 == 0 ? halvane::ConnectedDeviceInfo{1, port == 2 ? 1u : 0u}
                                 : halvane::ConnectedDeviceInfo{};
        };
        halvane::set_callbacks({}, {}, {}, input, {}, {}, {}, {});
        // Marker values make it visible which records a routine leaves untouched. A status record
        // takes 4 bytes, with the type in the first two, the pak status at 2 and the error at 3. A
        // pad record takes 6, with buttons first, the stick at 2 and 3 and the error at 4.
        for (std::uint32_t port = 0; port < 4; ++port) {
            memory.write_u16(status_array + 4 * port, 0x77);
            memory.write_u8(pads + 6 * port + 4, 0xEE);
        }
    }

    void read_pads() {
        set_args(pads);
        osControllerReadGet_vantor(rdram, &ctx);
    }

    static constexpr std::uint32_t pattern_byte = 0x80330003;
    static constexpr std::uint32_t status_array = 0x80330010;
    static constexpr std::uint32_t pads = 0x80330040;
};

TEST_F(Controllers, reading_before_the_ports_are_set_up_writes_no_pad) {
    // SetUp installs the input callbacks but does not call osControllerInit, and no test above
    // does. This test has to stay ahead of those that do.
    read_pads();
    for (std::uint32_t port = 0; port < 4; ++port) {
        EXPECT_EQ(memory.read_u8(pads + 6 * port + 4), 0xEE);
    }
}

TEST_F(Controllers, connected_ports_form_the_pattern_and_the_others_report_no_controller) {
    set_args(0, pattern_byte, status_array);
    osControllerInit_vantor(rdram, &ctx);
    EXPECT_EQ(ctx.r2, 0);
    // One bit per connected port: ports 0 and 2 give 1 + 4 = 5.
    EXPECT_EQ(memory.read_u8(pattern_byte), 5);
    const std::uint8_t errors[] = {0, 8, 0, 8};
    // Empty ports keep the 0x77 marker, since with error 8 the type is not written.
    const std::uint16_t device_types[] = {5, 0x77, 5, 0x77};
    const std::uint8_t pak_status[] = {0, 0, 1, 0};
    for (std::uint32_t port = 0; port < 4; ++port) {
        EXPECT_EQ(memory.read_u8(status_array + 4 * port + 3), errors[port]) << port;
        EXPECT_EQ(memory.read_u16(status_array + 4 * port), device_types[port]) << port;
        if (errors[port] == 0) {
            EXPECT_EQ(memory.read_u8(status_array + 4 * port + 2), pak_status[port]) << port;
        }
    }

    read_pads();
    // Port 1 is included although it has no controller: what fills a pad is the input callback
    // returning true, not the pattern from the setup call.
    for (std::uint32_t port = 0; port < 3; ++port) {
        EXPECT_EQ(memory.read_u16(pads + 6 * port), 0x1000 + port);
        // The fake stick at (1.0, 0.5) passes through the same shaping as above and arrives as 75
        // and 37.
        EXPECT_EQ(memory.read_s8(pads + 6 * port + 2), 75);
        EXPECT_EQ(memory.read_s8(pads + 6 * port + 3), 37);
        EXPECT_EQ(memory.read_u8(pads + 6 * port + 4), 0);
    }
    EXPECT_EQ(memory.read_u8(pads + 6 * 3 + 4), 0xEE);  // no input: the record keeps its error byte
}

TEST_F(Controllers, rumble_follows_the_port_bound_into_the_pak_record) {
    const std::uint32_t pak = 0x80340000;
    set_args(0, pak, 2);
    osRumbleInit_vantor(rdram, &ctx);
    EXPECT_EQ(memory.read_u32(pak + 8), 2u);
    // This sets r5 and r6 to 0, so port 2 can only come from the pak record at offset 8. Stop runs
    // on the same registers, so Start must leave r4 as it was.
    set_args(pak);
    osRumbleStart_vantor(rdram, &ctx);
    osRumbleStop_vantor(rdram, &ctx);
    EXPECT_EQ(rumbles, (std::vector<std::pair<int, bool>>{{2, true}, {2, false}}));
}

}  // namespace
