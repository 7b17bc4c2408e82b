// The load filter and the resampler as command writers: the frames and bytes a request needs,
// loops and the zero fill past a sample's end, the pitch and the chunk carry, and what their
// parameters change.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "synth_harness.h"

namespace {

using namespace sound_test;
using game::FilterParam;

// The records the loader reads are planted at these fixed places, 0x100 bytes apart, so that the
// loop record with its decoder state and the codebook each have room before the next one begins.
constexpr std::uint32_t table_address = 0x80380000;
constexpr std::uint32_t loop_address = 0x80380100;
constexpr std::uint32_t book_address = 0x80380200;
constexpr std::uint32_t offset_address = 0x80330000;  // the pull's DMEM offset halfword
// A cartridge address. The DMA requests are compared with it directly, while the load commands
// carry the place in memory where its bytes arrive, which sample_rdram gives.
constexpr std::uint32_t sample_base = sample_rom + 0x100;

constexpr auto code(FilterParam param) { return static_cast<std::uint32_t>(param); }

// Runs the real filters of voice 0 in emulated memory. A test writes a loop record if it needs
// one, then the wave table through set_table, then pulls. Each pull yields a command list that is
// compared as text, and the loader's fields show what it carries over to the next pull.
class LoaderTest : public SynthTest {
protected:
    LoaderTest() : SynthTest(VoiceFilters::real) {
        create(1, 8);
        const game::AdpcmBook book{rdram.base(), book_address};
        // Order 2 with one predictor makes 2 x 16 x 1 = 32 bytes of codebook, the 0x20 that
        // codebook() expects in its command. A test that changes either value has to expect
        // another command.
        book.order().set(2);
        book.predictor_count().set(1);
    }

    game::LoadFilter loader() { return voice(0).load_filter(); }

    // Fills the wave table and hands it to the loader. The loop record and the book must be
    // complete before this call, because the loader takes the loop's start, end, count and state
    // and the book's size from them while it handles the parameter. A `loop` of 0 stands for a
    // sample without a loop record.
    void set_table(game::WaveKind kind, std::int32_t length, std::uint32_t base = sample_base, std::uint32_t loop = 0) {
        const game::WaveTable table{rdram.base(), table_address};
        table.base().set(base);
        table.length().set(length);
        table.kind().set(static_cast<std::uint8_t>(kind));
        table.loop().set(loop);
        table.book().set(book_address);
        call(load_filter_set_param, {loader().address(), code(FilterParam::set_wave_table), table_address});
    }
    // Start and end count samples, and the end is the first sample that is not played: 20 to 52 is
    // a body of 32 samples. This writes only the record; the loader learns of it when set_table
    // passes loop_address.
    void set_loop(std::int32_t start, std::int32_t end, std::int32_t count) {
        const game::SampleLoop loop{rdram.base(), loop_address};
        loop.start().set(start);
        loop.end().set(end);
        loop.count().set(count);
    }

    // One pull of the loader into the list; its commands as text, the DMEM offset afterwards.
    std::vector<std::string> pull(std::int32_t samples, std::int16_t offset = 0x140) {
        // This halfword is both input and output. It tells the pull where in DMEM to put its
        // output, and the pull leaves there the offset at which the requested samples really
        // begin, which offset() reads back.
        rdram.write_u16(offset_address, static_cast<std::uint16_t>(offset));
        // The routine comes from the loader's own field, so the kind given to the last set_table
        // decides which pull runs. It returns the address just after its last command.
        const std::uint32_t end = call(loader().pull_handler().get(), {loader().address(), offset_address, samples, 0,
                                                                       list_address});
        // A command takes 8 bytes, so the distance from the list's start gives the number of
        // commands.
        return command_list_text(rdram, list_address, (end - list_address) / 8);
    }
    std::int16_t offset() const { return rdram.read_s16(offset_address); }

