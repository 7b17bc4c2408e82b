// The object system, in address order.

#include "game/objects.h"

#include "game/addresses.h"
#include "game/call.h"
#include "game/console_time.h"

using game::GameObject;

namespace {

// Ring pointers step by one word and wrap from the end of the ring back to its start.
std::uint32_t ring_advance(std::uint32_t entry) {
    entry += 4;
    return entry == game::free_ring_u32_800E85D8.end() ? game::free_ring_u32_800E85D8.address : entry;
}

GameObject current(std::uint8_t* rdram) { return {rdram, game::current_object_u32_800DB5D0.get(rdram)}; }

}  // namespace

// The step of objects that do nothing (the list's head and tail).
GAME_FUNCTION(empty_step) {
    (void)rdram;
    (void)ctx;
}

// Discards every object: all records free but the list's head and tail.
GAME_FUNCTION(init_object_pool) {
    using namespace game;
    for (std::uint32_t k = 0; k < object_pool_records; ++k) {
        free_ring_u32_800E85D8[k].set(rdram, object_pool_800DB5D8 + GameObject::size * k);
    }
    const GameObject head{rdram, list_head_800DB5D8};
    const GameObject tail{rdram, list_tail_800DB778};
    head.set_next(tail.address());
    head.set_previous(GameObject::none);
    head.set_id(0);
    head.set_callback(address::empty_step);
    call(rdram, ctx, address::game_sprintf, head.name_address(), head_name_text_800AA350);
    // The tail's previous link is left as it was.
    tail.set_next(GameObject::none);
    tail.set_id(0xFFFF);
    tail.set_callback(address::empty_step);
    call(rdram, ctx, address::game_sprintf, tail.name_address(), tail_name_text_800AA35C);
    ring_put_u32_800E87DC.set(rdram, free_ring_u32_800E85D8[0].address);
    ring_take_u32_800E87D8.set(rdram, free_ring_u32_800E85D8[2].address);
    paused_groups_u16_800E87E2.set(rdram, 0);
    kill_range_count_u16_800E87E4.set(rdram, 0);
    live_objects_u16_800E87E0.set(rdram, 2);
}

// Runs every object's step once (but those of paused groups), then applies the step switches
// and the queued kill ranges.
GAME_FUNCTION(run_objects) {
    using namespace game;
    const std::uint16_t paused = paused_groups_u16_800E87E2.get(rdram);
    for (current_object_u32_800DB5D0.set(rdram, list_head_800DB5D8);
         current_object_u32_800DB5D0.get(rdram) != GameObject::none;
         current_object_u32_800DB5D0.set(rdram, current(rdram).next())) {
        const GameObject object = current(rdram);
        if ((paused >> object.group()) & 1) {
            continue;
        }
        call(rdram, ctx, address::os_get_time);
        const std::uint64_t start = result_u64(ctx);
        call(rdram, ctx, object.callback());
        call(rdram, ctx, address::os_get_time);
        const std::uint64_t microseconds = ticks_to_microseconds(rdram, ctx, result_u64(ctx) - start);
        current(rdram).set_run_time(microseconds);
    }

    current_object_u32_800DB5D0.set(rdram, list_head_800DB5D8);
    for (std::uint32_t record = GameObject{rdram, list_head_800DB5D8}.next(); record != GameObject::none;
         record = GameObject{rdram, record}.next()) {
        const GameObject object{rdram, record};
        if (object.flags() & 0x8000) {
            object.set_callback(object.pending_callback());
            object.set_flags(object.flags() & 0x7FFF);
        }
    }

    const std::uint16_t ranges = kill_range_count_u16_800E87E4.get(rdram);
    if (ranges == 0) {
        current_object_u32_800DB5D0.set(rdram, GameObject::none);
        return;
    }
    for (std::uint32_t record = GameObject{rdram, list_head_800DB5D8}.next(); record != GameObject::none;
         record = GameObject{rdram, record}.next()) {
        current_object_u32_800DB5D0.set(rdram, record);
        const std::uint32_t id = GameObject{rdram, record}.id();
        for (std::uint16_t i = 0; i < ranges && i < 4; ++i) {
            if (kill_range_low_u16_800E87E8[i].get(rdram) <= id && id <= kill_range_high_u16_800E87F0[i].get(rdram)) {
                kill_current_object(rdram, ctx);
                break;
            }
        }
    }
    kill_range_count_u16_800E87E4.set(rdram, 0);
    current_object_u32_800DB5D0.set(rdram, GameObject::none);
}

// While the race is paused: runs only the system objects (ids 0xF000 and above).
GAME_FUNCTION(run_system_objects) {
    using namespace game;
    for (current_object_u32_800DB5D0.set(rdram, list_head_800DB5D8);
         current_object_u32_800DB5D0.get(rdram) != GameObject::none;
         current_object_u32_800DB5D0.set(rdram, current(rdram).next())) {
        const GameObject object = current(rdram);
        if (object.id() >= 0xF000) {
            call(rdram, ctx, object.callback());
        }
    }
}

