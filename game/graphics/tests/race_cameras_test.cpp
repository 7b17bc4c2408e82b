// The race cameras: the car half's buttons, view selection, smoothing and publishing, and the
// camera half's views, with the real matrix library; the car simulation's angle routines are
// fakes written from what the cameras need of them.

#include <cmath>
#include <deque>

#include "game/call.h"
#include "game/race_cameras.h"
#include "graphics_fixture.h"
#include "view_functions.h"

namespace {

using game::Vector3d;

// The tests lay their own records out 0x1000 apart. This is past the boot-cleared range, so the
// fixture below zeroes the car record and its object itself.
constexpr std::uint32_t car = 0x80300000;  // its car record
constexpr std::uint32_t car_object = 0x80301000;
constexpr std::uint32_t specification = 0x80302000;
constexpr std::uint32_t camera_object = 0x80303000;
constexpr std::uint32_t view_camera = 0x80304000;
constexpr std::uint32_t player_record = 0x80164DA0;  // player 1
constexpr std::uint32_t model_index = 2;

// b - a folded into -180..180, and an angle wrapped into 0 up to 360.
void fake_angle_difference(std::uint8_t*, vantor::RegisterContext* ctx) {
    // From 350 to 10 the plain difference is -340, and one added turn makes it 20. Exactly 180 or
    // -180 is left as it is.
    double turn = ctx->f14.d - ctx->f12.d;
    while (turn > 180.0) {
        turn -= 360.0;
    }
    while (turn < -180.0) {
        turn += 360.0;
    }
    game::set_result_f64(ctx, turn);
}
void fake_wrap_angle_360(std::uint8_t*, vantor::RegisterContext* ctx) {
    // fmod keeps the sign of its first argument, so -30 stays -30 and needs 360 added to become
    // 330.
    const double wrapped = std::fmod(ctx->f12.d, 360.0);
    game::set_result_f64(ctx, wrapped < 0.0 ? wrapped + 360.0 : wrapped);
}

// The three tables use ranges of their own, so an offset read back tells both the table and the
// entry: (1002, 1102, 1202) is mounted view 2. The values are whole numbers that a float holds
// exactly, which lets the tests compare with equality.
Vector3d fixed_view(std::uint32_t v) { return {1.0 * v, 100.0 + v, 200.0 + v}; }
Vector3d mounted_view(std::uint32_t m) { return {1000.0 + m, 1100.0 + m, 1200.0 + m}; }
Vector3d alternate_view(std::uint32_t a) { return {2000.0 + a, 2100.0 + a, 2200.0 + a}; }

// Sets up one car at fixed addresses. A test sets fields through the accessors, calls one routine
// and reads the result from the camera block in the car record or from the copy published for
// player 1.
class RaceCameras : public graphics_test::GraphicsTest {
protected:
    RaceCameras() {
        for (const auto& [at, function] : view_test::view_functions) {
            bind(at, function);
        }
        view_test::write_view_game_data(rdram);
        namespace address = game::address;
        bind({
            {address::update_car_camera, update_car_camera},
            {address::update_player_controls_and_camera, update_player_controls_and_camera},
            {address::update_race_camera, update_race_camera},
            {address::smooth_angle, smooth_angle},
            {address::compute_chase_view, compute_chase_view},
            {address::compute_fixed_view, compute_fixed_view},
            {address::compute_orbit_view, compute_orbit_view},
            {address::publish_camera_block, publish_camera_block},
            {address::set_camera_offset, set_camera_offset},
            {address::set_camera_aim, set_camera_aim},
            {address::set_camera_pivot, set_camera_pivot},
            {address::set_camera_angles, set_camera_angles},
            {address::smooth_camera_angles, smooth_camera_angles},
            {address::set_camera_heading, set_camera_heading},
            {address::set_camera_view, set_camera_view},
            {address::update_camera_position, update_camera_position},
            {address::handle_camera_buttons, handle_camera_buttons},
            {address::reset_car_camera, reset_car_camera},
            {address::angle_difference, fake_angle_difference},
            {address::wrap_angle_360, fake_wrap_angle_360},
        });
        fakes.bind(address::read_car_controls, "read_car_controls");
        // Each draw takes the next scripted number. A draw too many fails the test and returns 0,
        // since front() and pop_front() need a deque that is not empty.
        fakes.bind(address::next_random, "next_random", [this](std::uint8_t*, vantor::RegisterContext* registers) {
            EXPECT_FALSE(randoms.empty()) << "more random numbers drawn than scripted";
            registers->r2 = randoms.empty() ? 0 : randoms.front();
            if (!randoms.empty()) {
                randoms.pop_front();
            }
        });
        game::smoothing_radians_f64_800AB868.set(base(), std::numbers::pi);
        // The tables follow each other: the fixed view 5 is the first mounted view.
        for (std::uint32_t i = 0; i < 8; ++i) {
            // Entries are 12 bytes, so five fixed views end at 0x80092D00 + 60 = 0x80092D3C, the
            // mounted table, and six mounted views end 72 bytes later at 0x80092D84, the alternate
            // table. More than 5 or 6 entries would spill into the next table.
            if (i < 5) {
                write_entry(game::fixed_views_80092D00, i, fixed_view(i));
            }
            if (i < 6) {
                write_entry(game::mounted_views_80092D3C, i, mounted_view(i));
            }
            write_entry(game::alternate_views_80092D84, i, alternate_view(i));
        }
        for (std::uint32_t offset = 0; offset < game::CarRecord::size; offset += 4) {
            rdram.write_u32(car + offset, 0);
        }
        for (std::uint32_t offset = 0; offset < game::GameObject::size; offset += 4) {
            rdram.write_u32(car_object + offset, 0);
        }
        rdram.write_u32(car, specification);
        rdram.write_u16(specification + 0x02, 5);
        record().model_index().set(model_index);
        record().controls().view_request().set(static_cast<std::int16_t>(0x8000));
        object().car_number().set(1);
        // The routines are called with the car record alone and find the car's object through this
        // global.
        game::current_object_u32_800DB5D0.set(base(), car_object);
    }