    // Command lines with the addresses they carry.
    std::string load_from(std::uint32_t rom) { return command_text(0x04000000, physical(sample_rdram(rom)) & ~7u); }
    // The coefficients begin 8 bytes into the book, after its order and predictor count.
    std::string codebook() { return command_text(0x0B000020, physical(book_address + 8)); }
    // The flags land in bits 16 to 23. The expected lists use 1 for the first decode after a table
    // is set, 0 for a decode that goes on from the saved state, and 2 for one that starts from the
    // loop state.
    std::string decode(std::uint32_t flags) {
        return command_text(0x01000000 | flags << 16, physical(loader().decoder_state().get()));
    }
    std::string set_loop_state() { return command_text(0x0F000000, physical(loader().loop_state().get())); }
    // `in` fills the low half of the first word, `out` and `bytes` the two halves of the second:
    // (0x002, 0x140, 224) gives 0x08000002 and 0x014000E0. In front of a load, `in` is the DMEM
    // place the bytes are loaded to.
    static std::string set_buffer(std::uint32_t in, std::uint32_t out, std::uint32_t bytes) {
        return command_text(0x08000000 | in, out << 16 | bytes);
    }

    // The DMA requests, as (cartridge address, bytes).
    std::vector<std::pair<std::uint32_t, std::uint32_t>> dma_requests() {
        // Recorded calls add up over a test, so the result covers all its pulls so far, in order.
        // Each request must also carry the loader's DMA state as its third argument.
        std::vector<std::pair<std::uint32_t, std::uint32_t>> requests;
        for (const auto& c : fakes.calls_to("dma")) {
            EXPECT_EQ(c.a[2], loader().dma_state().get());
            requests.emplace_back(c.a[0], c.a[1]);
        }
        return requests;
    }
};

TEST_F(LoaderTest, an_adpcm_request_decodes_whole_frames_and_the_next_takes_the_rest_of_the_last_one) {
    // A frame is 9 bytes for 16 samples, so the first request of 160 samples is exactly 10 frames:
    // 90 bytes read and 160 x 2 = 320 bytes decoded.
    set_table(game::WaveKind::adpcm, 9 * 100);
    EXPECT_EQ(pull(160), (std::vector<std::string>{
                             codebook(),
                             set_buffer(0x000, 0, 96),  // 90 bytes of frames, rounded for alignment
                             load_from(sample_base),
                             set_buffer(0x000, 0x140, 320),
                             decode(0x01),
                         }));
    EXPECT_EQ(offset(), 0x140 + 32) << "past the state block";
    // The request ended on a frame boundary, so no decoded samples wait for the next one.
    EXPECT_EQ(loader().frame_position().get(), 0);
    EXPECT_EQ(loader().position().get(), 160);
    EXPECT_EQ(loader().read_position().get(), sample_base + 90);
    EXPECT_EQ(loader().first().get(), 0);

    // 100 samples: 7 frames, decoded whole, 4 samples into the last. Their bytes start 2 bytes
    // past an 8-byte boundary.
    EXPECT_EQ(pull(100), (std::vector<std::string>{
                             codebook(),
                             set_buffer(0x000, 0, 72),
                             load_from(sample_base + 90),
                             set_buffer(0x002, 0x140, 224),
                             decode(0x00),
                         }));
    EXPECT_EQ(loader().frame_position().get(), 4);
    EXPECT_EQ(loader().read_position().get(), sample_base + 153);

    // 12 samples wait in the state's frame: 40 more need 28, two frames, after them.
    const std::vector<std::string> third = pull(40);
    // Index 3 is the decode's buffer command, after the codebook and the two commands of the load.
    // Its input starts 1 byte in because 153 is one past a multiple of 8.
    EXPECT_EQ(third.at(3), set_buffer(0x001, 0x140, 64));
    // The first 4 samples of the state's frame were already played, so the output starts 4 x 2 = 8
    // bytes into it.
    EXPECT_EQ(offset(), 0x140 + 8);
    EXPECT_EQ(loader().frame_position().get(), 12);
    // The requests ask for the exact bytes, 10, 7 and 2 frames of 9. Rounding to multiples of 8
    // shows only in the load commands.
    EXPECT_EQ(dma_requests(), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{
                                  {sample_base, 90}, {sample_base + 90, 63}, {sample_base + 153, 18}}));
}

