/*
 * Runs the wall guard against a small hand-built piece of game memory. The fixture lays out two
 * car records, their objects, four wheels, a contact block and a square track, and puts a callback
 * in place of the game's collision routine that counts calls and can change the contacts. A test
 * sets contacts and positions, calls the guard, then reads memory and log. The push-out calls the
 * routine once before it moves the car and once after each pass, so N passes make N + 1 calls. The
 * last tests drive the periodic shove and teleport harness frame by frame.
 */
#include "enhancements/walls.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "enhancements/pedals.h"
#include "log_capture.h"
#include "testsupport/game_harness.h"

namespace {

constexpr std::uint32_t resolve_wall_collision = 0x80038508;
constexpr std::uint32_t car = 0x80162E20;  // car 1
constexpr std::uint32_t car_5 = car + 4 * 1008;
constexpr std::uint32_t object = 0x80200000;
constexpr std::uint32_t wheels = 0x80210000;  // 0x100 apart
constexpr std::uint32_t centre = 0x80211000;
constexpr std::uint32_t track = 0x80220000;
constexpr std::uint32_t vertices = 0x80221000;
constexpr std::uint32_t polygons = 0x80222000;

class Walls;
// The bound collision callback captures nothing, so it reaches the running fixture through this
// pointer, which the constructor sets and the destructor clears.
Walls* active = nullptr;

class Walls : public testsupport::GameCodeTest {
protected:
    Walls() {
        active = this;
        bind(resolve_wall_collision, [](std::uint8_t*, vantor::RegisterContext* ctx) {
            ++active->collisions;
            active->sections.push_back(static_cast<std::uint32_t>(ctx->r5));
            ctx->r16 = 0x1234;  // a callee that uses a saved register and the stack
            ctx->r29 -= 0x40;
            if (active->on_collision) {
                active->on_collision(active->collisions);
            }
        });
        // Only car 1 is entered in the pedal table. Car 5 has a complete record too but counts as
        // a car without a player.
        pedals.entry(0).car = car;
        for (std::uint32_t i = 0; i < 4; ++i) {
            rdram.write_f64(0x80094990 + 8 * i, 0.0);
        }
        // One square polygon, (0, 0) to (100, 100).
        rdram.write_u16(track, 1);
        rdram.write_u32(track + 4, vertices);
        rdram.write_u32(track + 8, polygons);
        const float corners[4][2] = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
        for (std::uint32_t k = 0; k < 4; ++k) {
            rdram.write_f32(vertices + 8 * k, corners[k][0]);
            rdram.write_f32(vertices + 8 * k + 4, corners[k][1]);
            rdram.write_u16(polygons + 4 + 2 * k, static_cast<std::uint16_t>(k));
        }
        rdram.write_u32(polygons, 0x00F00004);
        set_up_car(car, object);
        // Both records point at the same wheels and contact block, so a contact set with touch
        // holds for car 1 and car 5 alike. Only their objects, and so their positions, are
        // separate.
        set_up_car(car_5, object + 0x200);
        // wall_pushout is given just the record's address, and nothing in the record laid out here
        // points at the object. This word does, for car 1.
        rdram.write_u32(0x800DB5D0, object);
        for (std::uint32_t k = 0; k < 4; ++k) {
            touch(k, -1.0f, {0, 0});
        }
    }
    ~Walls() override { active = nullptr; }

