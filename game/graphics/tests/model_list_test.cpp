// Objects add their models to the relocated render lists; each view's model task keeps the models
// the view sees, sorts them near to far and draws each with its segments, lights and matrix.

#include <array>
#include <cmath>
#include <numbers>

#include "enhancements/part_markers.h"
#include "game/display_list.h"
#include "game/loader.h"
#include "game/matrices.h"
#include "game/objects.h"
#include "view_fixture.h"

namespace {

using view_test::Command;
using view_test::Commands;
using view_test::Matrix;
using view_test::multiply;
using view_test::phys;
using view_test::translation;

// A list is an 8-byte head, whose first halfword counts the models, and 120-byte entries. 160
// entries end 0x4B08 bytes in, which fits the 0x5000 between the two lists.
constexpr std::uint32_t list_0 = 0x80406000;
constexpr std::uint32_t list_1 = 0x8040B000;
constexpr std::uint32_t first_node = 0x8011A660;
constexpr std::uint32_t light_set = 0x80270000;
constexpr std::uint32_t light_record = 0x80270100;

// The defaults make a model that the view of drawn() sees: 50 units straight ahead, sharing a mask
// bit with it. A test then names just the fields it is about.
struct Model {
    std::uint16_t mask = 0xFFFF;
    game::Vector3d position{0, 0, 50};
    game::Vector3f angles{};  // about x, y, z
    std::uint8_t flags = 0;
    std::uint16_t bank = 0;
    std::uint32_t display_list = 0x0B000000;
    std::uint32_t lights = 0;
    std::uint32_t parent = 0;
    const char* name = "CAR";
};

// Rotations for points as row vectors, in degrees.
Matrix rotation(char axis, double degrees) {
    const auto c = static_cast<float>(std::cos(degrees * std::numbers::pi / 180.0));
    const auto s = static_cast<float>(std::sin(degrees * std::numbers::pi / 180.0));
    switch (axis) {
        case 'x':
            return {1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1};
        case 'y':
            return {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1};
        default:
            return {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    }
}

class ModelList : public view_test::ViewTest {
protected:
    std::uint32_t next_object_ = view_test::model_objects;

    // Writes a model object and has it add its model to the game buffer's list.
    std::uint32_t add(const Model& m) {
        const std::uint32_t object = next_object_;
        next_object_ += 0x200;
        rdram.write_u32(object + 0x0C, m.parent);
        rdram.write_string(object + 0x26, m.name);
        rdram.write_f64(object + 0x40, m.position.x);
        rdram.write_f64(object + 0x48, m.position.y);
        rdram.write_f64(object + 0x50, m.position.z);
        rdram.write_f32(object + 0x5C, m.angles.x);
        // The angle about z comes before the one about y in the object, unlike in Vector3f.
        rdram.write_f32(object + 0x60, m.angles.z);
        rdram.write_f32(object + 0x64, m.angles.y);
        rdram.write_u16(object + 0x74, m.bank);
        rdram.write_u8(object + 0x80, m.flags);
        rdram.write_u32(object + 0x84, m.display_list);
        rdram.write_u32(object + 0x108, m.lights);
        // The call gets the mask as its one argument; the object reaches it through this word,
        // which must be set first.
        game::current_object_u32_800DB5D0.set(base(), object);
        call(add_model_to_render_list, {m.mask});
        return object;
    }
    game::ModelRenderEntry entry(std::uint32_t list, std::uint32_t n) { return {base(), list + 8 + 120 * n}; }
    // The models' display lists that the drawn view's model task calls, nearest first.
    std::vector<std::uint32_t> drawn(const std::vector<Model>& models) {
        // A zero count empties the list, so calling drawn() again in one test does not bring back
        // earlier models.
        rdram.write_u16(list_0, 0);
        for (const Model& m : models) {
            add(m);
        }
        look({0, 0, 0}, {0, 0, 100}, 0x0001);
        game::display_list_pointer_u32_8010FFC8.set(base(), view_test::list_start);
        call(build_model_task);
        std::vector<std::uint32_t> lists;
        for (const std::uint32_t list : called_lists()) {
            if (list != game::frame_state_list_00067938 && list != game::render_state_list_00067910) {
                lists.push_back(list);
            }
        }
        return lists;
    }
    // A node for `entry` at `offset` from the eye, drawn on its own.
    Commands draw_node(const game::ModelRenderEntry& e, const game::Vector3f& offset) {
        const game::DrawNode node{base(), first_node};
        node.set_item(e.address());
        node.set_offset(offset);
        game::display_list_pointer_u32_8010FFC8.set(base(), view_test::list_start);
        call(draw_model_node, {node.address()});
        return commands();
    }
};

TEST_F(ModelList, an_added_model_takes_its_object_s_kind_placement_model_and_name) {
    add({.mask = 0x0003,
         .position = {1.5, 2.5, 3.5},
         .angles = {1, 2, 3},
         .flags = 0x04,
         .bank = 7,
         .display_list = 0x0B001230,
         .lights = light_record,
         .name = "WHEEL_FL"});
    const game::ModelRenderEntry e = entry(list_0, 0);
    EXPECT_EQ(rdram.read_u16(list_0), 1);
    EXPECT_EQ(e.mask(), 0x0003);
    EXPECT_EQ(e.bank(), 7);
    EXPECT_EQ(e.flags(), 0x04);
    EXPECT_EQ(e.position(), (game::Vector3d{1.5, 2.5, 3.5}));
    EXPECT_EQ(e.angles(), (game::Vector3f{1, 2, 3}));
    EXPECT_EQ(e.display_list(), 0x0B001230u);
    EXPECT_EQ(e.lights(), light_record);
    EXPECT_EQ(rdram.read_string(e.name()), "WHEEL_FL");
}

TEST_F(ModelList, a_model_may_carry_its_own_rotation_matrix_and_its_parent_s_lights) {
    // The parent is added just to get its object written; the count is then zeroed so that the
    // child lands in entry 0.
    const std::uint32_t parent = add({.lights = light_record});
    rdram.write_u16(list_0, 0);
    const std::uint32_t object = next_object_;
    for (std::uint32_t i = 0; i < 16; ++i) {
        // The matrix words lie from 0x88 to 0xC7, between the fields add() writes at 0x84 and
        // 0x108, so they survive the call below.
        rdram.write_u32(object + 0x88 + 4 * i, 0x01000000 + i);
    }
    add({.flags = game::ModelRenderEntry::holds_matrix | game::ModelRenderEntry::parent_lights,
         .lights = 0x80277777,
         .parent = parent});
    const game::ModelRenderEntry e = entry(list_0, 0);
    for (std::uint32_t i = 0; i < 16; ++i) {
        EXPECT_EQ(rdram.read_u32(e.rotation_matrix() + 4 * i), 0x01000000 + i);
    }
    EXPECT_EQ(e.lights(), light_record);
}

TEST_F(ModelList, a_model_placed_relative_to_its_parents_is_turned_and_moved_by_each_of_them) {
    const std::uint32_t grandparent = add({.position = {0, 50, 0}, .angles = {0, 0, 0}});
    const std::uint32_t parent = add({.position = {100, 0, 0},
                                      .angles = {0, 90, 0},
                                      .flags = game::ModelRenderEntry::relative_to_parent,
                                      .parent = grandparent});
    rdram.write_u16(list_0, 0);
    add({.position = {10, 0, 0},
         .angles = {1, 5, 2},
         .flags = game::ModelRenderEntry::relative_to_parent,
         .parent = parent});
    const game::ModelRenderEntry e = entry(list_0, 0);
    // (10, 0, 0) turned 90 degrees about y is (0, 0, -10); then the parent's place, then the
    // grandparent's; the angles add up along the way.
    const game::Vector3d p = e.position();
    // The sums are (0, 0, -10) + (100, 0, 0) + (0, 50, 0) = (100, 50, -10), and about y 5 + 90 + 0
    // = 95. The positions get a tolerance because the turn goes through a sine and cosine.
    EXPECT_NEAR(p.x, 100, 1e-3);
    EXPECT_NEAR(p.y, 50, 1e-3);
    EXPECT_NEAR(p.z, -10, 1e-3);
    EXPECT_EQ(e.angles(), (game::Vector3f{1, 95, 2}));
}

TEST_F(ModelList, each_buffer_s_list_takes_160_models_inside_its_own_enlarged_list) {
    // 0xA000 bytes cover both lists, so a slot that was not written still reads as the poison
    // word.
    testsupport::poison(rdram, list_0, 0xA000);
    for (std::uint8_t buffer = 0; buffer < 2; ++buffer) {
        game::frame_buffer_index_u8_8011A594.set(base(), buffer);
        const std::uint32_t list = buffer == 0 ? list_0 : list_1;
        rdram.write_u16(list, 0);
        for (std::uint32_t n = 0; n < 161; ++n) {
            // One object's memory serves all the adds; 161 separate ones would take 0x14200 bytes.
            // This works because an entry keeps its own copy of the mask and flags, as the checks
            // below show.
            next_object_ = view_test::model_objects;
            add({.mask = static_cast<std::uint16_t>(n), .flags = buffer});
        }
    }
    for (const std::uint32_t list : {list_0, list_1}) {
        SCOPED_TRACE(list);
        EXPECT_EQ(rdram.read_u16(list), 160);
        for (const std::uint32_t n : {0u, 63u, 64u, 159u}) {
            EXPECT_EQ(entry(list, n).mask(), n);
            EXPECT_EQ(entry(list, n).flags(), list == list_0 ? 0 : 1);
        }
        EXPECT_EQ(rdram.read_u32(entry(list, 160).address()), testsupport::poison_word) << "the 161st is not added";
    }
    // The game's own lists have room for 64 entries: 8 + 64 * 120 is 0x1E08, and 0x80110928 +
    // 0x1E08 is 0x80112730, where the second list starts. From there another 0x1E08 leads to
    // 0x80114538, the microcode word, so a 65th entry would overwrite it.
    EXPECT_EQ(rdram.read_u16(0x80110928), 0) << "the game's own lists stay untouched";
    EXPECT_EQ(rdram.read_u16(0x80112730), 0);
    EXPECT_EQ(game::model_task_microcode_u16_80114538.get(base()), 0) << "where list 1's 65th entry would go";
}

TEST_F(ModelList, a_view_sees_models_ahead_near_in_its_yaw_window_farther_and_behind_only_very_near) {
    // The yaw window is 45 degrees either side with the game's draw distance, 65 with a longer one.
    constexpr std::uint32_t game_s = vantor::draw_distance_original;
    constexpr std::uint32_t longer = vantor::draw_distance_extended;
    // The cases bracket each limit. Straight ahead the reach ends between 5000 and 7500, to the
    // side, outside the window, between 800 and 1200, and behind between 150 and 300. The point
    // (3000, 0, 1500) is atan(3000 / 1500) = 63.4 degrees off the view's axis, outside 45 but
    // inside 65, so the draw distance decides it.
    const struct {
        game::Vector3d position;
        std::uint16_t mask;
        std::uint32_t draw_distance;
        bool seen;
    } cases[] = {
        {{0, 0, 50}, 0x0001, game_s, true},       {{0, 0, 50}, 0x0006, game_s, false},  // no shared mask bit
        {{0, 0, 5000}, 0x0001, game_s, true},     {{0, 0, 7500}, 0x0001, game_s, false},
        {{3000, 0, 3000}, 0x0003, game_s, true},  // at the window's edge, 135 degrees
        {{3000, 0, 1500}, 0x0001, game_s, false}, {{3000, 0, 1500}, 0x0001, longer, true},
        {{800, 0, 0}, 0x0001, game_s, true},      {{1200, 0, 0}, 0x0001, game_s, false},
        {{0, 0, -150}, 0x0001, game_s, true},     {{0, 0, -300}, 0x0001, game_s, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.position.x << " " << c.position.z << " mask " << c.mask);
        options.draw_distance = c.draw_distance;
        const std::vector<std::uint32_t> lists =
            drawn({{.mask = c.mask, .position = c.position, .display_list = 0x0B00AAAA}});
        EXPECT_EQ(lists, c.seen ? std::vector<std::uint32_t>{0x0B00AAAA} : std::vector<std::uint32_t>{});
    }
}

TEST_F(ModelList, models_are_drawn_near_to_far_and_equal_distances_in_list_order) {
    // The distances are 50, 100, 50 and 20: (30, 0, 40) and (-30, 0, 40) both give the square root
    // of 900 + 1600. The tie keeps 0xA ahead of 0xC, the order they were added in.
    EXPECT_EQ(drawn({{.position = {30, 0, 40}, .display_list = 0xA},
                     {.position = {0, 0, 100}, .display_list = 0xB},
                     {.position = {-30, 0, 40}, .display_list = 0xC},
                     {.position = {0, 0, 20}, .display_list = 0xD}}),
              (std::vector<std::uint32_t>{0xD, 0xA, 0xC, 0xB}));
}

TEST_F(ModelList, models_sorted_apart_are_ordered_only_among_models_flagged_exactly_so) {
    // Unflagged models come first in their own near-to-far order, 0xB at 70 and 0xA at 100, even
    // though 0xC is nearer at 50. The models flagged 0x10 follow: 0xE at 60 slips between 0xC at
    // 50 and 0xD at 80. 0xF has a further flag bit, so it is no partner for comparison: the last
    // model, at 85, stays behind it although 0xF is farther at 90.
    EXPECT_EQ(drawn({{.position = {0, 0, 100}, .display_list = 0xA},
                     {.position = {0, 0, 50}, .flags = 0x10, .display_list = 0xC},
                     {.position = {0, 0, 70}, .display_list = 0xB},
                     {.position = {0, 0, 80}, .flags = 0x10, .display_list = 0xD},
                     {.position = {0, 0, 60}, .flags = 0x10, .display_list = 0xE},
                     {.position = {0, 0, 90}, .flags = 0x18, .display_list = 0xF},
                     {.position = {0, 0, 85}, .flags = 0x10, .display_list = 0x10}}),
              (std::vector<std::uint32_t>{0xB, 0xA, 0xC, 0xE, 0xD, 0xF, 0x10}));
}

TEST_F(ModelList, a_model_s_light_record_binds_its_lights_then_the_ambient_and_their_count) {
    for (std::uint32_t n = 0; n < 4; ++n) {
        // The table gives 1 for a count of 0, which is why the first two cases expect the same
        // word for the number of lights.
        game::num_lights_words_u32_8006695C[n].set(base(), n == 0 ? 1 : n);
    }
    // Lights are 16 bytes apart from light_set + 8, and the ambient light is the 8 bytes before
    // them. It takes the slot after the last light: with 3 lights the slots 0x86, 0x88 and 0x8A
    // are filled and the ambient goes to 0x8C. The count word grows by 0x20 a light, from
    // 0x80000040 for 1 to 0x80000080 for 3.
    const struct {
        std::uint32_t count;
        Commands lights;
    } cases[] = {
        {0, {{0x03860010, light_set + 8}, {0x03880010, light_set}, {0xBC000002, 0x80000040}}},
        {1, {{0x03860010, light_set + 8}, {0x03880010, light_set}, {0xBC000002, 0x80000040}}},
        {3,
         {{0x03860010, light_set + 8},
          {0x03880010, light_set + 24},
          {0x038A0010, light_set + 40},
          {0x038C0010, light_set},
          {0xBC000002, 0x80000080}}},
    };
    rdram.write_u32(light_record + 4, light_set);
    for (const auto& c : cases) {
        rdram.write_u32(light_record, c.count);
        rdram.write_u16(list_0, 0);
        add({.lights = light_record});
        Commands commands = draw_node(entry(list_0, 0), {0, 0, 0});
        // The matrix and display list commands follow the lights and are cut off here; a list that
        // came out too short would be filled with zero commands and still fail.
        commands.resize(c.lights.size());
        EXPECT_EQ(commands, c.lights) << c.count;
    }
}

TEST_F(ModelList, only_banks_1_to_14_bind_their_segments_5_and_9) {
    // Banks 0 and 15 get addresses too, so their missing binds below come from the bank number and
    // not from an empty table.
    for (std::uint32_t bank = 0; bank < 16; ++bank) {
        game::model_first_address_u32_80110050[bank].set(base(), 0x80300000 + 0x1000 * bank);
        game::model_second_address_u32_80110090[bank].set(base(), 0x80340000 + 0x1000 * bank);
    }
    for (const std::uint16_t bank : {0, 1, 14, 15, 0xFFFF}) {
        rdram.write_u16(list_0, 0);
        add({.bank = bank});
        const Commands commands = draw_node(entry(list_0, 0), {0, 0, 0});
        if (bank == 1 || bank == 14) {
            // Two segment binds, the matrix and the display list. The binds carry physical
            // addresses: 0x80301000 for bank 1 goes out as 0x00301000.
            ASSERT_EQ(commands.size(), 4u);
            EXPECT_EQ(commands[0], (Command{0xBC001406, 0x00300000 + 0x1000u * bank}));
            EXPECT_EQ(commands[1], (Command{0xBC002406, 0x00340000 + 0x1000u * bank}));
        } else {
            EXPECT_EQ(commands.size(), 2u) << bank;
        }
    }
}

TEST_F(ModelList, a_model_is_turned_by_its_angles_or_its_matrix_then_placed_at_its_offset_from_the_eye) {
    rdram.write_u16(list_0, 0);
    add({.angles = {40, 50, 30}, .display_list = 0x0B000100});
    const Commands commands = draw_node(entry(list_0, 0), {10, 20, 30});
    EXPECT_EQ(commands, (Commands{{0x01020040, phys(game::model_matrices_8011BA40)}, {0x06000000, 0x0B000100}}));
    // Points are row vectors, so the leftmost matrix acts first: z, then x, then y, and last the
    // move to the offset. Another order of the turns would give a different matrix, since none of
    // the three angles is zero.
    const Matrix turn = multiply(multiply(rotation('z', 30), rotation('x', 40)), rotation('y', 50));
    EXPECT_TRUE(
        view_test::near_matrix(matrix_at(game::model_matrices_8011BA40), multiply(turn, translation(10, 20, 30))));
    EXPECT_EQ(game::model_matrix_cursor_u32_8011EA40.get(base()), game::model_matrices_8011BA40 + 64);

    const std::uint32_t object = next_object_;
    call(make_scale_matrix, {object + 0x88, bits(2.0f), bits(2.0f), bits(2.0f)});
    rdram.write_u16(list_0, 0);
    add({.flags = game::ModelRenderEntry::holds_matrix});
    draw_node(entry(list_0, 0), {10, 20, 30});
    // The cursor is not reset between the two draws, so this matrix is in the second slot. The
    // offset fills the last row.
    EXPECT_TRUE(view_test::near_matrix(matrix_at(game::model_matrices_8011BA40 + 64),
                                       {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 10, 20, 30, 1}));
}

TEST_F(ModelList, the_port_s_part_markers_wrap_a_car_part_s_commands) {
    game::model_first_address_u32_80110050[3].set(base(), 0x80300000);
    game::model_second_address_u32_80110090[3].set(base(), 0x80340000);
    rdram.write_u16(list_0, 0);
    // A car part: its model carries its own matrix (flag 0x20); the bank is its car's number.
    add({.flags = game::ModelRenderEntry::holds_matrix, .bank = 3, .display_list = 0x0B000100, .name = "TIRE_FL"});
    const Commands commands = draw_node(entry(list_0, 0), {0, 0, 0});
    // Three marker commands, two segment binds, the matrix, the display list and one closing
    // marker make 8.
    ASSERT_EQ(commands.size(), 8u);
    EXPECT_EQ(Commands(commands.begin(), commands.begin() + 3),
              (Commands{{0x005A4F52, 0x10000064}, {0x6400000C, vantor::car_part_tag(3, "TIRE_FL", 7)}, {0xAD, 0}}));
    EXPECT_EQ(commands[3].w0, 0xBC001406u);
    EXPECT_EQ(commands[6], (Command{0x06000000, 0x0B000100}));
    EXPECT_EQ(commands.back(), (Command{0x6400000D, 1}));
}

TEST_F(ModelList, a_model_task_draws_the_view_with_fog_and_submits_a_padded_list) {
    // The segment address must be registered before the task is built: it comes out as the fourth
    // command, with 0x0C for segment 3 times 4 and the physical address 0x00200000.
    call(find_free_segment, {3, 0x80200000});
    game::fog_color_u32_8011A624.set(base(), 0x10203040);
    game::model_task_microcode_u16_80114538.set(base(), 2);
    // Record 7 is the last in the rotation, so the counter has to wrap to 0 afterwards. Its
    // address is 0x800F5830 + 840 = 0x800F5B78.
    game::task_rotation_u16_800F5D58.set(base(), 7);
    ASSERT_EQ(drawn({{.display_list = 0x0B000100}}), std::vector<std::uint32_t>{0x0B000100});
    const game::ViewRecord view{base(), game::drawn_view_u32_8010FFCC.get(base())};
    Commands all = commands();
    ASSERT_EQ(all.size(), 25u) << "with the padding";
    // The padding command is counted but not compared: 25 commands of 8 bytes are the 200 that the
    // record holds below.
    all.pop_back();
    EXPECT_EQ(all,
              (Commands{{0xBC000006, 0}, {0x06000000, 0x00067938}, {0x06000000, 0x00067910}, {0xBC000C06, 0x00200000}} +
               view_setup(view) +
               Commands{
                   {0xBA001402, 0x00100000},
                   {0xB900031D, 0x08D13078},
                   {0xE7000000, 0},
                   {0xBC000008, 0xE94616BA},
                   {0xF8000000, 0x10203040},
                   {0xE7000000, 0},
                   {0x01020040, phys(game::model_matrices_8011BA40)},
                   {0x06000000, 0x0B000100},
                   {0xE9000000, 0},
                   {0xB8000000, 0},
               }));
    constexpr std::uint32_t record = 0x800F5830 + 120 * 7;
    EXPECT_EQ(submitted(), std::vector<std::uint32_t>{record});
    EXPECT_EQ(rdram.read_u32(record + 0x68), view_test::list_start);
    EXPECT_EQ(rdram.read_u32(record + 0x6C), 200u) << "24 commands padded to a 16-byte end";
    EXPECT_EQ(rdram.read_u32(record + 0x5C), 200u);
    EXPECT_EQ(rdram.read_u32(record + 0x38), graphics_test::microcode_text(2));
    EXPECT_EQ(rdram.read_u32(record + 0x1C), 0u);
    EXPECT_EQ(game::task_rotation_u16_800F5D58.get(base()), 0);
    EXPECT_EQ(game::draw_node_cursor_u32_8011BA38.get(base()), 0u);
}

TEST_F(ModelList, an_empty_list_makes_no_model_task) {
    // A value other than 0 shows both an unwanted advance and an unwanted reset.
    game::task_rotation_u16_800F5D58.set(base(), 5);
    EXPECT_TRUE(drawn({}).empty());
    EXPECT_TRUE(submitted().empty());
    EXPECT_EQ(game::task_rotation_u16_800F5D58.get(base()), 5);
    EXPECT_EQ(game::display_list_pointer_u32_8010FFC8.get(base()), view_test::list_start);
}

TEST_F(ModelList, a_model_that_finds_no_free_node_is_dropped_and_counted) {
    // A node takes 0x28 bytes. From 0x80405FA0 two fit, the second at 0x80405FC8; a third at
    // 0x80405FF0 would run to 0x80406018, over the start of list_0. The poison fills the space up
    // to there to catch such a write.
    testsupport::poison(rdram, 0x80405FA0, 0x60);
    rdram.write_u16(list_0, 0);
    // The models at 10 and 20 take the two nodes. The one at 9000 is not seen, so it neither takes
    // a node nor counts as dropped. The one at 5 is dropped although it is the nearest, because
    // nodes are given out in list order.
    for (const double z : {10.0, 20.0, 9000.0 /* not seen */, 5.0}) {
        add({.position = {0, 0, z}, .display_list = static_cast<std::uint32_t>(z)});
    }
    look({0, 0, 0}, {0, 0, 100}, 0x0001);
    // Two nodes left in the pool.
    const game::DrawNode head{base(), game::draw_node_head_8011A638};
    head.set_next(0);
    game::draw_node_cursor_u32_8011BA38.set(base(), 0x80405FA0);
    // The counter is not part of console memory and may have been raised by earlier tests, so the
    // difference is checked.
    const std::uint32_t dropped = game::dropped_model_count();
    call(cull_and_sort_models, {list_0 + 8, 4});
    EXPECT_EQ(chain(), (std::vector<std::uint32_t>{0x80405FA0, 0x80405FC8}));
    EXPECT_EQ(game::dropped_model_count(), dropped + 1);
    EXPECT_EQ(game::draw_node_cursor_u32_8011BA38.get(base()), 0x80405FC8u);
    for (std::uint32_t at = 0x80405FF0; at < 0x80406000; at += 4) {
        EXPECT_EQ(rdram.read_u32(at), testsupport::poison_word) << std::hex << at;
    }
}

}  // namespace
