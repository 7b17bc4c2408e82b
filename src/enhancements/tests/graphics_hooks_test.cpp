#include "enhancements/graphics_hooks.h"

#include <gtest/gtest.h>

#include <vector>

#include "testsupport/rdram.h"

namespace {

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
    rdram.write_u32(0x80406000, 0x00A0FFFF);
    rdram.write_u32(0x8040B000, 0x0005FFFF);
    vantor::reset_relocated_list_counts(rdram.base());
    EXPECT_EQ(rdram.read_u32(0x80406000), 0x0000FFFFu) << "only the count halfword";
    EXPECT_EQ(rdram.read_u32(0x8040B000), 0x0000FFFFu);
}

TEST(ObjectListRelocation, a_list_is_full_at_160_models_of_the_game_buffer) {
    testsupport::Rdram rdram;
    const struct {
        std::uint8_t buffer;
        std::uint16_t count_0, count_1;
        bool full;
    } cases[] = {{0, 159, 160, false}, {0, 160, 0, true}, {1, 160, 159, false}, {1, 0, 161, true}, {2, 160, 0, true}};
    for (const auto& c : cases) {
        rdram.write_u8(0x8011A594, c.buffer);
        rdram.write_u16(0x80406000, c.count_0);
        rdram.write_u16(0x8040B000, c.count_1);
        EXPECT_EQ(vantor::render_list_full(rdram.base()), c.full)
            << int{c.buffer} << " " << c.count_0 << " " << c.count_1;
    }
}

TEST(DrawNodePool, the_node_after_the_game_s_last_goes_on_in_expansion_ram_up_to_the_last_whole_node) {
    const struct {
        std::uint32_t next, node;
    } cases[] = {
        {0x8011A660, 0x8011A660}, {0x8011BA10, 0x8011BA10}, {0x8011BA11, 0x80400000}, {0x8011BA38, 0x80400000},
        {0x803FFFFF, 0x80400000}, {0x80400000, 0x80400000}, {0x80405FC8, 0x80405FC8}, {0x80405FC9, 0x80405FC8},
        {0x80405FF0, 0x80405FC8}, {0xFFFFFFD7, 0x80405FC8}, {0xFFFFFFD8, 0xFFFFFFD8}, {0x80000000, 0x80000000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vantor::clamp_to_relocated_list(c.next), c.node) << std::hex << c.next;
    }
}

struct Text {
    std::int32_t x, y;
    std::uint16_t font;
};

class TextFilter : public testsupport::RdramTest {
protected:
    static constexpr std::uint32_t elements_1 = 0x80140A28;
    static constexpr std::uint32_t count_1 = 0x8013F626;

    void queue(const std::vector<Text>& texts, std::uint16_t count) {
        for (std::uint32_t i = 0; i < texts.size(); ++i) {
            const std::uint32_t at = elements_1 + 20 * i;
            rdram.write_u32(at, 0x80250000 + i);
            rdram.write_u32(at + 4, static_cast<std::uint32_t>(texts[i].x));
            rdram.write_u32(at + 8, static_cast<std::uint32_t>(texts[i].y));
            rdram.write_u16(at + 12, texts[i].font);
            rdram.write_u16(at + 14, static_cast<std::uint16_t>(i));
            rdram.write_u32(at + 16, 0x00FF0000 + i);
        }
        rdram.write_u16(count_1, count);
        rdram.write_u8(0x8011A595, 1);
    }
    // The texts the list holds, by the address each was queued with.
    std::vector<std::uint32_t> texts() const {
        std::vector<std::uint32_t> out;
        for (std::uint32_t i = 0; i < rdram.read_u16(count_1); ++i) {
            out.push_back(rdram.read_u32(elements_1 + 20 * i));
        }
        return out;
    }
};

TEST_F(TextFilter, on_the_filtered_screen_texts_stay_near_the_top_or_left_edge_or_in_font_9_in_their_order) {
    queue({{41, 64, 3}, {40, 64, 3}, {41, 63, 3}, {300, 200, 9}, {41, 64, 3}, {-5, 500, 3}}, 6);
    rdram.write_u8(0x800DB24D, 0x0C);
    vantor::filter_2d_draw_list(rdram.base());
    EXPECT_EQ(texts(), (std::vector<std::uint32_t>{0x80250001, 0x80250002, 0x80250003, 0x80250005}));
    // Every word of an element moves with it.
    EXPECT_EQ(rdram.read_s32(elements_1 + 20 * 2 + 4), 300);
    EXPECT_EQ(rdram.read_u16(elements_1 + 20 * 2 + 14), 3);
    EXPECT_EQ(rdram.read_u32(elements_1 + 20 * 2 + 16), 0x00FF0003u);
}

TEST_F(TextFilter, with_either_screen_bit_clear_the_list_is_untouched) {
    for (const std::uint8_t state : {0x04, 0x08, 0x00, 0xF7}) {
        queue({{41, 64, 3}, {40, 64, 3}}, 2);
        rdram.write_u8(0x800DB24D, state);
        vantor::filter_2d_draw_list(rdram.base());
        EXPECT_EQ(texts(), (std::vector<std::uint32_t>{0x80250000, 0x80250001})) << int{state};
    }
}

TEST_F(TextFilter, only_the_first_256_texts_are_looked_at) {
    queue(std::vector<Text>(256, {0, 0, 3}), 300);
    rdram.write_u8(0x800DB24D, 0x0C);
    vantor::filter_2d_draw_list(rdram.base());
    EXPECT_EQ(rdram.read_u16(count_1), 300) << "all 256 kept: the count stays";
    rdram.write_u32(elements_1 + 4, 100);
    rdram.write_u32(elements_1 + 8, 100);
    vantor::filter_2d_draw_list(rdram.base());
    EXPECT_EQ(rdram.read_u16(count_1), 255);
}

}  // namespace
