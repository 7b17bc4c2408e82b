// The SI lock, the rumble thread and patterns, the per-car surface rumble and pak mounting,
// against the fake console OS with the motor and pak calls recorded.

#include "game/serial.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/addresses.h"
#include "game/flow.h"
#include "game/input.h"
#include "game/objects.h"
#include "testsupport/game_harness.h"

namespace {

using game::RumbleSlot;

// Runs the rumble and pak code through its game addresses and checks what it leaves in game
// memory, in the fake OS's queues and in the call logs. The Rumble fixture clears the rumble state
// and binds the functions under test beside fakes for the pak and motor calls; start() must then
// come first in a test, as it brings up the ports and the rumble thread. CarRumble adds a car, its
// contact record and a rumble object. The logs and canned answers are file-level variables because
// the fakes are plain functions, so the fixture's constructor resets them. Tests that count motor
// requests swap post_rumble_motor for a recorder after start().
constexpr std::uint32_t si_queue = 0x800F1368;
constexpr std::uint32_t status_array = 0x800F1388;

// Answers are used up from the front, but the last one stays and repeats: {2, 2, 0} gives 2, 2, 0,
// 0 and so on, while {2} gives 2 for ever. An empty list answers 0.
std::vector<std::int32_t> pfs_answers;  // successive osPfsInitPak results
testsupport::CallLog pfs_inits, rumble_inits, motor_starts, motor_stops, motor_posts;
std::uint32_t rumble_init_answer = 0;
std::uint32_t car_record = 0;

void fake_pfs_init(std::uint8_t*, vantor::RegisterContext* ctx) {
    pfs_inits.record(ctx);
    std::int32_t answer = 0;
    if (!pfs_answers.empty()) {
        answer = pfs_answers.front();
        if (pfs_answers.size() > 1) {
            pfs_answers.erase(pfs_answers.begin());
        }
    }
    ctx->r2 = answer;
}
void fake_rumble_init(std::uint8_t*, vantor::RegisterContext* ctx) {
    rumble_inits.record(ctx);
    ctx->r2 = static_cast<std::int32_t>(rumble_init_answer);
}
void fake_rumble_start(std::uint8_t*, vantor::RegisterContext* ctx) {
    motor_starts.record(ctx);
    ctx->r2 = 0;
}
void fake_rumble_stop(std::uint8_t*, vantor::RegisterContext* ctx) {
    motor_stops.record(ctx);
    ctx->r2 = 0;
}
void recording_post_motor(std::uint8_t*, vantor::RegisterContext* ctx) {
    motor_posts.record(ctx);
    ctx->r2 = 0;
}
// The cast makes an address such as 0x80158020 a negative 32-bit value, the sign-extended form in
// which MIPS registers hold addresses.
void fake_car_record(std::uint8_t*, vantor::RegisterContext* ctx) { ctx->r2 = static_cast<std::int32_t>(car_record); }

// The cleared range runs from 0x8019A000 up to 0x8019C600 and so covers the slots, stop counters,
// queues and request records used below. The pattern table, the game mode and the player-to-port
// map lie outside it and have to be written explicitly.
class Rumble : public testsupport::GameCodeTest {
protected:
    testsupport::FakeConsoleOs os{rdram};

