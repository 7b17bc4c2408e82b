// The object draw lists and the extra draw list: queueing in layer order, the entries' limits,
// and the sprite-microcode tasks that a frame makes of them.

#include "game/objects.h"
#include "game/sprite_objects.h"
#include "graphics_fixture.h"
#include "sprite_scene.h"

namespace {

using graphics_test::Command;
using graphics_test::Commands;
using graphics_test::microcode_text;
using sprite_scene::Look;
using sprite_scene::Shape;

// Queues sprites and backgrounds through the game's own routines, builds their tasks, and compares
// the commands, records and submissions left in memory. A test writes an object, makes it the
// current one for the queue routine, then runs the task builder and reads the list from its start
// up to the display-list pointer. DrawLists resets the two object lists, the extra list and the
// texture-record cursor for each test; ExtraList adds the writing and entering of backgrounds.
constexpr std::uint32_t first_texture_record = 0x80114590;
constexpr std::uint32_t scissor_record = 0x80360000;  // mode 6, 20, 16, 300, 224
// Coordinates are in quarter pixels: 20 and 16 become 0x50 and 0x40, 300 and 224 become 0x4B0 and
// 0x380. The command has two bits for the mode, so 6 shows up as 2.
constexpr Command scissor_command{0xED050040, 0x024B0380};

// What both sprite tasks begin with: segment 0 and the game's 2D state.
const Commands setup_2d = {{0xBC000006, 0}, {0x06000000, 0x000679A0}, {0x06000000, 0x00067958}};
// The RDP's full sync and the end of the display list; a list cut short for lack of room must
// still close with both.
const Commands task_end = {{0xE9000000, 0}, {0xB8000000, 0}};

Commands operator+(Commands first, const Commands& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// The helpers bridge two calling styles: the queue routines take their object from the
// current-object global, while the task builders take the address of a task record as an argument.
class DrawLists : public graphics_test::GraphicsTest {
protected:
    DrawLists() {
        bind({
            {game::address::build_draw_list_task, build_draw_list_task},
            {game::address::build_extra_list_task, build_extra_list_task},
            {game::address::queue_object_draw, queue_object_draw},
            {game::address::queue_extra_draw, queue_extra_draw},
            {game::address::clear_extra_draw_list, clear_extra_draw_list},
        });
        // The records as the graphics thread's start leaves them.
        for (std::uint32_t buffer = 0; buffer < 2; ++buffer) {
            // The two lists lie end to end, 0x2000 bytes each, so buffer 1's starts at 0x800F7FC8,
            // exactly where buffer 0's must stop.
            object_list(buffer).set_list(0x800F5FC8 + 0x2000 * buffer, 0x2000);
            object_list(buffer).clear_entries();
        }
        extra_list().clear_entries();
        game::sprite_record_cursor_u32_8011A590.set(base(), first_texture_record);
        const std::uint32_t scissor[] = {6, 20, 16, 300, 224};
        for (std::uint32_t i = 0; i < 5; ++i) {
            rdram.write_u32(scissor_record + 4 * i, scissor[i]);
        }
    }

    // Records are 120 bytes apart, and the extra list's record at 0x800F5D60 is the one just
    // before buffer 0's.
    game::GraphicsTaskRecord object_list(std::uint32_t buffer) { return {base(), 0x800F5DD8 + 120 * buffer}; }
    game::GraphicsTaskRecord extra_list() { return {base(), game::extra_draw_list_800F5D60}; }

    void run_as(std::uint32_t object, vantor::GameFunction* function) {
        game::current_object_u32_800DB5D0.set(base(), object);
        call(function);
    }
    // The drawn buffer's sprite task: its commands.
    Commands draw_objects(std::uint32_t buffer = 0) {
        call(build_draw_list_task, {object_list(buffer).address()});
        // This needs a list with entries: for an empty one the builder leaves the pointer where it
        // was, and the range read here would not be a new list.
        return written_since(object_list(buffer).list_start(), game::display_list_pointer_u32_8010FFC8.address);
    }
    Commands draw_backgrounds() {
        call(build_extra_list_task, {extra_list().address()});
        // The start is read after the call because the builder sets it to the list of the buffer
        // being drawn at that moment.
        return written_since(extra_list().list_start(), game::display_list_pointer_u32_8010FFC8.address);
    }
    // The objects of a list, in list order.
    std::vector<std::uint32_t> listed(const game::GraphicsTaskRecord& list, std::uint32_t object_of(std::uint8_t*, std::uint32_t)) {
        std::vector<std::uint32_t> out;
        // An entry's first word links to the next entry and 0 ends the list. The object is read
        // through the function passed in, since the two lists have different entry types.
        for (std::uint32_t entry = list.first_entry(); entry != 0; entry = rdram.read_u32(entry)) {
            out.push_back(object_of(base(), entry));
        }
        return out;
    }
    static std::uint32_t drawn_object(std::uint8_t* memory, std::uint32_t entry) {
        return game::DrawListEntry{memory, entry}.object();
    }
    static std::uint32_t entered_object(std::uint8_t* memory, std::uint32_t entry) {
        return game::ExtraDrawEntry{memory, entry}.object();
    }

    // The fields of the sprite texture record `n` of the ring that vary.
    struct TileRecord {
        std::uint32_t image;
        std::uint16_t line_code, height_code;
        std::int16_t x, y;
        std::uint16_t scale, width, height, stride;
        std::uint8_t size, palette, flags;
        bool operator==(const TileRecord&) const = default;
    };
    // The index counts from the ring's first record and does not wrap. Positions have two fraction
    // bits, sizes five and the scale ten, so x = -40 is -10 pixels, width 1024 is 32 texels and
    // scale 0x400 is 1.
    TileRecord tile_record(std::uint32_t n) const {
        const std::uint32_t at = first_texture_record + 48 * n;
        return {rdram.read_u32(at + 0x04), rdram.read_u16(at + 0x0A), rdram.read_u16(at + 0x0C),
                rdram.read_s16(at + 0x18),  rdram.read_s16(at + 0x20), rdram.read_u16(at + 0x1A),
                rdram.read_u16(at + 0x1C),  rdram.read_u16(at + 0x24), rdram.read_u16(at + 0x28),
                rdram.read_u8(at + 0x2D),   rdram.read_u8(at + 0x2E),  rdram.read_u8(at + 0x2F)};
    }
};

TEST_F(DrawLists, an_object_is_drawn_as_its_palette_colour_matrix_and_tiles_in_a_task_that_runs_although_empty) {
    // These numbers come back in the tile record: the origin gives -10 x 4 = -40 and -6 x 4 = -24,
    // and the palette is the base 0x20 plus the object's offset 3, so 0x23.
    sprite_scene::write_definition(rdram, {.origin_x = 10, .origin_y = 6, .palette_base = 0x20});
    const std::uint32_t object = sprite_scene::object(0);
    sprite_scene::write_object(rdram, object, {.attributes = 0x02, .palette_offset = 3});
    run_as(object, queue_object_draw);
    EXPECT_EQ(rdram.read_u8(object + 0x82), 0) << "not drawn since queued";
    const std::uint32_t entry = 0x8012AF50;
    // Twelve words are the six of the palette load at +0x10 and the six of the matrix at +0x28;
    // together they reach the end of the 64-byte entry.
    for (std::uint32_t i = 0; i < 12; ++i) {
        EXPECT_EQ(rdram.read_u32(entry + 0x10 + 4 * i), object + 1 + i) << "the texture record and matrix copied";
    }

    // The length fields hold the size minus one: 0x17 for the 24-byte palette load and matrix,
    // 0x2F for the 48-byte tile record. Both the load and the matrix point into the entry's
    // copies, not into the object.
    EXPECT_EQ(draw_objects(), (setup_2d + Commands{{0xBA000C02, 0x2000},
                                                  {0xBA001402, 0},
                                                  {0xE7000000, 0},
                                                  {0xBA000E02, 0x8000},
                                                  {0xC1000017, entry + 0x10},
                                                  {0xB900031D, 0x0F0A4000},
                                                  {0xFC119623, 0xFF2FFFFF},
                                                  {0xFA000000, 0xFFFFFFFF},
                                                  {0xB1000000, 0x48},
                                                  {0x05170000, entry + 0x28},
                                                  {0xC400002F, first_texture_record}} +
                                  task_end));
    // A 4-bit 32 x 16 tile, placed by the origin (10, 6) and unscaled.
    EXPECT_EQ(tile_record(0), (TileRecord{sprite_scene::pixels, 7, 63, -40, -24, 0x400, 1024, 512, 2, 0, 0x23, 0}));
    const std::uint32_t load = first_texture_record;
    EXPECT_EQ(rdram.read_u32(load), 0x00FC1034u);
    EXPECT_EQ(rdram.read_u32(load + 0x10), 0xFFFFFFFFu);
    EXPECT_EQ(rdram.read_u32(load + 0x14), sprite_scene::pixels) << "the mask";
    EXPECT_EQ(rdram.read_u8(load + 0x2C), 2) << "colour-indexed";
    EXPECT_EQ(game::sprite_record_cursor_u32_8011A590.get(base()), first_texture_record + 48);
    EXPECT_EQ(rdram.read_u8(object + 0x82), 0x02) << "drawn";

    ASSERT_EQ(submitted(), std::vector<std::uint32_t>{object_list(0).address()});
    const game::GraphicsTaskRecord task = object_list(0);
    EXPECT_EQ(task.data(), 0x800F5FC8u);
    // The size field stays 0 although 16 commands were written; their length, 16 x 8 = 128 bytes,
    // is found at +0x6C instead.
    EXPECT_EQ(task.data_size(), 0u);
    EXPECT_EQ(task.flags(), 1u);
    EXPECT_EQ(rdram.read_u32(task.address() + 0x38), microcode_text(6));
    EXPECT_EQ(rdram.read_u32(task.address() + 0x6C), 16u * 8);
}

TEST_F(DrawLists, objects_draw_from_the_lowest_layer_and_equal_layers_in_queue_order) {
    sprite_scene::write_definition(rdram, {});
    // Layers 0, 2, 2, 5, 5 belong to objects 3, 1, 4, 0, 2. The two ties show that a new object
    // goes behind those of its own layer, not in front of them.
    const std::uint16_t layers[] = {5, 2, 5, 0, 2};
    for (std::uint32_t i = 0; i < 5; ++i) {
        sprite_scene::write_object(rdram, sprite_scene::object(i), {.layer = layers[i]});
        run_as(sprite_scene::object(i), queue_object_draw);
    }
    using sprite_scene::object;
    EXPECT_EQ(listed(object_list(0), drawn_object),
              (std::vector<std::uint32_t>{object(3), object(1), object(4), object(0), object(2)}));
    std::vector<std::uint32_t> matrices;
    for (const Command& c : draw_objects()) {
        // Each object here emits one matrix command, which points into that object's own entry, so
        // the addresses reveal the drawing order.
        if (c.w0 == 0x05170000) {
            matrices.push_back(c.w1);
        }
    }
    // Entries are handed out in queue order whatever the layer, so object 3 has its matrix at
    // 0x8012AF50 + 64 x 3 + 0x28 = 0x8012B038.
    const auto matrix_of = [](std::uint32_t queued) { return 0x8012AF50 + 64 * queued + 0x28; };
    EXPECT_EQ(matrices, (std::vector<std::uint32_t>{matrix_of(3), matrix_of(1), matrix_of(4), matrix_of(0), matrix_of(2)}));
}

TEST_F(DrawLists, an_empty_list_submits_no_task) {
    // A marker outside the list: finding it unchanged afterwards shows that no list was even
    // begun, not merely that no task was submitted.
    game::display_list_pointer_u32_8010FFC8.set(base(), 0x80250000);
    call(build_draw_list_task, {object_list(0).address()});
    EXPECT_TRUE(submitted().empty());
    EXPECT_EQ(game::display_list_pointer_u32_8010FFC8.get(base()), 0x80250000u);
}

TEST_F(DrawLists, the_mode_picks_opaque_or_translucent_drawing_in_white_or_a_grey) {
    sprite_scene::write_definition(rdram, {});
    // Bit 0x08 replaces white by the object's grey, and bit 0x80 selects translucent drawing with
    // the object's alpha, where opaque drawing forces 0xFF. So 0x88 with grey 0x10 and alpha 0x40
    // gives 0x10101040.
    const struct {
        std::uint8_t attributes, grey, alpha;
        Command render_mode, colour, object_mode;
    } cases[] = {
        {0x00, 0x80, 0x40, {0xB900031D, 0x0F0A4000}, {0xFA000000, 0xFFFFFFFF}, {0xB1000000, 0x48}},
        {0x08, 0x80, 0x40, {0xB900031D, 0x0F0A4000}, {0xFA000000, 0x808080FF}, {0xB1000000, 0x48}},
        {0x80, 0x80, 0x40, {0xB900031D, 0x005041C8}, {0xFA000000, 0xFFFFFF40}, {0xB1000000, 0x0A}},
        {0x88, 0x10, 0x40, {0xB900031D, 0x005041C8}, {0xFA000000, 0x10101040}, {0xB1000000, 0x0A}},
    };
    for (const auto& c : cases) {
        // Each case starts from an empty list, so that commands 8 to 11 belong to its own object
        // and not to one queued by an earlier case.
        object_list(0).clear_entries();
        sprite_scene::write_object(rdram, sprite_scene::object(0),
                                   {.attributes = c.attributes, .alpha = c.alpha, .grey = c.grey});
        run_as(sprite_scene::object(0), queue_object_draw);
        const Commands drawn = draw_objects();
        EXPECT_EQ(drawn[8], c.render_mode) << int{c.attributes};
        EXPECT_EQ(drawn[9], (Command{0xFC119623, 0xFF2FFFFF}));
        EXPECT_EQ(drawn[10], c.colour) << int{c.attributes};
        EXPECT_EQ(drawn[11], c.object_mode) << int{c.attributes};
    }
}

TEST_F(DrawLists, a_scale_sets_the_scale_word_and_spaces_the_tiles_by_their_scaled_size) {
    sprite_scene::write_definition(rdram, {.per_row = 2, .rows = 2});
    // The scale word is the inverse, 0x400 / scale, so doubling the size gives 0x200; a scale of 0
    // counts as 1. Tiles are 32 x 16, so at scale 2 the second one starts at 32 x 2 x 4 = 256
    // quarter pixels and the second row at 128.
    const struct {
        float scale;
        std::uint16_t word;
        std::int16_t second_x, second_row_y;
    } cases[] = {{0.0f, 0x400, 128, 64}, {2.0f, 0x200, 256, 128}, {0.5f, 0x800, 64, 32}};
    for (const auto& c : cases) {
        object_list(0).clear_entries();
        // Tiles take their records from the cursor onwards, so it goes back to the start for
        // records 0 to 3 to be this case's four tiles.
        game::sprite_record_cursor_u32_8011A590.set(base(), first_texture_record);
        sprite_scene::write_object(rdram, sprite_scene::object(0), {.scale = c.scale});
        run_as(sprite_scene::object(0), queue_object_draw);
        draw_objects();
        EXPECT_EQ(tile_record(0).scale, c.word) << c.scale;
        EXPECT_EQ(tile_record(1).x, c.second_x) << c.scale;
        EXPECT_EQ(tile_record(2).y, c.second_row_y) << c.scale;
        EXPECT_EQ(tile_record(3).width, 1024) << "the texels stay as they are";
    }
}

TEST_F(DrawLists, mirror_bits_of_the_frame_flip_the_tiles_and_the_mode_bits_toggle_them) {
    sprite_scene::write_definition(rdram, {.per_row = 2, .rows = 2, .origin_x = 10, .origin_y = 6});
    struct Placement {
        std::int16_t x0, x1, y0, y1;
        std::uint8_t flags;
        bool operator==(const Placement&) const = default;
    };
    // The two bytes combine by exclusive or, 0x20 for horizontal and 0x10 for vertical. A mirrored
    // tile's position is its negated offset less its size: with origin 10 the first tile moves
    // from -10 to 10 - 32 = -22 pixels, stored as -88, and the second from 22 to -22 - 32 = -54,
    // stored as -216.
    const struct {
        std::uint8_t frame_flags, attributes;
        Placement expected;
    } cases[] = {
        {0x00, 0x00, {-40, 88, -24, 40, 0x00}},
        {0x30, 0x30, {-40, 88, -24, 40, 0x00}},     // both set in both: unmirrored
        {0x20, 0x00, {-88, -216, -24, 40, 0x01}},   // horizontally, from the frame
        {0x00, 0x10, {-40, 88, -40, -104, 0x10}},   // vertically, toggled by the mode
        {0x30, 0x20, {-40, 88, -40, -104, 0x10}},   // the mode takes the horizontal one back
    };
    for (const auto& c : cases) {
        object_list(0).clear_entries();
        game::sprite_record_cursor_u32_8011A590.set(base(), first_texture_record);
        sprite_scene::write_object(rdram, sprite_scene::object(0),
                                   {.attributes = c.attributes, .frame_flags = c.frame_flags});
        run_as(sprite_scene::object(0), queue_object_draw);
        draw_objects();
        // With two tiles a row, record 1 is the next tile across and record 2 the first of the
        // second row, so these give both spacings.
        EXPECT_EQ((Placement{tile_record(0).x, tile_record(1).x, tile_record(0).y, tile_record(2).y, tile_record(3).flags}),
                  c.expected)
            << int{c.frame_flags} << ' ' << int{c.attributes};
        EXPECT_EQ(tile_record(3).x, c.expected.x1) << "each row starts again";
    }
}

TEST_F(DrawLists, a_tiles_line_length_and_load_follow_its_texel_size) {
    // The stride is the number of 64-bit words in a row of 32 texels of 4 << size bits: size 1
    // gives 32 x 8 / 64 = 4. The line code is stride x 4 - 1, here 15.
    const struct {
        std::uint8_t size;
        std::uint16_t stride, line_code;
    } cases[] = {{0, 2, 7}, {1, 4, 15}, {2, 8, 31}, {3, 16, 63}};
    for (const auto& c : cases) {
        object_list(0).clear_entries();
        game::sprite_record_cursor_u32_8011A590.set(base(), first_texture_record);
        sprite_scene::write_definition(rdram, {.texel_size = c.size});
        sprite_scene::write_object(rdram, sprite_scene::object(0), {});
        run_as(sprite_scene::object(0), queue_object_draw);
        draw_objects();
        EXPECT_EQ(tile_record(0).stride, c.stride) << int{c.size};
        EXPECT_EQ(tile_record(0).line_code, c.line_code) << int{c.size};
        EXPECT_EQ(tile_record(0).size, c.size);
    }
}

TEST_F(DrawLists, live_records_plain_sprites_and_a_scissor_are_taken_from_the_object) {
    sprite_scene::write_definition(rdram, {});
    const std::uint32_t object = sprite_scene::object(0);
    sprite_scene::write_object(rdram, object, {.attributes = 0x41, .scissor = scissor_record});
    run_as(object, queue_object_draw);
    const Commands drawn = draw_objects();
    // The scissor goes in at index 6 and moves everything after it up by one, which is why the
    // palette load, matrix and tile are looked for at 8, 13 and 14. With attributes 0x41 the first
    // two point into the object itself, and the tile uses command 0xC2 in place of 0xC4.
    EXPECT_EQ(drawn[6], scissor_command);
    EXPECT_EQ(drawn[8], (Command{0xC1000017, object + 0x90}));
    EXPECT_EQ(drawn[13], (Command{0x05170000, object + 0xA8}));
    EXPECT_EQ(drawn[14], (Command{0xC200002F, first_texture_record}));
}

TEST_F(DrawLists, the_texture_record_ring_wraps_after_its_last_record) {
    sprite_scene::write_definition(rdram, {.per_row = 2});
    // This is the last record of the ring: 48 bytes further on is 0x8011A590, the address of the
    // cursor itself, which a third record in a row would overwrite. Two tiles therefore use the
    // last record and then the first.
    game::sprite_record_cursor_u32_8011A590.set(base(), 0x8011A560);
    sprite_scene::write_object(rdram, sprite_scene::object(0), {});
    run_as(sprite_scene::object(0), queue_object_draw);
    const Commands drawn = draw_objects();
    EXPECT_EQ(drawn[13], (Command{0xC400002F, 0x8011A560}));
    EXPECT_EQ(drawn[14], (Command{0xC400002F, first_texture_record}));
    EXPECT_EQ(game::sprite_record_cursor_u32_8011A590.get(base()), first_texture_record + 48);
}

TEST_F(DrawLists, a_65th_object_of_a_frame_is_dropped_and_the_other_buffers_entries_stay) {
    sprite_scene::write_definition(rdram, {});
    // Buffer 1's entries begin 64 x 64 = 0x1000 bytes after buffer 0's, so a 65th entry would land
    // on this marked word.
    const std::uint32_t other_buffers_entries = 0x8012BF50;
    rdram.write_u32(other_buffers_entries, 0x12345678);
    for (std::uint32_t i = 0; i < 65; ++i) {
        sprite_scene::write_object(rdram, sprite_scene::object(i), {});
        run_as(sprite_scene::object(i), queue_object_draw);
    }
    EXPECT_EQ(object_list(0).entry_count(), 64);
    EXPECT_EQ(listed(object_list(0), drawn_object).size(), 64u);
    EXPECT_EQ(listed(object_list(0), drawn_object).back(), sprite_scene::object(63));
    EXPECT_EQ(rdram.read_u32(other_buffers_entries), 0x12345678u);
    EXPECT_EQ(object_list(1).entry_count(), 0);
}

TEST_F(DrawLists, a_list_longer_than_its_buffer_stops_at_the_buffers_end_with_its_end) {
    // Each object has 256 tiles, and the 0x2000-byte list holds 1024 commands. The tiles of four
    // objects would fill it on their own, leaving no room for state or the end, so the fourth
    // object is cut and the fifth gets nothing.
    sprite_scene::write_definition(rdram, {.per_row = 16, .rows = 16});
    const std::uint32_t next_buffer = 0x800F7FC8;
    rdram.write_u32(next_buffer, 0x12345678);
    for (std::uint32_t i = 0; i < 5; ++i) {
        sprite_scene::write_object(rdram, sprite_scene::object(i), {});
        run_as(sprite_scene::object(i), queue_object_draw);
    }
    const Commands drawn = draw_objects();
    EXPECT_LE(drawn.size() * 8, 0x2000u);
    // The lower bound keeps the builder from giving up early: it may leave less than eight
    // commands' room unused.
    EXPECT_GT(drawn.size() * 8, 0x2000u - 8 * 8);
    EXPECT_EQ(Commands(drawn.end() - 2, drawn.end()), task_end);
    EXPECT_EQ(rdram.read_u32(next_buffer), 0x12345678u);
    EXPECT_EQ(rdram.read_u32(object_list(0).address() + 0x6C), drawn.size() * 8);
    for (std::uint32_t i = 0; i < 5; ++i) {
        // The fourth object has some of its tiles in the list, yet its drawn bit stays clear; the
        // bit is for whole objects only.
        EXPECT_EQ(rdram.read_u8(sprite_scene::object(i) + 0x82), i < 3 ? 0x02 : 0x00) << "object " << i << " drawn whole";
    }
}

// ---- The extra draw list

constexpr std::uint32_t background_object = 0x80300000;

// Backgrounds use the same fixture but other fields: bit 0x01 of the mode byte makes one visible
// and 0x10 selects one-cycle drawing instead of copying.
class ExtraList : public DrawLists {
protected:
    // A background sprite showing a full screen: its texture record's words marked, its frame
    // 288 x 208 pixels, visible unless `mode` says otherwise.
    void write_background(std::uint32_t object, std::uint16_t layer = 0, std::uint8_t mode = 0x01,
                          std::uint32_t scissor = 0) {
        // The same value that the pool test passes when it creates its background. An entry stops
        // drawing once its record has been given to an object made with another value, 0x4800
        // there.
        rdram.write_u32(object + 0x10, 0x4001);
        rdram.write_u16(object + 0x80, layer);
        rdram.write_u8(object + 0x82, mode);
        rdram.write_u32(object + 0x84, scissor);
        for (std::uint32_t i = 0; i < 6; ++i) {
            rdram.write_u32(object + 0x90 + 4 * i, object + 1 + i);
        }
        // The frame's width and height are in quarter pixels: 288 x 4 = 1152 and 208 x 4 = 832. If
        // either is 0, nothing is drawn.
        rdram.write_u16(object + 0xA8 + 0x06, 1152);
        rdram.write_u16(object + 0xA8 + 0x0E, 832);
    }
    void enter(std::uint32_t object) { run_as(object, queue_extra_draw); }
};

TEST_F(ExtraList, a_background_is_copied_with_a_copy_of_its_palette_load_into_the_drawn_buffers_list) {
    write_background(background_object);
    enter(background_object);
    // Set after the background has entered, because the one extra list serves both buffers and
    // only the building of the task depends on which is drawn.
    game::frame_handover_u8_8011A595.set(base(), 1);
    const std::uint32_t entry = 0x8012CF50;
    // The palette load is taken from the copy at entry + 0x18, but the background's frame is read
    // from the object at +0xA8, so later changes to the frame show without entering it again.
    EXPECT_EQ(draw_backgrounds(), (setup_2d + Commands{{0xBA000E02, 0x8000},
                                                      {0xC1000017, entry + 0x18},
                                                      {0xB900031D, 0},
                                                      {0xBA001402, 0x00200000},
                                                      {0x02000000, background_object + 0xA8}} +
                                      task_end));
    // The extra lists follow the two object lists, 0x800F5FC8 + 2 x 0x2000 = 0x800F9FC8, with
    // 0x800 bytes for each buffer.
    EXPECT_EQ(extra_list().list_start(), 0x800F9FC8u + 0x800);
    for (std::uint32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(rdram.read_u32(entry + 0x18 + 4 * i), background_object + 1 + i);
    }
    ASSERT_EQ(submitted(), std::vector<std::uint32_t>{extra_list().address()});
    EXPECT_EQ(extra_list().data(), 0x800F9FC8u + 0x800);
    EXPECT_EQ(extra_list().data_size(), 0u);
    EXPECT_EQ(extra_list().flags(), 1u);
    EXPECT_EQ(rdram.read_u32(extra_list().address() + 0x6C), 10u * 8);
}

TEST_F(ExtraList, a_one_cycle_background_is_drawn_opaque_with_point_sampling_inside_its_scissor) {
    write_background(background_object, 0, 0x11, scissor_record);
    enter(background_object);
    EXPECT_EQ(draw_backgrounds(), (setup_2d + Commands{scissor_command,
                                                      {0xBA000E02, 0x8000},
                                                      {0xC1000017, 0x8012CF50 + 0x18},
                                                      {0xB900031D, 0x0F0A4000},
                                                      {0xBA001402, 0},
                                                      {0xBA000C02, 0},
                                                      {0xB1000000, 0},
                                                      {0x01000000, background_object + 0xA8}} +
                                      task_end));
}

TEST_F(ExtraList, a_hidden_background_or_one_without_a_frame_draws_nothing_but_the_task_is_submitted) {
    // The first case lacks the visible bit 0x01 although the one-cycle bit is set; the other two
    // are visible but have a frame with no width or no height.
    const struct {
        std::uint8_t mode;
        std::uint16_t width, height;
    } cases[] = {{0x10, 1152, 832}, {0x01, 0, 832}, {0x01, 1152, 0}};
    for (const auto& c : cases) {
        extra_list().clear_entries();
        write_background(background_object, 0, c.mode);
        rdram.write_u16(background_object + 0xAE, c.width);
        rdram.write_u16(background_object + 0xB6, c.height);
        enter(background_object);
        // The list has an entry, so the task is built and submitted with just its set-up and end,
        // unlike a list without entries, which submits none.
        EXPECT_EQ(draw_backgrounds(), (setup_2d + task_end)) << int{c.mode} << ' ' << c.width << ' ' << c.height;
    }
    EXPECT_EQ(submitted().size(), 3u);
}

TEST_F(ExtraList, an_entry_draws_what_its_object_shows_at_each_frame_until_the_list_is_cleared) {
    // A background enters hidden and shows itself afterwards, as the shared background does.
    write_background(background_object, 0, 0x00);
    enter(background_object);
    // Five commands are the set-up and the end alone; the five that draw a copied background bring
    // the list to ten.
    EXPECT_EQ(draw_backgrounds().size(), 5u);
    rdram.write_u8(background_object + 0x82, 0x01);
    EXPECT_EQ(draw_backgrounds().size(), 10u);
    rdram.write_u8(background_object + 0x82, 0x11);
    EXPECT_EQ(draw_backgrounds()[6], (Command{0xBA001402, 0})) << "now drawn in one cycle";

    call(clear_extra_draw_list);
    const std::size_t tasks = submitted().size();
    // The builder is called directly, as it begins no list this time and draw_backgrounds would
    // read back the previous one.
    call(build_extra_list_task, {extra_list().address()});
    EXPECT_EQ(submitted().size(), tasks) << "no task after the clear";
    EXPECT_EQ(extra_list().entry_count(), 0);
}

TEST_F(ExtraList, backgrounds_draw_in_layer_order_and_a_seventh_is_dropped) {
    // This word lies 0x150 bytes after the first entry at 0x8012CF50 and must survive the attempt
    // to enter a seventh background.
    const std::uint32_t yield_buffer = 0x8012D0A0;
    rdram.write_u32(yield_buffer, 0x12345678);
    // The seventh has layer 0 and would be drawn near the front of the order, so its absence shows
    // that room is given by time of entry, not by layer.
    const std::uint16_t layers[] = {3, 1, 3, 0, 1, 2, 0};
    const auto object = [](std::uint32_t i) { return background_object + 0x200 * i; };
    for (std::uint32_t i = 0; i < 7; ++i) {
        write_background(object(i), layers[i]);
        enter(object(i));
    }
    EXPECT_EQ(extra_list().entry_count(), 6);
    EXPECT_EQ(listed(extra_list(), entered_object),
              (std::vector<std::uint32_t>{object(3), object(1), object(4), object(5), object(0), object(2)}));
    EXPECT_EQ(rdram.read_u32(yield_buffer), 0x12345678u);
}

TEST_F(ExtraList, a_killed_background_stays_drawn_until_its_record_holds_another_object) {
    bind({{game::address::init_object_pool, init_object_pool},
          {game::address::create_game_object, create_game_object},
          {game::address::kill_current_object, kill_current_object}});
    rdram.write_string(game::head_name_text_800AA350, "head");
    rdram.write_string(game::tail_name_text_800AA35C, "tail");
    rdram.write_string(game::object_name_format_800AA38C, "object");
    call(init_object_pool);
    game::current_object_u32_800DB5D0.set(base(), 0);
    const std::uint32_t background = call(create_game_object, {0x80000000u, 0x4001u, 0u});
    write_background(background);
    enter(background);
    run_as(background, kill_current_object);
    EXPECT_EQ(draw_backgrounds().size(), 10u) << "the killed object's record keeps its picture";

    // The pool hands the record out again once every other free record is taken.
    std::uint32_t reused = 0;
    // The loop ends as soon as the pool returns the killed background's address; the bound keeps
    // it finite, and the assertion after it fails if that record never came back.
    for (int i = 0; i < 126 && reused != background; ++i) {
        reused = call(create_game_object, {0x80000000u, 0x4800u, 0u});
    }
    ASSERT_EQ(reused, background);
    // The new object is made visible and given a frame with a size, so neither of the ordinary
    // reasons for drawing nothing applies and only the change of object can explain the empty
    // task.
    rdram.write_u8(background + 0x82, 0x01);
    rdram.write_u16(background + 0xAE, 64);
    rdram.write_u16(background + 0xB6, 64);
    EXPECT_EQ(draw_backgrounds(), (setup_2d + task_end)) << "another object's record is not the entry's background";
}

}  // namespace
