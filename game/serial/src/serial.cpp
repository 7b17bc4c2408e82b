// The serial-interface lock, the rumble thread and patterns, the per-car surface rumble and pak
// mounting, in address order.

#include "game/serial.h"

#include <cmath>
#include <limits>

#include "enhancements/rumble.h"
#include "game/addresses.h"
#include "game/call.h"
#include "game/car_records.h"
#include "game/flow.h"
#include "game/input.h"
#include "game/objects.h"

namespace game {

namespace {

constexpr std::int32_t rumble_thread_id = 34;
constexpr std::int16_t motor_stop = 0;
// Matches the `on` argument of post_rumble_motor, which is stored unchanged as the request kind.
constexpr std::int16_t motor_start = 1;
constexpr std::uint8_t stop_sends = 3;
// A whole slot byte: high nibble 1 for a stopped motor, low nibble 0 for not muted.
constexpr std::uint8_t rumble_pak_ready = 0x10;
constexpr std::int32_t pak_new = 2;
constexpr std::int32_t pak_init_attempts = 4;
constexpr std::int32_t not_a_memory_pak_first = 10;
constexpr std::int32_t not_a_memory_pak_second = 11;
constexpr std::uint32_t save_request_find_note = 13;
// Steps play from bit 31 down to bit 0, so each pass starts with the top bit.
constexpr std::uint32_t pass_start_mask = 0x80000000u;
// player_port[d - 1] for car number d.
constexpr std::uint32_t car_port_base_800F1396 = 0x800F1396;

// The port is sign-extended: a stored -1 becomes 0xFFFFFFFF, which a port >= 4 test catches.
std::uint32_t port_of_player(const std::uint8_t* rdram, std::uint32_t player) {
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(player_port_s16_800F1398[player].get(rdram)));
}

bool race_again_mode(const std::uint8_t* rdram) {
    const std::int16_t mode = game_mode_s16_800E884C.get(rdram);
    return mode == 8 || mode == 9 || mode == 10;
}

// The FPU's truncation: out-of-range values give the largest integer.
std::int32_t truncate_to_int(double value) {
    // The negated comparison also catches NaN. Large negative values give the positive maximum
    // too: -3e9 becomes 2147483647.
    if (!(std::fabs(value) < 2147483648.0)) {
        return std::numeric_limits<std::int32_t>::max();
    }
    return static_cast<std::int32_t>(value);
}

// The pattern is cleared before the stop is posted, so request_rumble finds nothing left to play
// and cannot start the motor again.
void clear_port_pattern(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t port) {
    const RumbleSlot slot = RumbleSlot::of_port(rdram, port);
    slot.set_pattern(0);
    slot.set_chained_pattern(0);
    call(rdram, ctx, address::post_rumble_motor, 0u, port);
}

// A rumble pak answered on `port`: it gets a stopped motor, or none when it cannot be set up.
void set_up_rumble_pak(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t port) {
    const RumbleSlot slot = RumbleSlot::of_port(rdram, port);
    const std::uint32_t pak = pak_record_of_port(port);
    if (call(rdram, ctx, address::os_rumble_init, rumble_si_queue_u32_8019C58C.get(rdram), pak, port) == 0) {
        // One write sets the motor state to 1 and clears the mute. It has to come before the post,
        // which does nothing while the state is 0.
        store<std::uint8_t>(rdram, slot.address(), rumble_pak_ready);
        call(rdram, ctx, address::post_rumble_motor, 0u, port);
    } else {
        // The setter changes the high nibble alone, so the mute value stays.
        slot.set_motor_state(0);
    }
}

}  // namespace

RumbleHooks default_rumble_hooks() {
    return RumbleHooks{.log_pak_probe = vantor::log_pak_probe, .log_rumble_motor = vantor::log_rumble_motor};
}

// Returned by reference, so a caller can replace single hooks for the rest of the run.
RumbleHooks& rumble_hooks() {
    static RumbleHooks hooks = default_rumble_hooks();
    return hooks;
}

}  // namespace game