    Rumble() {
        // The boot clears this memory.
        std::memset(rdram.base() + (0x8019A000 - 0x80000000), 0, 0x2600);
        // 11 is the answer of a port holding a rumble pak, so a port named in start() gets a motor
        // unless a test sets other answers.
        pfs_answers = {11};
        // The logs outlive a test, so without this reset the call counts would include those of
        // earlier tests.
        pfs_inits = rumble_inits = motor_starts = motor_stops = motor_posts = {};
        rumble_init_answer = 0;
        game::rumble_hooks() = game::default_rumble_hooks();
        // Calls are made by address, both from the tests and between the game functions, so a
        // later bind() of the same address replaces one function for the rest of that test.
        bind({
            {game::address::init_rumble, init_rumble},
            {game::address::rumble_thread, rumble_thread},
            {game::address::init_si_lock, init_si_lock},
            {game::address::lock_si, lock_si},
            {game::address::unlock_si, unlock_si},
            {game::address::post_rumble_motor, post_rumble_motor},
            {game::address::request_rumble, request_rumble},
            {game::address::request_rumble_pattern, request_rumble_pattern},
            {game::address::stop_rumble, stop_rumble},
            {game::address::clear_rumble_pattern, clear_rumble_pattern},
            {game::address::stop_all_rumble, stop_all_rumble},
            {game::address::mount_pak, mount_pak},
            {game::address::get_pak_status, get_pak_status},
            {game::address::car_rumble_init, car_rumble_init},
            {game::address::car_rumble_step, car_rumble_step},
            {game::address::os_pfs_init_pak, fake_pfs_init},
            {game::address::os_rumble_init, fake_rumble_init},
            {game::address::os_rumble_start, fake_rumble_start},
            {game::address::os_rumble_stop, fake_rumble_stop},
            {game::address::get_car_record, fake_car_record},
        });
        // Player n sits on port n. The pak and rumble calls take a player, so a test can remove a
        // player's port by changing this entry.
        for (std::uint32_t player = 0; player < 4; ++player) {
            rdram.write_u16(0x800F1398 + 2 * player, static_cast<std::uint16_t>(player));
        }
        // Mode 2 allows rumble; modes 8, 9 and 10 are the race-again modes that refuse it.
        rdram.write_u16(0x800E884C, 2);
    }

    // Ports whose bit is set in `present` have a controller with an accessory plugged in.
    void start(std::uint32_t present) {
        // All four ports report the same healthy controller with an accessory, so the `present`
        // mask alone decides which ports are probed.
        for (std::uint32_t port = 0; port < 4; ++port) {
            rdram.write_u16(status_array + 4 * port, 0x0005);
            rdram.write_u8(status_array + 4 * port + 2, 0x01);
            rdram.write_u8(status_array + 4 * port + 3, 0);
        }
        call(game::address::init_rumble, {si_queue, present, status_array, 117});
    }

    // Slots are 24 bytes each from 0x8019A2E0. The first byte is 0x10 for a stopped motor (state
    // 1) and 0x20 for a running one (state 2).
    RumbleSlot slot(std::uint32_t port) { return RumbleSlot::of_port(rdram.base(), port); }
    // The counters are one byte per port and directly follow the four slots: 0x8019A2E0 + 4 * 24 =
    // 0x8019A340.
    std::uint8_t stop_repeats(std::uint32_t port) { return rdram.read_u8(0x8019A340 + port); }

