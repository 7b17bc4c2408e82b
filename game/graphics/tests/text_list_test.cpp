// The 2D text list: texts queued into the game buffer, each drawn by the next frame's 2D pass as
// one sprite of its font's glyphs, through the real sprite library.

#include <algorithm>
#include <string>

#include "graphics_fixture.h"

namespace {

using graphics_test::Command;
using graphics_test::Commands;

constexpr std::uint32_t text_record_0 = 0x800F5C68;
constexpr std::uint32_t text_list_0 = 0x800FAFC8;
constexpr std::uint32_t pool_0 = 0x80141E28;
// Queue entries of 20 bytes each: text address, x, y, font, palette and shade.
constexpr std::uint32_t elements_0 = 0x8013F628;

// A font other than 0 makes the tests depend on the 20-byte step through the font table.
constexpr std::uint32_t font = 2;
constexpr std::uint32_t glyphs = 0x80210000;
constexpr std::uint32_t palettes = 0x80211000;
constexpr std::uint32_t first_code = 0x20;
constexpr std::uint32_t bitmap_arrays = 0x80230000;  // 0x1000 per text sprite
constexpr std::uint32_t sprite_lists = 0x80240000;   // 0x4000 per text sprite

// Widths run from 6 to 9 so that a sum of them tells which glyphs were used: 'A' is 6 + 33 % 4 = 7
// and 'B' is 6 + 34 % 4 = 8.
constexpr std::int16_t glyph_width(std::uint32_t code) { return static_cast<std::int16_t>(6 + (code - first_code) % 4); }
// A glyph of 16 x 17 texels at 4 bits needs 0x88 bytes, which fits the step of 0x100. 'A' is at
// 0x80222100.
constexpr std::uint32_t glyph_texels(std::uint32_t code) { return 0x80220000 + 0x100 * (code - first_code); }
// Each game buffer has its own 68-byte sprite; buffer 1's is at 0x8008E1C4.
constexpr std::uint32_t text_sprite(std::uint32_t buffer) { return 0x8008E180 + 68 * buffer; }

// Prepares a font, both text sprites and an empty queue. A test fills the queue with queue(), runs
// draw_buffer_0(), then reads the result in two levels: pass() gives the pass's own commands,
// called_lists() the sprite lists they call, and sprite_list() the commands of one of those.
class TextList : public graphics_test::GraphicsTest {
protected:
    TextList() {
        // Font 2: a 16-texel-wide glyph per character from the space on.
        const std::uint32_t record = game::font_table_8008DFF0 + 20 * font;
        rdram.write_u32(record + 0x00, glyphs);
        rdram.write_u32(record + 0x04, palettes);
        // Only the low half, 0x12, is expected in the text sprite; the 0x00AB above it would show
        // up if the whole word were used.
        rdram.write_u32(record + 0x08, 0x00AB0012);
        rdram.write_u16(record + 0x0C, first_code);
        // This value and the next differ by one, so that a swap of the two in the built sprite
        // (+0x2C and +0x2E) is noticed.
        rdram.write_u16(record + 0x0E, 16);
        rdram.write_u16(record + 0x10, 17);
        for (std::uint32_t code = first_code; code < 0x80; ++code) {
            const std::uint32_t glyph = glyphs + 16 * (code - first_code);
            rdram.write_u16(glyph + 0x0, static_cast<std::uint16_t>(glyph_width(code)));
            rdram.write_u16(glyph + 0x2, 16);
            rdram.write_u32(glyph + 0x4, 0);
            rdram.write_u32(glyph + 0x8, glyph_texels(code));
            rdram.write_u32(glyph + 0xC, 0);
        }
        for (std::uint32_t buffer = 0; buffer < 2; ++buffer) {
            write_text_sprite(buffer, 0);
        }
        // As the graphics thread's start leaves them.
        rdram.write_u32(text_record_0 + 0x68, text_list_0);
        call(reset_2d_list);
        // The sprite library's rounding addends (game data).
        for (const std::uint32_t addend : {0x800AD670u, 0x800AD674u, 0x800AD678u}) {
            rdram.write_f32(addend, 0.5f);
        }
    }

    // A 4-bit colour-indexed sprite with its bitmap array and display-list buffer.
    void write_text_sprite(std::uint32_t buffer, std::uint16_t attributes) {
        const std::uint32_t at = text_sprite(buffer);
        // Clearing all 68 bytes first means a second call, as in the hidden sprite test, keeps
        // nothing of the earlier state.
        for (std::uint32_t offset = 0; offset < 68; offset += 4) {
            rdram.write_u32(at + offset, 0);
        }
        rdram.write_u16(at + 0x06, 18);
        rdram.write_f32(at + 0x08, 1.0f);
        rdram.write_f32(at + 0x0C, 1.0f);
        rdram.write_u16(at + 0x14, attributes);
        rdram.write_u8(at + 0x30, 2);
        rdram.write_u8(at + 0x31, 0);
        rdram.write_u16(at + 0x1E, 16);
        rdram.write_u32(at + 0x34, bitmap_arrays + 0x1000 * buffer);
        rdram.write_u32(at + 0x38, sprite_lists + 0x4000 * buffer);
    }

