// The sprites of the car page and of the course page, in address order (the car page's preview
// lies among them, with the other previews). Nine car pictures and two course pictures show the
// picture of their cursor's car or course; three car pictures carry a marker, marks stand beside
// them, and the car page's second choice shows its two options. All follow the page strip.

#include "front_end.h"

namespace {

using namespace game;
using namespace game::front_end;

// A picture chosen by a cursor: its sprite, its table of pictures by cursor value, and the
// marker it carries (created first, as its own child; none when the step is 0).
struct CursorPicture {
    std::uint32_t descriptor;
    std::uint32_t pictures;
    std::uint32_t marker_step = 0;
    std::uint32_t marker_id = 0;
};

constexpr CursorPicture car_pictures[] = {
    {0x801C08E0, 0x801C07B4, address::create_car_column_marker, 0x4880},
    {0x801C08F4, 0x801C07D0},
    {0x801C0908, 0x801C07EC},
    {0x801C0944, 0x801C0808, address::create_car_row_marker, 0x4881},
    {0x801C0958, 0x801C0824, address::create_car_row_marker, 0x4882},
    {0x801C096C, 0x801C0840},
    {0x801C0980, 0x801C085C},
    {0x801C0994, 0x801C0878},
    {0x801C09A8, 0x801C0894},
};
constexpr CursorPicture course_pictures[] = {
    {0x801C0A44, 0x801C09F8},
    {0x801C0A58, 0x801C0A1C},
};

// Two pictures share the id 0x4830, so one kill of it ends both.
constexpr Member car_page_members[] = {
    {address::create_car_picture_0, 0x4810},     {address::create_car_picture_1, 0x4811},
    {address::create_car_picture_2, 0x4812},     {address::create_car_page_mark_0, 0x4813},
    {address::create_car_page_mark_1, 0x4814},   {address::create_car_picture_3, 0x4820},
    {address::create_car_picture_4, 0x4821},     {address::create_car_picture_5, 0x4822},
    {address::create_car_picture_6, 0x4823},     {address::create_car_picture_7, 0x4830},
    {address::create_car_picture_8, 0x4830},     {address::create_car_model_preview, 0x48F0},
};
constexpr Member course_page_members[] = {
    {address::create_course_picture_0, 0x4910},  {address::create_course_picture_1, 0x4920},
    {address::create_course_page_frame, 0x4930}, {address::create_course_page_mark_0, 0x4931},
    {address::create_course_page_mark_1, 0x4932},
};

constexpr std::uint32_t car_page_light_set_801C04C8 = 0x801C04C8;

constexpr std::uint32_t car_marker_descriptor_801C09BC = 0x801C09BC;
constexpr double column_marker_y = 136.0;
constexpr std::uint8_t marker_alpha = 128;
constexpr std::uint16_t column_marker_picture = 125;
constexpr std::uint16_t row_marker_picture = 126;

// A mark: its sprite and picture.
struct Mark {
    std::uint32_t descriptor;
    std::uint16_t picture;
};
constexpr Mark car_page_marks[] = {{0x801C091C, 127}, {0x801C0930, 128}};
constexpr Mark course_page_frame{0x801C0A58, 124};
constexpr Mark course_page_marks[] = {{0x801C0A6C, 127}, {0x801C0A80, 128}};

// An option of the car page's second choice: its sprite, the value it stands for, its picture.
struct Option {
    std::uint32_t descriptor;
    std::uint16_t value;
    std::uint16_t picture;
};
constexpr Option second_choice_options[] = {{0x801C09E4, 0, 372}, {0x801C09D0, 1, 373}};

void create_cursor_picture(std::uint8_t* rdram, vantor::RegisterContext* ctx, const CursorPicture& picture,
                           vantor::GameFunction* start) {
    if (picture.marker_step != 0) {
        create_child(rdram, ctx, picture.marker_step, picture.marker_id);
    }
    call(rdram, ctx, address::init_sprite_object, picture.descriptor);
    self(rdram).set_picture_table(picture.pictures);
    call(rdram, ctx, start);
}

// A picture anchors to the page and shows nothing yet, so its first frame loads its picture.
void start_cursor_picture(std::uint8_t* rdram, std::uint32_t run) {
    const auto sprite = self(rdram);
    anchor_to_page(sprite, parent_of(sprite));
    sprite.set_shown(ScreenSprite::nothing_shown);
    sprite.set_callback(run);
}

// A picture follows the page and, when its cursor has moved, starts the cursor's picture anew.
void run_cursor_picture(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t cursor) {
    const auto sprite = self(rdram);
    follow_page(sprite, parent_of(sprite));
    const std::int16_t value = menu_state(rdram).value(cursor);
    if (std::int32_t{value} != std::int32_t{sprite.shown()}) {
        sprite.set_shown(static_cast<std::uint16_t>(value));
        sprite.start_animation(load<std::uint16_t>(rdram, sprite.picture_table() + 2 * static_cast<std::uint32_t>(value)));
    }
    animate_and_draw(rdram, ctx);
}

void create_marker(std::uint8_t* rdram, vantor::RegisterContext* ctx, double y, std::uint16_t picture) {
    const auto marker = self(rdram);
    call(rdram, ctx, address::init_sprite_object, car_marker_descriptor_801C09BC);
    marker.set_y(y);
    marker.set_alpha(marker_alpha);
    marker.start_animation(picture);
    marker.set_callback(address::run_car_marker);
}

// The markers and marks of the car page take the palette of the player choosing.
void take_car_page_palette(const ScreenSprite& sprite) {
    sprite.set_palette_offset(static_cast<std::uint8_t>(car_page_palette_offset_s16_801CB100.get(sprite.rdram())));
}

void create_mark(std::uint8_t* rdram, vantor::RegisterContext* ctx, const Mark& mark, vantor::GameFunction* attach) {
    set_up_sprite(rdram, ctx, self(rdram), mark.descriptor, mark.picture);
    call(rdram, ctx, attach);
}

void create_option(std::uint8_t* rdram, vantor::RegisterContext* ctx, const Option& option) {
    const auto sprite = self(rdram);
    call(rdram, ctx, address::init_sprite_object, option.descriptor);
    anchor_to_page(sprite, parent_of(sprite));
    sprite.set_item_index(option.value);
    sprite.start_animation(option.picture);
    sprite.set_callback(address::run_second_choice_option);
}

}  // namespace

