// The car model (body, wheels and extra part), the opponents page's preview and the mode menus' preview host.

#include <gtest/gtest.h>

#include "front_end_fixture.h"
#include "game/graphics.h"

namespace {

using namespace front_end_test;
namespace address = game::address;

// Both ids lie between 0x4000 and 0x6FFF, the range that clear_screens empties.
constexpr std::uint32_t host_id = 0x4080;
constexpr std::uint32_t body_id = 0x4081;

// The host is the parent that the body reads. Each test changes the host's fields, runs a frame
// and checks what reached the body, the wheels and the extra part.
class CarModel : public FrontEndTest {
protected:
    CarModel() {
        // The host runs empty_step instead of a page's own step, so the tests play the page and
        // write its fields by hand.
        host = model(rig.create(address::empty_step, host_id));
        host.views().set(4);
        host.model_set().set(3);
        host.model_data().set(0x801C0520);
        host.yaw().set(12.5f);
        host.position().x().set(0.0);
        host.position().y().set(0.0);
        host.position().z().set(0.0);
        // Car 7: wheel vectors (1, 2, 3) and (4, 5, 6).
        for (std::uint32_t axis = 0; axis < 6; ++axis) {
            // The base constructor has already given car 7 the vectors (7, 14, 21) and (28, 35,
            // 42). These writes replace them with car 1's numbers, so both cars put their wheels
            // at the same places.
            rdram.write_f32(wheel_vectors_of(7) + 4 * axis, static_cast<float>(axis + 1));
        }
    }
    game::PreviewCarModel model(std::uint32_t object) { return {rdram.base(), object}; }
    game::PreviewCarModel part(std::uint32_t id) { return model(rig.object_with_id(id)); }
    game::Vector3d place(std::uint32_t id) {
        const auto p = part(id).position();
        return {p.x().get(), p.y().get(), p.z().get()};
    }
    // The one frame makes the parts. Checks right after it see them before the host's car has been
    // applied.
    void start_body() {
        rig.create(address::start_car_model, body_id, host.address());
        rig.run_frame();
    }
    game::PreviewCarModel host{rdram.base(), 0};
};

TEST_F(CarModel, the_body_makes_four_wheels_and_an_extra_part_named_and_placed_for_car_1_first) {
    start_body();
    EXPECT_EQ(rdram.read_string(part(body_id).name_address()), "body");
    // The ids do not follow the wheel numbers: body_id + 2 and + 3 are the pair on the first
    // vector, + 4 and + 5 the pair on the second.
    const std::pair<std::uint32_t, const char*> parts[] = {
        {body_id + 2, "wheel 0"}, {body_id + 3, "wheel 2"}, {body_id + 4, "wheel 1"},
        {body_id + 5, "wheel 3"}, {body_id + 6, "extra"},
    };
    for (const auto& [id, name] : parts) {
        SCOPED_TRACE(name);
        ASSERT_NE(rig.object_with_id(id), 0u);
        EXPECT_EQ(rdram.read_string(part(id).name_address()), name);
        EXPECT_EQ(part(id).parent(), rig.object_with_id(body_id));
        EXPECT_EQ(part(id).placement().get(), 0xC0);
    }
    EXPECT_EQ(part(body_id).placement().get(), 0);
    EXPECT_EQ(part(body_id).views().get(), 4);
    EXPECT_EQ(part(body_id + 2).views().get(), 4);
    // Car 1's vectors (1, 2, 3) and (4, 5, 6) times 2, the rear pair for wheels 1 and 3.
    EXPECT_EQ(place(body_id + 2), (game::Vector3d{2.0, 4.0, 6.0}));
    EXPECT_EQ(place(body_id + 4), (game::Vector3d{8.0, 10.0, 12.0}));
    EXPECT_EQ(part(body_id + 2).part().get(), 4);
    EXPECT_EQ(part(body_id + 3).part().get(), 5);
    EXPECT_EQ(part(body_id + 4).part().get(), 6);
    EXPECT_EQ(part(body_id + 5).part().get(), 7);
    EXPECT_EQ(part(body_id + 6).model_set().get(), -1);
}

TEST_F(CarModel, a_new_car_restarts_the_body_and_moves_the_wheels_to_its_vectors_and_the_extra_part_only_when_it_has_one) {
    start_body();
    // The first frame only made the parts; this second one applies the host's car 3. The five
    // draws are the body and its four wheels.
    rig.run_frame();
    EXPECT_EQ(models_drawn().size(), 5u) << "car 3 has no extra part";
    EXPECT_EQ(part(body_id).yaw().get(), 12.5f);
    // A value other than 0 lets the check below show that a new car resets the body's part.
    part(body_id).part().set(3);

    host.model_set().set(7);
    rig.run_frame();
    EXPECT_EQ(part(body_id).model_set().get(), 7);
    EXPECT_EQ(part(body_id).part().get(), 0);
    EXPECT_EQ(place(body_id + 2), (game::Vector3d{2.0, 4.0, 6.0}));
    // The second wheel of a pair uses the same vector with x negated: 1 * 2 gives 2 for wheel 0
    // and -2 for wheel 2.
    EXPECT_EQ(place(body_id + 3), (game::Vector3d{-2.0, 4.0, 6.0}));
    EXPECT_EQ(place(body_id + 4), (game::Vector3d{8.0, 10.0, 12.0}));
    EXPECT_EQ(place(body_id + 5), (game::Vector3d{-8.0, 10.0, 12.0}));
    EXPECT_EQ(part(body_id + 4).part().get(), 6) << "a wheel keeps its part";
    const std::vector<std::uint32_t> five = {rig.object_with_id(body_id), rig.object_with_id(body_id + 2),
                                             rig.object_with_id(body_id + 3), rig.object_with_id(body_id + 4),
                                             rig.object_with_id(body_id + 5)};
    // The list is in call order, so this also fixes that the body comes first and the wheels
    // follow by id.
    EXPECT_EQ(models_drawn(), five);
    EXPECT_EQ(rig.fakes.frame().calls.back(), (testsupport::RoutineCall{"add_model_to_render_list",
                                                                         {4, rig.object_with_id(body_id + 5)}}));

    // One flag byte per car, indexed by the car number itself. The host's car stays 7, so the flag
    // alone has to bring in the extra part.
    rdram.write_u8(0x801C0DD4 + 7, 1);
    rig.run_frame();
    EXPECT_EQ(models_drawn().size(), 6u);
    EXPECT_EQ(part(body_id + 6).model_set().get(), 7);
    EXPECT_EQ(part(body_id + 6).part().get(), 8);
    EXPECT_EQ(rig.fakes.frame().calls.back().args[0], 4u) << "the extra part is drawn in the body's views";
}

TEST_F(CarModel, the_body_turns_with_its_host_and_passes_on_its_model_data) {
    start_body();
    host.yaw().set(40.0f);
    host.model_data().set(0x801C0528);
    rig.run_frame();
    EXPECT_EQ(part(body_id).yaw().get(), 40.0f);
    EXPECT_EQ(part(body_id).model_data().get(), 0x801C0528u);
    EXPECT_EQ(part(body_id + 2).model_data().get(), 0u);
}

TEST_F(CarModel, car_0_and_cars_past_14_show_nothing_and_leave_the_wheels_where_they_were) {
    for (const std::int16_t car : {0, 15, 0x7FFF}) {
        SCOPED_TRACE(car);
        host.model_set().set(car);
        // 0x801C0D98 + 60 is 0x801C0DD4, where the flag bytes of cars 0 to 3 lie. Car 0 therefore
        // counts as having an extra part here, and still nothing may be drawn.
        rdram.write_u32(0x801C0D98 + 4 * 15, 0xBAADF00D);  // past the table: never read
        start_body();
        rig.run_frames(2);
        EXPECT_TRUE(models_drawn().empty());
        EXPECT_EQ(place(body_id + 3), (game::Vector3d{-2.0, 4.0, 6.0})) << "car 1's placement";
        // The next pass makes a body under the same id, and part() looks objects up by id, so this
        // pass's parts have to be gone first.
        clear_screens();
    }
}

TEST_F(CarModel, the_opponents_preview_follows_the_candidate_but_turns_and_is_viewed_only_while_a_slot_is_edited) {
    using game::MenuState;
    constexpr std::uint32_t view = game::view_parameters_8008E7D0;
    const game::PageScroller page{rdram.base(), host.address()};
    // The menu counts cars from 0 and the model set from 1: cursor 4 shows as car 5, shown car 8
    // as car 9.
    menus().set_value(MenuState::car_cursor, 4);
    menus().set_value(MenuState::opponents_shown_car, 8);
    const std::uint32_t preview = rig.create(address::create_opponent_model_preview, 0x4A30, host.address());
    rig.run_frame();
    EXPECT_EQ(model(preview).model_set().get(), 5) << "the car cursor's car at first";
    EXPECT_EQ(model(preview).views().get(), 3);
    EXPECT_EQ(model(preview).model_data().get(), 0x801C0528u);
    ASSERT_NE(rig.object_with_id(0x4A31), 0u);
    EXPECT_EQ(part(0x4A31).parent(), preview);

    rig.run_frames(2);
    EXPECT_EQ(game::ViewCamera(rdram.base(), view).eye(), (game::Vector3d{192.0, 160.0, 512.0}));
    EXPECT_EQ(game::ViewCamera(rdram.base(), view).target(), (game::Vector3d{192.0, 128.0, 0.0}));
    EXPECT_EQ(model(preview).model_set().get(), 9) << "the candidate's car, outside editing too";
    EXPECT_EQ(model(preview).yaw().get(), 0.0f);
    EXPECT_TRUE(views_built().empty());

    // Status 3 is the slot being edited. Four frames at 0.5 each turn the car from 0 to 2.
    page.set_page_status(3);
    rig.run_frames(4);
    EXPECT_EQ(model(preview).yaw().get(), 2.0f);
    EXPECT_EQ(views_built(), (std::vector<std::uint32_t>{view}));

    // Leaving the edit stops the turn without resetting it, while candidate 2 still shows as car
    // 3. views_built looks at the last frame alone, so the empty list speaks for this frame.
    page.set_page_status(0);
    menus().set_value(MenuState::opponents_shown_car, 2);
    rig.run_frame();
    EXPECT_EQ(model(preview).model_set().get(), 3);
    EXPECT_EQ(model(preview).yaw().get(), 2.0f);
    EXPECT_TRUE(views_built().empty());
}

TEST_F(CarModel, the_mode_menus_preview_shows_its_pages_car_turning_under_a_fixed_camera) {
    constexpr std::uint32_t view = game::view_parameters_8008E7D0;
    // Values unlike the constructor's 4 and 3 show that the preview takes them from its host.
    host.views().set(1);
    host.model_set().set(5);
    const std::uint32_t preview = rig.create(address::start_car_preview, 0x4090, host.address());
    rig.run_frame();
    EXPECT_EQ(model(preview).views().get(), 1);
    EXPECT_EQ(model(preview).model_set().get(), 5);
    EXPECT_EQ(model(preview).model_data().get(), 0x801C0520u);
    EXPECT_EQ(model(preview).yaw().get(), 0.0f);
    ASSERT_NE(rig.object_with_id(0x4091), 0u);
    EXPECT_EQ(part(0x4091).parent(), preview);
    // Yaw is still 0 after the first frame, then ten frames add 0.5 each. The fixture gives no car
    // an extra part, hence five models.
    rig.run_frames(10);
    EXPECT_EQ(model(preview).yaw().get(), 5.0f);
    EXPECT_EQ(game::ViewCamera(rdram.base(), view).eye(), (game::Vector3d{0.0, 128.0, -384.0}));
    EXPECT_EQ(game::ViewCamera(rdram.base(), view).target(), (game::Vector3d{0.0, 96.0, 0.0}));
    EXPECT_EQ(views_built(), (std::vector<std::uint32_t>{view}));
    EXPECT_EQ(part(0x4091).model_set().get(), 5);
    EXPECT_EQ(models_drawn().size(), 5u);
}

}  // namespace
