// One sprite turned into its display list: golden lists for the main paths, the mode state
// between sprites, clipping, copy mode, fills, rows and the texture loads.

#include <algorithm>

#include "sprite_fixture.h"

namespace {

using sprite_test::BitmapFields;
using sprite_test::Command;
using sprite_test::Commands;
using sprite_test::SpriteFields;

// Runs draw_sprite on sprite and bitmap records written into emulated memory and compares the
// resulting commands with lists worked out by hand. The fixture sets the rounding addends, scissor
// box and mode word that the code reads from memory, and each test then changes what it needs.
// draw() reads the commands from the returned start to the sprite's stored next position, so lists
// include their end command. Some tests compare whole lists; others pick commands by opcode or
// position to check a single aspect.
constexpr std::uint32_t texels = 0x80400000;
// Differs from the other address so that a load, or its absence, can be told from the texture
// cache and the image command.
constexpr std::uint32_t other_texels = 0x80410000;

const Command opaque_color{0xFA000000, 0x112233FF};
// The combine written when alpha is exactly 255; other alphas get the one that multiplies by
// primitive alpha.
const Command opaque_combine{0xFC11FE23, 0xFFFFF3F9};
const Command end_of_list{0xB8000000, 0};
// The load of a 64 x 32 16-bit RGBA bitmap.
const Commands rgba16_load = {
    {0xFD100000, texels}, {0xF5100000, 0x07080200}, {0xE6000000, 0},          {0xF3000000, 0x077FF080},
    {0xE7000000, 0},      {0xF5102000, 0x00080200}, {0xF2000000, 0x000FC07C},
};

// Appends the parts in order; an empty part adds nothing, which lets a case without mode commands
// share the same expression.
Commands joined(std::initializer_list<Commands> parts) {
    Commands out;
    for (const Commands& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

class DrawSprite : public sprite_test::SpriteTest {
protected:
    // Addends of 0.5 round positive edges to the nearest pixel, and a mode word of 0 means that a
    // sprite without attributes writes no mode commands.
    DrawSprite() {
        rdram.write_f32(0x800AD670, 0.5f);
        rdram.write_f32(0x800AD674, 0.5f);
        rdram.write_f32(0x800AD678, 0.5f);
        set_scissor(0, 0, 320, 240);
        set_mode_state(0);
    }

    // Two 32-texel bitmaps side by side in a 64 x 32 16-bit RGBA sprite at (10, 20).
    SpriteFields two_bitmaps() const {
        SpriteFields s;
        s.bitmap_count = 2;
        s.bitmaps = bitmap_array;
        s.display_list = list_buffer;
        return s;
    }
    // A sprite without bitmaps right of the screen: only its colour and combine commands.
    SpriteFields off_screen(std::uint16_t attributes) const {
        SpriteFields s;
        // Beyond the box's right edge of 320, so the fill returns before its first command.
        s.x = 1000;
        s.attributes = attributes;
        s.display_list = list_buffer;
        return s;
    }

    Commands draw(std::uint32_t sprite = sprite_address) {
        const std::uint32_t start = call(draw_sprite, {sprite});
        // Commands are 8 bytes, so start and end must agree modulo 8 for the range to hold whole
        // commands.
        EXPECT_EQ(rdram.read_u32(sprite + 0x3C) % 8, start % 8);
        return read_commands(start, rdram.read_u32(sprite + 0x3C));
    }
};

TEST_F(DrawSprite, bitmaps_sharing_their_texels_load_them_once_and_draw_a_rectangle_each) {
    write_sprite(two_bitmaps());
    write_bitmaps({{.texels = texels}, {.first_column = 32, .texels = texels}});
    // Edges are pixels times 4: 42 and 52 give 0xA8 and 0xD0, 10 and 20 give 0x28 and 0x50. The
    // second bitmap starts at column 32, so its s is 32 * 32 = 0x400.
    const Commands expected = joined({
        {opaque_color, opaque_combine},
        rgba16_load,
        {{0xE40A80D0, 0x00028050}, {0xB4000000, 0x00000000}, {0xB3000000, 0x04000400}, {0xE7000000, 0}},
        {{0xE41280D0, 0x000A8050}, {0xB4000000, 0x04000000}, {0xB3000000, 0x04000400}, {0xE7000000, 0}},
        {end_of_list},
    });
    EXPECT_EQ(call(draw_sprite, {sprite_address}), list_buffer);
    // 18 commands of 8 bytes: colour and combine, seven for the load, four per rectangle and the
    // end.
    const std::uint32_t end = list_buffer + 8 * static_cast<std::uint32_t>(expected.size());
    EXPECT_EQ(next_command(), end);
    EXPECT_EQ(read_commands(list_buffer, end), expected);
    EXPECT_EQ(texture_cache(), texels);

    // A second draw writes after the first one's end-of-list command.
    EXPECT_EQ(call(draw_sprite, {sprite_address}), end);
    // The list is identical, load included, because each draw clears the texture cache first.
    EXPECT_EQ(read_commands(end, next_command()), expected);
}

TEST_F(DrawSprite, a_hidden_sprite_returns_0_and_touches_nothing) {
    SpriteFields s = two_bitmaps();
    // Hidden together with translucent: if the sprite were processed, the change from mode 0x0002
    // would show up as commands and a new mode word.
    s.attributes = 0x0004 | 0x0001;
    write_sprite(s);
    write_bitmaps({{.texels = texels}});
    set_mode_state(0x0002);
    // An arbitrary marker; a visible sprite would have cleared it.
    rdram.write_u32(0x800A93A0, 0x1234);
    EXPECT_EQ(call(draw_sprite, {sprite_address}), 0u);
    EXPECT_EQ(ctx.r2, 0);
    EXPECT_EQ(mode_state(), 0x0002);
    EXPECT_EQ(texture_cache(), 0x1234u);
    EXPECT_EQ(next_command(), 0u);
    // The buffer still holds the fixture's fill pattern, so not even an end command was written.
    EXPECT_EQ(rdram.read_u32(list_buffer), testsupport::poison_word);
}

TEST_F(DrawSprite, mode_commands_follow_the_bits_that_changed_since_the_last_sprite) {
    const Command translucent_on{0xB900031D, 0x00504240}, translucent_off{0xB900031D, 0x0F0A7008};
    const Command blend_white{0xF9000000, 0xFFFFFF01}, compare_on{0xB9000002, 1}, compare_off{0xB9000002, 0};
    const Command average{0xBA000C02, 0x00003000}, bilinear{0xBA000C02, 0x00002000};
    // Bit 0x0001 is translucent, 0x0002 cut out, 0x0080 texel shift and 0x0400 external.
    const struct {
        std::uint16_t mode, attributes;
        Commands changes;
    } cases[] = {
        {0x0000, 0x0083, {translucent_on, blend_white, compare_on, average}},
        {0x0083, 0x0000, {translucent_off, compare_off, bilinear}},
        {0x0002, 0x0081, {translucent_on, compare_off, average}},
        {0x0010, 0x0000, {}},  // a change in an untracked bit
        // After a sprite drawn by other code, everything its bits call for, on or off.
        {0x0400, 0x0001, {translucent_on, compare_off, bilinear}},
        {0x0483, 0x0083, {translucent_on, blend_white, compare_on, average}},
        // An external sprite itself sets nothing.
        {0x0000, 0x0483, {}},
    };
    for (const auto& c : cases) {
        set_mode_state(c.mode);
        write_sprite(off_screen(c.attributes));
        EXPECT_EQ(draw(), joined({c.changes, {opaque_color, opaque_combine, end_of_list}}))
            << std::hex << c.mode << " -> " << c.attributes;
        // The word holds the sprite's full attributes, untracked and external bits included, even
        // when no command was written.
        EXPECT_EQ(mode_state(), c.attributes);
    }
}

TEST_F(DrawSprite, two_sprites_with_the_same_attributes_give_no_mode_commands_for_the_second) {
    write_sprite(off_screen(0x0083), sprite_address);
    write_sprite(off_screen(0x0083), sprite_address + 0x80);
    // Points the second sprite at a buffer of its own, so its list does not overwrite the first.
    rdram.write_u32(sprite_address + 0x80 + 0x38, list_buffer + 0x1000);
    // Four mode commands plus colour, combine and end.
    EXPECT_EQ(draw(sprite_address).size(), 7u);
    EXPECT_EQ(draw(sprite_address + 0x80), (Commands{opaque_color, opaque_combine, end_of_list}));
}

TEST_F(DrawSprite, clipping_moves_the_texture_start_and_a_bitmap_past_the_box_neither_loads_nor_draws) {
    // The first bitmap spans 10 to 42 and is cut on the left, top and right; the second starts at
    // 42, past the right edge of 40.
    set_scissor(16, 30, 40, 240);
    write_sprite(two_bitmaps());
    write_bitmaps({{.texels = texels}, {.first_column = 32, .texels = other_texels}});
    // Left edge 10 clipped to 16: s += (6 * 1024) >> 5; top 20 clipped to 30: t += (10 * 1024) >> 5.
    EXPECT_EQ(draw(), joined({
                          {opaque_color, opaque_combine},
                          rgba16_load,
                          {{0xE40A00D0, 0x00040078}, {0xB4000000, 0x00C00140}, {0xB3000000, 0x04000400}},
                          {{0xE7000000, 0}, end_of_list},
                      }));
    // Still the first bitmap's address: the rejected one returned before the cache was compared.
    EXPECT_EQ(texture_cache(), texels);
}

TEST_F(DrawSprite, copy_mode_shortens_the_rectangle_by_a_pixel_and_steps_four_texels) {
    SpriteFields s = two_bitmaps();
    s.attributes = 0x0020;
    s.bitmap_count = 1;
    write_sprite(s);
    write_bitmaps({{.texels = texels}});
    // The edges shrink from 42 and 52 to 41 and 51, giving 0xA4 and 0xCC, and the s step becomes 4
    // * 0x400 = 0x1000 while t stays at 0x400.
    EXPECT_EQ(draw(), joined({
                          {opaque_color, opaque_combine, {0xBA001402, 0x00200000}},
                          rgba16_load,
                          {{0xE40A40CC, 0x00028050}, {0xB4000000, 0}, {0xB3000000, 0x10000400}, {0xE7000000, 0}},
                          {{0xBA001402, 0}, end_of_list},
                      }));
}

TEST_F(DrawSprite, a_sprite_without_bitmaps_fills_its_clipped_box_in_its_colour) {
    SpriteFields s;
    // Starts left of the screen, so the box begins at column 0 and ends at -5 + 20 - 1 = 14.
    s.x = -5;
    s.y = 10;
    s.width = 20;
    s.height = 10;
    s.red = 0xFF;
    s.green = 0x80;
    s.blue = 0x40;
    s.alpha = 0x80;
    s.display_list = list_buffer;
    write_sprite(s);
    EXPECT_EQ(draw(), (Commands{
                          {0xFA000000, 0xFF804080},
                          {0xFC119623, 0xFF2FFFFF},
                          {0xBB000000, 0x80008000},
                          {0xBA001402, 0x00300000},
                          {0xF7000000, 0xFC11FC11},  // alpha 0x80 sets the low bit
                          {0xF603804C, 0x00000028},  // (0, 10) to (14, 19)
                          {0xBA001402, 0},
                          {0xBB000001, 0x80008000},
                          end_of_list,
                      }));
}

TEST_F(DrawSprite, bitmaps_wrap_into_rows_with_their_spacing_until_a_row_would_end_below_the_sprite) {
    // Each bitmap fills a whole 32-wide row. At height 40 the second row, ending at 64, is
    // dropped; at height 64 it fits, and the third, ending at 96, is dropped.
    const struct {
        std::int16_t sprite_height;
        std::vector<Command> rectangles;
    } cases[] = {
        {40, {{0xE40A80D0, 0x00028050}}},
        // The second row starts 32 lower plus the vertical spacing of 3: (10, 55) to (42, 87).
        {64, {{0xE40A80D0, 0x00028050}, {0xE40A815C, 0x000280DC}}},
    };
    for (const auto& c : cases) {
        SpriteFields s = two_bitmaps();
        s.width = 32;
        s.height = c.sprite_height;
        s.explode_y = 3;
        s.bitmap_count = 3;
        // Makes each case start at the buffer again instead of after the previous list.
        s.next_command = 0;
        write_sprite(s);
        write_bitmaps({{.texels = texels}, {.texels = texels}, {.texels = texels}});
        const Commands list = draw();
        Commands rectangles;
        std::copy_if(list.begin(), list.end(), std::back_inserter(rectangles),
                     [](const Command& command) { return command.w0 >> 24 == 0xE4; });
        EXPECT_EQ(rectangles, c.rectangles) << "sprite height " << c.sprite_height;
        // All the bitmaps share one texel address, so a single load serves both rows.
        EXPECT_EQ(std::count(list.begin(), list.end(), Command{0xFD100000, texels}), 1);
        EXPECT_EQ(list.back(), end_of_list);
    }
}

// The rectangle, texture start and step commands of a list.
Commands rectangle_commands(const Commands& list) {
    // Leaves out the load and mode commands, so a comparison covers only placement and texture
    // coordinates.
    Commands out;
    std::copy_if(list.begin(), list.end(), std::back_inserter(out), [](const Command& command) {
        const std::uint32_t opcode = command.w0 >> 24;
        return opcode == 0xE4 || opcode == 0xB4 || opcode == 0xB3;
    });
    return out;
}

TEST_F(DrawSprite, scaled_bitmaps_start_their_texture_at_the_sub_pixel_left_over_by_rounding) {
    // Whole-pixel positions such as 20 and 52 truncate to the same values with 0.75 as with 0.5.
    rdram.write_f32(0x800AD670, 0.75f);
    rdram.write_f32(0x800AD678, 0.25f);  // after the first drawn bitmap
    SpriteFields s = two_bitmaps();
    s.attributes = 0x0010;
    s.scale_x = 1.25f;
    write_sprite(s);
    // The first bitmap ends at 10 + 30 * 1.25 = 47.5, rounded with 0.5 to 48; the second starts
    // there too, but with 0.25 it truncates to 47.
    write_bitmaps({{.width = 30, .texels = texels}, {.width = 30, .first_column = 30, .texels = texels}});
    // Step 1024 / 1.25 = 819; the second bitmap starts at 47.5, drawn from 47: s = (-409 + 16) >> 5 + 30 * 32.
    EXPECT_EQ(rectangle_commands(draw()), (Commands{
                                              {0xE40C00D0, 0x00028050},
                                              {0xB4000000, 0},
                                              {0xB3000000, 0x03330400},
                                              {0xE41540D0, 0x000BC050},
                                              {0xB4000000, 0x03B30000},
                                              {0xB3000000, 0x03330400},
                                          }));

    // The texel shift adds half a texel both ways and the fractional offsets add theirs.
    s.attributes = 0x0190;
    // Scales of 2 and 0.5 give steps of 512 and 2048, and edges of 10 + 60 = 70 and 20 + 16 = 36.
    s.scale_x = 2.0f;
    s.scale_y = 0.5f;
    // Positions are whole here, so nothing is left over from rounding: s is 16 + 5 = 0x15 and t is
    // 16 + 7 = 0x17.
    s.fraction_s = 5;
    s.fraction_t = 7;
    s.bitmap_count = 1;
    s.next_command = 0;
    write_sprite(s);
    EXPECT_EQ(rectangle_commands(draw()), (Commands{
                                              {0xE4118090, 0x00028050},
                                              {0xB4000000, 0x00150017},
                                              {0xB3000000, 0x02000800},
                                          }));
}

TEST_F(DrawSprite, texture_loads_follow_the_texel_size) {
    // For 64 x 32 texels the load command holds the unit count less one and the line step: 512
    // units and 4 words a line give 0x1FF and 2048 / 4 = 0x200.
    const struct {
        std::uint8_t texel_size;
        std::uint16_t attributes;
        Command image, load_block, render_tile;
    } cases[] = {
        {0, 0, {0xFD100000, texels}, {0xF3000000, 0x071FF200}, {0xF5000800, 0x00080200}},
        {1, 0, {0xFD100000, texels}, {0xF3000000, 0x073FF100}, {0xF5081000, 0x00080200}},
        {3, 0, {0xFD180000, texels}, {0xF3000000, 0x077FF040}, {0xF5182000, 0x00080200}},
        // Pre-arranged texels load with a zero line step.
        {2, 0x0200, {0xFD100000, texels}, {0xF3000000, 0x077FF000}, {0xF5102000, 0x00080200}},
    };
    for (const auto& c : cases) {
        SpriteFields s = two_bitmaps();
        s.bitmap_count = 1;
        s.texel_size = c.texel_size;
        s.attributes = c.attributes;
        write_sprite(s);
        write_bitmaps({{.texels = texels}});
        const Commands list = draw();
        // Stops the test before the fixed positions below could index past the end of a short
        // list.
        ASSERT_GE(list.size(), 9u);
        // Colour and combine come first, so the load starts at index 2, its block command is at 5
        // and the render tile at 7.
        EXPECT_EQ(list[2], c.image) << int{c.texel_size};
        EXPECT_EQ(list[5], c.load_block) << int{c.texel_size};
        EXPECT_EQ(list[7], c.render_tile) << int{c.texel_size};
    }

    // A texel size past 32-bit loads nothing but still draws.
    SpriteFields s = two_bitmaps();
    s.bitmap_count = 1;
    s.texel_size = 4;
    write_sprite(s);
    write_bitmaps({{.texels = texels}});
    const Commands list = draw();
    // Colour, combine, the four rectangle commands and the end, with no load in between.
    EXPECT_EQ(list.size(), 7u);
    EXPECT_EQ(list[2].w0 >> 24, 0xE4u);
    // The address is recorded even though nothing was loaded.
    EXPECT_EQ(texture_cache(), texels);
}

TEST_F(DrawSprite, a_colour_indexed_sprite_loads_its_palette_and_turns_the_lookup_off_at_the_end) {
    // Nothing is drawn off screen, yet the palette is loaded, since that happens before the
    // sprite's position is looked at.
    SpriteFields s = off_screen(0);
    s.format = 2;
    s.texel_size = 1;
    // Entry 16 lands at texture word 256 + 16 = 0x110, and 256 entries are sent as 255 << 14 =
    // 0x3FC000.
    s.first_palette_entry = 16;
    s.palette_entries = 256;
    s.palette = 0x80420000;
    write_sprite(s);
    EXPECT_EQ(draw(), (Commands{
                          opaque_color,
                          opaque_combine,
                          {0xBA000E02, 0x00008000},
                          {0xFD100000, 0x80420000},
                          {0xE8000000, 0},
                          {0xF5000110, 0x07000000},
                          {0xE6000000, 0},
                          {0xF0000000, 0x073FC000},
                          {0xE7000000, 0},
                          {0xE6000000, 0},
                          {0xBA000E02, 0},
                          end_of_list,
                      }));
}

TEST_F(DrawSprite, a_yuv_bitmap_with_a_chroma_plane_loads_the_intensity_then_the_plane_bottom_up) {
    SpriteFields s = two_bitmaps();
    s.format = 1;
    s.width = 16;
    // Four lines make half = 2 and so three chroma passes, the last of which would start below
    // word 0.
    s.height = 4;
    s.bitmap_count = 1;
    s.bitmap_height = 4;
    s.real_bitmap_height = 4;
    write_sprite(s);
    // Plane 1 begins half the area, 16 * 4 / 2 = 32 bytes, after the texels.
    write_bitmaps({{.width = 16, .line_width = 16, .texels = texels, .chroma_plane = 1}});
    // One chroma pass: the count is sent less one, and 0x400 is the line step for 2 words per
    // line.
    const auto plane_pass = [](std::uint32_t source, std::uint32_t tmem, std::uint32_t count) {
        return Commands{{0xFD880000, source},
                        {0xF5880000 | tmem, 0x07080200},
                        {0xE6000000, 0},
                        {0xF3000000, 0x07000400 | (count - 1) << 12},
                        {0xE6000000, 0}};
    };
    // The passes step down two lines at a time: 32 texels at word 4, 48 at word 0, then the last
    // 16 at word 0 after skipping the 32 bytes that would fall below it.
    EXPECT_EQ(draw(), joined({
                          {opaque_color, opaque_combine},
                          {{0xBA001402, 0x00100000},
                           {0xBA000C02, 0x00002000},
                           {0xBA000903, 0x00000A00},
                           {0xEC15FD5D, 0x3B78E42A},
                           {0xFC27FFFF, 0x7FFD7E38}},
                          {{0xFD880000, texels}, {0xF5880100, 0x07080200}, {0xE6000000, 0}},
                          {{0xF3000000, 0x0703F400}, {0xE6000000, 0}},
                          plane_pass(texels + 32, 4, 32),
                          plane_pass(texels + 16, 0, 48),
                          plane_pass(texels + 32, 0, 16),
                          {{0xF5300400, 0x00080200}, {0xF2000000, 0x0003C00C}},
                          {{0xE4068060, 0x00028050}, {0xB4000000, 0}, {0xB3000000, 0x04000400}, {0xE7000000, 0}},
                          {{0xBA001402, 0}, {0xBA000C02, 0x00002000}, {0xBA000903, 0x00000C00}},
                          {end_of_list},
                      }));

    // Without a chroma plane: the ordinary 16-bit load, with a render-tile line of (w + 7) >> 3.
    write_bitmaps({{.width = 16, .line_width = 16, .texels = texels, .chroma_plane = 0}});
    // Starts the second list at the beginning of the buffer instead of after the first.
    s.next_command = 0;
    write_sprite(s);
    const Commands list = draw();
    EXPECT_EQ(std::count(list.begin(), list.end(), Command{0xFD300000, texels}), 1);
    EXPECT_EQ(std::count(list.begin(), list.end(), Command{0xF5300400, 0x00080200}), 1);
    // The 8-bit intensity image command belongs to the two-part load, so its absence shows that
    // path was not taken.
    EXPECT_EQ(std::count(list.begin(), list.end(), Command{0xFD880000, texels}), 0);
}

}  // namespace
