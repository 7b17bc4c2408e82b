/*
 * Checks the address arithmetic that moves two model lists and a node pool into expansion RAM, and
 * the hooks that limit and thin out one of those lists. The first tests call free functions with
 * boundary values. The ModelList tests go through one ObjectLists object in the order the part
 * drawer uses: ask whether the list is full, add a model, then let the hook take a repeated draw
 * back. That object remembers earlier frames and adds, so the order of calls within a test
 * matters.
 */
#include "enhancements/object_lists.h"

#include <gtest/gtest.h>

#include "log_capture.h"
#include "testsupport/rdram.h"

namespace {

using vantor::ObjectLists;

// Both game lists are 0x1E08 bytes long and an address keeps its offset: 0x8011272F lies 0x1E07
// into the first list and becomes 0x80406000 + 0x1E07 = 0x80407E07. The bytes just outside stay
// put, and an address already in a copy is not moved a second time.
TEST(ObjectListRelocation, addresses_inside_the_two_model_lists_move_to_their_enlarged_copies) {
    const struct {
        std::uint32_t game, port;
    } cases[] = {
        {0x80110927, 0x80110927}, {0x80110928, 0x80406000}, {0x8011272F, 0x80407E07}, {0x80112730, 0x8040B000},
        {0x80114537, 0x8040CE07}, {0x80114538, 0x80114538}, {0x80406000, 0x80406000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vantor::relocate_object_list_address(c.game), c.port) << std::hex << c.game;
    }
}

TEST(ObjectListRelocation, resetting_empties_both_enlarged_lists) {
    testsupport::Rdram rdram;
    // The count is the upper halfword, here 160 and 5. The 0xFFFF below it shows whether the reset
    // writes more than those two bytes.
    rdram.write_u32(0x80406000, 0x00A0FFFF);
    rdram.write_u32(0x8040B000, 0x0005FFFF);
    vantor::reset_relocated_list_counts(rdram.base());
    EXPECT_EQ(rdram.read_u32(0x80406000), 0x0000FFFFu) << "only the count halfword";
    EXPECT_EQ(rdram.read_u32(0x8040B000), 0x0000FFFFu);
}

// Nodes are 40 bytes. The last one starts at 0x80405FC8, which is 613 nodes after 0x80400000, and
// ends at 0x80405FF0, just below the list at 0x80406000. Adding 40 to 0xFFFFFFD8 wraps to zero in
// 32 bits, and from there the address is passed through unchanged.
TEST(DrawNodePool, the_pool_continues_in_expansion_ram_and_ends_on_its_last_whole_node) {
    const struct {
        std::uint32_t advanced, next;
    } cases[] = {
        {0x80000000, 0x80000000}, {0x8011A660, 0x8011A660}, {0x8011BA10, 0x8011BA10},  // the game's last node
        {0x8011BA11, 0x80400000}, {0x8011BA38, 0x80400000}, {0x803FFFFF, 0x80400000},
        {0x80400000, 0x80400000}, {0x80400028, 0x80400028}, {0x80405FC8, 0x80405FC8},
        {0x80405FC9, 0x80405FC8}, {0x80405FF0, 0x80405FC8},  // one node past the last: no node is free
        {0x80406000, 0x80405FC8}, {0xFFFFFFD7, 0x80405FC8}, {0xFFFFFFD8, 0xFFFFFFD8},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vantor::clamp_to_relocated_list(c.advanced), c.next) << std::hex << c.advanced;
    }
    EXPECT_LE(vantor::last_draw_node + 40, vantor::relocated_render_list_0) << "the last node ends below list 0";
    EXPECT_EQ((vantor::last_draw_node - vantor::expansion_draw_nodes) % 40, 0u);
}

class ModelList : public testsupport::RdramTest {
protected:
    static constexpr std::uint32_t part = 0x80250000;