    void set_up_car(std::uint32_t record, std::uint32_t car_object) {
        for (const std::uint32_t field : {0x80u, 0x90u, 0x110u, 0x128u, 0x138u, 0x1E8u, 0x3B8u, 0x3C0u}) {
            rdram.write_f64(record + field, 0.0);
        }
        for (std::uint32_t k = 0; k < 4; ++k) {
            rdram.write_u32(record + 0x3D8 + 4 * k, wheels + 0x100 * k);
        }
        rdram.write_u32(record + 0x3E8, centre);
        place(car_object, 50.0, 50.0);
        // The section number sits above bit 14 of this word. The collision routine must receive it
        // shifted down, as 7, which the first test checks through r5.
        rdram.write_u32(centre + 0x18, 7u << 14);
        rdram.write_u32(centre + 0x64, track);
        rdram.write_u32(centre + 0x68, centre + 0x18);
    }
    void place(std::uint32_t car_object, double x, double z) {
        // The object holds its position twice, x at 0x40 and 0x120, z at 0x50 and 0x130. Both
        // copies start equal, and a push has to move both.
        for (const std::uint32_t field : {0x40u, 0x120u}) {
            rdram.write_f64(car_object + field, x);
        }
        for (const std::uint32_t field : {0x50u, 0x130u}) {
            rdram.write_f64(car_object + field, z);
        }
        rdram.write_f64(car_object + 0x48, 0.0);
    }
    // Wheel k touches a wall at `angle` (negative: none), in by C - T = `depth`.
    void touch(std::uint32_t k, float angle, std::pair<double, double> depth) {
        const std::uint32_t wheel = wheels + 0x100 * k;
        rdram.write_u32(wheel + 0x20, 0);
        rdram.write_f32(wheel + 0x24, angle);
        // T stays at (10, 20) and C is T plus the depth, so a test states just the difference: a
        // depth of (3, 2) puts C at (13, 22).
        rdram.write_f64(wheel + 0x40, 10.0);
        rdram.write_f64(wheel + 0x48, 20.0);
        rdram.write_f64(wheel + 0x50, 10.0 + depth.first);
        rdram.write_f64(wheel + 0x60, 20.0 + depth.second);
    }
    std::pair<double, double> position(std::uint32_t car_object = object) const {
        return {rdram.read_f64(car_object + 0x40), rdram.read_f64(car_object + 0x50)};
    }
    // The contact clears at the given collision call.
    void contact_ends_at(int call) {
        // The callback raises its count before it calls this, so the first call is 1. Ending the
        // contact at call 2 therefore allows exactly one push.
        on_collision = [this, call](int n) {
            if (n == call) {
                for (std::uint32_t k = 0; k < 4; ++k) {
                    touch(k, -1.0f, {0, 0});
                }
            }
        };
    }