// The rumble thread: serves motor start and stop requests under the SI lock.
GAME_FUNCTION(rumble_thread) {
    using namespace game;
    StackFrame frame{ctx, 0x18};
    const std::uint32_t message = frame.address(0x10);
    for (;;) {
        call(rdram, ctx, address::os_receive_message, rumble_queue_8019A378, message, 1u);
        // The lock is taken after a request has arrived, so the thread does not hold the SI while
        // idle. Each path through the loop reaches the unlock at the end.
        call(rdram, ctx, lock_si);
        // The message is the address of a request record: the kind at +0 and the port at +4.
        const std::uint32_t request = load<std::uint32_t>(rdram, message);
        const auto kind = load<std::int16_t>(rdram, request);
        const auto port = load<std::uint32_t>(rdram, request + 4);
        const RumbleSlot slot = RumbleSlot::of_port(rdram, port);
        const std::uint32_t pak = pak_record_of_port(port);
        if (kind == motor_stop) {
            // A stop sets the pak up again first. If that fails the port counts as having no
            // rumble pak, and later posts for it return at once.
            if (call(rdram, ctx, address::os_rumble_init, rumble_si_queue_u32_8019C58C.get(rdram), pak, port) != 0) {
                slot.set_motor_state(0);
            } else {
                rumble_hooks().log_rumble_motor(0);
                // The state changes only when the pak accepts the command; a failed stop leaves
                // the old state standing.
                if (call(rdram, ctx, address::os_rumble_stop, pak) == 0) {
                    slot.set_motor_state(1);
                }
            }
        } else if (kind == motor_start && slot.mute() == 0) {
            // The mute was tested again just before this, since it may have been set after the
            // start was queued.
            rumble_hooks().log_rumble_motor(1);
            if (call(rdram, ctx, address::os_rumble_start, pak) == 0) {
                slot.set_motor_state(2);
            }
        }
        call(rdram, ctx, unlock_si);
    }
}

// Creates the SI lock with its one token.
GAME_FUNCTION(init_si_lock) {
    using namespace game;
    si_lock_created_s32_8019C588.set(rdram, 1);
    // The queue has room for six messages but gets a single token, and that one token is what
    // makes it a lock.
    call(rdram, ctx, address::os_create_message_queue, si_lock_queue_8019A348, si_lock_slots_8019A360, 6u);
    call(rdram, ctx, address::os_send_message, si_lock_queue_8019A348, 0u, 0u);
}

// Takes the SI lock, creating it on first use.
GAME_FUNCTION(lock_si) {
    using namespace game;
    if (si_lock_created_s32_8019C588.get(rdram) == 0) {
        call(rdram, ctx, init_si_lock);
    }
    // Blocks until the token is there. The lock does not nest: a thread that takes it twice waits
    // for itself.
    call(rdram, ctx, address::os_receive_message, si_lock_queue_8019A348, 0u, 1u);
}

// Gives the SI lock's token back.
GAME_FUNCTION(unlock_si) {
    using namespace game;
    // Only the holder may call this. An extra call would add a second token and let two threads in
    // together.
    call(rdram, ctx, address::os_send_message, si_lock_queue_8019A348, 0u, 0u);
}

// Asks the rumble thread to start a port's motor; stops go out three times through the sound
// thread's repeat count.
GAME_FUNCTION(post_rumble_motor) {
    using namespace game;
    const std::uint32_t on = argument(rdram, ctx, 0);
    const std::uint32_t port = argument(rdram, ctx, 1);
    const RumbleSlot slot = RumbleSlot::of_port(rdram, port);
    // Without a rumble pak the result is 1 and nothing is posted. All other cases return 0,
    // including a start that a mute turns into a stop.
    if (slot.motor_state() == 0) {
        set_result(ctx, 1);
        return;
    }
    if (on == 0 || slot.mute() != 0) {
        // A stop queues nothing here; it just sets the count of stops still to send.
        stop_repeats_u8_8019A340[port].set(rdram, stop_sends);
    } else {
        // A start cancels the stops still pending, which would otherwise cut the new pulse short.
        stop_repeats_u8_8019A340[port].set(rdram, 0);
        // Each port has one fixed record that is reused for every start: port 2 uses 0x8019C558 +
        // 24 = 0x8019C570. The send blocks while the rumble queue is full.
        const std::uint32_t request = motor_requests_8019C558 + motor_request_size * port;
        store<std::int16_t>(rdram, request, static_cast<std::int16_t>(on));
        store<std::uint32_t>(rdram, request + 4, port);
        call(rdram, ctx, address::os_send_message, rumble_queue_8019A378, request, 1u);
    }
    set_result(ctx, 0);
}

