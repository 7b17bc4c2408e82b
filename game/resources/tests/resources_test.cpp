// The track scene load and the resource cache on a synthetic track: the window list, the buffer
// pool, reference counts, window moves and the item matrices.

#include "game/resources.h"

#include <gtest/gtest.h>

#include <bit>
#include <vector>

#include "game/addresses.h"
#include "game/flow.h"
#include "game/matrices.h"
#include "game/system_library.h"
#include "testsupport/game_harness.h"

namespace {

using game::ResourceSlot;

// Drives the scene load and the resource cache by console address, on a small track laid out by
// hand in fake console memory. The fixture binds the real cache and matrix code but puts fakes in
// place of the ROM read, the DMA post and the arc tangent, and these write their arguments into
// shared logs. Each test builds its track with `make_track`, calls the code under test and then
// compares memory, slots and logs. Sizes are round numbers, so the expected addresses follow from
// short sums.
constexpr std::uint32_t records = 0x80300000;
constexpr std::uint32_t items = 0x80300400;
constexpr std::uint32_t descriptors = 0x80301000;
constexpr std::uint32_t course_line = 0x80302000;
constexpr std::uint32_t course_points = 0x80302100;
constexpr std::uint32_t scene_start = 0x80200000;  // the matrices must end below 0x8038F800
constexpr std::uint32_t buffer_units = 0x100;      // 2 KiB buffers
constexpr std::uint32_t track = 3;

testsupport::CallLog rom_reads, dma_requests, headings;

bool reads_held = false;

// r5 is the destination and r6 the size, so the answer is the first address after the data: 0x400
// bytes to 0x80200000 give 0x80200400. No bytes are copied; the tests compare where reads go, not
// what they bring.
void fake_read_rom(std::uint8_t*, vantor::RegisterContext* ctx) {
    rom_reads.record(ctx);
    ctx->r2 = reads_held ? 0 : ctx->r5 + ctx->r6;
}
void fake_post_dma(std::uint8_t*, vantor::RegisterContext* ctx) { dma_requests.record(ctx); }
void do_nothing(std::uint8_t*, vantor::RegisterContext*) {}
// Records its arguments (doubles that hold single-precision values) and answers 10 du + dv.
void fake_atan2(std::uint8_t*, vantor::RegisterContext* ctx) {
    // The log keeps the float bits, so a test can compare them exactly. The factor of ten makes a
    // swapped pair show: (2, 0) answers 20, but (0, 2) answers 2.
    const auto du = static_cast<float>(ctx->f12.d);
    const auto dv = static_cast<float>(ctx->f14.d);
    headings.calls.push_back({std::bit_cast<std::uint32_t>(du), std::bit_cast<std::uint32_t>(dv), 0, 0});
    ctx->f0.fl = 10.0f * du + dv;
}

class ResourceCache : public testsupport::GameCodeTest {
protected:
    testsupport::FakeConsoleOs os{rdram};

    ResourceCache() {
        // googletest constructs the fixture anew for each test, while the logs and the flag are
        // globals that outlive it. Without this reset the calls of one test would count in the
        // next.
        rom_reads = dma_requests = headings = {};
        reads_held = false;
        bind({
            {game::address::init_resource_cache, init_resource_cache},
            {game::address::compute_course_headings, compute_course_headings},
            {game::address::load_scene_resource, load_scene_resource},
            {game::address::load_resource, load_resource},
            {game::address::load_pending_resources, load_pending_resources},
            {game::address::load_resource_async, load_resource_async},
            {game::address::release_resource, release_resource},
            {game::address::request_resource, request_resource},
            {game::address::read_rom_data, fake_read_rom},
            {game::address::post_dma_request, fake_post_dma},
            {game::address::find_free_segment, do_nothing},
            {game::address::set_current_track, do_nothing},
            {game::address::atan2_degrees, fake_atan2},
            {game::address::make_scale_matrix, make_scale_matrix},
            {game::address::make_scale_matrix_float, make_scale_matrix_float},
            {game::address::make_translate_matrix, make_translate_matrix},
            {game::address::make_translate_matrix_float, make_translate_matrix_float},
            {game::address::make_rpy_rotate_matrix, make_rpy_rotate_matrix},
            {game::address::make_rpy_rotate_matrix_float, make_rpy_rotate_matrix_float},
            {game::address::make_identity_matrix_float, make_identity_matrix_float},
            {game::address::concat_matrices_fixed, concat_matrices_fixed},
            {game::address::concat_matrices_float, concat_matrices_float},
            {game::address::float_to_fixed_matrix, float_to_fixed_matrix},
            {game::address::fixed_to_float_matrix, fixed_to_float_matrix},
            {game::address::game_sinf, game_sinf},
            {game::address::game_cosf, game_cosf},
        });
        rdram.write_f32(0x800AD650, 3.14159265f / 180.0f);
    }

