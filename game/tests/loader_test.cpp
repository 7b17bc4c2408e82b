// The loading layer against a synthetic ROM: the synchronous read and its hold, the DMA thread,
// and which blocks the bank loaders read where.

#include "game/flow.h"
#include "game/loader.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "game/addresses.h"
#include "game/call.h"
#include "game/graphics.h"
#include "game/host_calls.h"
#include "game/sound.h"
#include "testsupport/game_harness.h"

namespace {

// Runs the ROM reads, the DMA thread and the bank and segment loaders on a synthetic ROM and a
// fake console OS. The fixture binds the loaders at their game addresses, sets up the reply queue,
// the hold byte and the model tables, and sends the host's ROM-read hook to a log. A test fills in
// what else its loader needs, calls it, then checks the logged reads, the returned end address or
// the copied bytes. DMA requests and segment loads bypass the hook, so those tests count DMAs
// instead. Both logs are shared by the file and emptied for each test.
struct Read {
    std::uint32_t rom, ram, size;
    bool operator==(const Read&) const = default;
};
std::vector<Read> hooked_reads;
testsupport::CallLog segments;

// Fake for find_free_segment: it keeps the arguments so a test can check which segment numbers and
// addresses the bank loader passes, and answers 0.
void record_segment(std::uint8_t*, vantor::RegisterContext* ctx) {
    segments.record(ctx);
    ctx->r2 = 0;
}

constexpr std::uint32_t load_base = 0x80400000;

class Loader : public testsupport::GameCodeTest {
protected:
    Loader() {
        hooked_reads.clear();
        segments = {};
        game::HostCalls calls = game::default_host_calls();
        calls.rom_read = [](std::uint32_t rom, std::uint32_t ram, std::uint32_t size) {
            hooked_reads.push_back({rom, ram, size});
        };
        // The host calls are global, so the destructor must put the defaults back or later tests
        // would keep logging here.
        game::host_calls() = calls;
        bind({
            {game::address::read_rom_dma, read_rom_dma},
            {game::address::load_rom_segment, load_rom_segment},
            {game::address::find_free_segment, record_segment},
            {game::address::dma_thread_entry, dma_thread_entry},
        });
        os.rom = &rom;
        // The sound's start makes this queue in the game; it does not run here, so the fixture
        // makes it before any read.
        call(game::address::os_create_message_queue,
             {game::rom_dma_reply_queue_801675B8, game::rom_dma_reply_slot_801675D0, 1});
        // Memory starts out as poison, so the hold and the load variant both need a definite value
        // before a loader looks at them.
        game::rom_read_hold_s8_8011A598.set(rdram.base(), 0);
        game::load_variant_u8_800E8839.set(rdram.base(), 0);
        // Model m: class table entry, first block at ROM 0x100000 + 0x1000 m (0x800 bytes), second at
        // 0x200000 + 0x1000 m (0x400 bytes).
        for (std::uint32_t m = 0; m < 16; ++m) {
            // Classes cycle through 1, 2, 3: models 0 and 3 are class 1, model 2 and model 5 are
            // class 3.
            rdram.write_u16(game::model_class_u16_80066604[m].address, static_cast<std::uint16_t>(1 + m % 3));
            // An entry is a start and an end ROM address, 8 bytes in all; the block size is the
            // difference, here 0x800.
            rdram.write_u32(game::model_first_blocks_80066624 + 8 * m, 0x100000 + 0x1000 * m);
            rdram.write_u32(game::model_first_blocks_80066624 + 8 * m + 4, 0x100800 + 0x1000 * m);
            rdram.write_u32(game::model_second_blocks_8006669C + 8 * m, 0x200000 + 0x1000 * m);
            rdram.write_u32(game::model_second_blocks_8006669C + 8 * m + 4, 0x200400 + 0x1000 * m);
        }
    }
    ~Loader() override { game::host_calls() = game::default_host_calls(); }