// The loop start, sample 20, lies 4 samples into frame 1. That frame comes from the loop state, so
// bytes are read again only from frame 2, at 18. Of the 32 samples of the body 12 are in the
// state, and the other 20 need two frames. The first 52 samples end at 0x160 + 104 = 0x1C8; the
// next pass is decoded at 0x200, begins 4 samples in at 0x208, and its 64 bytes are moved down to
// 0x1C8 to close the gap.
TEST_F(LoaderTest, an_adpcm_loop_end_inside_a_request_decodes_the_body_again_and_moves_it_behind) {
    set_loop(20, 52, 2);
    set_table(game::WaveKind::adpcm, 9 * 100, sample_base, loop_address);
    // Up to the loop end: 52 samples; then the body twice, 32 and 16 samples, from the loop
    // record's state (the frame of the loop start, 4 samples in) and the frames after it.
    EXPECT_EQ(pull(100), (std::vector<std::string>{
                             codebook(),
                             set_buffer(0x000, 0, 40),
                             load_from(sample_base),
                             set_buffer(0x000, 0x140, 104),
                             decode(0x01),
                             set_buffer(0x000, 0, 24),
                             load_from(sample_base + 18),
                             set_loop_state(),
                             set_buffer(0x002, 0x200, 40),
                             decode(0x02),
                             command_text(0x0A000208, 0x01C80040),  // behind the 52 samples
                             set_buffer(0x000, 0, 16),
                             load_from(sample_base + 18),
                             set_loop_state(),
                             set_buffer(0x002, 0x220, 8),
                             decode(0x02),
                             command_text(0x0A000228, 0x02080020),
                         }));
    EXPECT_EQ(offset(), 0x160);
    EXPECT_EQ(loader().loops_left().get(), 0);
    // The second pass stops after 16 samples, at 20 + 16 = 36. That is 4 samples into frame 2,
    // whose 9 bytes have been read: 18 + 9 = 27.
    EXPECT_EQ(loader().position().get(), 36);
    EXPECT_EQ(loader().frame_position().get(), 4);
    EXPECT_EQ(loader().read_position().get(), sample_base + 27);
}

// In the third case 200 - 120 = 80 bytes are left. They fill DMEM from 0x140, and the other 120 -
// 80 = 40 bytes of the request are cleared from 0x190. A load is padded to a multiple of 8 above
// what it needs, so even 80 becomes 88.
TEST_F(LoaderTest, a_raw_request_loads_from_the_aligned_address_and_clears_what_lies_past_the_end) {
    const struct {
        const char* scenario;
        std::uint32_t base;
        std::uint32_t read_from;  // bytes into the sample
        std::int32_t samples;
        std::vector<std::string> commands;
        // A sample that starts 2 bytes past a boundary is loaded from the boundary, so its first
        // sample lies at 0x142.
        std::int16_t offset;
        // Counted in samples since the case's set_table. It stays 0 when nothing of the request
        // lies inside the sample, although the read position moves in that case too.
        std::int32_t position;
    } cases[] = {
        {"inside", sample_base, 0, 40, {set_buffer(0x140, 0, 88), load_from(sample_base)}, 0x140, 40},
        {"unaligned bytes", sample_base + 2, 0, 10, {set_buffer(0x140, 0, 24), load_from(sample_base)}, 0x142, 10},
        {"40 bytes past the end",
         sample_base,
         120,
         60,
         {set_buffer(0x140, 0, 88), load_from(sample_base + 120), command_text(0x02000190, 40)},
         0x140,
         60},
        {"all past the end", sample_base, 200, 20, {command_text(0x02000140, 40)}, 0x140, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scenario);
        set_table(game::WaveKind::raw16, 200, c.base);
        // This has to follow set_table, which puts the read position at the table's base.
        loader().read_position().set(c.base + c.read_from);
        EXPECT_EQ(pull(c.samples), c.commands);
        EXPECT_EQ(offset(), c.offset);
        EXPECT_EQ(loader().position().get(), c.position);
        EXPECT_EQ(loader().read_position().get(), c.base + c.read_from + 2 * static_cast<std::uint32_t>(c.samples))
            << "it moves on even past the end";
    }
}

