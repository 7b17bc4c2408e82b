// The screen fade and the picture layer: their tiles, the requests of game code in each state,
// one alpha step per drawn pass, and what each pass draws.

#include <algorithm>

#include "graphics_fixture.h"

namespace {

using graphics_test::Command;
using graphics_test::Commands;

// Each pass is written here, since draw rewinds the list pointer to this address first; a later
// pass overwrites an earlier one, so tests keep the returned copy.
constexpr std::uint32_t pass_list = 0x80260000;
constexpr std::uint32_t picture_buffer = 0x80280000;

// Kept outside the fixture because the bound function is a plain function with no fixture pointer;
// the constructor clears it so that no test sees the reads of the one before.
testsupport::CallLog rom_reads;
void record_rom_read(std::uint8_t*, vantor::RegisterContext* ctx) { rom_reads.record(ctx); }

// Fills the table and the two picture settings that the set-up reads, then runs init_2d_layers, so
// a test starts with both layers idle. Tests make requests with call, advance a layer by one step
// with draw, and read state and alpha back from game memory.
class ScreenLayers : public graphics_test::GraphicsTest {
protected:
    ScreenLayers() {
        rom_reads = {};
        bind(game::address::read_rom_data, record_rom_read);
        // The picture's tiles: tile i is 64 + 16 (i % 3) pixels wide and 32 high.
        for (std::uint32_t i = 0; i < 35; ++i) {
            // An entry is 8 bytes: width, height, then the texel address. The three different
            // widths show whether a tile takes its size from its own entry.
            const std::uint32_t entry = game::picture_tile_table_800A7F10 + 8 * i;
            rdram.write_u16(entry, static_cast<std::uint16_t>(64 + 16 * (i % 3)));
            rdram.write_u16(entry + 2, 32);
            rdram.write_u32(entry + 4, picture_buffer + 0x400 * i);
        }
        game::picture_texel_size_u8_800A803C.set(base(), 1);
        // Only the low byte, 7, is expected in the tiles' palette field.
        game::picture_palette_u16_800A803A.set(base(), 0x0107);
        // Has to come after the writes above, because the tiles and their load records are built
        // from them here.
        call(init_2d_layers);
    }