    void write_entry(std::uint32_t table, std::uint32_t index, const Vector3d& v) {
        const std::uint32_t at = table + 12 * index;
        rdram.write_f32(at, static_cast<float>(v.x));
        rdram.write_f32(at + 4, static_cast<float>(v.y));
        rdram.write_f32(at + 8, static_cast<float>(v.z));
    }
    game::CarRecord record() { return {base(), car}; }
    game::CameraCar object() { return {base(), car_object}; }
    game::CarCamera camera() { return {base(), car + game::CarCamera::in_car_record}; }
    game::RaceCameraRecord published() { return {base(), player_record}; }
    std::uint32_t mode() { return object().state().get(); }

    void press(std::uint16_t button) {
        record().controls().view_request().set(static_cast<std::int16_t>(button));
        call(handle_camera_buttons, {car});
    }

    testsupport::RecordingFakes fakes{rdram};
    std::deque<std::uint32_t> randoms;
};

TEST_F(RaceCameras, previous_and_next_step_through_the_views_of_the_mode) {
    using namespace game::camera_button;
    // In normal mode the view stops at its ends, 0 and 4, while the alternate view wraps between 0
    // and 7. Each mode leaves the other's counter as it was. View 1 takes its offset from the
    // mounted table by the car's model index, 2, instead of from the fixed table by view number.
    const struct {
        std::uint32_t mode;
        std::uint8_t view, alternate;
        std::uint16_t button;
        std::uint8_t view_after, alternate_after;
        std::uint16_t kind;
        Vector3d offset;
    } cases[] = {
        {0, 0, 0, previous_view, 0, 0, game::camera_kind::forward, fixed_view(0)},
        {0, 4, 0, next_view, 4, 0, game::camera_kind::chase, fixed_view(4)},
        {0, 2, 0, next_view, 3, 0, game::camera_kind::chase, fixed_view(3)},
        {0, 2, 0, 0x8000, 2, 0, game::camera_kind::chase, fixed_view(2)},  // no button
        {0, 2, 0, previous_view, 1, 0, game::camera_kind::mounted, mounted_view(model_index)},
        {0x1000, 3, 0, previous_view, 3, 7, game::camera_kind::chase, alternate_view(7)},
        {0x1000, 3, 7, next_view, 3, 0, game::camera_kind::chase, alternate_view(0)},
        {0x1000, 3, 4, next_view, 3, 5, game::camera_kind::chase, alternate_view(5)},
    };
    for (const auto& c : cases) {
        // All three are set again for each case because a press changes them; this also clears the
        // 0x40 bit that the first case leaves.
        object().state().set(c.mode);
        object().view().set(c.view);
        object().alternate_view().set(c.alternate);
        press(c.button);
        EXPECT_EQ(object().view().get(), c.view_after) << int{c.view} << ' ' << c.button;
        EXPECT_EQ(object().alternate_view().get(), c.alternate_after) << int{c.alternate} << ' ' << c.button;
        EXPECT_EQ(camera().kind().get(), c.kind) << int{c.view} << ' ' << c.button;
        EXPECT_EQ(camera().offset(), c.offset) << int{c.view} << ' ' << c.button;
        EXPECT_EQ(mode() & 0x40, c.kind == game::camera_kind::forward ? 0x40u : 0u);
    }
}

TEST_F(RaceCameras, the_mode_button_cycles_normal_alternate_and_random_views_restarting_the_orbit_twice) {
    randoms = {0, 0, 0, 0};  // the random view drawn on entering: no orbit
    object().view().set(2);
    const struct {
        std::uint32_t mode;
        float orbit;
    } after[] = {{0x1000, 0.0f}, {0x2000, 0.0f}, {0, 5.0f}};
    for (const auto& expected : after) {
        // The angle is put back to 5 before each press so that a restart shows as 0. The step from
        // random back to normal leaves it at 5.
        camera().orbit_angle().set(5.0f);
        press(game::camera_button::camera_mode);
        EXPECT_EQ(mode(), expected.mode);
        EXPECT_EQ(camera().orbit_angle().get(), expected.orbit);
    }
}

TEST_F(RaceCameras, random_views_last_61_to_177_calls_and_may_orbit) {
    object().state().set(game::camera_mode::random_views);
    // No orbit, view 3 for (0 mod 30) * 4 + 61 calls; view 5 for (29 mod 30) * 4 + 61.
    randoms = {10, 49, 3, 30, 0, 0, 5, 29, 0, 0, 5, 0};
    // Each choice takes four draws: orbit or not, direction, view and length. A view chosen at
    // call 1 for 61 calls gives way at call 62, and one chosen then for 29 * 4 + 61 = 177 calls
    // gives way at call 239.
    std::vector<std::size_t> drawn_at;
    for (std::size_t call_number = 1; call_number <= 240; ++call_number) {
        const std::size_t before = fakes.count("next_random");
        call(set_camera_view, {car, 0u});
        if (fakes.count("next_random") != before) {
            drawn_at.push_back(call_number);
            EXPECT_EQ(camera().kind().get(), game::camera_kind::chase);
        }
    }
    EXPECT_EQ(drawn_at, (std::vector<std::size_t>{1, 62, 239}));
    EXPECT_EQ(camera().offset(), alternate_view(5));

    // An orbit: the angle turns a degree a call, forward or back.
    for (const auto& [direction, turn] : {std::pair{50u, 1.0f}, std::pair{49u, -1.0f}}) {
        // A countdown of 0 makes the first call choose again. The first number, 150, now gives an
        // orbit, where 10 and 0 gave none, and the second turns it forward at 50 and back at 49.
        // The call that chooses also turns, so three calls make 3 degrees.
        camera().random_countdown().set(0);
        camera().orbit_angle().set(0.0f);
        randoms = {150, direction, 1, 0};
        for (int i = 0; i < 3; ++i) {
            call(set_camera_view, {car, 0u});
        }
        EXPECT_EQ(camera().kind().get(), game::camera_kind::orbit);
        EXPECT_EQ(camera().orbit_angle().get(), 3.0f * turn);
    }
}

TEST_F(RaceCameras, an_angle_is_smoothed_towards_its_target_through_the_short_way_round) {
    // The expected steps are the sine of the difference times a quarter of it or 4 degrees,
    // whichever is larger. For 20 degrees that is 5 * sin 20 = 1.7101, so 350 goes to 351.7101;
    // for 2 degrees it is 4 * sin 2 = 0.1396. From 1 to 359 the difference is -2, not 358, so the
    // angle goes down to 0.8604.
    const struct {
        float current, target, next;
    } cases[] = {
        {350.0f, 10.0f, 351.7101f},  // +20: at most a quarter of it, through 360
        {10.0f, 350.0f, 8.2899f},
        {10.0f, 12.0f, 10.1396f},  // small differences: at most 4 degrees
        {1.0f, 359.0f, 0.8604f},
        {0.0f, 0.0f, 0.0f},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(call_f32(smooth_angle, {c.current, c.target}), c.next, 1e-4) << c.current << " to " << c.target;
    }
}

TEST_F(RaceCameras, a_car_without_buttons_always_ends_in_its_mounted_view) {
    using namespace game::camera_mode;
    for (const std::uint32_t flags : {0u, alternate_views, random_views, rear_view, alternate_views | random_views | rear_view}) {
        // normal_once is added to every combination; the call uses it up and leaves the other
        // bits, so the mode reads back as flags.
        object().state().set(flags | normal_once);
        camera().kind().set(game::camera_kind::chase);
        call(update_car_camera, {car, 30.0f});
        EXPECT_EQ(camera().kind().get(), game::camera_kind::mounted) << flags;
        EXPECT_EQ(camera().offset(), mounted_view(model_index)) << flags;
        EXPECT_EQ(mode(), flags) << "the normal view taken once";
        EXPECT_EQ(published().kind().get(), game::camera_kind::mounted);
        EXPECT_EQ(camera().heading().get(), 30.0f);
    }
    EXPECT_TRUE(fakes.calls_to("read_car_controls").empty());
}

TEST_F(RaceCameras, the_camera_block_is_placed_at_the_car_by_its_kind) {
    const game::CarCamera c = camera();
    // The inputs are distinct tens, so an expected angle names its source: the 30, 10 and 25 of
    // kind 0 are the smoothed pitch, the smoothed heading and half the roll of 50.
    c.smoothed_heading().set(10.0f);
    c.heading().set(20.0f);
    c.smoothed_pitch().set(30.0f);
    c.orbit_angle().set(40.0f);
    c.roll().set(50.0f);
    record().ground_pitch().set(60.0f);
    record().ground_roll().set(70.0f);
    object().pitch().set(80.0f);
    object().roll().set(90.0f);
    object().yaw().set(100.0f);
    const game::WorldPoint position = object().position();
    position.x().set(1.5);
    position.y().set(2.5);
    position.z().set(3.5);
    const Vector3d unchanged{-1.0, -2.0, -3.0};
    // Kind 2 keeps the orbit angle, 40, in the y of the aim, where the camera half reads it. Kind
    // 3 aims 100 behind instead of ahead. Kind 4 takes its first angle from the ground roll and
    // its third from the object's pitch.
    const struct {
        std::uint16_t kind;
        Vector3d angles, aim;
    } cases[] = {
        {0, {30, 10, 25}, unchanged},
        {1, {60, 20, 50}, {0, 2, 100}},
        {2, {60, 100, 70}, {0, 40, 0}},
        {3, {60, 20, 70}, {0, 2, -100}},
        {4, {70, 20, 80}, {0, 2, 100}},
    };
    for (const auto& k : cases) {
        // Kind 0 does not write the aim, so it is reset to values no case produces; what an
        // earlier kind left would otherwise look like a result.
        c.set_vector(game::RaceCameraRecord::aim_slot, unchanged);
        c.kind().set(k.kind);
        call(update_camera_position, {car});
        EXPECT_EQ(c.pivot(), (Vector3d{1.5, 2.5, 3.5})) << k.kind;
        EXPECT_EQ(c.angles(), k.angles) << k.kind;
        EXPECT_EQ(c.aim(), k.aim) << k.kind;
        EXPECT_EQ(published().angles(), k.angles) << "published";
        EXPECT_EQ(published().kind().get(), k.kind);
    }
}

TEST_F(RaceCameras, a_kind_above_4_changes_nothing_but_is_still_published) {
    const game::CarCamera c = camera();
    for (const auto slot : {game::RaceCameraRecord::offset_slot, game::RaceCameraRecord::aim_slot,
                            game::RaceCameraRecord::pivot_slot, game::RaceCameraRecord::angles_slot}) {
        c.set_vector(slot, {static_cast<double>(slot), 2.0, 3.0});
    }
    c.kind().set(7);
    rdram.write_u32(player_record + 0x80, 0x12345678);
    rdram.write_u32(player_record + 0xA4, 0x9ABCDEF0);
    call(update_camera_position, {car});
    EXPECT_EQ(c.pivot(), (Vector3d{64.0, 2.0, 3.0}));
    EXPECT_EQ(published().kind().get(), 7);
    EXPECT_EQ(published().aim(), (Vector3d{32.0, 2.0, 3.0}));
    EXPECT_EQ(published().angles(), (Vector3d{96.0, 2.0, 3.0}));
    EXPECT_EQ(rdram.read_u32(player_record + 0x80), 0x12345678u) << "the car half's state is not published";
    EXPECT_EQ(rdram.read_u32(player_record + 0xA4), 0x9ABCDEF0u);
}

TEST_F(RaceCameras, a_players_car_reads_its_controls_takes_its_button_and_publishes) {
    object().view().set(2);
    // The fake read leaves the controls alone, so this request is still there when the buttons are
    // handled.
    record().controls().view_request().set(game::camera_button::next_view);
    object().position().x().set(7.0);
    camera().roll().set(9.0f);
    // The arguments after the car are the heading, the heading that smoothing aims for and the
    // controller. Starting from 0 towards 90, the step is 90 / 4 * sin 90 = 22.5.
    call(update_player_controls_and_camera, {car, 45.0f, 90.0f, 2});
    const auto reads = fakes.calls_to("read_car_controls");
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].a[0], car + 0x200);
    EXPECT_EQ(reads[0].a[1], 2u);
    EXPECT_EQ(reads[0].a[2], 5u) << "the specification's halfword";
    EXPECT_EQ(object().view().get(), 3);
    EXPECT_EQ(camera().heading().get(), 45.0f);
    EXPECT_EQ(camera().roll().get(), 0.0f);
    EXPECT_EQ(camera().smoothed_heading().get(), 22.5f) << "a quarter of the way to the target";
    EXPECT_EQ(published().offset(), fixed_view(3));
    EXPECT_EQ(published().pivot().x, 7.0);

    // With -1 as the controller the read is skipped: the count is still the 1 from the first call.
    call(update_player_controls_and_camera, {car, 45.0f, 90.0f, -1});
    EXPECT_EQ(fakes.count("read_car_controls"), 1u) << "no controller";
}