// Starts the rumble thread and probes every port's accessory; this game treats every accessory
// as a rumble pak.
GAME_FUNCTION(init_rumble) {
    using namespace game;
    const std::uint32_t queue = argument(rdram, ctx, 0);
    const std::uint32_t present = argument(rdram, ctx, 1);
    const std::uint32_t status_array = argument(rdram, ctx, 2);
    const std::uint32_t priority = argument(rdram, ctx, 3);
    // Stored before the thread starts, since the thread passes this queue to os_rumble_init.
    rumble_si_queue_u32_8019C58C.set(rdram, queue);
    // Makes the first lock_si create the lock queue afresh.
    si_lock_created_s32_8019C588.set(rdram, 0);
    call(rdram, ctx, address::os_create_message_queue, rumble_queue_8019A378, rumble_queue_slots_8019A390,
         rumble_queue_capacity);
    // The stack top and the motor request records share the address 0x8019C558: the stack grows
    // down from it and the records lie upward from it.
    call(rdram, ctx, address::os_create_thread, rumble_thread_8019A3A8, rumble_thread_id, address::rumble_thread, 0u,
         rumble_stack_8019C558, priority);
    call(rdram, ctx, address::os_start_thread, rumble_thread_8019A3A8);

    for (std::uint32_t port = 0; port < 4; ++port) {
        const RumbleSlot slot = RumbleSlot::of_port(rdram, port);
        stop_repeats_u8_8019A340[port].set(rdram, 0);
        slot.set_mute(0);
        // Status 1 is the value for a port without a memory pak; the probe below replaces it where
        // an accessory is found.
        pak_status_s32_8019A0A0[port].set(rdram, 1);
        const std::uint32_t status = status_array + 4 * port;
        // Bit n of `present` stands for port n, so 0x5 means ports 0 and 2. The pad's type must
        // also have bit 0x0004 set and its status byte at +2 must have bit 0 set. Entries are 4
        // bytes per port.
        const bool accessory = (present & (1u << port)) != 0 && (load<std::uint16_t>(rdram, status) & 0x0004) != 0 &&
                               (load<std::uint8_t>(rdram, status + 2) & 0x01) != 0;
        if (!accessory) {
            slot.set_motor_state(0);
            continue;
        }
        auto result = static_cast<std::int32_t>(
            call(rdram, ctx, address::os_pfs_init_pak, queue, pak_record_of_port(port), port));
        // The hook's answer, not the raw probe result, decides both the stored status and the
        // branch below.
        result = rumble_hooks().log_pak_probe(port, result);
        pak_status_s32_8019A0A0[port].set(rdram, result);
        // These two results lead to a try at rumble set-up. If it succeeds the status becomes 1
        // again; if it fails the probe result stays stored.
        if (result == not_a_memory_pak_first || result == not_a_memory_pak_second) {
            if (call(rdram, ctx, address::os_rumble_init, queue, pak_record_of_port(port), port) == 0) {
                pak_status_s32_8019A0A0[port].set(rdram, 1);
                store<std::uint8_t>(rdram, slot.address(), rumble_pak_ready);
                call(rdram, ctx, address::post_rumble_motor, 0u, port);
            } else {
                slot.set_motor_state(0);
            }
        } else {
            slot.set_motor_state(0);
        }
    }
}

