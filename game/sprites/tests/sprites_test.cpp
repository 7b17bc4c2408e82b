// Sprite batches, the sprite setters and the background texture layout.

#include <bit>
#include <limits>

#include "sprite_fixture.h"

namespace {

using sprite_test::Command;
using sprite_test::Commands;

class SpriteBatch : public sprite_test::SpriteTest {
protected:
    // Address of a word that itself holds the address of the next free command. The batch
    // functions receive this address and advance the word as they append.
    static constexpr std::uint32_t pointer = 0x80320000;
    void SetUp() override { rdram.write_u32(pointer, list_buffer); }
};

// Eleven commands of 8 bytes, which is where the 88 in the tests below comes from.
const Commands prologue = {
    {0xE7000000, 0}, {0xBA001402, 0},          {0xBB000001, 0x80008000}, {0xB9000002, 0},
    {0xBA001301, 0}, {0xBA000C02, 0x00002000}, {0xBA000903, 0x00000C00}, {0xBA001102, 0},
    {0xBA001001, 0}, {0xBA000E02, 0},          {0xB900031D, 0x0F0A7008},
};

TEST_F(SpriteBatch, a_batch_opened_and_closed_at_once_is_the_prologue_and_three_closing_commands) {
    // Mode state and scissor start away from the values expected afterwards, so the checks show
    // that opening a batch really resets both.
    set_mode_state(0x0083);
    set_scissor(16, 16, 304, 224);
    call(begin_sprite_drawing, {pointer});
    EXPECT_EQ(rdram.read_u32(pointer), list_buffer + 88);
    EXPECT_EQ(read_commands(list_buffer, list_buffer + 88), prologue);
    EXPECT_EQ(mode_state(), 0);
    const std::int32_t full_screen[] = {0, 0, 320, 240};
    // Listed as xmin, ymin, xmax, ymax to pair with full_screen, not in address order.
    const std::uint32_t scissor_words[] = {0x801A1168, 0x801A116C, 0x801A1160, 0x801A1164};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(rdram.read_s32(scissor_words[i]), full_screen[i]);
    }

    call(end_sprite_drawing, {pointer});
    EXPECT_EQ(rdram.read_u32(pointer), list_buffer + 88 + 24);
    EXPECT_EQ(read_commands(list_buffer + 88, list_buffer + 112),
              (Commands{{0xBB000000, 0x80008000}, {0xFCFFFFFF, 0xFFFE793C}, {0xB8000000, 0}}));
    // The word after the last command still holds the poison pattern, so closing wrote nothing
    // beyond its three commands.
    EXPECT_EQ(rdram.read_u32(list_buffer + 112), testsupport::poison_word);
}

TEST_F(SpriteBatch, closing_restores_the_render_mode_and_alpha_compare_the_last_sprite_left_set) {
    // Bit 0x0001 adds the render mode command and bit 0x0002 the alpha compare one, in that order.
    // In 0x0483 the further bits 0x0480 add nothing.
    const struct {
        std::uint16_t mode;
        Commands between;
    } cases[] = {
        {0x0000, {}},
        {0x0001, {{0xB900031D, 0x0F0A4000}}},
        {0x0002, {{0xB9000002, 0}}},
        {0x0483, {{0xB900031D, 0x0F0A4000}, {0xB9000002, 0}}},
    };
    for (const auto& c : cases) {
        // The previous case advanced the pointer, so each case rewinds it to the start of the
        // buffer.
        rdram.write_u32(pointer, list_buffer);
        set_mode_state(c.mode);
        call(end_sprite_drawing, {pointer});
        Commands expected{{0xBB000000, 0x80008000}, {0xFCFFFFFF, 0xFFFE793C}};
        expected.insert(expected.end(), c.between.begin(), c.between.end());
        expected.push_back({0xB8000000, 0});
        // For 0x0483 the list is two fixed commands, two restoring ones and the end command: 5 * 8
        // = 40 bytes.
        const std::uint32_t end = list_buffer + 8 * static_cast<std::uint32_t>(expected.size());
        EXPECT_EQ(rdram.read_u32(pointer), end) << std::hex << c.mode;
        EXPECT_EQ(read_commands(list_buffer, end), expected) << std::hex << c.mode;
        // Closing reads the mode state but leaves it unchanged.
        EXPECT_EQ(mode_state(), c.mode);
    }
}

