// The controller layers: menu pads with the stick folded in and auto-repeat, the player-to-port
// mapping, race input recording and replay, and the controller thread serving save requests.

#include "game/input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/addresses.h"
#include "game/flow.h"
#include "testsupport/game_harness.h"

namespace {

// Plays the controller hardware by writing raw pad records into console memory, runs the menu,
// race, set-up and thread code on them, and reads back the tables they leave. One call to a pad
// update stands for one frame, and the held sets, repeat bases and timers persist in memory
// between calls, so tests call connect first to start from a known state. The fakes are plain
// functions, so they take their answers from, and log to, the variables at namespace scope. The
// thread test instead lets a fake OS feed the message queues.
constexpr std::uint32_t raw_base = 0x800F13A0;
constexpr std::uint16_t button_a = 0x8000;
constexpr std::uint16_t button_b = 0x4000;

std::vector<std::string> events;
// Bit n set means a pad is present on port n; init_controllers reads this as the first byte of the
// pattern.
std::uint8_t fake_pattern = 0;
// Error byte for each port; bit 0x08 makes init_controllers skip the port even if its pattern bit
// is set.
std::array<std::uint8_t, 4> fake_errors{};
testsupport::CallLog rumble_setups;
// Result of the faked save request: 0 is success, and another value is an error, which the thread
// stores negated.
std::uint32_t dispatch_answer = 0;

// Fills the two outputs that init_controllers reads after the call: the pattern at the second
// argument, and the error byte at offset 3 of each port's 4-byte status record at the third.
void fake_controller_init(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    vantor::write_u8(rdram, static_cast<std::uint32_t>(ctx->r5), fake_pattern);
    for (std::uint32_t port = 0; port < 4; ++port) {
        vantor::write_u8(rdram, static_cast<std::uint32_t>(ctx->r6) + 4 * port + 3, fake_errors[port]);
    }
}
void fake_init_rumble(std::uint8_t*, vantor::RegisterContext* ctx) { rumble_setups.record(ctx); }
void fake_lock(std::uint8_t*, vantor::RegisterContext*) { events.push_back("lock"); }
void fake_unlock(std::uint8_t*, vantor::RegisterContext*) { events.push_back("unlock"); }
void do_nothing(std::uint8_t*, vantor::RegisterContext*) {}
void fake_read_get(std::uint8_t*, vantor::RegisterContext*) { events.push_back("read"); }
void fake_dispatch(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    // The request's first halfword is logged now because the thread overwrites it with the outcome
    // as soon as this returns.
    events.push_back("dispatch " + std::to_string(vantor::read_u16(rdram, static_cast<std::uint32_t>(ctx->r4))));
    ctx->r2 = static_cast<std::int32_t>(dispatch_answer);
}

// Fixture that starts from an empty log and the default hooks. input_hooks() returns one static
// object, so a hook replaced by one test would otherwise stay in place for the next.
class ControllerInput : public testsupport::GameCodeTest {
protected:
    ControllerInput() {
        events.clear();
        rumble_setups = {};
        game::input_hooks() = game::default_input_hooks();
        bind(game::address::update_menu_pads, update_menu_pads);
        bind(game::address::poll_race_input, poll_race_input);
        bind(game::address::update_race_pad_edges, update_race_pad_edges);
    }