    // The game buffer 0 queues a copy of `text`; the graphics thread then draws that buffer.
    void queue(const std::string& text, std::uint32_t x, std::uint32_t y, std::uint32_t font_number = font) {
        // The source address follows the number of texts already queued, 0x100 bytes each, so a
        // second text goes to 0x80250100 and doesn't overwrite the first.
        const std::uint32_t at = 0x80250000 + 0x100 * game::text_count_u16_8013F624[0].get(base());
        rdram.write_string(at, text);
        call(queue_text, {at, x, y, font_number, 0});
    }
    void draw_buffer_0() {
        game::frame_handover_u8_8011A595.set(base(), 0);
        call(draw_2d_list, {text_record_0});
    }
    // The pass's list, as long as the task's data size says.
    Commands pass() const { return read_commands(text_list_0, text_list_0 + rdram.read_u32(text_record_0 + 0x5C)); }
    // The sprite lists that the pass calls, in order.
    std::vector<std::uint32_t> called_lists() const {
        std::vector<std::uint32_t> out;
        for (const Command& c : pass()) {
            // 0x06 is the display list call. The two excluded addresses are the fixed lists that
            // set up the 2D state in every non-empty pass. The calls hold physical addresses, so
            // 0x00240000 becomes 0x80240000 for reading through `rdram`.
            if (c.w0 == 0x06000000 && c.w1 != 0x000679A0 && c.w1 != 0x00067910) {
                out.push_back(c.w1 + 0x80000000u);
            }
        }
        return out;
    }
    // Reads 8-byte commands up to and including the end command 0xB8000000. The loop has no other
    // limit, so `start` must be the start of a finished list.
    Commands sprite_list(std::uint32_t start) const {
        Commands out;
        for (std::uint32_t at = start;; at += 8) {
            out.push_back({rdram.read_u32(at), rdram.read_u32(at + 4)});
            if (out.back().w0 == 0xB8000000) {
                return out;
            }
        }
    }
    std::uint32_t element(std::uint32_t index) const { return elements_0 + 20 * index; }
};

TEST_F(TextList, copied_texts_follow_each_other_in_the_building_buffer_s_pool) {
    rdram.write_string(0x80250000, "LAP");
    rdram.write_string(0x80250100, "3/5");
    call(queue_text, {0x80250000, 20, 30, font, 4});
    call(queue_text_alpha, {0x80250100, 40, 50, font, 1, 128});
    EXPECT_EQ(game::text_count_u16_8013F624[0].get(base()), 2);
    EXPECT_EQ(rdram.read_u32(element(0)), pool_0);
    // "LAP" and its terminating zero take 4 bytes, so the second copy starts at pool_0 + 4 and the
    // next free byte is pool_0 + 8.
    EXPECT_EQ(rdram.read_u32(element(1)), pool_0 + 4);
    EXPECT_EQ(rdram.read_string(pool_0), "LAP");
    EXPECT_EQ(rdram.read_string(pool_0 + 4), "3/5");
    EXPECT_EQ(game::text_pool_pointer_u32_8015F228.get(base()), pool_0 + 8);
    // x, y, font, palette, shade.
    EXPECT_EQ(rdram.read_s32(element(0) + 4), 20);
    EXPECT_EQ(rdram.read_s32(element(0) + 8), 30);
    EXPECT_EQ(rdram.read_u16(element(0) + 12), font);
    EXPECT_EQ(rdram.read_s16(element(0) + 14), 4);
    // queue_text takes no shade and stores full brightness, while queue_text_alpha stores its last
    // argument.
    EXPECT_EQ(rdram.read_u16(element(0) + 16), 255);
    EXPECT_EQ(rdram.read_u16(element(1) + 16), 128);
}

// queue_2d_element stores the caller's address and leaves the pool untouched, so the text has to
// stay valid until the pass has drawn it. The two characters queued here are three by then.
TEST_F(TextList, a_text_queued_by_address_shows_what_the_address_holds_when_it_is_drawn) {
    rdram.write_string(0x80250000, "12");
    call(queue_2d_element, {0x80250000, 20, 30, font, 0});
    EXPECT_EQ(rdram.read_u32(element(0)), 0x80250000u);
    EXPECT_EQ(game::text_pool_pointer_u32_8015F228.get(base()), pool_0);
    rdram.write_string(0x80250000, "345");
    draw_buffer_0();
    EXPECT_EQ(rdram.read_s16(text_sprite(0) + 0x28), 3) << "three glyphs";
}

TEST_F(TextList, a_text_sprite_has_one_glyph_per_character_up_to_a_line_feed) {
    const struct {
        std::string text;
        std::int16_t glyph_count;
        // Whether an end record follows the glyphs. It does after a line feed and for an empty
        // text, but not when a text simply runs out.
        bool terminated;
    } cases[] = {
        {"AB", 2, false},
        {"A\nB", 1, true},
        {"", 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The poison makes it visible whether the record after the last glyph was written.
        testsupport::poison(rdram, bitmap_arrays, 0x100);
        rdram.write_string(0x80250000, c.text);
        // build_text_sprite takes no sprite argument; it fills the one this pointer names.
        game::text_sprite_u32_8013F620.set(base(), text_sprite(0));
        call(build_text_sprite, {0x80250000, font, 3});
        std::int16_t width = 0;
        for (std::int16_t i = 0; i < c.glyph_count; ++i) {
            const std::uint32_t code = static_cast<std::uint8_t>(c.text[static_cast<std::size_t>(i)]);
            // The whole 16-byte glyph record is copied, not just its texel address.
            EXPECT_EQ(rdram.read_bytes(bitmap_arrays + 16 * static_cast<std::uint32_t>(i), 16),
                      rdram.read_bytes(glyphs + 16 * (code - first_code), 16));
            width = static_cast<std::int16_t>(width + glyph_width(code));
        }
        const std::uint32_t after = bitmap_arrays + 16 * static_cast<std::uint32_t>(c.glyph_count);
        if (c.terminated) {
            // A width of -1 marks the end of the bitmaps.
            EXPECT_EQ(rdram.read_s16(after), -1);
            EXPECT_EQ(rdram.read_u32(after + 8), glyph_texels(first_code)) << "a copy of the first glyph";
        } else {
            EXPECT_EQ(rdram.read_u32(after), testsupport::poison_word);
        }
        EXPECT_EQ(rdram.read_s16(text_sprite(0) + 0x28), c.glyph_count);
        // "AB" is 7 + 8 = 15 wide; "A\nB" is 7, since the line feed and what follows add nothing.
        EXPECT_EQ(rdram.read_s16(text_sprite(0) + 0x04), width);
        EXPECT_EQ(rdram.read_s16(text_sprite(0) + 0x06), 0x12);
        EXPECT_EQ(rdram.read_s16(text_sprite(0) + 0x2C), 16);
        EXPECT_EQ(rdram.read_s16(text_sprite(0) + 0x2E), 17);
        // A palette of 16 two-byte colours takes 32 bytes, so palette 3 starts at 0x80211060.
        EXPECT_EQ(rdram.read_u32(text_sprite(0) + 0x20), palettes + 3 * 32);
    }
}

// An empty queue gives a data size of 0, without even the end command that closes a pass with
// content. The task is submitted all the same.
TEST_F(TextList, nothing_to_draw_submits_an_empty_2d_task_that_still_shows_the_frame) {
    draw_buffer_0();
    ASSERT_EQ(submitted(), std::vector<std::uint32_t>{text_record_0});
    const game::GraphicsTaskRecord task{base(), text_record_0};
    EXPECT_EQ(task.data(), text_list_0);
    EXPECT_EQ(task.data_size(), 0u);
    EXPECT_EQ(task.flags(), 0xC0000000u);
    EXPECT_EQ(rdram.read_u32(text_record_0 + 0x38), graphics_test::microcode_text(6));
    EXPECT_EQ(rdram.read_u32(text_list_0), 0u) << "no command written";
}

TEST_F(TextList, the_pass_draws_the_texts_in_queue_order_each_as_a_sprite_of_its_grey_shade) {
    queue("GO", 20, 30);
    rdram.write_string(0x80250100, "P1");
    call(queue_text_alpha, {0x80250100, 40, 50, font, 0, 128});
    draw_buffer_0();

    const Commands list = pass();
    // The 2D state, the batch's set-up, one call per text, the batch's end, and the closing sync
    // and end command. Asserted because the ranges below index from both ends of the list.
    ASSERT_GE(list.size(), 4u + 11 + 2 + 2 + 2);
    EXPECT_EQ(Commands(list.begin(), list.begin() + 4),
              (Commands{{0xBC000006, 0}, {0x06000000, 0x000679A0}, {0x06000000, 0x00067910}, {0xB6000000, 0x00033205}}));
    EXPECT_EQ(list[4], (Command{0xE7000000, 0})) << "the sprite batch's set-up";
    EXPECT_EQ(Commands(list.end() - 4, list.end()),
              (Commands{{0xBB000000, 0x80008000}, {0xFCFFFFFF, 0xFFFE793C}, {0xE9000000, 0}, {0xB8000000, 0}}));
    // A sprite's own end command stands in its called list, so the pass holds just the final one.
    EXPECT_EQ(std::count(list.begin(), list.end(), Command{0xB8000000, 0}), 1);

    const std::vector<std::uint32_t> calls = called_lists();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], sprite_lists);
    const Commands first = sprite_list(calls[0]);
    const Commands second = sprite_list(calls[1]);
    // The second sprite's list starts right behind the first one's end command, which
    // sprite_list() includes in its size.
    EXPECT_EQ(calls[1], calls[0] + 8 * static_cast<std::uint32_t>(first.size()));
    EXPECT_NE(std::find(first.begin(), first.end(), Command{0xFA000000, 0xFFFFFFFF}), first.end());
    // Shade 128 becomes 0x80 in red, green and blue, while the colour's alpha stays 0xFF.
    EXPECT_NE(std::find(second.begin(), second.end(), Command{0xFA000000, 0x808080FF}), second.end());
    // The texts' glyph rectangles start at their positions (10.2 fixed point).
    const auto rectangle_at = [](const Commands& commands) {
        return *std::find_if(commands.begin(), commands.end(), [](const Command& c) { return (c.w0 >> 24) == 0xE4; });
    };
    EXPECT_EQ(rectangle_at(first).w1, (20u * 4) << 12 | 30u * 4);
    EXPECT_EQ(rectangle_at(second).w1, (40u * 4) << 12 | 50u * 4);
}