// One frame of the player's rumble pattern: 32 on/off steps per pass, passes counted down.
GAME_FUNCTION(request_rumble) {
    using namespace game;
    const std::uint32_t player = argument(rdram, ctx, 0);
    if (player >= 4) {
        return;
    }
    const std::uint32_t port = port_of_player(rdram, player);
    const RumbleSlot slot = RumbleSlot::of_port(rdram, port);
    if (slot.motor_state() == 0 || slot.pattern() == 0) {
        return;
    }
    // A step ends on the call that finds 1 here. With 3 frames per step the count goes 3, 2, 1 and
    // the third call moves on.
    if (slot.frames_left() != 1) {
        slot.set_frames_left(static_cast<std::int16_t>(slot.frames_left() - 1));
        return;
    }
    // The mask moves to the next lower step bit and reaches 0 after the 32nd step, which marks the
    // end of the pass.
    slot.set_mask(slot.mask() >> 1);
    slot.set_frames_left(slot.frames_per_step());
    // With a count of 0 the mask stays empty after the pass, and the later steps post nothing but
    // stops.
    const std::uint8_t passes = slot.repeat_byte() & 0x7F;
    if (slot.mask() == 0 && passes != 0) {
        if (passes == 1) {
            // Bit 7 survives the countdown: 0x83 goes to 0x82, 0x81 and then 0x80 as the last pass
            // ends.
            slot.set_repeat_byte(slot.repeat_byte() & 0x80);
            const std::uint8_t chained = slot.chained_pattern();
            if (chained == 0) {
                slot.set_pattern(0);
                call(rdram, ctx, address::post_rumble_motor, 0u, port);
                return;
            }
            // The header word covers the repeat byte at +0x09 and the frames per step at +0x0A, so
            // it must be stored before frames_per_step is read. It brings the chained pattern's
            // own pass count with it.
            slot.set_header(slot.chained_header());
            slot.set_pattern(chained);
            slot.set_frames_left(slot.frames_per_step());
            slot.set_steps(load<std::uint32_t>(rdram, rumble_patterns_80095A70 + 8 * chained + 4));
            slot.set_chained_pattern(0);
        } else {
            slot.set_repeat_byte(static_cast<std::uint8_t>(slot.repeat_byte() - 1));
        }
        slot.set_mask(pass_start_mask);
    }
    // A set bit means motor on for that step: steps of 0xC0000000 run it for the first two of the
    // 32. A request goes out at every step, even when the state does not change.
    call(rdram, ctx, address::post_rumble_motor, (slot.steps() & slot.mask()) != 0 ? 1u : 0u, port);
}

// Starts rumble pattern a0 on the player's port, replacing the one being played.
GAME_FUNCTION(request_rumble_pattern) {
    using namespace game;
    const std::uint32_t pattern = argument(rdram, ctx, 0) & 0xFFFF;
    const std::uint32_t player = argument(rdram, ctx, 1);
    // The last valid number is itself allowed; only larger ones are refused.
    if (static_cast<std::int32_t>(pattern) > last_rumble_pattern_s16_80095A90.get(rdram)) {
        set_result(ctx, rumble_no_such_pattern);
        return;
    }
    const std::uint32_t port = port_of_player(rdram, player);
    const RumbleSlot slot = RumbleSlot::of_port(rdram, port);
    // The tests run in a fixed order, so a muted port in one of the refused game modes reports
    // rumble_muted.
    if (slot.motor_state() == 0) {
        set_result(ctx, rumble_no_pak);
        return;
    }
    if (slot.mute() != 0) {
        set_result(ctx, rumble_muted);
        return;
    }
    if (race_again_mode(rdram)) {
        set_result(ctx, rumble_race_again);
        return;
    }
    // An entry is 8 bytes, the header word and then the step bits; pattern 3 starts 24 bytes into
    // the table.
    const std::uint32_t entry = rumble_patterns_80095A70 + 8 * pattern;
    const std::uint32_t steps = load<std::uint32_t>(rdram, entry + 4);
    // Must come before the frames_per_step read below, which takes its value from this header.
    slot.set_header(load<std::uint32_t>(rdram, entry));
    slot.set_pattern(static_cast<std::uint8_t>(pattern));
    slot.set_mask(pass_start_mask);
    slot.set_steps(steps);
    slot.set_frames_left(slot.frames_per_step());
    // The first step is posted here, because request_rumble does not post until it moves on to the
    // second.
    call(rdram, ctx, address::post_rumble_motor, (steps & pass_start_mask) != 0 ? 1u : 0u, port);
    set_result(ctx, rumble_started);
}

// Set-up step of a human car's rumble object: binds it to the car's port and contact word.
GAME_FUNCTION(car_rumble_init) {
    using namespace game;
    const GameObject object{rdram, current_object_u32_800DB5D0.get(rdram)};
    const std::uint32_t parent = object.parent();
    current_parent_u32_800DB5D4.set(rdram, parent);
    const auto car = static_cast<std::int16_t>(CarObject{rdram, parent}.car_number().get());
    // Car numbers of human cars are 1..4: 0 would read the port from the pad status table.
    if (car < 1 || car > 4 || race_again_mode(rdram)) {
        object.set_callback(address::kill_current_object);
        return;
    }
    // The base lies one entry before the port table: car 1 reads 0x800F1398, the entry of player
    // 0.
    const std::int16_t port = load<std::int16_t>(rdram, car_port_base_800F1396 + 2 * static_cast<std::uint32_t>(car));
    store<std::int16_t>(rdram, object.address() + 0x22, port);
    const std::uint32_t record = call(rdram, ctx, address::get_car_record, static_cast<std::uint32_t>(car));
    store<std::uint32_t>(rdram, object.address() + 0x120, record);
    // The state word of the body's track probe, which holds the surface under the car.
    store<std::uint32_t>(rdram, object.address() + 0x124,
                         CarRecord{rdram, record}.body_track_record().probe().state().address());
    // A mute left on the port would turn this object's pulses into stops.
    RumbleSlot::of_port(rdram, static_cast<std::uint32_t>(port)).set_mute(0);
    // The object lives on only if the car has a record, since the step function reads its speed
    // from it.
    object.set_callback(record != 0 ? address::car_rumble_step : address::kill_current_object);
}