    // `players` pads on ports 0.. with their raw records cleared.
    void connect(std::int32_t players) {
        rdram.write_u32(game::pad_count_s32_800F1448.address, static_cast<std::uint32_t>(players));
        for (std::uint32_t i = 0; i < 4; ++i) {
            // All four players are wired to the port of the same number whatever the count; the
            // count decides how many update_menu_pads processes.
            rdram.write_u32(game::pad_source_u32_800F13E8[i].address, raw_base + 6 * i);
            set_raw(i, 0, 0, 0);
            // Menu tables: held, repeat base, repeat timer, pressed and repeat. A zero held set
            // and base make the first button seen count as both newly pressed and a new set.
            for (const std::uint32_t table : {0x800F13B8u, 0x800F13C0u, 0x800F13C8u, 0x800F1410u, 0x800F1418u}) {
                rdram.write_u16(table + 2 * i, 0);
            }
        }
        for (std::uint32_t d = 0; d < 2; ++d) {
            // The race input's own held, repeat base and timer, two players wide. The input mode
            // is not set here, so race tests must write it.
            for (const std::uint32_t table : {0x800F13D0u, 0x800F13D8u, 0x800F13E0u}) {
                rdram.write_u16(table + 2 * d, 0);
            }
        }
    }
    // Writes the 6-byte raw record that a port read would leave: buttons, the two signed stick
    // bytes, then a zero tail.
    void set_raw(std::uint32_t port, std::uint16_t buttons, std::int8_t x, std::int8_t y) {
        rdram.write_u16(raw_base + 6 * port, buttons);
        rdram.write_u8(raw_base + 6 * port + 2, static_cast<std::uint8_t>(x));
        rdram.write_u8(raw_base + 6 * port + 3, static_cast<std::uint8_t>(y));
        rdram.write_u16(raw_base + 6 * port + 4, 0);
    }
    std::uint16_t held(std::uint32_t i) { return rdram.read_u16(0x800F13B8 + 2 * i); }
    std::uint16_t pressed(std::uint32_t i) { return rdram.read_u16(0x800F1410 + 2 * i); }
    std::uint16_t repeat(std::uint32_t i) { return rdram.read_u16(0x800F1418 + 2 * i); }
};

TEST_F(ControllerInput, the_stick_sets_direction_bits_outside_a_dead_zone_of_16) {
    struct Case {
        std::int8_t x, y;
        std::uint16_t bits;
    };
    // The comparison is strict, so 16 sets nothing and 17 sets a bit. The axes combine: 100, -100
    // gives right 0x0100 plus down 0x0400 = 0x0500.
    const Case cases[] = {{16, 16, 0},     {-16, -16, 0},    {17, 0, 0x0100},     {-17, 0, 0x0200},
                          {0, 17, 0x0800}, {0, -17, 0x0400}, {100, -100, 0x0500}, {-128, 127, 0x0A00}};
    connect(1);
    for (const Case& c : cases) {
        // Button 0x0001 is held throughout to show that the stick bits are added to the buttons
        // and don't replace them.
        set_raw(0, 0x0001, c.x, c.y);
        call(game::address::update_menu_pads);
        EXPECT_EQ(held(0), 0x0001 | c.bits) << int{c.x} << "," << int{c.y};
        EXPECT_EQ(rdram.read_u16(0x800F13F8), 0x0001 | c.bits);
        // The copied stick keeps its raw value, even inside the dead zone.
        EXPECT_EQ(rdram.read_s8(0x800F13FA), c.x);
    }
}

TEST_F(ControllerInput, a_held_button_repeats_at_once_then_after_34_frames_then_every_10) {
    connect(1);
    std::vector<int> pressed_frames, repeat_frames;
    set_raw(0, button_a, 0, 0);
    for (int frame = 1; frame <= 60; ++frame) {
        call(game::address::update_menu_pads);
        if (pressed(0) != 0) {
            pressed_frames.push_back(frame);
        }
        if (repeat(0) != 0) {
            EXPECT_EQ(repeat(0), button_a);
            repeat_frames.push_back(frame);
        }
    }
    EXPECT_EQ(pressed_frames, (std::vector<int>{1}));
    // Frame 1 sets the timer to 32. Frame 2 reads 32, frame 34 reads 0, and frame 35 reads -1,
    // which repeats and sets 8; ten frames later it reads -1 again.
    EXPECT_EQ(repeat_frames, (std::vector<int>{1, 35, 45, 55}));
}

TEST_F(ControllerInput, adding_a_button_repeats_only_the_new_one_and_restarts_the_countdown) {
    connect(1);
    set_raw(0, button_a, 0, 0);
    for (int frame = 0; frame < 20; ++frame) {
        call(game::address::update_menu_pads);
    }
    // Without a restart the next repeat would come 14 frames after this one, at frame 35 of
    // holding A; the 34 expected below shows that the timer went back to 32.
    set_raw(0, button_a | button_b, 0, 0);
    call(game::address::update_menu_pads);
    EXPECT_EQ(repeat(0), button_b);
    EXPECT_EQ(pressed(0), button_b);
    int next = 0;
    // Stops at the first repeat; if none comes within 40 frames, next stays 0 and the check fails.
    for (int frame = 1; frame <= 40 && next == 0; ++frame) {
        call(game::address::update_menu_pads);
        next = repeat(0) != 0 ? frame : 0;
    }
    EXPECT_EQ(next, 34);
}

TEST_F(ControllerInput, players_2_and_3_are_held_but_never_deliver_menu_input) {
    connect(4);
    for (std::uint32_t port = 0; port < 4; ++port) {
        set_raw(port, button_a, 0, 0);
    }
    call(game::address::update_menu_pads);
    for (std::uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(held(i), button_a) << i;
        // update_menu_pads handles all four players, then wipes the copied buttons, pressed and
        // repeat sets of players 2 and 3. Their held sets are not wiped.
        const std::uint16_t expected = i < 2 ? button_a : 0;
        EXPECT_EQ(pressed(i), expected) << i;
        EXPECT_EQ(repeat(i), expected) << i;
        EXPECT_EQ(rdram.read_u16(0x800F13F8 + 6 * i), expected) << i;
    }
}

TEST_F(ControllerInput, ports_that_answer_become_players_in_port_order) {
    testsupport::FakeConsoleOs os{rdram};
    bind(game::address::os_controller_init, fake_controller_init);
    bind(game::address::init_rumble, fake_init_rumble);
    bind(game::address::init_controllers, init_controllers);
    fake_pattern = 0b1110;                   // ports 1, 2 and 3
    fake_errors = {0x00, 0x00, 0x08, 0x00};  // port 2 does not respond
    call(game::address::init_controllers);

    // Port 0 is absent and port 2 reports 0x08, so port 1 becomes player 0 and port 3 player 1;
    // their raw records lie at 6 * 1 and 6 * 3 = 18 bytes.
    EXPECT_EQ(rdram.read_s32(0x800F1448), 2);
    EXPECT_EQ(rdram.read_s16(0x800F1398), 1);
    EXPECT_EQ(rdram.read_s16(0x800F139A), 3);
    EXPECT_EQ(rdram.read_u32(0x800F13E8), raw_base + 6);
    EXPECT_EQ(rdram.read_u32(0x800F13EC), raw_base + 18);
    ASSERT_EQ(rumble_setups.calls.size(), 1u);
    // Rumble gets the pattern as reported, port 2 included, and not the filtered player list.
    EXPECT_EQ(rumble_setups.calls[0], (std::array<std::uint32_t, 4>{0x800F1368, 0b1110, 0x800F1388, 117}));
    const testsupport::FakeThread* thread = os.thread_with_id(6);
    ASSERT_NE(thread, nullptr);
    EXPECT_TRUE(thread->started);
    EXPECT_EQ(thread->priority, 90);
    EXPECT_EQ(thread->entry, game::address::controller_thread_main);
    EXPECT_EQ(thread->stack, 0x800F3608u);
}

TEST_F(ControllerInput, recording_drops_the_low_four_bits_and_replay_merges_the_live_ones_back) {
    connect(1);
    constexpr std::uint32_t buffer = 0x80300000;
    rdram.write_u32(0x800E8844, buffer);
    // Room for two entries against three polled frames, to reach the point where recording stops.
    rdram.write_u32(0x800E8848, 2);
    rdram.write_u16(0x800F1450, static_cast<std::uint16_t>(game::race_input_recorded));
    // Both players would draw on the same cursor and frame count, so player 1 is kept out of the
    // recording.
    rdram.write_u16(0x800F1452, 0xFFFF);  // player 1 live
    const std::uint16_t recorded[] = {0x800F, 0x4003, 0x2001};
    for (const std::uint16_t buttons : recorded) {
        set_raw(0, buttons, 40, -3);
        call(game::address::poll_race_input);
        EXPECT_EQ(rdram.read_u16(0x800F1420), buttons);  // the live input itself is whole
    }
    // 0x800F & 0xFFF0 = 0x8000. Entries are 4 bytes, without the tail, so the second begins at
    // buffer + 4 and its stick x is at buffer + 6.
    EXPECT_EQ(rdram.read_u16(buffer), 0x8000);
    EXPECT_EQ(rdram.read_u16(buffer + 4), 0x4000);
    EXPECT_EQ(rdram.read_s8(buffer + 6), 40);
    EXPECT_EQ(rdram.read_u32(0x800E8844), buffer + 8);  // the third frame found no room
    EXPECT_EQ(rdram.read_s32(0x800E8848), 0);

    // Recording and replay share the cursor and the count, so both must be put back before the
    // entries can be read.
    rdram.write_u32(0x800E8844, buffer);
    rdram.write_u32(0x800E8848, 2);
    rdram.write_u16(0x800F1450, static_cast<std::uint16_t>(game::race_input_replayed));
    // The replay takes just the low four bits from this: 0x0105 & 0x000F = 5, and 0x0100 is
    // dropped. 0x8000 | 5 gives 0x8005.
    set_raw(0, 0x0105, 0, 0);
    call(game::address::poll_race_input);
    EXPECT_EQ(rdram.read_u16(0x800F1420), 0x8005);
    EXPECT_EQ(rdram.read_s8(0x800F1422), 40);
    // The last recorded frame left 0x2001 as the held set, so 0x8005 & ~0x2001 = 0x8004.
    EXPECT_EQ(rdram.read_u16(0x800F1438), 0x8004);  // pressed: bit 0 was held while recording
    call(game::address::poll_race_input);
    EXPECT_EQ(rdram.read_u16(0x800F1420), 0x4005);
    call(game::address::poll_race_input);  // the replay has run out: an empty record
    // Even the live low bits, still 5 in the raw pad, don't come through once the replay has
    // ended.
    EXPECT_EQ(rdram.read_u16(0x800F1420), 0);
    EXPECT_EQ(rdram.read_s8(0x800F1422), 0);
}

TEST_F(ControllerInput, releasing_and_pressing_the_same_race_input_is_not_a_new_set) {
    connect(1);
    rdram.write_u16(0x800F1450, static_cast<std::uint16_t>(game::race_input_live));
    rdram.write_u16(0x800F1452, 0x0005);  // any other mode: player 1 is left alone
    set_raw(0, button_a, 0, 0);
    call(game::address::poll_race_input);
    EXPECT_EQ(rdram.read_u16(0x800F1440), button_a);  // new set: repeat at once
    set_raw(0, 0, 0, 0);
    call(game::address::poll_race_input);
    set_raw(0, button_a, 0, 0);
    call(game::address::poll_race_input);
    EXPECT_EQ(rdram.read_u16(0x800F1438), button_a);  // pressed again
    // Releasing clears the race held set but not the repeat base, so the base is still button_a
    // and the timer merely counts on. The menu pads clear their base on release and would repeat
    // here.
    EXPECT_EQ(rdram.read_u16(0x800F1440), 0);         // but no repeat: same set as before
    EXPECT_EQ(rdram.read_u32(0x800F142C), testsupport::poison_word);
}

TEST_F(ControllerInput, the_controller_thread_serves_one_request_per_cycle_after_unlocking) {
    testsupport::FakeConsoleOs os{rdram};
    bind(game::address::controller_thread_main, controller_thread_main);
    bind(game::address::lock_si, fake_lock);
    bind(game::address::unlock_si, fake_unlock);
    bind(game::address::add_scheduler_client, do_nothing);
    bind(game::address::os_controller_read_start, do_nothing);
    bind(game::address::os_controller_read_get, fake_read_get);
    bind(game::address::dispatch_save_request, fake_dispatch);
    // init_controllers normally creates these two queues; it isn't run here, and the thread
    // creates just its own frame queue.
    call(game::address::os_create_message_queue, {0x800F1330, 0x800F1348, 8});
    call(game::address::os_create_message_queue, {0x800F1368, 0x800F1380, 1});
    constexpr std::uint32_t done_request = 0x80200000, failing_request = 0x80200040;
    rdram.write_u16(done_request, 7);
    rdram.write_u16(failing_request, 14);
    // Both requests wait before the thread starts, so serving them in separate cycles proves the
    // limit of one per cycle.
    os.post(0x800F1330, done_request);
    os.post(0x800F1330, failing_request);

    int cycles = 0;
    // Called when a receive finds its queue empty and would block; posting here lets the thread go
    // on.
    os.on_block = [&](std::uint32_t queue) {
        if (queue == 0x800F1368) {
            os.post(queue, 0);  // the read has completed
        } else if (queue != 0x800F1330 && cycles < 3) {
            // What remains is the frame queue on the thread's own stack. After three frames
            // nothing is posted, which ends the otherwise endless loop.
            ++cycles;
            // The first request succeeds, the second fails with error 7.
            dispatch_answer = cycles == 1 ? 0 : 7;
            os.post(queue, 1);  // the next retrace
        }
    };
    os.run_thread({0, 6, game::address::controller_thread_main, 0, 0x80300000, 90, true});

    // The lock comes before the wait for the frame, hence the lone one at the end, and the
    // dispatch follows the unlock. The third cycle finds no request.
    EXPECT_EQ(events, (std::vector<std::string>{"lock", "read", "unlock", "dispatch 7", "lock", "read", "unlock",
                                                "dispatch 14", "lock", "read", "unlock", "lock"}));
    EXPECT_EQ(rdram.read_s16(done_request), 0);
    // Failure is stored negated, so a poller can tell it from 0 for done and from a positive
    // pending value.
    EXPECT_EQ(rdram.read_s16(failing_request), -7);
}

}  // namespace