TEST_F(LoaderTest, a_raw_loop_pass_loads_at_the_next_8_byte_boundary_and_moves_when_it_lands_apart) {
    // Samples 0 to 5 fill 12 bytes, up to 0x14C. The body, samples 2 to 5, starts at byte 4 of the
    // sample, so a load to 0x150 puts it at 0x154, and 8 bytes move back to 0x14C. The next pass
    // is loaded to 0x158, and only its first 2 samples are needed.
    set_loop(2, 6, 3);
    set_table(game::WaveKind::raw16, 200, sample_base, loop_address);
    EXPECT_EQ(pull(12), (std::vector<std::string>{
                            set_buffer(0x140, 0, 16),
                            load_from(sample_base),
                            set_buffer(0x150, 0, 16),  // 0x14C padded
                            load_from(sample_base + 4),
                            command_text(0x0A000154, 0x014C0008),
                            set_buffer(0x158, 0, 16),
                            load_from(sample_base + 4),
                            command_text(0x0A00015C, 0x01540004),
                        }));
    // Two of the three repeats have begun. The second stopped 2 samples into the body, at sample 2
    // + 2 = 4, which is byte 8.
    EXPECT_EQ(loader().loops_left().get(), 1);
    EXPECT_EQ(loader().position().get(), 4);
    EXPECT_EQ(loader().read_position().get(), sample_base + 8);
}

TEST_F(LoaderTest, a_wave_table_sets_the_pull_of_its_kind_and_a_reset_rewinds_to_its_start) {
    set_loop(10, 90, 5);
    game::AdpcmLoop loop{rdram.base(), loop_address};
    // The 32 bytes all differ and none is 0, so a copy that is short or shifted cannot compare
    // equal.
    for (std::uint32_t i = 0; i < 32; ++i) {
        rdram.write_u8(loop.state_address() + i, static_cast<std::uint8_t>(i + 1));
    }
    // This comes before set_table because the loader works out the codebook's bytes while it takes
    // the table.
    game::AdpcmBook{rdram.base(), book_address}.predictor_count().set(3);
    // The length is 5 bytes more than 20 frames. The loader cuts it to 180 in the table record
    // itself, not just in its own fields.
    set_table(game::WaveKind::adpcm, 9 * 20 + 5, sample_base, loop_address);
    const game::WaveTable table{rdram.base(), table_address};
    EXPECT_EQ(loader().pull_handler().get(), game::address::adpcm_pull);
    EXPECT_EQ(table.length().get(), 9 * 20) << "whole frames";
    EXPECT_EQ(loader().book_bytes().get(), 2 * 16 * 3) << "order x 16 x predictors";
    EXPECT_EQ(loader().loop_start().get(), 10);
    EXPECT_EQ(loader().loop_end().get(), 90u);
    EXPECT_EQ(loader().loops_left().get(), 5);
    EXPECT_EQ(rdram.read_bytes(loader().loop_state().get(), 32), rdram.read_bytes(loop.state_address(), 32));

    // These fields change while a sample plays, so they are moved off their start values for the
    // reset to put back. The loop bounds and the pull routine are left alone and have to survive
    // it.
    loader().position().set(77);
    loader().frame_position().set(3);
    loader().loops_left().set(1);
    loader().read_position().set(sample_base + 99);
    call(load_filter_set_param, {loader().address(), code(FilterParam::reset), 0});
    EXPECT_EQ(loader().position().get(), 0);
    EXPECT_EQ(loader().frame_position().get(), 0);
    EXPECT_EQ(loader().first().get(), 1);
    EXPECT_EQ(loader().read_position().get(), sample_base);
    EXPECT_EQ(loader().loops_left().get(), 5) << "restored";
    EXPECT_EQ(loader().loop_start().get(), 10);
    EXPECT_EQ(loader().pull_handler().get(), game::address::adpcm_pull);

    // The table before this one had a loop ending at 90. One without a loop record has to clear
    // that end, or the raw sample would repeat there.
    set_table(game::WaveKind::raw16, 64);
    EXPECT_EQ(loader().pull_handler().get(), game::address::raw16_pull);
    EXPECT_EQ(loader().loop_end().get(), 0u) << "no loop record";
    EXPECT_EQ(table.length().get(), 64) << "raw lengths stay";
    set_table(static_cast<game::WaveKind>(7), 64);
    EXPECT_EQ(loader().pull_handler().get(), game::address::raw16_pull) << "an unknown kind keeps the pull";
    EXPECT_EQ(call(load_filter_set_param, {loader().address(), code(FilterParam::set_source), 0x80123450}), 0u);
    EXPECT_EQ(loader().source().get(), 0u) << "the loader has no source";
}