// Takes a free record, links it into the list after every object of the same or lower id and
// clears its state; v0 = the record, or 0 when the pool is exhausted.
GAME_FUNCTION(create_game_object) {
    using namespace game;
    const std::uint32_t callback = argument(rdram, ctx, 0);
    const std::uint32_t id = argument(rdram, ctx, 1);
    const std::uint32_t parent_flag = argument(rdram, ctx, 2);
    const std::uint32_t take = ring_take_u32_800E87D8.get(rdram);
    if (take == ring_put_u32_800E87DC.get(rdram)) {
        set_result(ctx, 0);
        return;
    }
    const GameObject object{rdram, vantor::read_u32(rdram, take)};
    ring_take_u32_800E87D8.set(rdram, ring_advance(take));
    object.set_id(id);
    object.set_callback(callback);

    GameObject after{rdram, list_head_800DB5D8};
    while (after.next() != GameObject::none && GameObject{rdram, after.next()}.id() <= id) {
        after = GameObject{rdram, after.next()};
    }
    const std::uint32_t old_next = after.next();
    object.set_previous(after.address());
    object.set_next(old_next);
    after.set_next(object.address());
    GameObject{rdram, old_next}.set_previous(object.address());

    object.set_pending_callback(0);
    object.set_return_callback(0);
    object.set_wait(0);
    object.set_flags(0);
    vantor::write_u8(rdram, object.address() + 0x118, 0);
    vantor::write_u8(rdram, object.address() + 0x119, 0);
    call(rdram, ctx, address::game_sprintf, object.name_address(), object_name_format_800AA38C, after.address(),
         object.address());
    object.set_parent(parent_flag != 0 ? current_object_u32_800DB5D0.get(rdram) : 0);
    for (std::uint32_t offset = 0x80; offset < 0x118; offset += 2) {
        vantor::write_u16(rdram, object.address() + offset, 0);
    }
    for (std::uint32_t offset = 0x120; offset < GameObject::size; offset += 4) {
        vantor::write_u32(rdram, object.address() + offset, 0);
    }
    live_objects_u16_800E87E0.set(rdram, static_cast<std::uint16_t>(live_objects_u16_800E87E0.get(rdram) + 1));
    set_result(ctx, object.address());
}

// Removes the running object at once; its own links stay, so the runner walks on from it.
GAME_FUNCTION(kill_current_object) {
    using namespace game;
    (void)ctx;
    const GameObject object = current(rdram);
    GameObject{rdram, object.next()}.set_previous(object.previous());
    GameObject{rdram, object.previous()}.set_next(object.next());
    const std::uint32_t put = ring_put_u32_800E87DC.get(rdram);
    vantor::write_u32(rdram, put, object.address());
    ring_put_u32_800E87DC.set(rdram, ring_advance(put));
    live_objects_u16_800E87E0.set(rdram, static_cast<std::uint16_t>(live_objects_u16_800E87E0.get(rdram) - 1));
}

// Queues the objects with ids in [a0, a1] (either order) for removal after this frame's run;
// v0 = 0, or 1 when four ranges are queued already or the ends are equal.
GAME_FUNCTION(queue_object_kill_range) {
    using namespace game;
    const auto a = static_cast<std::uint16_t>(argument(rdram, ctx, 0));
    const auto b = static_cast<std::uint16_t>(argument(rdram, ctx, 1));
    const std::uint16_t count = kill_range_count_u16_800E87E4.get(rdram);
    if (count >= 4 || a == b) {
        set_result(ctx, 1);
        return;
    }
    kill_range_low_u16_800E87E8[count].set(rdram, a < b ? a : b);
    kill_range_high_u16_800E87F0[count].set(rdram, a < b ? b : a);
    kill_range_count_u16_800E87E4.set(rdram, static_cast<std::uint16_t>(count + 1));
    set_result(ctx, 0);
}

// Switches the running object to a new step, remembering where `wait_step` returns to.
GAME_FUNCTION(set_object_step) {
    const std::uint32_t step = game::argument(rdram, ctx, 0);
    const std::uint32_t return_step = game::argument(rdram, ctx, 1);
    const GameObject object = current(rdram);
    object.set_return_callback(return_step != 0 ? return_step : object.callback());
    object.set_callback(step);
}

// Counts the wait word down; when it goes negative the object returns to its return step.
GAME_FUNCTION(wait_step) {
    (void)ctx;
    const GameObject object = current(rdram);
    object.set_wait(object.wait() - 1);
    if (object.wait() < 0) {
        object.set_callback(object.return_callback());
    }
}