TEST_F(RaceCameras, a_new_cars_camera_starts_in_chase_view_3_along_its_starting_heading) {
    record().body_yaw().set(45.0);
    // The fields start away from the values the reset gives them. View 1 would be a mounted view,
    // so ending in chase view 3 shows that the view was replaced.
    object().view().set(1);
    object().alternate_view().set(6);
    camera().random_countdown().set(9);
    camera().orbit_angle().set(3.0f);
    record().ground_pitch().set(4.0f);
    call(reset_car_camera, {car});
    EXPECT_EQ(object().view().get(), 3);
    EXPECT_EQ(object().alternate_view().get(), 0);
    EXPECT_EQ(camera().random_countdown().get(), 0);
    EXPECT_EQ(camera().smoothed_heading().get(), 45.0f);
    EXPECT_EQ(camera().heading().get(), 45.0f);
    EXPECT_EQ(camera().orbit_angle().get(), 0.0f);
    EXPECT_EQ(record().ground_pitch().get(), 0.0f);
    EXPECT_EQ(camera().kind().get(), game::camera_kind::chase);
    EXPECT_EQ(published().offset(), fixed_view(3));
    EXPECT_EQ(published().angles(), (Vector3d{0.0, 45.0, 0.0}));
}

// ---- The camera half

class RaceCameraViews : public RaceCameras {
protected:
    // Here the current object is the camera's, and the car is its parent at 0x0C. The published
    // record is written by hand, so the camera half is tested without the car half. Eye, target
    // and roll start at -1, which no expected view has, so a view left alone can be told from one
    // that was set.
    RaceCameraViews() {
        rdram.write_u32(camera_object + 0x0C, car_object);
        game::current_object_u32_800DB5D0.set(base(), camera_object);
        published().set_vector(game::RaceCameraRecord::offset_slot, {1.0, 2.0, 3.0});
        published().set_vector(game::RaceCameraRecord::aim_slot, {0.0, 2.0, 100.0});
        published().set_vector(game::RaceCameraRecord::pivot_slot, {100.0, 200.0, 300.0});
        published().set_vector(game::RaceCameraRecord::angles_slot, {0.0, 0.0, 0.0});
        view().set_eye({-1.0, -1.0, -1.0});
        view().set_target({-1.0, -1.0, -1.0});
        view().set_roll(-1.0f);
    }
    game::ViewCamera view() { return {base(), view_camera}; }
    void look(std::uint16_t kind) {
        published().kind().set(kind);
        call(update_race_camera, {view_camera});
    }
};