// The hidden attribute removes only the call; the pass is still built and closed by its end
// command.
TEST_F(TextList, a_hidden_text_sprite_adds_no_call) {
    write_text_sprite(0, game::sprite_attribute::hidden);
    queue("GO", 20, 30);
    draw_buffer_0();
    EXPECT_TRUE(called_lists().empty());
    EXPECT_EQ(pass().back(), (Command{0xB8000000, 0}));
}

TEST_F(TextList, on_the_filtered_screen_only_texts_near_the_top_or_left_edge_or_in_font_9_are_drawn) {
    struct Placed {
        std::int32_t x, y;
        std::uint32_t font;
    };
    // Placed around the limits: x = 40 and y = 63 are kept, while (41, 64) and (300, 64) are
    // dropped. (200, 200) stays only because of font 9.
    const Placed texts[] = {{41, 64, font}, {40, 100, font}, {100, 63, font}, {200, 200, 9}, {300, 64, font}};
    for (const Placed& t : texts) {
        queue("A", static_cast<std::uint32_t>(t.x), static_cast<std::uint32_t>(t.y), t.font);
    }
    // Font 9 becomes a copy of the test font, so that its text has glyphs to be built from. It is
    // needed only by the time of the draw.
    for (std::uint32_t offset = 0; offset < 20; offset += 4) {
        rdram.write_u32(game::font_table_8008DFF0 + 20 * 9 + offset,
                        rdram.read_u32(game::font_table_8008DFF0 + 20 * font + offset));
    }
    // 12 is the pause state in which the pass filters the texts.
    game::pause_state_u8_800DB24D.set(base(), 12);
    draw_buffer_0();
    // The kept texts move up to the front of the queue in their order, and the count shrinks from
    // 5 to 3.
    ASSERT_EQ(game::text_count_u16_8013F624[0].get(base()), 3);
    EXPECT_EQ(rdram.read_s32(element(0) + 4), 40);
    EXPECT_EQ(rdram.read_s32(element(1) + 4), 100);
    EXPECT_EQ(rdram.read_s32(element(2) + 4), 200);
    EXPECT_EQ(called_lists().size(), 3u);
}

TEST_F(TextList, a_running_fade_without_texts_is_drawn_without_a_sprite_batch) {
    // The layers are initialised before the fade starts, so the fade isn't reset by it.
    call(init_2d_layers);
    call(start_fade_out, {0, 0, 255, 16});
    draw_buffer_0();
    const Commands list = pass();
    ASSERT_GT(list.size(), 5u);
    // A scissor in 10.2 fixed point: 0x040 is 16, 0x4C0 is 304 and 0x380 is 224, so it spans (16,
    // 16) to (304, 224).
    EXPECT_EQ(list[4], (Command{0xED040040, 0x004C0380})) << "the fade follows the 2D state";
    // The 0xBB and 0xFC commands that end a sprite batch are absent before the closing pair.
    EXPECT_EQ(Commands(list.end() - 2, list.end()), (Commands{{0xE9000000, 0}, {0xB8000000, 0}}));
}

}  // namespace