    // One pass of a layer: what it appended.
    Commands draw(vantor::GameFunction* drawer) {
        // Without this reset a pass would be appended after the last one, and written_since would
        // return both.
        game::text_list_pointer_u32_8015F22C.set(base(), pass_list);
        call(drawer);
        return written_since(pass_list, game::text_list_pointer_u32_8015F22C.address);
    }
    std::int16_t fade_state() { return game::fade_state_s16_8015FC0C.get(base()); }
    std::int32_t fade_alpha() { return game::fade_alpha_s32_8015FC20.get(base()); }
    std::int16_t picture_state() { return game::picture_state_s16_8015FC24.get(base()); }
    std::int32_t picture_alpha() { return game::picture_alpha_s32_8015FC2C.get(base()); }
};

// The five halfwords and three bytes of an object sprite that vary: x, y, image width and
// height, stride; texel size, palette (format, scales, texture address and flags are fixed).
struct TileSprite {
    // The numbers are fixed point: positions count quarter pixels, so 64 is 16 pixels, and image
    // sizes count 1/32 pixels, so 2048 is 64 pixels.
    std::int16_t x, y;
    std::uint16_t width, height, stride;
    std::uint8_t size, palette;
    bool operator==(const TileSprite&) const = default;
};

TEST_F(ScreenLayers, the_layers_tiles_cover_the_screen_inside_its_margins) {
    // Checks the fixed fields of a tile as a side effect, then returns the varying ones. Both
    // scales are 1024, which stands for 1.0.
    const auto sprite_at = [&](std::uint32_t at) {
        EXPECT_EQ(rdram.read_u16(at + 0x02), 1024);
        EXPECT_EQ(rdram.read_u16(at + 0x0A), 1024);
        EXPECT_EQ(rdram.read_u8(at + 0x14), 2) << "colour-indexed";
        return TileSprite{rdram.read_s16(at),        rdram.read_s16(at + 0x08), rdram.read_u16(at + 0x04),
                          rdram.read_u16(at + 0x0C), rdram.read_u16(at + 0x10), rdram.read_u8(at + 0x15),
                          rdram.read_u8(at + 0x16)};
    };
    // Fade tiles go column by column, picture tiles row by row.
    EXPECT_EQ(sprite_at(game::fade_tiles_8015F230), (TileSprite{64, 64, 2048, 1024, 4, 0, 0}));
    // Columns hold seven tiles, 256 quarter pixels apart across and 128 down. Tile 8 is column 1,
    // row 1: x = 64 + 256 and y = 64 + 128. Tile 34 is the last, column 4, row 6.
    EXPECT_EQ(sprite_at(game::fade_tiles_8015F230 + 24 * 8), (TileSprite{320, 192, 2048, 1024, 4, 0, 0}));
    EXPECT_EQ(sprite_at(game::fade_tiles_8015F230 + 24 * 34), (TileSprite{1088, 832, 2048, 1024, 4, 0, 0}));
    // With five tiles to a row, tile 7 is row 1, column 2. Its x is 64 + 2 * 256 although tile 6
    // is 80 pixels wide, so positions follow a fixed 64-pixel grid, not the widths in the table.
    EXPECT_EQ(sprite_at(game::picture_tiles_8015F8C0 + 24 * 7), (TileSprite{576, 192, 80 * 32, 1024, 5, 1, 7}));
    const std::uint32_t load = game::picture_tile_loads_8015F578 + 24 * 7;
    EXPECT_EQ(rdram.read_u32(load), 0x00FC1034u);
    EXPECT_EQ(rdram.read_u32(load + 0x04), picture_buffer + 0x400 * 7);
    EXPECT_EQ(rdram.read_u16(load + 0x0A), 19) << "(80 / 16) * 4 - 1";
    EXPECT_EQ(rdram.read_u16(load + 0x0C), 127);
    EXPECT_EQ(rdram.read_u32(load + 0x10), 0xFFFFFFFFu);
    EXPECT_EQ(rdram.read_u32(load + 0x14), picture_buffer + 0x400 * 7);
    EXPECT_EQ(fade_state(), 0);
    EXPECT_EQ(picture_state(), 0);
    // 255 counts as the loaded picture from the start, so a request for picture 255 reads nothing.
    EXPECT_EQ(game::loaded_picture_u16_8015FC26.get(base()), 255);
}

// The step is added before a pass is drawn, so pass n has alpha 16 n. Pass 15 shows 240, pass 16
// would reach 256 and is held at 255, and the state then becomes -4, where further passes change
// nothing.
TEST_F(ScreenLayers, a_fade_out_covers_the_screen_at_its_sixteenth_pass_and_stays_covered) {
    call(start_fade_out, {0, 0, 255, 16});
    std::vector<Commands> passes;
    for (int i = 0; i < 18; ++i) {
        passes.push_back(draw(draw_fade));
    }
    EXPECT_EQ(fade_alpha(), 255);
    EXPECT_EQ(fade_state(), -4);

    const Commands& fifteenth = passes[14];
    EXPECT_EQ(fifteenth[3], (Command{0xB900031D, 0x005041C8}));
    // The low byte is the alpha: 15 * 16 = 0xF0. The commands at 3 and 8 also differ from those of
    // a fully covered pass, compared below.
    EXPECT_EQ(fifteenth[5], (Command{0xFA000000, 0xFFFFFFF0}));
    EXPECT_EQ(fifteenth[8], (Command{0xB1000000, 2}));
    // Passes 16 to 18 must match command for command: ten of set-up, then one for each of the 35
    // tiles, whose records are 24 bytes apart.
    for (std::size_t pass = 15; pass < passes.size(); ++pass) {
        Commands expected = {
            {0xED040040, 0x004C0380}, {0xBA000E02, 0x00008000}, {0xC1000017, 0x8008E608}, {0xB900031D, 0x0F0A4000},
            {0xFC119623, 0xFF2FFFFF}, {0xFA000000, 0xFFFFFFFF}, {0xBA000C02, 0},          {0xBA001402, 0},
            {0xB1000000, 0x40},       {0xC1000017, 0x8008E620},
        };
        for (std::uint32_t i = 0; i < 35; ++i) {
            expected.push_back({0x03000000, 0x8015F230 + 24 * i});
        }
        EXPECT_EQ(passes[pass], expected) << pass + 1;
    }
}

TEST_F(ScreenLayers, a_fade_takes_only_the_requests_its_state_allows) {
    // start_fade_in is taken while idle or covered, start_fade_out and set_fade_level only while idle.
    const struct {
        std::int16_t state;
        vantor::GameFunction* request;
        bool taken;
    } cases[] = {
        {0, start_fade_in, true},   {-4, start_fade_in, true},   {1, start_fade_in, false},
        {2, start_fade_in, false},  {0, start_fade_out, true},   {-4, start_fade_out, false},
        {-1, start_fade_out, false}, {0, set_fade_level, true},  {1, set_fade_level, false},
    };
    for (const auto& c : cases) {
        game::fade_state_s16_8015FC0C.set(base(), c.state);
        // 77 and 9 are values that no request below passes, so a change can only come from the
        // request. Red tells whether it was taken; alpha is compared only after a refusal, as an
        // accepted request may set it.
        game::fade_alpha_s32_8015FC20.set(base(), 77);
        game::fade_red_s32_8015FC14.set(base(), 9);
        call(c.request, {0xAAAA, 0xBBBB, 200, 32});
        SCOPED_TRACE(testing::Message() << c.state << " " << c.taken);
        EXPECT_EQ(game::fade_red_s32_8015FC14.get(base()), c.taken ? 200 : 9);
        if (!c.taken) {
            EXPECT_EQ(fade_state(), c.state);
            EXPECT_EQ(fade_alpha(), 77);
        }
    }
}

TEST_F(ScreenLayers, a_fade_in_falls_by_its_step_and_its_last_pass_is_drawn_clear) {
    game::fade_state_s16_8015FC0C.set(base(), -4);
    call(start_fade_in, {0, 0, 255, 100});
    std::vector<std::int32_t> alphas;
    std::vector<std::uint32_t> colours;
    // The loop ends only when the fade returns to idle. From 255 in steps of 100 the alpha goes
    // 155, 55 and then 0 instead of -45, and that third pass is still drawn, with alpha 0 in its
    // colour.
    while (fade_state() != 0) {
        colours.push_back(draw(draw_fade)[5].w1);
        alphas.push_back(fade_alpha());
    }
    EXPECT_EQ(alphas, (std::vector<std::int32_t>{155, 55, 0}));
    EXPECT_EQ(colours.back(), 0xFFFFFF00u);
}

// A level of 255 looks like a finished fade-out but has state 2, not -4, and passes leave it
// there.
TEST_F(ScreenLayers, a_fixed_fade_level_holds_its_level_until_game_code_ends_it) {
    call(set_fade_level, {0, 0, 255, 255});
    for (int i = 0; i < 3; ++i) {
        const Commands pass = draw(draw_fade);
        EXPECT_EQ(pass[8], (Command{0xB1000000, 0x40}));
    }
    EXPECT_EQ(fade_state(), 2);
    EXPECT_EQ(fade_alpha(), 255);
}

TEST_F(ScreenLayers, a_shown_picture_is_read_from_the_game_image_unless_it_is_loaded_already) {
    // This word is also the texel address of tile entry 0, so a picture is read to where the first
    // tile's texels begin.
    game::picture_buffer_u32_800A7F14.set(base(), picture_buffer);
    const struct {
        std::int32_t number;
        bool reads;
    } cases[] = {{255, false}, {3, true}, {3, false}, {-1, false}, {0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        rom_reads = {};
        // Back to idle, because a request is ignored while a picture fades. The loaded number is
        // deliberately carried over.
        game::picture_state_s16_8015FC24.set(base(), 0);
        call(show_picture, {8, static_cast<std::uint32_t>(c.number)});
        if (c.reads) {
            ASSERT_EQ(rom_reads.calls.size(), 1u);
            // Pictures lie one after another, 29952 bytes each: picture 3 starts at 0x337F40 +
            // 89856 = 0x34DE40.
            EXPECT_EQ(rom_reads.calls[0][0], 0x337F40u + 29952u * static_cast<std::uint32_t>(c.number));
            EXPECT_EQ(rom_reads.calls[0][1], picture_buffer);
            EXPECT_EQ(rom_reads.calls[0][2], 29952u);
        } else {
            EXPECT_TRUE(rom_reads.calls.empty());
        }
        EXPECT_EQ(picture_state(), 1);
        EXPECT_EQ(picture_alpha(), 0);
        EXPECT_EQ(game::picture_step_s32_8015FC28.get(base()), 8);
    }
    EXPECT_EQ(game::loaded_picture_u16_8015FC26.get(base()), 0);
}

TEST_F(ScreenLayers, a_picture_is_ignored_while_one_fades_and_fades_out_from_full) {
    // Picture 255 counts as loaded, so a read in the log could only come from the second request,
    // which must be ignored.
    call(show_picture, {128, 255});
    call(show_picture, {1, 4});
    EXPECT_TRUE(rom_reads.calls.empty());
    EXPECT_EQ(game::picture_step_s32_8015FC28.get(base()), 128);
    call(fade_out_picture, {64});
    EXPECT_EQ(picture_state(), 1) << "still fading in";

    // Step 128 gives 128, then 256 held at 255, so the second pass is the first at full alpha and
    // moves the state to -4. Only from there is a fade-out accepted.
    draw(draw_picture);
    const Commands shown = draw(draw_picture);
    EXPECT_EQ(picture_state(), -4);
    EXPECT_EQ(shown[3], (Command{0xB900031D, 0x0F0A4000}));
    EXPECT_EQ(shown[5], (Command{0xFA000000, 0xFFFFFFFF}));
    EXPECT_EQ(shown[8], (Command{0xB1000000, 0}));
    ASSERT_EQ(shown.size(), 9u + 70);
    // Each tile's load comes directly before its sprite, since every tile has texels of its own; a
    // fade's tiles have no such loads.
    for (std::uint32_t i = 0; i < 35; ++i) {
        EXPECT_EQ(shown[9 + 2 * i], (Command{0xC1000017, 0x8015F578 + 24 * i}));
        EXPECT_EQ(shown[10 + 2 * i], (Command{0x03000000, 0x8015F8C0 + 24 * i}));
    }

    call(fade_out_picture, {64});
    const Commands fading = draw(draw_picture);
    EXPECT_EQ(picture_alpha(), 191);
    EXPECT_EQ(fading[2], (Command{0xC1000017, 0x8008E638}));
    EXPECT_EQ(fading[3], (Command{0xB900031D, 0x005041C8}));
    EXPECT_EQ(fading[5], (Command{0xFA000000, 0xFFFFFFBF}));
    EXPECT_EQ(fading[8], (Command{0xB1000000, 2}));
    // The alpha falls from 191 to 127, 63 and then 0, as -1 is held at 0, and the picture is idle
    // again.
    draw(draw_picture);
    draw(draw_picture);
    draw(draw_picture);
    EXPECT_EQ(picture_state(), 0);
    EXPECT_EQ(picture_alpha(), 0);
}

}  // namespace