::testing::AssertionResult near(const Vector3d& actual, const Vector3d& expected) {
    if (std::fabs(actual.x - expected.x) < 1e-3 && std::fabs(actual.y - expected.y) < 1e-3 &&
        std::fabs(actual.z - expected.z) < 1e-3) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.z << ") is not ("
                                         << expected.x << ", " << expected.y << ", " << expected.z << ")";
}

TEST_F(RaceCameraViews, a_chase_view_looks_at_the_point_above_the_pivot_from_the_offset) {
    published().set_vector(game::RaceCameraRecord::angles_slot, {0.0, 0.0, 30.0});  // a chase view is not rolled
    look(game::camera_kind::chase);
    // The point looked at is 100 above the pivot, (100, 300, 300), and the offset (1, 2, 3) from
    // there gives the eye. The roll of 30 goes to the view but does not turn the offset.
    EXPECT_TRUE(near(view().eye(), {101.0, 302.0, 303.0}));
    EXPECT_TRUE(near(view().target(), {100.0, 300.0, 300.0}));
    EXPECT_EQ(view().roll(), 30.0f);
    EXPECT_EQ(game::current_parent_u32_800DB5D4.get(base()), car_object);
}

TEST_F(RaceCameraViews, the_forward_rear_and_mounted_views_look_along_the_aim_from_the_offset) {
    for (const std::uint16_t kind : {game::camera_kind::forward, game::camera_kind::rear, game::camera_kind::mounted}) {
        // The eye is pivot plus offset, (101, 202, 303), and the target is eye plus aim, 2 up and
        // 100 ahead.
        look(kind);
        EXPECT_TRUE(near(view().eye(), {101.0, 202.0, 303.0})) << kind;
        EXPECT_TRUE(near(view().target(), {101.0, 204.0, 403.0})) << kind;
    }
    // Turned to a heading of 180 degrees, the offset and the aim point the other way.
    published().set_vector(game::RaceCameraRecord::angles_slot, {0.0, 180.0, 0.0});
    // Half a turn about y negates x and z and keeps y: the offset becomes (-1, 2, -3) and the aim
    // (0, 2, -100).
    look(game::camera_kind::forward);
    EXPECT_TRUE(near(view().eye(), {99.0, 202.0, 297.0}));
    EXPECT_TRUE(near(view().target(), {99.0, 204.0, 197.0}));
}

TEST_F(RaceCameraViews, an_orbit_view_turns_the_chase_view_by_the_orbit_angle) {
    // For an orbit the aim's y holds the angle of the orbit and no direction. 180 degrees carries
    // the offset to (-1, 2, -3), while the point looked at stays the one above the pivot.
    published().set_vector(game::RaceCameraRecord::aim_slot, {0.0, 180.0, 0.0});
    look(game::camera_kind::orbit);
    EXPECT_TRUE(near(view().eye(), {99.0, 302.0, 297.0}));
    EXPECT_TRUE(near(view().target(), {100.0, 300.0, 300.0}));
}

TEST_F(RaceCameraViews, a_kind_above_4_leaves_the_view_as_it_was) {
    look(7);
    EXPECT_EQ(view().eye(), (Vector3d{-1.0, -1.0, -1.0}));
    EXPECT_EQ(view().target(), (Vector3d{-1.0, -1.0, -1.0}));
    EXPECT_EQ(view().roll(), -1.0f);
}

}  // namespace