// One-frame motor pulses on rumbling surfaces, closer together the faster the car goes.
GAME_FUNCTION(car_rumble_step) {
    using namespace game;
    const GameObject object{rdram, current_object_u32_800DB5D0.get(rdram)};
    const std::uint32_t state = object.address();
    const auto port = static_cast<std::uint32_t>(static_cast<std::int32_t>(load<std::int16_t>(rdram, state + 0x22)));
    if (RumbleSlot::of_port(rdram, port).motor_state() == 0) {
        return;
    }
    // +0x12C marks a pulse started on the previous call, which ends now. Should the countdown
    // expire again in this same call, the start at the end cancels these stops.
    if (load<std::int16_t>(rdram, state + 0x12C) != 0) {
        store<std::int16_t>(rdram, state + 0x12C, 0);
        call(rdram, ctx, address::post_rumble_motor, 0u, port);
    }
    // +0x124 holds the address of the state word, not a copy, so each call sees the current
    // surface.
    const std::uint32_t contact = load<std::uint32_t>(rdram, load<std::uint32_t>(rdram, state + 0x124));
    // The surface kind is bits 10 to 13: 0x0C00 gives kind 3. The test of bit 13 below looks at
    // the top bit of the same field, so kinds 8 to 15 do not rumble.
    const std::uint32_t kind = (contact >> 10) & 0xF;
    const std::int16_t period = surface_rumble_period_s16_80095A94[kind].get(rdram);
    if ((contact & (1u << 13)) != 0 || period == 0) {
        // 0xFFFF matches no kind, so the next rumbling surface counts as newly entered, even if it
        // is the same one as before.
        store<std::uint16_t>(rdram, state + 0x12A, 0xFFFF);
        return;
    }
    if (load<std::int16_t>(rdram, state + 0x12A) != static_cast<std::int16_t>(kind)) {
        store<std::int16_t>(rdram, state + 0x12A, static_cast<std::int16_t>(kind));
        // A new surface starts with a countdown of 1 so that its first pulse comes quickly: at
        // once from speed 50 upward, on the second call below that.
        store<std::int16_t>(rdram, state + 0x128, 1);
    }
    const std::uint32_t car = load<std::uint32_t>(rdram, state + 0x120);
    // Reversing rumbles like driving forward, as the sign is dropped. At speed 0 the countdown
    // stands still.
    const auto speed = static_cast<std::int16_t>(truncate_to_int(std::fabs(CarRecord{rdram, car}.road_speed().get())));
    if (speed == 0) {
        return;
    }
    // Each call takes off 1 plus one for every 50 of speed. With a period of 20, speed 100 takes 3
    // per call and pulses on the seventh, while speed 200 takes 5 and pulses on the fifth.
    const auto countdown = static_cast<std::int16_t>(load<std::int16_t>(rdram, state + 0x128) - speed / 50 - 1);
    store<std::int16_t>(rdram, state + 0x128, countdown);
    if (countdown >= 0) {
        return;
    }
    // Remembered so that the next call stops the motor again.
    store<std::int16_t>(rdram, state + 0x12C, 1);
    store<std::int16_t>(rdram, state + 0x128, period);
    call(rdram, ctx, address::post_rumble_motor, 1u, port);
}

// The player's pak record (into *a1) and its last pak initialisation result.
GAME_FUNCTION(get_pak_status) {
    using namespace game;
    const std::uint32_t port = port_of_player(rdram, argument(rdram, ctx, 0));
    store<std::uint32_t>(rdram, argument(rdram, ctx, 1), pak_record_of_port(port));
    // Status 1 also stands for a port where a rumble pak was set up.
    set_result(ctx, static_cast<std::uint32_t>(pak_status_s32_8019A0A0[port].get(rdram)));
}