    // Pattern 1: 2 frames per step, one pass, every other step on.
    void define_pattern(std::uint32_t number, std::uint8_t passes, std::uint16_t frames_per_step, std::uint32_t steps) {
        // The table's size word sits right behind entry 3, so `number` must stay below 4: entry 4
        // would start at 0x80095A90 and overwrite it.
        rdram.write_u16(0x80095A90, 4);
        // One pass of 2 frames per step packs to 0x00010002. The next word holds 32 steps, one bit
        // each, read from the top bit down, so 0x80000000 is on in its first step alone.
        rdram.write_u32(0x80095A70 + 8 * number, (std::uint32_t{passes} << 16) | frames_per_step);
        rdram.write_u32(0x80095A70 + 8 * number + 4, steps);
    }
};

TEST_F(Rumble, a_port_with_an_accessory_gets_a_stopped_motor_and_the_others_none) {
    start(0b0001);
    EXPECT_EQ(rdram.read_u8(0x8019A2E0), 0x10);
    // Status 1 means that no pak is mounted for files. A port with a rumble pak therefore reads
    // the same as an empty one, and the slot's motor state tells them apart.
    EXPECT_EQ(rdram.read_s32(0x8019A0A0), 1);
    EXPECT_EQ(stop_repeats(0), 3);  // the stop goes out on the next three sound cycles
    for (std::uint32_t port = 1; port < 4; ++port) {
        EXPECT_EQ(slot(port).motor_state(), 0) << port;
        EXPECT_EQ(rdram.read_s32(0x8019A0A0 + 4 * port), 1) << port;
    }
    // Ports outside the mask are not probed at all.
    ASSERT_EQ(pfs_inits.calls.size(), 1u);
    const testsupport::FakeThread* thread = os.thread_with_id(34);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(thread->priority, 117);
    EXPECT_TRUE(thread->started);
}

TEST_F(Rumble, a_pattern_of_two_frames_per_step_and_one_pass_runs_64_frames_then_stops) {
    start(0b0001);
    // Bound after start(), so the log begins with the pattern's own requests; the recorder queues
    // nothing for the thread.
    bind(game::address::post_rumble_motor, recording_post_motor);
    define_pattern(1, 1, 2, 0xAAAAAAAA);
    EXPECT_EQ(call(game::address::request_rumble_pattern, {1, 0}), game::rumble_started);
    ASSERT_EQ(motor_posts.calls.size(), 1u);
    EXPECT_EQ(motor_posts.calls[0][0], 1u);  // the first step is on

    int stop_frame = 0;
    // The limit of 100 frames ends the loop if the pattern never stops; stop_frame then stays 0
    // and the check below fails.
    for (int frame = 1; frame <= 100 && stop_frame == 0; ++frame) {
        call(game::address::request_rumble, {0});
        if (slot(0).pattern() == 0) {
            stop_frame = frame;
        }
    }
    // 32 steps of 2 frames in one pass make 64 frames. The request itself posts step 0, frames 2,
    // 4, ... 62 post steps 1 to 31, and frame 64 posts the stop: 1 + 31 + 1 = 33 posts.
    EXPECT_EQ(stop_frame, 64);
    // One post per step: 31 further steps alternating off/on, then the stop.
    ASSERT_EQ(motor_posts.calls.size(), 33u);
    EXPECT_EQ(motor_posts.calls[1][0], 0u);
    EXPECT_EQ(motor_posts.calls[2][0], 1u);
    EXPECT_EQ(motor_posts.calls[32][0], 0u);
    call(game::address::request_rumble, {0});
    EXPECT_EQ(motor_posts.calls.size(), 33u);  // no pattern: nothing more
}

TEST_F(Rumble, pattern_requests_are_refused_in_their_order_of_checks) {
    start(0b0001);
    define_pattern(1, 1, 2, 0x80000000);
    EXPECT_EQ(call(game::address::request_rumble_pattern, {5, 0}), game::rumble_no_such_pattern);
    // The low bits of 0x8001 name the defined pattern 1, so this shows that the high bit is not
    // masked off.
    EXPECT_EQ(call(game::address::request_rumble_pattern, {0x8001, 0}), game::rumble_no_such_pattern);
    EXPECT_EQ(call(game::address::request_rumble_pattern, {1, 1}), game::rumble_no_pak);
    rdram.write_u16(0x800E884C, 9);
    EXPECT_EQ(call(game::address::request_rumble_pattern, {1, 0}), game::rumble_race_again);
    EXPECT_EQ(slot(0).pattern(), 0);
    rdram.write_u16(0x800E884C, 2);

    // The first argument mutes (1) or unmutes (0) and the second is the player. The mute outlasts
    // refused requests, hence the two equal checks, and holds until it is lifted.
    EXPECT_EQ(call(game::address::stop_rumble, {1, 0}), 0u);
    EXPECT_EQ(call(game::address::request_rumble_pattern, {1, 0}), game::rumble_muted);
    EXPECT_EQ(call(game::address::request_rumble_pattern, {1, 0}), game::rumble_muted);
    EXPECT_EQ(call(game::address::stop_rumble, {0, 0}), 0u);
    EXPECT_EQ(call(game::address::request_rumble_pattern, {1, 0}), game::rumble_started);
    EXPECT_EQ(call(game::address::stop_rumble, {1, 1}), game::rumble_no_pak);
}

TEST_F(Rumble, the_rumble_thread_drives_the_motor_under_the_si_lock) {
    start(0b0001);
    define_pattern(1, 1, 2, 0x80000000);
    call(game::address::request_rumble_pattern, {1, 0});  // posts a start
    // A single message shows that start() queued none: its three stops are still just a count in
    // stop_repeats.
    ASSERT_EQ(os.messages_in(0x8019A378).size(), 1u);
    // A stop request, as the sound thread repeats them.
    rdram.write_u16(0x8019C558 + 24, 0);
    // A message is the address of a request record: a halfword that is 0 for stop, then the port
    // at offset 4.
    rdram.write_u32(0x8019C558 + 24 + 4, 2);
    rdram.write_u8(0x8019A2E0 + 48, 0x20);  // port 2 runs its motor
    os.post(0x8019A378, 0x8019C558 + 24);
    // The thread takes both messages in order: the start moves port 0 from state 1 to 2, then the
    // stop moves port 2 from 2 to 1.
    os.run_thread(*os.thread_with_id(34));

    ASSERT_EQ(motor_starts.calls.size(), 1u);
    EXPECT_EQ(motor_starts.calls[0][0], game::pak_record_of_port(0));
    EXPECT_EQ(slot(0).motor_state(), 2);
    ASSERT_EQ(motor_stops.calls.size(), 1u);
    EXPECT_EQ(slot(2).motor_state(), 1);
    // The lock is a queue holding one message while it is free, so exactly one here means that
    // each lock was matched by an unlock.
    EXPECT_EQ(os.messages_in(0x8019A348).size(), 1u);  // the lock's token is back
}

TEST_F(Rumble, mounting_retries_a_new_pak_and_skips_players_without_a_port) {
    start(0);
    constexpr std::uint32_t destination = 0x80200000;
    // Answer 2 reports a new pak and is tried again; the third call answers 0, which mounts the
    // pak and changes the port's status from 1 to 0.
    pfs_answers = {2, 2, 0};
    EXPECT_EQ(call(game::address::mount_pak, {1, destination}), 0u);
    EXPECT_EQ(pfs_inits.calls.size(), 3u);
    EXPECT_EQ(rdram.read_u32(destination), game::pak_record_of_port(1));
    EXPECT_EQ(rdram.read_s32(0x8019A0A4), 0);

    pfs_answers = {2};
    pfs_inits = {};
    EXPECT_EQ(call(game::address::mount_pak, {1, destination}), 2u);
    // The repeated 2 uses up the first call and three retries, and the last answer is returned.
    EXPECT_EQ(pfs_inits.calls.size(), 4u);  // at most four calls

    // Port 5 is outside 0 to 3, so the player counts as having none: the call returns 0 and leaves
    // the destination word alone.
    rdram.write_u16(0x800F1398 + 2 * 3, 5);
    rdram.write_u32(destination, 0x12345678);
    EXPECT_EQ(call(game::address::mount_pak, {3, destination}), 0u);
    EXPECT_EQ(rdram.read_u32(destination), 0x12345678u);

    pfs_answers = {11};
    EXPECT_EQ(call(game::address::mount_pak, {0, destination}), 11u);  // a rumble pak answered
    EXPECT_EQ(rdram.read_s32(0x8019A0A0), 1);
    // Mounting also registers a motor, although start(0) had left this port without one.
    EXPECT_EQ(rdram.read_u8(0x8019A2E0), 0x10);
    EXPECT_EQ(call(game::address::get_pak_status, {0, destination + 4}), 1u);
    EXPECT_EQ(rdram.read_u32(destination + 4), game::pak_record_of_port(0));
}

class CarRumble : public Rumble {
protected:
    static constexpr std::uint32_t car = 0x80158020;
    static constexpr std::uint32_t car_object = 0x80210000;
    static constexpr std::uint32_t rumble_object = 0x80210200;
    static constexpr std::uint32_t contact_record = 0x80220000;