// Creates the car page's pictures, marks and preview, and lights its models.
GAME_FUNCTION(create_car_page_sprites) {
    using namespace game;
    create_members(rdram, ctx, car_page_members);
    call(rdram, ctx, address::copy_light_set, view_ambient_light_8011A5A0, car_page_light_set_801C04C8, 1u);
}

// A marker stands where its car picture stands, in the palette of the player choosing.
GAME_FUNCTION(run_car_marker) {
    const auto marker = self(rdram);
    marker.set_x(parent_of<ScreenSprite>(marker).x());
    take_car_page_palette(marker);
    animate_and_draw(rdram, ctx);
}

// Sets up the marker of the first car picture, on a fixed row.
GAME_FUNCTION(create_car_column_marker) { create_marker(rdram, ctx, column_marker_y, column_marker_picture); }

// Sets up the marker of a car picture, on its picture's row.
GAME_FUNCTION(create_car_row_marker) {
    const auto marker = self(rdram);
    create_marker(rdram, ctx, parent_of<ScreenSprite>(marker).y(), row_marker_picture);
}

// A car picture anchors to the page; nothing is shown yet.
GAME_FUNCTION(start_car_picture) {
    (void)ctx;
    start_cursor_picture(rdram, game::address::run_car_picture);
}

// A car picture follows the page and shows the picture of the car under the cursor.
GAME_FUNCTION(run_car_picture) { run_cursor_picture(rdram, ctx, game::MenuState::car_cursor); }

// Sets up car picture 0 with its marker.
GAME_FUNCTION(create_car_picture_0) { create_cursor_picture(rdram, ctx, car_pictures[0], start_car_picture); }

// Sets up car picture 1.
GAME_FUNCTION(create_car_picture_1) { create_cursor_picture(rdram, ctx, car_pictures[1], start_car_picture); }

// Sets up car picture 2.
GAME_FUNCTION(create_car_picture_2) { create_cursor_picture(rdram, ctx, car_pictures[2], start_car_picture); }

// Sets up car picture 3 with its marker.
GAME_FUNCTION(create_car_picture_3) { create_cursor_picture(rdram, ctx, car_pictures[3], start_car_picture); }