// Mounts the player's memory pak (a rumble pak is set up instead); the pak record goes to *a1.
GAME_FUNCTION(mount_pak) {
    using namespace game;
    const std::uint32_t port = port_of_player(rdram, argument(rdram, ctx, 0));
    const std::uint32_t destination = argument(rdram, ctx, 1);
    // An unassigned port of -1 ends up here as 0xFFFFFFFF. The result is 0 and the word at *a1 is
    // left unwritten.
    if (port >= 4) {
        set_result(ctx, 0);
        return;
    }
    const std::uint32_t pak = pak_record_of_port(port);
    std::int32_t result = 0;
    // Only result 2 is tried again; any other result ends the loop. If all four attempts give 2,
    // that is the result.
    for (std::int32_t attempt = 0; attempt < pak_init_attempts; ++attempt) {
        result = static_cast<std::int32_t>(
            call(rdram, ctx, address::os_pfs_init_pak, rumble_si_queue_u32_8019C58C.get(rdram), pak, port));
        if (result != pak_new) {
            break;
        }
    }
    // The stored status becomes 1, but the caller still gets the 10 or 11, which tells it that no
    // memory pak was mounted.
    if (result == not_a_memory_pak_first || result == not_a_memory_pak_second) {
        pak_status_s32_8019A0A0[port].set(rdram, 1);
        RumbleSlot::of_port(rdram, port).set_mute(0);
        set_up_rumble_pak(rdram, ctx, port);
    } else {
        pak_status_s32_8019A0A0[port].set(rdram, result);
    }
    store<std::uint32_t>(rdram, destination, pak);
    set_result(ctx, static_cast<std::uint32_t>(result));
}

// Posts the request that finds the game's note on the player's pak.
GAME_FUNCTION(post_controller_request) {
    using namespace game;
    const std::uint32_t player = argument(rdram, ctx, 0);
    // One fixed record per player, 36 bytes apart: player 2 uses 0x8019A250 + 72. The queue gets
    // its address, so the fields must be filled in before the send.
    const std::uint32_t request = player_requests_8019A250 + 36 * player;
    store<std::int16_t>(rdram, request + 0x02, static_cast<std::int16_t>(player));
    store<std::uint32_t>(rdram, request + 0x20, pak_file_identity_800E88B0);
    store<std::int16_t>(rdram, request, static_cast<std::int16_t>(save_request_find_note));
    call(rdram, ctx, address::os_send_message, save_request_queue_800F1330, request, 1u);
}

// Clears the pattern of every port with a rumble pak and stops its motor.
GAME_FUNCTION(stop_all_rumble) {
    using namespace game;
    for (std::uint32_t port = 0; port < 4; ++port) {
        // Slots without a rumble pak are left as they are, their pattern numbers included.
        if (RumbleSlot::of_port(rdram, port).motor_state() != 0) {
            clear_port_pattern(rdram, ctx, port);
        }
    }
}

// Mutes (a0 non-zero, which also stops the motor) or unmutes the player's rumble.
GAME_FUNCTION(stop_rumble) {
    using namespace game;
    const std::uint32_t mute = argument(rdram, ctx, 0);
    const std::uint32_t port = port_of_player(rdram, argument(rdram, ctx, 1));
    const RumbleSlot slot = RumbleSlot::of_port(rdram, port);
    if (slot.motor_state() == 0) {
        set_result(ctx, rumble_no_pak);
        return;
    }
    if (mute != 0) {
        // The mute goes in before the stop, so a start that is already queued gets dropped by the
        // rumble thread. Only the low four bits are kept.
        slot.set_mute(static_cast<std::uint8_t>(mute & 0xF));
        clear_port_pattern(rdram, ctx, port);
    } else {
        // Unmuting does not bring the old pattern back, since muting cleared it; a new request is
        // needed.
        slot.set_mute(0);
    }
    set_result(ctx, 0);
}

// Ends the player's pattern and stops the motor.
GAME_FUNCTION(clear_rumble_pattern) {
    using namespace game;
    // The mute is not touched, so a new pattern can be requested right after this.
    clear_port_pattern(rdram, ctx, port_of_player(rdram, argument(rdram, ctx, 0)));
}