    // A track of `sections` sections (resource 0 the base block, the sections 0x800 bytes each at
    // ROM 0x100000 + 0x1000 * id), two records of two and one items, and a square course line.
    void make_track(std::uint16_t sections, std::uint16_t behind, std::uint16_t ahead, std::uint32_t players) {
        const std::uint32_t entry = 0x80091900 + 20 * track;
        rdram.write_u32(entry + 0x00, records);
        rdram.write_u32(entry + 0x04, descriptors);
        // Counted in units of 8 bytes: 0x100 units are 0x800 bytes, the size of one section, so a
        // section exactly fills its buffer.
        rdram.write_u32(entry + 0x08, buffer_units);
        rdram.write_u32(entry + 0x0C, 0x100000);
        rdram.write_u16(entry + 0x10, sections);
        rdram.write_u32(descriptors, 0xF0000);
        rdram.write_u32(descriptors + 4, 0x400);
        for (std::uint32_t id = 1; id <= sections; ++id) {
            rdram.write_u32(descriptors + 8 * id, 0x100000 + 0x1000 * id);
            rdram.write_u32(descriptors + 8 * id + 4, 0x800);
        }
        rdram.write_u16(0x800E8868, track);
        // The load starts the scene here and moves this word to the scene's end, so a second load
        // in the same test needs it written again.
        rdram.write_u32(0x800E883C, scene_start);
        rdram.write_u32(0x800E8840, players);
        rdram.write_u16(0x80162668, behind);
        rdram.write_u16(0x8016266A, ahead);

        // An item takes 28 bytes and a zero word in an item's place ends the list. Two items and
        // their end take 3 * 28 = 84 bytes, and the second list starts right there.
        const std::uint32_t item_lists[] = {items, items + 3 * 28};
        const float positions[][6] = {{1, 2, 3, 0, 0, 0}, {-4, 0.5f, 8, 0, 0, 90}, {0, 0, -2, 0, 0, 0}};
        for (std::uint32_t r = 0; r < 2; ++r) {
            rdram.write_u32(records + 40 * r, item_lists[r]);
        }
        rdram.write_u32(records + 80, 0);
        std::uint32_t item = items;
        for (std::uint32_t k = 0; k < 3; ++k, item += 28) {
            if (k == 2) {
                rdram.write_u32(item, 0);  // the first record's list ends after two items
                item += 28;
            }
            rdram.write_u32(item, 1);
            for (std::uint32_t f = 0; f < 6; ++f) {
                rdram.write_f32(item + 4 + 4 * f, positions[k][f]);
            }
        }
        rdram.write_u32(item, 0);

        rdram.write_u32(0x80162754, course_line);
        rdram.write_u32(course_line + 0x08, course_points);
        rdram.write_u16(course_line + 0x14, 4);
        const float square[][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (std::uint32_t p = 0; p < 4; ++p) {
            rdram.write_f32(course_points + 8 * p, square[p][0]);
            rdram.write_f32(course_points + 8 * p + 4, square[p][1]);
        }
    }

    // The windows overlap in one list of halfword ids. It starts with the window of section 1 and
    // moves on by one entry per section, so the window of section s starts at index s - 1.
    std::vector<std::uint16_t> window(std::uint32_t start, std::uint32_t length) {
        std::vector<std::uint16_t> ids;
        for (std::uint32_t i = 0; i < length; ++i) {
            ids.push_back(rdram.read_u16(0x80161F68 + 2 * (start + i)));
        }
        return ids;
    }
    static std::vector<std::uint16_t> run(std::uint16_t first, std::uint16_t last) {
        std::vector<std::uint16_t> ids;
        for (std::uint16_t s = first; s <= last; ++s) {
            ids.push_back(s);
        }
        return ids;
    }
    ResourceSlot slot(std::uint32_t id) { return ResourceSlot::of(rdram.base(), id); }
};

TEST_F(ResourceCache, the_window_of_a_section_runs_around_the_closed_track) {
    make_track(30, 9, 14, 1);
    call(game::address::load_scene_resource);
    // Section 1 has nine sections behind it, 22 to 30, then itself and 2 to 15 ahead: 9 + 1 + 14 =
    // 24. Section 30 has 21 to 29 behind it, then itself and 1 to 14. The numbers wrap from 30 to
    // 1 because 0 is the base block.
    std::vector<std::uint16_t> first = run(22, 30), last = run(21, 30);
    for (const std::uint16_t s : run(1, 15)) first.push_back(s);
    for (const std::uint16_t s : run(1, 14)) last.push_back(s);
    EXPECT_EQ(window(0, 24), first);
    EXPECT_EQ(window(29, 24), last);
}

TEST_F(ResourceCache, the_pool_holds_one_window_of_buffers_per_player_after_the_base_block) {
    for (const std::uint32_t players : {1u, 2u}) {
        make_track(30, 9, 14, players);
        const std::uint32_t end = call(game::address::load_scene_resource);
        ASSERT_FALSE(rom_reads.calls.empty());
        EXPECT_EQ(rom_reads.calls.back(), (std::array<std::uint32_t, 4>{0xF0000, scene_start, 0x400, 0}));
        const std::uint32_t count = 24 * players;
        for (std::uint32_t i = 0; i < count; ++i) {
            EXPECT_EQ(rdram.read_u32(0x80161D50 + 4 * i), scene_start + 0x400 + 0x800 * i) << i;
        }
        // The pool is a list with two indexes: a load takes the buffer at the index in 0x80161F50,
        // and a last release puts it back at the index in 0x80161F54. After the scene load no
        // buffer is taken yet, so with one player they are 0 and 24.
        EXPECT_EQ(rdram.read_u32(0x80161F54), count);
        EXPECT_EQ(rdram.read_u32(0x80161F50), 0u);
        const std::uint32_t matrices = scene_start + 0x400 + 0x800 * count;
        EXPECT_EQ(rdram.read_u32(0x8011A62C), matrices);
        // One 64-byte matrix for each of the three items: with one player the matrices run from
        // 0x8020C400 to 0x8020C4C0.
        EXPECT_EQ(end, matrices + 3 * 64);
        EXPECT_EQ(rdram.read_u32(0x800E883C), end);
        // Emptied so that the next round's check for a ROM read cannot pass on a read of this
        // round.
        rom_reads = {};
    }
}

TEST_F(ResourceCache, item_matrices_place_each_item_and_the_records_are_numbered) {
    make_track(30, 9, 14, 1);
    call(game::address::load_scene_resource);
    EXPECT_EQ(rdram.read_u16(0x8011A630), 255);
    EXPECT_EQ(rdram.read_u16(records + 0x24), 1);
    EXPECT_EQ(rdram.read_u16(records + 40 + 0x24), 2);
    EXPECT_EQ(rdram.read_u16(records + 0x26), 0);
    const std::uint32_t first = rdram.read_u32(0x8011A62C);
    // Integer halves of the translation row (3, 0..2); the second item is turned 90 degrees.
    const auto translation = [&](std::uint32_t matrix, std::uint32_t column) {
        // The 16 integer halves come first in a fixed-point matrix and the fractions after them,
        // so row 3 starts at element 4 * 3 = 12, 24 bytes in.
        return rdram.read_s16(matrix + 2 * (12 + column));
    };
    EXPECT_EQ(translation(first, 0), 1);
    EXPECT_EQ(translation(first, 1), 2);
    EXPECT_EQ(translation(first, 2), 3);
    EXPECT_EQ(rdram.read_s16(first + 0), 1);  // no rotation: the identity's (0, 0)
    EXPECT_EQ(translation(first + 128, 2), -2);
    EXPECT_EQ(rdram.read_s16(first + 64 + 2 * 1), 1);  // yaw 90: (0, 1) = sin 90
}

TEST_F(ResourceCache, without_room_for_the_item_matrices_the_load_goes_on_without_them) {
    make_track(30, 9, 14, 1);
    // Too high by one byte: the buffers end at 0x8038F741, and three matrices from there would end
    // at 0x8038F801, past the limit of 0x8038F800.
    rdram.write_u32(0x800E883C, 0x8038F800 - 0x400 - 24 * 0x800 - 3 * 64 + 1);
    const std::uint32_t buffers_end = 0x8038F800 - 3 * 64 + 1;
    EXPECT_EQ(call(game::address::load_scene_resource), buffers_end);
    EXPECT_EQ(rdram.read_u16(0x8011A630), 0);
    EXPECT_EQ(headings.calls.size(), 4u);  // the course headings still follow
}

TEST_F(ResourceCache, held_rom_reads_leave_the_base_block_its_place_in_the_scene) {
    make_track(30, 9, 14, 1);
    reads_held = true;
    call(game::address::load_scene_resource);
    // The read answers 0 here, so the buffers must be placed by the size of the base block. Placed
    // by the read's answer, the pool would start at address 0.
    EXPECT_EQ(rdram.read_u32(0x80161D50), scene_start + 0x400);
    EXPECT_EQ(rdram.read_u32(0x8011A62C), scene_start + 0x400 + 24 * 0x800);
}

TEST_F(ResourceCache, a_resource_loaded_twice_is_read_once_and_freed_by_the_second_release) {
    make_track(30, 9, 14, 1);
    call(game::address::load_scene_resource);
    rom_reads = {};
    call(game::address::load_resource, {5});
    call(game::address::load_resource, {5});
    // The scene load itself holds no reference to section 5, so two loads make 2. The second finds
    // the resource present, and neither reads the ROM nor takes another buffer.
    EXPECT_EQ(slot(5).references(), 2);
    ASSERT_EQ(rom_reads.calls.size(), 1u);
    EXPECT_EQ(rom_reads.calls[0], (std::array<std::uint32_t, 4>{0x105000, slot(5).buffer(), 0x800, 0}));
    EXPECT_EQ(slot(5).bank_offset(), 0x5000u);
    EXPECT_EQ(rdram.read_u32(0x80161F50), 1u);

    // The count falls from 2 to 1 and the buffer stays in use. The next release brings it to 0 and
    // puts the buffer in entry 24, the first one after the 24 that the scene load filled.
    call(game::address::release_resource, {5});
    EXPECT_EQ(rdram.read_u32(0x80161F54), 24u);
    call(game::address::release_resource, {5});
    EXPECT_EQ(rdram.read_u32(0x80161F54), 25u);
    EXPECT_EQ(rdram.read_u32(0x80161D50 + 4 * 24), slot(5).buffer());
    EXPECT_EQ(slot(5).references(), 0);

    // A resource of size 0 is skipped by loads and releases.
    rdram.write_u32(descriptors + 8 * 7 + 4, 0);
    call(game::address::load_resource, {7});
    call(game::address::release_resource, {7});
    EXPECT_EQ(slot(7).references(), 0);
    EXPECT_EQ(rom_reads.calls.size(), 1u);
    EXPECT_EQ(rdram.read_u32(0x80161F54), 25u);
}

TEST_F(ResourceCache, moving_the_window_by_one_releases_one_section_and_requests_one) {
    make_track(30, 9, 14, 1);
    call(game::address::load_scene_resource);
    call(game::address::load_pending_resources, {0});
    EXPECT_EQ(rom_reads.calls.size(), 1u + 24u);

    call(game::address::request_resource, {0, 0});
    EXPECT_TRUE(dma_requests.calls.empty());

    // The window changes from 22..30, 1..15 to 23..30, 1..16, so 22 drops out, 16 comes in and the
    // other 23 sections keep their single reference.
    call(game::address::request_resource, {1, 0});  // from section 1 to section 2
    EXPECT_EQ(slot(22).references(), 0);            // left behind
    ASSERT_EQ(dma_requests.calls.size(), 1u);
    EXPECT_EQ(dma_requests.calls[0][0], slot(16).address());  // entered ahead
    // The fake DMA completes no transfer, so the reference is counted when the request is posted
    // and not when the data arrives.
    EXPECT_EQ(slot(16).references(), 1);
    for (const std::uint32_t kept : {23u, 30u, 1u, 15u}) {
        EXPECT_EQ(slot(kept).references(), 1) << kept;
    }
    EXPECT_EQ(rdram.read_u32(0x80161F54), 25u);
}

TEST_F(ResourceCache, a_course_line_of_p_points_gets_p_headings_the_last_closing_the_loop) {
    make_track(30, 9, 14, 1);
    call(game::address::compute_course_headings);
    ASSERT_EQ(headings.calls.size(), 4u);
    // Each pair is twice the step to the next point: (0, 0) to (1, 0) gives (2, 0). The last
    // point, (0, 1), steps back to (0, 0) and gives (0, -2).
    const float expected[][2] = {{2, 0}, {0, 2}, {-2, 0}, {0, -2}};
    for (std::uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(std::bit_cast<float>(headings.calls[i][0]), expected[i][0]) << i;
        EXPECT_EQ(std::bit_cast<float>(headings.calls[i][1]), expected[i][1]) << i;
        EXPECT_EQ(rdram.read_f32(0x8016226C + 4 * i), 10 * expected[i][0] + expected[i][1]) << i;
    }
    EXPECT_EQ(rdram.read_u32(0x8016226C + 16), testsupport::poison_word);
}

}  // namespace