TEST_F(SpriteBatch, setters_store_low_halfwords_and_bytes_and_change_only_their_bits) {
    sprite_test::SpriteFields fields;
    fields.attributes = 0x0301;
    write_sprite(fields);
    call(move_sprite, {sprite_address, 0x12345, 0xFFFFFFF0});
    EXPECT_EQ(rdram.read_u16(sprite_address + 0x00), 0x2345);
    EXPECT_EQ(rdram.read_s16(sprite_address + 0x02), -16);
    call(set_sprite_depth, {sprite_address, 0x10077});
    EXPECT_EQ(rdram.read_u16(sprite_address + 0x16), 0x0077);
    // Each channel keeps its low byte: 0x1FF gives FF, 0x1234 gives 34 and 0xFFFF01 gives 01,
    // which reads back as one word, 0xFF803401.
    call(set_sprite_color, {sprite_address, 0x1FF, 0x80, 0x1234, 0xFFFF01});
    EXPECT_EQ(rdram.read_u32(sprite_address + 0x18), 0xFF803401u);
    // Setting ORs in the low halfword: 0x0301 | 0x0024 = 0x0325. Clearing then removes 0x0301 and
    // leaves 0x0024.
    call(set_sprite_attributes, {sprite_address, 0x10024});
    EXPECT_EQ(rdram.read_u16(sprite_address + 0x14), 0x0325);
    call(clear_sprite_attributes, {sprite_address, 0x0301});
    EXPECT_EQ(rdram.read_u16(sprite_address + 0x14), 0x0024);
    // The arguments go xmin, xmax, ymin, ymax, unlike the fixture's set_scissor, which takes both
    // minimums first.
    call(set_sprite_scissor, {16, 304, 20, 224});
    EXPECT_EQ(rdram.read_u32(0x801A1168), 16u);
    EXPECT_EQ(rdram.read_u32(0x801A1160), 304u);
    EXPECT_EQ(rdram.read_u32(0x801A116C), 20u);
    EXPECT_EQ(rdram.read_u32(0x801A1164), 224u);
}

TEST_F(SpriteBatch, scaling_by_exactly_one_both_ways_clears_the_scaled_bit_and_anything_else_sets_it) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The scaled bit is 0x0010. NaN compares unequal to one and so counts as scaled, as does -1
    // both ways; 0x0301 must survive in every case.
    const struct {
        float x, y;
        std::uint16_t attributes;
    } cases[] = {
        {1.0f, 1.0f, 0x0301}, {1.0f, 2.0f, 0x0311}, {0.5f, 1.0f, 0x0311}, {nan, 1.0f, 0x0311}, {-1.0f, -1.0f, 0x0311},
    };
    for (const auto& c : cases) {
        sprite_test::SpriteFields fields;
        fields.attributes = 0x0311 ^ (c.x == 1.0f && c.y == 1.0f ? 0 : 0x0010);  // start from the other state
        write_sprite(fields);
        // Arguments are passed as 32-bit words, so the floats travel as their bit patterns. The
        // stored scales are compared as bits too, because NaN would never equal itself as a float.
        call(scale_sprite, {sprite_address, std::bit_cast<std::uint32_t>(c.x), std::bit_cast<std::uint32_t>(c.y)});
        EXPECT_EQ(rdram.read_u16(sprite_address + 0x14), c.attributes) << c.x << ", " << c.y;
        EXPECT_EQ(rdram.read_u32(sprite_address + 0x08), std::bit_cast<std::uint32_t>(c.x));
        EXPECT_EQ(rdram.read_u32(sprite_address + 0x0C), std::bit_cast<std::uint32_t>(c.y));
    }
}

TEST_F(SpriteBatch, background_layout_for_block_and_line_loading) {
    constexpr std::uint32_t image = 0x80330000;
    // In each row size is height * line, cut to 16 bits. With block loading, line is 2 * width,
    // first is size / 2 - 1 and second is 2048 / width rounded up: for width 20, 48 * 40 = 1920,
    // 959 and 103. With line loading, first is width * 16 - 1 and second is height - 1: width 4
    // and height 512 give 63 and 511.
    const struct {
        std::uint16_t image_width, frame_width, load_method;
        std::uint8_t format, texel_size;
        std::uint16_t width, height, first, second, line, size;
    } cases[] = {
        // colour-indexed 16-bit, block loading
        {320, 0, 0x0033, 2, 2, 20, 48, 959, 103, 40, 1920},
        // colour-indexed 4-bit, block loading
        {320, 0, 0x0033, 2, 0, 5, 204, 1019, 410, 10, 2040},
        // RGBA 16-bit, line loading: the width is the frame's, the line the image's
        {320, 63, 0x0000, 0, 2, 4, 512, 63, 511, 40, 20480},
        // RGBA 32-bit, block loading
        {320, 0, 0x0033, 0, 3, 40, 48, 1919, 52, 80, 3840},
        // line loading whose size keeps only its low 16 bits (2048 * 8190)
        {0xFFFF, 0, 0x0000, 0, 2, 1, 2048, 15, 2047, 8190, 0xF000},
    };
    for (const auto& c : cases) {
        rdram.write_u16(image + 0x02, c.image_width);
        rdram.write_u16(image + 0x06, c.frame_width);
        rdram.write_u16(image + 0x14, c.load_method);
        rdram.write_u8(image + 0x16, c.format);
        rdram.write_u8(image + 0x17, c.texel_size);
        call(prepare_sprite_bitmaps, {image});
        // The order has to follow memory, since the loop reads six consecutive halfwords from
        // offset 0x1C to 0x26.
        const std::uint16_t expected[] = {c.width, c.height, c.first, c.second, c.line, c.size};
        for (std::uint32_t i = 0; i < 6; ++i) {
            EXPECT_EQ(rdram.read_u16(image + 0x1C + 2 * i), expected[i])
                << "field " << i << " of case " << (&c - cases);
        }
    }
}

}  // namespace