    ModelList() { rdram.write_u32(0x800DB5D4, part); }
    void select_buffer(std::uint8_t index) { rdram.write_u8(0x8011A594, index); }
    std::uint16_t count(std::uint32_t list) const { return rdram.read_u16(list); }
    // The part drawer: the add (when the list has room), then the hook.
    void draw_part(std::uint32_t frame, std::uint32_t list = 0x80406000) {
        // The full check must come first: it also tells `lists` that an add is about to happen,
        // and the later hook takes back only such an add.
        if (!lists.render_list_full(rdram.base(), frame)) {
            rdram.write_u16(list, static_cast<std::uint16_t>(count(list) + 1));
        }
        lists.drop_repeated_part_draw(rdram.base(), frame);
    }

    LogCapture log;
    ObjectLists lists{{.object_log = true}, {log.file(), log.file()}};
};

TEST_F(ModelList, the_current_buffers_list_is_full_at_160_models) {
    const struct {
        std::uint8_t buffer;  // bit 0 chooses the list
        std::uint16_t count_0, count_1;
        bool full;
    } cases[] = {
        {0, 159, 160, false}, {0, 160, 0, true}, {1, 200, 159, false},
        {1, 0, 160, true},    {1, 0, 161, true}, {2, 160, 0, true},
    };
    for (const auto& c : cases) {
        select_buffer(c.buffer);
        rdram.write_u16(0x80406000, c.count_0);
        rdram.write_u16(0x8040B000, c.count_1);
        EXPECT_EQ(lists.render_list_full(rdram.base(), 7), c.full)
            << int{c.buffer} << " " << c.count_0 << " " << c.count_1;
    }
}

TEST_F(ModelList, each_new_high_of_the_list_is_logged_once) {
    // The logged number is the count plus the model about to be added. Counts 0, 1 and 2 give 1, 2
    // and 3, while the second 1 and the return to 0 reach no new high.
    for (const std::uint16_t count : {0, 1, 1, 0, 2}) {
        rdram.write_u16(0x80406000, count);
        lists.render_list_full(rdram.base(), 9);
    }
    EXPECT_EQ(log.take(), "[objects] f9 1 in the list\n[objects] f9 2 in the list\n[objects] f9 3 in the list\n");
}

TEST_F(ModelList, a_part_back_after_a_frame_without_drawing_is_left_out_of_that_frame_only) {
    const struct {
        std::uint32_t frame;
        bool drawn;
    } frames[] = {{10, false}, {11, true}, {11, true}, {12, true}, {14, false}, {15, true}};
    // Frame 10 is the part's first and frame 14 follows an undrawn 13, so in both the add from 5
    // to 6 is undone. Drawing twice in frame 11 is no gap and keeps both.
    for (const auto& f : frames) {
        rdram.write_u16(0x80406000, 5);
        draw_part(f.frame);
        EXPECT_EQ(count(0x80406000), f.drawn ? 6 : 5) << "frame " << f.frame;
    }
}

TEST_F(ModelList, only_an_add_that_happened_is_taken_back) {
    rdram.write_u16(0x80406000, 160);
    draw_part(10);
    EXPECT_EQ(count(0x80406000), 160) << "the refused add leaves the full list as it was";
    // A second hook call without an add in between takes nothing either.
    rdram.write_u16(0x80406000, 3);
    // Frame 20 comes after a gap, so a pending add would be taken back here; the count stays at 3
    // because there is none.
    lists.drop_repeated_part_draw(rdram.base(), 20);
    EXPECT_EQ(count(0x80406000), 3);
}

TEST_F(ModelList, an_empty_list_is_never_taken_below_zero) {
    // This call leaves an add pending with the list not full. The count is then forced to 0, where
    // taking one away would wrap the halfword to 65535.
    lists.render_list_full(rdram.base(), 1);
    rdram.write_u16(0x80406000, 0);
    lists.drop_repeated_part_draw(rdram.base(), 30);
    EXPECT_EQ(count(0x80406000), 0);
}

}  // namespace