// Sets up car picture 4 with its marker.
GAME_FUNCTION(create_car_picture_4) { create_cursor_picture(rdram, ctx, car_pictures[4], start_car_picture); }

// Sets up car picture 5.
GAME_FUNCTION(create_car_picture_5) { create_cursor_picture(rdram, ctx, car_pictures[5], start_car_picture); }

// Sets up car picture 6.
GAME_FUNCTION(create_car_picture_6) { create_cursor_picture(rdram, ctx, car_pictures[6], start_car_picture); }

// Sets up car picture 7.
GAME_FUNCTION(create_car_picture_7) { create_cursor_picture(rdram, ctx, car_pictures[7], start_car_picture); }

// Sets up car picture 8.
GAME_FUNCTION(create_car_picture_8) { create_cursor_picture(rdram, ctx, car_pictures[8], start_car_picture); }

// A car page mark anchors to the page.
GAME_FUNCTION(start_car_page_mark) {
    (void)ctx;
    const auto mark = self(rdram);
    anchor_to_page(mark, parent_of(mark));
    mark.set_callback(game::address::run_car_page_mark);
}

// A car page mark follows the page in the palette of the player choosing.
GAME_FUNCTION(run_car_page_mark) {
    const auto mark = self(rdram);
    follow_page(mark, parent_of(mark));
    take_car_page_palette(mark);
    animate_and_draw(rdram, ctx);
}

// Sets up the car page's first mark.
GAME_FUNCTION(create_car_page_mark_0) { create_mark(rdram, ctx, car_page_marks[0], start_car_page_mark); }

// Sets up the car page's second mark.
GAME_FUNCTION(create_car_page_mark_1) { create_mark(rdram, ctx, car_page_marks[1], start_car_page_mark); }

// Sets up the second choice's option for the value 1.
GAME_FUNCTION(create_second_choice_option_1) { create_option(rdram, ctx, second_choice_options[1]); }

// Sets up the second choice's option for the value 0.
GAME_FUNCTION(create_second_choice_option_0) { create_option(rdram, ctx, second_choice_options[0]); }

// An option follows the page; the one under the cursor is lit while the choice is open and
// blinks once it is confirmed.
GAME_FUNCTION(run_second_choice_option) {
    using namespace game;
    const auto option = self(rdram);
    const PageScroller page = parent_of(option);
    follow_page(option, page);
    const bool lit = option_lit(rdram, option.item_index(), menu_state(rdram).value(MenuState::car_second_choice_cursor),
                                page.page_status() == 1);
    option.set_palette_offset(lit ? 1 : 0);
    animate_and_draw(rdram, ctx);
}

// Creates the course page's two pictures, its frame and its two marks.
GAME_FUNCTION(create_course_page_sprites) { create_members(rdram, ctx, course_page_members); }

// A course picture anchors to the page; nothing is shown yet.
GAME_FUNCTION(start_course_picture) {
    (void)ctx;
    start_cursor_picture(rdram, game::address::run_course_picture);
}

// A course picture follows the page and shows the picture of the course under the cursor.
GAME_FUNCTION(run_course_picture) { run_cursor_picture(rdram, ctx, game::MenuState::course_cursor); }

// Sets up course picture 0.
GAME_FUNCTION(create_course_picture_0) { create_cursor_picture(rdram, ctx, course_pictures[0], start_course_picture); }

// Sets up course picture 1.
GAME_FUNCTION(create_course_picture_1) { create_cursor_picture(rdram, ctx, course_pictures[1], start_course_picture); }

// Sets up the course page's frame, one layer below course picture 1, which shares its sprite.
GAME_FUNCTION(create_course_page_frame) {
    const auto frame = self(rdram);
    set_up_sprite(rdram, ctx, frame, course_page_frame.descriptor, course_page_frame.picture);
    frame.set_layer(static_cast<std::uint16_t>(frame.layer() - 1));
    call(rdram, ctx, attach_to_scroller);
}

// Sets up the course page's first mark.
GAME_FUNCTION(create_course_page_mark_0) { create_mark(rdram, ctx, course_page_marks[0], attach_to_scroller); }

// Sets up the course page's second mark.
GAME_FUNCTION(create_course_page_mark_1) { create_mark(rdram, ctx, course_page_marks[1], attach_to_scroller); }