// The resampler over a recording source that writes nothing.
class ResamplerTest : public LoaderTest {
protected:
    static constexpr std::uint32_t source = 0x80330100;
    static constexpr std::uint32_t source_pull = 0x80400300;
    static constexpr std::uint32_t source_set_param = 0x80400310;

    // The source's pull returns its fifth argument, the list address, unchanged. It thus adds no
    // commands, and the lists the tests compare hold the resampler's own commands alone.
    ResamplerTest() {
        fakes.bind(source_pull, "source pull", [](std::uint8_t* memory, vantor::RegisterContext* ctx) {
            game::set_result(ctx, game::argument(memory, ctx, 4));
        });
        fakes.bind(source_set_param, "source set",
                   [](std::uint8_t*, vantor::RegisterContext* ctx) { game::set_result(ctx, 0); });
        // The resampler finds the two recorders through the routine addresses stored in this
        // filter record.
        call(init_filter, {source, source_pull, source_set_param, 0});
        resampler().source().set(source);
    }

    game::Resampler resampler() { return voice(0).resampler(); }

    // Hides the loader's pull of the same name. It calls resampler_pull directly with an output
    // offset of 0; the expected commands take the source's samples from 0x140.
    std::vector<std::string> pull(std::int32_t samples) {
        rdram.write_u16(offset_address, 0x000);
        const std::uint32_t end =
            call(resampler_pull, {resampler().address(), offset_address, samples, 0x500, list_address});
        return command_list_text(rdram, list_address, (end - list_address) / 8);
    }
    // The sample counts asked of the source since the recorded calls were last cleared, in order.
    std::vector<std::int32_t> pulled() const {
        std::vector<std::int32_t> samples;
        for (const auto& c : fakes.calls_to("source pull")) {
            EXPECT_EQ(c.a[3], 0x500u) << "the sample offset is handed on";
            samples.push_back(static_cast<std::int32_t>(c.a[2]));
        }
        return samples;
    }
    std::string resample(std::uint32_t first, std::uint32_t pitch) {
        return command_text(0x05000000 | first << 16 | pitch, physical(resampler().state().get()));
    }
};

// Each chunk pulls the whole part of 160 x ratio + carry and keeps the fraction. For 0.3 that is
// 47.998, so 47 samples; then 47.998 + 0.998 = 48.996, so 48; then 48.994, again 48, which leaves
// 0.994140625.
TEST_F(ResamplerTest, a_ratio_pulls_its_multiple_of_the_request_carrying_the_fraction_and_writes_its_pitch) {
    const struct {
        float ratio;
        std::vector<std::int32_t> pulled;  // for three chunks of 160
        std::uint32_t pitch;
        float carry;
    } cases[] = {
        {1.0f, {160, 160, 160}, 0x8000, 0.0f},
        {1.5f, {240, 240, 240}, 0xC000, 0.0f},
        {0.3f, {47, 48, 48}, 0x2666, 0.994140625f},    // 160 x 0x2666 / 32768 = 47.998046875
        {2.5f, {319, 320, 320}, 0xFFFE, 0.970703125f},  // the clamp, 1.99996, quantised
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ratio);
        fakes.calls.clear();
        // The reset clears the carry and marks the next chunk as the first, but it keeps the old
        // ratio, so each case has to send its pitch afterwards.
        call(func_80059160, {resampler().address(), code(FilterParam::reset), 0});
        call(func_80059160,
             {resampler().address(), code(FilterParam::set_pitch), std::bit_cast<std::uint32_t>(c.ratio)});
        EXPECT_EQ(pull(160), (std::vector<std::string>{set_buffer(0x140, 0x000, 320), resample(1, c.pitch)}));
        EXPECT_EQ(pull(160).at(1), resample(0, c.pitch));
        pull(160);
        EXPECT_EQ(pulled(), c.pulled);
        // For 0.3 the stored ratio is 9830 / 32768, so the pulled counts and the pitch in the
        // command come from the same number.
        EXPECT_EQ(resampler().ratio().get(), static_cast<float>(c.pitch) / 32768.0f) << "kept quantised";
        EXPECT_EQ(resampler().carry().get(), c.carry);
    }
}