    // The ROM addresses in the order they were read, for tests that care about which blocks load
    // but not where they go.
    std::vector<std::uint32_t> roms_read() const {
        std::vector<std::uint32_t> out;
        for (const Read& read : hooked_reads) {
            out.push_back(read.rom);
        }
        return out;
    }

    // Writes only as many slots as there are models; the slots after them keep their earlier
    // contents.
    void set_entrants(std::initializer_list<std::uint16_t> models) {
        std::uint32_t i = 0;
        for (const std::uint16_t m : models) {
            game::entrant_model_u16_800E8858[i++].set(rdram.base(), m);
        }
    }

    // Has to reach past the highest bank read here, 0x864090 + 0x13A0 = 0x865430. It is declared
    // before os, which holds a pointer to it, so it is also destroyed after it.
    testsupport::SyntheticRom rom{0x880000, 11};
    testsupport::FakeConsoleOs os{rdram};
};

TEST_F(Loader, a_rom_read_copies_the_bytes_and_returns_the_end_of_the_destination) {
    EXPECT_EQ(call(read_rom_data, {0x12345, 0x80300001, 10000}), 0x80300001u + 10000);
    // 4095 and 4096 are on either side of the first piece boundary, where a wrong offset would
    // show.
    for (const std::uint32_t i : {0u, 4095u, 4096u, 9999u}) {
        EXPECT_EQ(rdram.read_u8(0x80300001 + i), rom.byte(0x12345 + i)) << i;
    }
    EXPECT_EQ(rdram.read_u8(0x80300001 + 10000), testsupport::poison_byte_at(0x80300001 + 10000));
    // 10000 bytes split into 4096 + 4096 + 1808.
    EXPECT_EQ(os.dma_count, 3u) << "pieces of at most 4096 bytes";
    // The hook gets the whole read once, not once per piece.
    EXPECT_EQ(hooked_reads, (std::vector<Read>{{0x12345, 0x80300001, 10000}}));
}

TEST_F(Loader, a_read_of_nothing_returns_the_destination_and_a_held_read_returns_0_after_the_hook) {
    EXPECT_EQ(call(read_rom_data, {0x1000, 0x80300000, 0}), 0x80300000u);
    EXPECT_EQ(os.dma_count, 0u);
    game::rom_read_hold_s8_8011A598.set(rdram.base(), 1);
    // Returning 0 sets a refused read apart from an empty one, which returns its destination.
    EXPECT_EQ(call(read_rom_data, {0x1000, 0x80300000, 64}), 0u);
    EXPECT_EQ(os.dma_count, 0u);
    EXPECT_EQ(rdram.read_u32(0x80300000), testsupport::poison_word);
    // One entry is the empty read and the other the held one.
    EXPECT_EQ(hooked_reads.size(), 2u) << "the hook sees held reads too";
    // The hold byte is signed and only a value above zero refuses, so -3 lets the read through.
    game::rom_read_hold_s8_8011A598.set(rdram.base(), -3);
    EXPECT_EQ(call(read_rom_data, {0x1000, 0x80300000, 64}), 0x80300040u);
}

TEST_F(Loader, the_dma_thread_serves_requests_in_order_and_drops_them_while_reads_are_held) {
    call(start_dma_thread);
    const testsupport::FakeThread* thread = os.thread_with_id(7);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(thread->priority, 109);
    // Stacks grow downwards, so the thread's stack top can be the very address where its queue
    // begins.
    EXPECT_EQ(thread->stack, game::dma_queue_800EAAE0);
    for (std::uint32_t i = 0; i < 3; ++i) {
        const std::uint32_t request = 0x80310000 + 16 * i;
        // A request is three words: the RAM destination, the ROM address and the size.
        rdram.write_u32(request + 0, 0x80320000 + 0x100 * i);
        rdram.write_u32(request + 4, 0x5000 + 0x100 * i);
        rdram.write_u32(request + 8, 0x20);
        call(post_dma_request, {request});
    }
    // The three requests are queued; the thread serves them, then blocks.
    os.run_thread(*thread);
    EXPECT_EQ(os.dma_count, 3u);
    // This is the third request: i = 2 gives destination 0x80320200 and ROM 0x5200.
    EXPECT_EQ(rdram.read_u8(0x80320200), rom.byte(0x5200));
    EXPECT_TRUE(hooked_reads.empty()) << "the DMA thread does not call the ROM-read hook";

    rdram.write_u32(0x80310100, 0x80330000);
    rdram.write_u32(0x80310104, 0x6000);
    rdram.write_u32(0x80310108, 0x20);
    call(post_dma_request, {0x80310100});
    // The hold is set after posting, so the request is already queued and it is the thread that
    // must turn it down.
    game::rom_read_hold_s8_8011A598.set(rdram.base(), 1);
    os.run_thread(*thread);
    EXPECT_EQ(os.dma_count, 3u) << "held: dropped";
    // An empty queue shows that the request was taken and discarded, not kept until the hold ends.
    EXPECT_TRUE(os.messages_in(game::dma_queue_800EAAE0).empty());
}

TEST_F(Loader, model_banks_load_each_needed_class_once_and_each_entrant_model_once) {
    set_entrants({3, 3, 0, 5});  // model 3: class 1; model 5: class 3
    const std::uint32_t end = call(load_model_banks, {load_base, 4});
    // Five banks come first, then two blocks for each model. The second 3 adds no reads, and
    // neither does model 0, whose first block would be at 0x100000.
    EXPECT_EQ(roms_read(), (std::vector<std::uint32_t>{0x8339D0, 0x847AB0, 0x855BF0, 0x85ED20, 0x864090, 0x103000,
                                                       0x203000, 0x105000, 0x205000}));
    // The banks are packed from load_base in reading order and add up to 0x2A1B0, so model 3
    // starts at 0x8042A1B0. Each model takes 0x800 + 0x400 = 0xC00 bytes, which puts model 5 at
    // 0x8042ADB0 and the end at 0x8042B9B0.
    const std::uint32_t banks = 0x140E0 + 0xE140 + 0x1880 + 0x5370 + 0x13A0;
    EXPECT_EQ(game::model_first_address_u32_80110050[3].get(rdram.base()), load_base + banks);
    EXPECT_EQ(game::model_second_address_u32_80110090[3].get(rdram.base()), load_base + banks + 0x800);
    EXPECT_EQ(game::model_first_address_u32_80110050[5].get(rdram.base()), load_base + banks + 0xC00);
    EXPECT_EQ(end, load_base + banks + 2 * 0xC00);
    // Five banks lead to only three segment calls, with numbers 1, 2 and 4. Number 3 is absent,
    // and no entrant here is of class 2.
    ASSERT_EQ(segments.calls.size(), 3u);
    EXPECT_EQ(segments.calls[0][0], 1u);
    EXPECT_EQ(segments.calls[0][1], load_base);
    EXPECT_EQ(segments.calls[1][0], 2u);
    EXPECT_EQ(segments.calls[2][0], 4u);
    EXPECT_EQ(rdram.read_u8(load_base + banks), rom.byte(0x103000));
}

TEST_F(Loader, load_variant_49_skips_the_class_banks) {
    game::load_variant_u8_800E8839.set(rdram.base(), 49);
    set_entrants({2});
    call(load_model_banks, {load_base, 1});
    // The bank at 0x8339D0 still loads; only the banks that depend on the class are left out.
    EXPECT_EQ(roms_read(), (std::vector<std::uint32_t>{0x8339D0, 0x102000, 0x202000}));
    // Emptied so that the next count covers the second loader alone.
    hooked_reads.clear();
    call(load_all_model_banks, {load_base});
    // One read for each of models 1 to 14, without the three class banks.
    EXPECT_EQ(roms_read().size(), 14u);
}

TEST_F(Loader, all_model_banks_are_the_three_class_banks_and_the_first_block_of_models_1_to_14) {
    const std::uint32_t end = call(load_all_model_banks, {load_base});
    const std::vector<std::uint32_t> reads = roms_read();
    ASSERT_EQ(reads.size(), 17u);
    EXPECT_EQ(reads[0], 0x847AB0u);
    EXPECT_EQ(reads[2], 0x85ED20u);
    EXPECT_EQ(reads[3], 0x101000u);
    // Three class banks come before the models, so index 16 is model 16 - 3 + 1 = 14.
    EXPECT_EQ(reads[16], 0x10E000u);
    // Only first blocks are loaded, so a model takes 0x800 bytes here, not 0xC00: 0x19B20 of banks
    // plus 0x7000 of models ends at 0x80420B20.
    EXPECT_EQ(end, load_base + 0xE140 + 0x6670 + 0x5370 + 14 * 0x800);
    EXPECT_EQ(game::model_first_address_u32_80110050[1].get(rdram.base()), load_base + 0xE140 + 0x6670 + 0x5370);
}

TEST_F(Loader, race_banks_follow_the_game_mode) {
    // A row holds the mode and marker to set, then the expected results. Its entrants are just the
    // leading slots to check: {11, 4} means that slot 0 took the first player's model while slot 1
    // kept its own.
    const struct {
        std::uint16_t mode;
        std::uint16_t marker;
        std::uint32_t views;  // 0xBAADF00D: unchanged
        std::vector<std::uint16_t> entrants;
        std::uint16_t sections_behind, sections_ahead;
        std::size_t reads;
    } cases[] = {
        {1, 0, 1, {3, 4, 5, 6, 7, 8, 9, 10}, 9, 14, 0},
        {2, 0x1234, 1, {11, 4}, 14, 9, 0},
        {4, 0x1234, 2, {11, 12}, 8, 10, 0},
        {4, 0, 2, {11, 12}, 8, 10, 0},
        {5, 0, 1, {11, 12}, 9, 14, 0},
        {8, 0, 1, {11, 4}, 24, 24, 0},
        {9, 0, 2, {11, 12}, 12, 12, 0},
        {6, 0, 0xBAADF00D, {3, 4}, 9, 14, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        hooked_reads.clear();
        // Set again for every row, because the loader replaces entrant slots with player models in
        // some modes.
        set_entrants({3, 4, 5, 6, 7, 8, 9, 10});
        game::player_model_u16_800E8850[0].set(rdram.base(), 11);
        game::player_model_u16_800E8850[1].set(rdram.base(), 12);
        // A marker value that lets mode 6, which leaves the asset set alone, be told from modes
        // that write it.
        game::race_asset_set_u32_800E8840.set(rdram.base(), 0xBAADF00D);
        game::game_mode_s16_800E884C.set(rdram.base(), static_cast<std::int16_t>(c.mode));
        game::variant_marker_u16_800E886E.set(rdram.base(), c.marker);
        const std::uint32_t end = call(load_race_banks, {load_base});
        EXPECT_EQ(game::race_asset_set_u32_800E8840.get(rdram.base()), c.views);
        for (std::uint32_t i = 0; i < c.entrants.size(); ++i) {
            EXPECT_EQ(game::entrant_model_u16_800E8858[i].get(rdram.base()), c.entrants[i]) << i;
        }
        EXPECT_EQ(game::sections_behind_u16_80162668.get(rdram.base()), c.sections_behind);
        EXPECT_EQ(game::sections_ahead_u16_8016266A.get(rdram.base()), c.sections_ahead);
        // Mode 6 loads nothing and hands back the address it was given; the other modes must move
        // it.
        EXPECT_EQ(end == load_base, c.mode == 6);
    }
}

TEST_F(Loader, track_blocks_share_the_second_block_between_track_pairs) {
    for (std::uint32_t i = 0; i < 8; ++i) {
        for (const std::uint32_t table :
             {game::track_first_blocks_80066554, game::track_pair_blocks_80066594, game::track_third_blocks_80066514}) {
            // The ROM addresses are made from the table's own address, so a logged read shows
            // which table and which entry it came from.
            rdram.write_u32(table + 8 * i, table - 0x80000000 + 0x100 * i);
            rdram.write_u32(table + 8 * i + 4, table - 0x80000000 + 0x100 * i + 0x40);
        }
    }
    // Track 5 uses entry 5 of the first and third tables but entry 5 / 2 = 2 of the pair table,
    // which track 4 would use too. The result is the end of the third block.
    EXPECT_EQ(call(load_track_blocks, {5}), 0x801DD820u + 0x40);
    EXPECT_EQ(hooked_reads, (std::vector<Read>{{0x66554 + 0x500, 0x801DB720, 0x40},
                                               {0x66594 + 0x200, 0x801DD020, 0x40},
                                               {0x66514 + 0x500, 0x801DD820, 0x40}}));
}

TEST_F(Loader, data_segment_0_also_loads_the_language_sub_segment_after_it) {
    // Segment n: RAM range 0x80500000 + 0x1000 n, 0x100 bytes, ROM 0x300000 + 0x1000 n, 0x80 bytes.
    for (std::uint32_t n = 0; n < 7; ++n) {
        const std::uint32_t entry = game::data_segments_80066714 + 16 * n;
        rdram.write_u32(entry, 0x80500000 + 0x1000 * n);
        rdram.write_u32(entry + 4, 0x80500100 + 0x1000 * n);
        rdram.write_u32(entry + 8, 0x300000 + 0x1000 * n);
        rdram.write_u32(entry + 12, 0x300080 + 0x1000 * n);
        // The load address differs from the segment's RAM range on purpose, so the returned end
        // shows which of the two was used as the destination.
        game::data_segment_address_u32_80066784[n].set(rdram.base(), 0x80600000 + 0x1000 * n);
    }
    for (std::uint32_t k = 0; k < 3; ++k) {
        const std::uint32_t entry = game::data_sub_segments_800667A0 + 16 * k;
        rdram.write_u32(entry, 0);
        rdram.write_u32(entry + 4, 0);
        rdram.write_u32(entry + 8, 0x310000 + 0x1000 * k);
        rdram.write_u32(entry + 12, 0x310020 + 0x1000 * k);
    }
    game::language_u16_80093790.set(rdram.base(), 2);
    // 0x80603000 plus the ROM size 0x80.
    EXPECT_EQ(call(load_data_segment, {3}), 0x80603080u);
    // Segment 0 ends at 0x80600080, and the 0x20 bytes of the sub-segment follow directly, ending
    // at 0x806000A0.
    EXPECT_EQ(call(load_data_segment, {0}), 0x806000A0u);
    // Language 2 picks sub-segment 2, whose ROM address is 0x312000.
    EXPECT_EQ(rdram.read_u8(0x80600080), rom.byte(0x312000));
    // One DMA for segment 3 and two for segment 0 with its sub-segment.
    EXPECT_EQ(os.dma_count, 3u);
    EXPECT_TRUE(hooked_reads.empty()) << "segment loads do not call the ROM-read hook";
}

TEST_F(Loader, a_segment_load_zero_fills_its_clear_range_and_is_refused_while_held) {
    // The last five arguments are ROM address, size, clear start, clear length and destination;
    // the result is destination plus size, 0x80350010.
    EXPECT_EQ(call(load_rom_segment, {0, 0, 0, 0, 0x4000, 0x10, 0x80340000, 6, 0x80350000}), 0x80350010u);
    // Six bytes are cleared, so offset 5 is the last zero and offset 6 must still be poison.
    EXPECT_EQ(rdram.read_u8(0x80340005), 0);
    EXPECT_EQ(rdram.read_u8(0x80340006), testsupport::poison_byte_at(0x80340006));
    game::rom_read_hold_s8_8011A598.set(rdram.base(), 2);
    // Uses a new destination, since the one above already holds ROM bytes and could not show that
    // nothing was copied.
    EXPECT_EQ(call(load_rom_segment, {0, 0, 0, 0, 0x4000, 0x10, 0x80340000, 6, 0x80360000}), 0u);
    EXPECT_EQ(rdram.read_u32(0x80360000), testsupport::poison_word);
}

}  // namespace