    // The contact word carries the surface kind from bit 10 up and a no-rumble flag in bit 13.
    // Kind 2 alone gets a nonzero period, 6, and the rumble object becomes the current object that
    // the car functions work on.
    void make_car(std::int16_t number, double speed, std::uint32_t contact) {
        car_record = car;
        rdram.write_u16(car_object + 0x22, static_cast<std::uint16_t>(number));
        rdram.write_u32(rumble_object + 0x0C, car_object);
        rdram.write_u32(car + 0x3E8, contact_record);
        rdram.write_u32(contact_record + 24, contact);
        rdram.write_f64(car + 0x158, speed);
        for (std::uint32_t kind = 0; kind < 8; ++kind) {
            rdram.write_u16(0x80095A94 + 2 * kind, kind == 2 ? 6 : 0);
        }
        rdram.write_u32(0x800DB5D0, rumble_object);
    }
    // Clearing the log first leaves out posts made before the counted frames. Posts of 0 are stops
    // and do not count as pulses.
    int pulses_in(int frames) {
        motor_posts = {};
        for (int frame = 0; frame < frames; ++frame) {
            call(game::address::car_rumble_step);
        }
        int on = 0;
        for (const auto& post : motor_posts.calls) {
            on += post[0] != 0 ? 1 : 0;
        }
        return on;
    }
};

TEST_F(CarRumble, faster_cars_get_surface_pulses_closer_together_and_a_standing_car_none) {
    // Port 1 is enabled because car 2 belongs to player 1.
    start(0b0010);
    bind(game::address::post_rumble_motor, recording_post_motor);
    struct Case {
        double speed;
        std::uint32_t contact;
        int pulses_in_60_frames;
    };
    // Nine pulses in 60 frames at a spacing of 7 need the first one on frame 1: frames 1, 8, 15,
    // ... 57. At a spacing of 3 they fall on 1, 4, ... 58, which makes 20.
    const Case cases[] = {
        {0.9, 2u << 10, 0},                   // standing still
        {-10.0, 2u << 10, 9},                 // |speed| < 50: one step per frame, a pulse every 7 frames
        {120.0, 2u << 10, 20},                // three steps per frame: a pulse every 3 frames
        {120.0, (2u << 10) | (1u << 13), 0},  // bit 13: no surface rumble
        {120.0, 3u << 10, 0},                 // a surface kind without a period
    };
    for (const Case& c : cases) {
        make_car(2, c.speed, c.contact);
        // Puts the init function back, since the previous case left the step function there and
        // the check after the call would pass without init doing anything.
        rdram.write_u32(rumble_object, game::address::car_rumble_init);
        call(game::address::car_rumble_init);
        ASSERT_EQ(rdram.read_u32(rumble_object), game::address::car_rumble_step);
        EXPECT_EQ(rdram.read_s16(rumble_object + 0x22), 1);  // car 2 is player 1 on port 1
        EXPECT_EQ(pulses_in(60), c.pulses_in_60_frames) << c.speed << " " << c.contact;
    }
}

TEST_F(CarRumble, only_human_car_numbers_outside_race_again_modes_get_a_rumble_object) {
    start(0b0001);
    struct Case {
        std::int16_t car;
        std::int16_t mode;
        bool kept;
    };
    // Cars 1 to 4 are accepted, and 0, 5 and -1 lie just outside. Car 4 is kept although only port
    // 0 has an accessory, so a missing pak does not remove the object.
    for (const Case& c : {Case{1, 2, true}, Case{4, 1, true}, Case{0, 2, false}, Case{5, 2, false}, Case{-1, 2, false},
                          Case{1, 8, false}, Case{1, 10, false}}) {
        make_car(c.car, 10.0, 0);
        rdram.write_u16(0x800E884C, static_cast<std::uint16_t>(c.mode));
        call(game::address::car_rumble_init);
        EXPECT_EQ(rdram.read_u32(rumble_object),
                  c.kept ? game::address::car_rumble_step : game::address::kill_current_object)
            << c.car << " in mode " << c.mode;
    }
}

}  // namespace