// The pitch of 1.7 sent afterwards has no effect on the pull: 100 samples are asked for, and 0xC8
// = 200 bytes are moved from 0x140 to 0.
TEST_F(ResamplerTest, at_unity_pitch_the_samples_are_moved_unresampled) {
    call(func_80059160, {resampler().address(), code(FilterParam::set_unity_pitch), 0});
    call(func_80059160, {resampler().address(), code(FilterParam::set_pitch), std::bit_cast<std::uint32_t>(1.7f)});
    EXPECT_EQ(pull(100), (std::vector<std::string>{command_text(0x0A000140, 0x000000C8)}));
    EXPECT_EQ(pulled(), (std::vector<std::int32_t>{100}));
    EXPECT_TRUE(pull(0).empty());
    EXPECT_EQ(pulled().size(), 1u) << "nothing asked of the source";
}

TEST_F(ResamplerTest, its_parameters_reach_the_loader_where_they_are_the_loaders) {
    const game::Resampler r = resampler();
    r.ratio().set(0.75f);
    r.carry().set(0.5f);
    r.first().set(0);
    r.unity_pitch().set(1);
    r.motion().set(1);
    const struct {
        FilterParam code;
        std::uint32_t value;
        // A reset and a start replace the given value, 0x99, by 0. The wave table, the freed voice
        // and the volume go on unchanged, and unity pitch stays with the resampler.
        std::vector<std::pair<std::uint32_t, std::uint32_t>> passed;  // code and value at the source
    } cases[] = {
        {FilterParam::reset, 0x99, {{4, 0}}},
        {FilterParam::start, 0x99, {{9, 0}}},
        {FilterParam::set_wave_table, 0x80380000, {{5, 0x80380000}}},
        {FilterParam::free_voice, 7, {{0, 7}}},
        {FilterParam::set_volume, 7, {{11, 7}}},
        {FilterParam::set_unity_pitch, 0, {}},
    };
    // The cases share one resampler, so their order matters: the reset clears motion and unity
    // pitch, the start sets motion again, and the last case sets unity pitch. The two checks after
    // the loop rely on this.
    for (const auto& c : cases) {
        fakes.calls.clear();
        call(func_80059160, {r.address(), code(c.code), c.value});
        std::vector<std::pair<std::uint32_t, std::uint32_t>> passed;
        for (const auto& s : fakes.calls_to("source set")) {
            EXPECT_EQ(s.a[0], source);
            passed.emplace_back(s.a[1], s.a[2]);
        }
        EXPECT_EQ(passed, c.passed) << static_cast<int>(c.code);
        if (c.code == FilterParam::reset) {
            EXPECT_EQ(r.first().get(), 1);
            EXPECT_EQ(r.motion().get(), 0);
            EXPECT_EQ(r.unity_pitch().get(), 0);
            EXPECT_EQ(r.carry().get(), 0.0f);
            EXPECT_EQ(r.ratio().get(), 0.75f) << "the pitch survives";
        }
    }
    EXPECT_EQ(r.motion().get(), 1);
    EXPECT_EQ(r.unity_pitch().get(), 1);
}

}  // namespace
