/*
 * Checks the filter that removes texts from the game's 2D draw list on one kind of screen. Each
 * test queues elements in simulated RDRAM, sets the screen state byte, runs the filter and reads
 * back the compacted list and its count.
 */
#include "enhancements/graphics_hooks.h"

#include <gtest/gtest.h>

#include <vector>

#include "testsupport/rdram.h"

namespace {

struct Text {
    std::int32_t x, y;
    std::uint16_t font;
};

class TextFilter : public testsupport::RdramTest {
protected:
    static constexpr std::uint32_t elements_1 = 0x80140A28;
    static constexpr std::uint32_t count_1 = 0x8013F626;

    // Writes 20-byte elements and puts the index i into three fields, so a moved element can be
    // traced to its origin. The count is passed separately and may exceed the elements written.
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
    // A text stays if x is at most 40, y is at most 63 or the font is 9. Texts 0 and 4 at (41, 64)
    // fail all three; x = -5 stays because positions are signed.
    queue({{41, 64, 3}, {40, 64, 3}, {41, 63, 3}, {300, 200, 9}, {41, 64, 3}, {-5, 500, 3}}, 6);
    rdram.write_u8(0x800DB24D, 0x0C);
    vantor::filter_2d_draw_list(rdram.base());
    EXPECT_EQ(texts(), (std::vector<std::uint32_t>{0x80250001, 0x80250002, 0x80250003, 0x80250005}));
    // Every word of an element moves with it.
    EXPECT_EQ(rdram.read_s32(elements_1 + 20 * 2 + 4), 300);
    // Text 0 was dropped, so text 3 moved from slot 3 to slot 2.
    EXPECT_EQ(rdram.read_u16(elements_1 + 20 * 2 + 14), 3);
    EXPECT_EQ(rdram.read_u32(elements_1 + 20 * 2 + 16), 0x00FF0003u);
}

TEST_F(TextFilter, with_either_screen_bit_clear_the_list_is_untouched) {
    // The filter needs both 0x04 and 0x08. 0xF7 has every bit but 0x08 and must still change
    // nothing.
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
    // One of the 256 texts is dropped and 255 remain. The 44 counted beyond them are not carried
    // over, or the count would be 299.
    EXPECT_EQ(rdram.read_u16(count_1), 255);
}

}  // namespace