    vantor::PedalTable pedals;
    LogCapture log;
    // Members are built in declaration order, so the pedal table and the log must stand above the
    // guard that takes them. The frame source returns 4, which shows as "f4" in the log lines, and
    // both outputs go to the same capture.
    vantor::WallGuard guard{{.wall_log = true}, pedals, [] { return 4u; }, {log.file(), log.file()}};
    int collisions = 0;
    std::vector<std::uint32_t> sections;
    std::function<void(int)> on_collision;
};

TEST_F(Walls, two_wheels_of_one_side_are_pushed_out_along_the_walls_normal) {
    touch(0, 0.0f, {3, 2});
    touch(2, 0.0f, {1, 1});
    contact_ends_at(2);
    // The bound routine overwrites r16 and lowers r29 by 0x40 without putting them back. The guard
    // runs in the middle of game code, so the caller's registers must be the same afterwards.
    const std::int64_t saved = ctx.r16, sp = ctx.r29;
    guard.wall_pushout(rdram.base(), ctx, car);
    // At angle 0 the normal is (0, 1), so of wheel 0's depth (3, 2) just the 2 counts. With the
    // margin of 0.5 the car moves 2.5 in z and not at all in x; the deeper wheel decides, not the
    // sum of both.
    EXPECT_EQ(position(), (std::pair<double, double>{50.0, 52.5}));
    EXPECT_EQ(rdram.read_f64(object + 0x130), 52.5);
    // The record's own fields start at 0 and take up the same 2.5, so record and object agree on
    // the movement.
    EXPECT_EQ(rdram.read_f64(car + 0x90), 2.5);
    EXPECT_EQ(rdram.read_f64(car + 0x138), 2.5);
    EXPECT_EQ(collisions, 2);
    EXPECT_EQ(sections, (std::vector<std::uint32_t>{7, 7}));
    EXPECT_EQ(ctx.r16, saved);
    EXPECT_EQ(ctx.r29, sp);
    EXPECT_NE(log.take().find("[wall] f4 mask 0 moved 0.0 2.5 in 1, left 0.0;"), std::string::npos);
}

TEST_F(Walls, a_shallow_first_pass_needs_a_pair_of_wheels_but_a_deep_wheel_alone_is_pushed) {
    struct Case {
        std::uint32_t second_wheel;  // 4: none
        double depth;
        bool pushed;
    };
    // Wheel 0 is always in contact. At depth 2 it needs wheel 2 beside it, and wheel 1 does not
    // make a pair. At 45 it is pushed alone, to z = 95.5, which is still inside the square so the
    // safety net leaves it there. A depth of 700 is too large to be believed and moves nothing.
    const Case cases[] = {{4, 2.0, false}, {2, 2.0, true}, {1, 2.0, false}, {4, 45.0, true}, {4, 700.0, false}};
    for (const Case& c : cases) {
        place(object, 50.0, 50.0);
        collisions = 0;
        touch(0, 0.0f, {0, c.depth});
        for (std::uint32_t k = 1; k < 4; ++k) {
            touch(k, k == c.second_wheel ? 0.0f : -1.0f, {0, 1});
        }
        contact_ends_at(2);
        guard.wall_pushout(rdram.base(), ctx, car);
        EXPECT_EQ(position().second != 50.0, c.pushed) << c.second_wheel << " " << c.depth;
    }
}

TEST_F(Walls, the_push_out_stops_after_six_passes_and_turns_to_the_way_in_after_three) {
    // The contact never clears here, so the pass limit ends the loop. Both directions give the
    // same step for a straight penetration, 2 + 0.5 along the normal and 2 x (0.5 / 2 + 1) on the
    // way in, hence 6 x 2.5 = 15. The next test tells the two apart.
    touch(0, 0.0f, {0, 2});
    touch(2, 0.0f, {0, 1});
    guard.wall_pushout(rdram.base(), ctx, car);
    EXPECT_EQ(collisions, 7);
    EXPECT_DOUBLE_EQ(position().second, 50.0 + 6 * 2.5);
}

TEST_F(Walls, a_slanted_penetration_goes_out_along_the_normal_for_three_passes_and_then_the_way_it_came_in) {
    // A wall at 90 degrees: its normal (-sin a, cos a) is (-1, 0); wheel 0 went in by (-2, 1.5),
    // 2 deep along the normal, wheel 2 less deep.
    touch(0, 90.0f, {-2, 1.5});
    touch(2, 90.0f, {-1, 0.5});
    std::vector<std::pair<double, double>> at_pass;  // where each pass starts
    // Call 1 comes before any movement and call 7 after the last pass, so neighbouring entries
    // differ by exactly one pass's step.
    on_collision = [&](int) { at_pass.push_back(position()); };
    guard.wall_pushout(rdram.base(), ctx, car);
    ASSERT_EQ(at_pass.size(), 7u);
    for (std::size_t pass = 0; pass < 6; ++pass) {
        // Passes 0 to 2: (depth + 0.5) along the normal; from pass 3: C - T stretched by
        // 0.5 / |C - T| + 1 = 1.2.
        const std::pair<double, double> expected = pass < 3 ? std::pair{-2.5, 0.0} : std::pair{-2.4, 1.8};
        EXPECT_NEAR(at_pass[pass + 1].first - at_pass[pass].first, expected.first, 1e-9) << pass;
        EXPECT_NEAR(at_pass[pass + 1].second - at_pass[pass].second, expected.second, 1e-9) << pass;
    }
}

TEST_F(Walls, without_pedal_car_or_with_the_push_out_off_the_car_stays_but_the_safety_net_runs) {
    touch(0, 0.0f, {0, 2});
    touch(2, 0.0f, {0, 1});
    // The contacts would be enough to push car 1. With no pedal entry the guard returns before it
    // even calls the collision routine.
    guard.wall_pushout(rdram.base(), ctx, car_5);
    EXPECT_EQ(collisions, 0) << "not a player's car";

    // This guard has its own memory of good positions, so it needs the first call, inside the
    // track, before it has anywhere to put the car back to. The log must then hold the one line of
    // the second call.
    vantor::WallGuard off{{.wall_log = true, .wall_off = true}, pedals, [] { return 4u; }, {log.file(), log.file()}};
    off.wall_pushout(rdram.base(), ctx, car);  // inside: the net keeps (50, 50)
    place(object, 50.0, -10.0);
    off.wall_pushout(rdram.base(), ctx, car);
    EXPECT_EQ(position(), (std::pair<double, double>{50.0, 50.0}));
    EXPECT_EQ(log.take(),
              "[wall] f4 car outside the track at 50 -10 (heading 0, 0 km/h): put back at 50 50\n");
}

TEST_F(Walls, the_safety_net_counts_two_units_outside_as_inside_and_puts_a_car_three_outside_back) {
    guard.wall_safety_net(rdram.base(), ctx, car, object, centre);
    // At z = -2 the car still counts as inside, so this also becomes the remembered position. The
    // next call, at -3, goes back to -2 and not to 50, and the record takes up the difference of
    // 1.
    place(object, 50.0, -2.0);
    guard.wall_safety_net(rdram.base(), ctx, car, object, centre);
    EXPECT_EQ(collisions, 0);
    place(object, 50.0, -3.0);
    guard.wall_safety_net(rdram.base(), ctx, car, object, centre);
    EXPECT_EQ(position(), (std::pair<double, double>{50.0, -2.0}));
    EXPECT_DOUBLE_EQ(rdram.read_f64(car + 0x90), 1.0);
    EXPECT_EQ(collisions, 1);

    // This is 698 units from the remembered position, too far for a slip through a wall, so the
    // net does not drag the car back.
    place(object, 50.0, -700.0);  // placed elsewhere by the game
    guard.wall_safety_net(rdram.base(), ctx, car, object, centre);
    EXPECT_EQ(position(), (std::pair<double, double>{50.0, -700.0}));
}

TEST_F(Walls, cars_1_and_5_share_a_safety_net_slot) {
    guard.wall_safety_net(rdram.base(), ctx, car, object, centre);
    // Car 5 has never been seen inside, so (50, 50) can only come from the slot that car 1's call
    // filled.
    place(object + 0x200, 10.0, -20.0);
    guard.wall_safety_net(rdram.base(), ctx, car_5, object + 0x200, centre);
    EXPECT_EQ(position(object + 0x200), (std::pair<double, double>{50.0, 50.0}));
}

class WallTest : public Walls {
protected:
    // A frame of the player's car: the harness, then the dynamics' hold; whether it was held.
    bool frame(vantor::WallGuard& test) {
        // The hold overwrites this field while it is active, so a -1 that survives means the frame
        // was not held. The harness must run first, as a shove it starts is already applied by the
        // hold of the same frame.
        rdram.write_f64(car + 0x3C0, -1.0);
        test.wall_test_harness(rdram.base(), car);
        test.wall_test_hold(rdram.base(), car);
        return rdram.read_f64(car + 0x3C0) != -1.0;
    }
};

TEST_F(WallTest, the_first_shove_of_seed_12345_and_a_hold_of_10_frames) {
    vantor::WallGuard test{{.wall_test_period = 300, .wall_test_hold = 10}, pedals, [] { return 9u; },
                           {log.file(), log.file()}};
    for (int i = 0; i < 299; ++i) {
        EXPECT_FALSE(frame(test));
    }
    EXPECT_TRUE(frame(test));
    EXPECT_EQ(test.hold_counter(), 39);
    // The numbers follow from the seed and the order of the random draws, so an added or reordered
    // draw changes them. The heading is the travel direction plus 90 here.
    EXPECT_NEAR(rdram.read_f64(car + 0x3C0), 7.34496, 1e-4);
    EXPECT_NEAR(rdram.read_f64(car + 0x3B8), 97.34496, 1e-4);
    EXPECT_NEAR(rdram.read_f64(car + 0x1E8), 50.305, 1e-3);
    EXPECT_EQ(log.take().substr(0, 76),
              "[walltest] f9 step 300: shove travel 7.3 heading 97.3 speed 50 spin 0.0\n");
    // The shove's own frame is the first held one and leaves the counter at 39. Frames go on being
    // held down to 31, and the one that reaches 30 is not held and ends the loop.
    int held = 1;
    while (frame(test)) {
        ++held;
    }
    EXPECT_EQ(held, 9) << "counters 39 down to 31";
    EXPECT_EQ(test.hold_counter(), 30);
}

TEST_F(WallTest, a_teleported_car_found_off_the_track_at_the_next_trial_is_reported_with_the_contacts) {
    vantor::WallGuard test{{.wall_test_period = 2, .wall_test_teleport = true}, pedals, [] { return 9u; },
                           {log.file(), log.file()}};
    frame(test);
    frame(test);
    EXPECT_EQ(position(), (std::pair<double, double>{50.0, 50.0}));
    // The fixture had put section 7 here. A teleport must rewrite it, or the game would look for
    // walls around the old place.
    EXPECT_EQ(rdram.read_u32(centre + 0x18), 0u << 14) << "the section of the polygon";
    const std::string first = log.take();
    EXPECT_EQ(first.substr(0, 40), "[walltest] trial 1: polygon 0 at 50 50\n[");
    // Nothing checks the car between trials. The escape is found when the next period ends, and
    // reported before trial 2 moves the car back onto the track.
    place(object, 500.0, 500.0);
    frame(test);
    frame(test);
    const std::string second = log.take();
    const std::string report =
        "[walltest] ESCAPE 1 of 1 trials: at 500 500\n"
        "      \n      \n      \n      \n      \n      \n"
        "[walltest] trial 2";
    EXPECT_EQ(second.substr(0, report.size()), report);
}

}  // namespace
