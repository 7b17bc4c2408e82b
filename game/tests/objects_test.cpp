// The object system on a synthetic console memory: list order, pool exhaustion, kill ranges,
// paused groups, step switches and the runners.

#include "game/objects.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "game/addresses.h"
#include "game/boot.h"
#include "game/call.h"
#include "game/system_library.h"
#include "testsupport/game_harness.h"

namespace {

using game::GameObject;

// Console addresses that the fixture binds to host functions, since an object's callback holds an
// address and not a host pointer. `other_step` shares its function with `recording_step`, so a
// switch between them shows in the callback while the id is still recorded.
constexpr std::uint32_t recording_step = 0x80100000;
constexpr std::uint32_t spawning_step = 0x80100010;
constexpr std::uint32_t other_step = 0x80100020;

// Global because steps are plain functions with a fixed signature and cannot carry a reference to
// the fixture. The fixture's constructor empties it for each test.
std::vector<std::uint32_t> ran;  // ids in the order their steps ran
// Read when spawn_step runs, not when the spawning object is created, so a test may set it at any
// point before the run.
std::uint32_t spawn_id = 0;

void record_step(std::uint8_t* rdram, vantor::RegisterContext*) {
    // Relies on the runner having made the object current before it calls the step.
    ran.push_back(GameObject{rdram, game::current_object_u32_800DB5D0.get(rdram)}.id());
}

// Runs once, creating an object with `spawn_id`.
void spawn_step(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    record_step(rdram, ctx);
    game::call(rdram, ctx, game::address::create_game_object, recording_step, spawn_id, 0);
    // Replacing its own callback is what makes the step run once: from the next frame on the
    // object just records its id.
    GameObject{rdram, game::current_object_u32_800DB5D0.get(rdram)}.set_callback(recording_step);
}

std::string fmt_hex(std::uint32_t value) {
    // Room for eight hex digits and the terminator, enough for any 32-bit value.
    char text[9];
    std::snprintf(text, sizeof text, "%X", value);
    return text;
}

// Gives each test a freshly built pool. The constructor binds the functions, clears the pool's
// memory, writes the name texts and then builds the pool. That order matters, as building the pool
// calls bound functions and reads the texts.
class ObjectSystem : public testsupport::GameCodeTest {
protected:
    ObjectSystem() {
        ran.clear();
        bind({
            {game::address::empty_step, empty_step},
            {game::address::init_object_pool, init_object_pool},
            {game::address::create_game_object, create_game_object},
            {game::address::kill_current_object, kill_current_object},
            {game::address::wait_step, wait_step},
            {game::address::game_sprintf, game_sprintf},
            {recording_step, record_step},
            {spawning_step, spawn_step},
            {other_step, record_step},
        });
        // The pool lies in the memory the game's entry clears.
        std::memset(rdram.base() + (game::boot_cleared_800C6D20 - testsupport::kseg0_base), 0,
                    game::boot_cleared_end_801A2520 - game::boot_cleared_800C6D20);
        rdram.write_string(game::head_name_text_800AA350, "head");
        rdram.write_string(game::tail_name_text_800AA35C, "tail");
        // Takes two addresses, so a created object's name shows both the record it was placed
        // after and its own.
        rdram.write_string(game::object_name_format_800AA38C, "%X>%X");
        call(init_object_pool);
    }

    // `parent` is a switch and not an address: nonzero makes the current object the parent, zero
    // leaves the parent 0. The result is the new record's address, or 0 when the pool is full.
    std::uint32_t create(std::uint32_t id, std::uint32_t step = recording_step, std::uint32_t parent = 0) {
        return call(create_game_object, {step, id, parent});
    }

    // Ids from the head to the tail along the next links.
    std::vector<std::uint32_t> list_ids() {
        std::vector<std::uint32_t> ids;
        // Starts at the head itself, so the result includes the head's id 0 and the tail's id
        // 0xFFFF.
        for (std::uint32_t r = game::list_head_800DB5D8; r != GameObject::none;
             r = GameObject{rdram.base(), r}.next()) {
            ids.push_back(GameObject{rdram.base(), r}.id());
            // The pool has 128 records, so more than 200 ids can only come from a loop in the
            // links. Breaking out turns an endless walk into a test failure.
            if (ids.size() > 200) {
                ADD_FAILURE() << "the list does not end";
                break;
            }
        }
        return ids;
    }

    // Includes the head and the tail, so an empty pool reads 2.
    std::uint16_t live() { return game::live_objects_u16_800E87E0.get(rdram.base()); }

    testsupport::FakeConsoleOs os{rdram};
};

TEST_F(ObjectSystem, a_fresh_pool_holds_only_the_head_and_tail) {
    EXPECT_EQ(list_ids(), (std::vector<std::uint32_t>{0, 0xFFFF}));
    EXPECT_EQ(live(), 2);
    EXPECT_EQ(rdram.read_string(game::list_head_800DB5D8 + GameObject::name_offset), "head");
    EXPECT_EQ(rdram.read_string(game::list_tail_800DB778 + GameObject::name_offset), "tail");
    EXPECT_EQ(GameObject(rdram.base(), game::list_head_800DB5D8).callback(), game::address::empty_step);
}

TEST_F(ObjectSystem, objects_are_kept_in_id_order_and_equal_ids_in_creation_order) {
    const std::uint32_t first = create(0x4000);
    // Created second but placed before `first`, whose id is higher. The later 0x4000 then goes
    // behind the earlier one.
    const std::uint32_t low = create(0x1000);
    const std::uint32_t second = create(0x4000);
    EXPECT_EQ(list_ids(), (std::vector<std::uint32_t>{0, 0x1000, 0x4000, 0x4000, 0xFFFF}));
    EXPECT_EQ(GameObject(rdram.base(), low).next(), first);
    EXPECT_EQ(GameObject(rdram.base(), first).next(), second);
    EXPECT_EQ(GameObject(rdram.base(), second).previous(), first);
    EXPECT_EQ(GameObject(rdram.base(), game::list_tail_800DB778).previous(), second);
    EXPECT_EQ(live(), 5);
}

TEST_F(ObjectSystem, creation_clears_the_record_names_it_and_takes_the_parent_only_when_asked) {
    const std::uint32_t before = game::list_head_800DB5D8;
    // The fixture has already zeroed this memory, so without the poison a field that creation
    // forgot to clear would still read 0. The range starts after the tail and covers the 126
    // records that can be handed out.
    testsupport::poison(rdram, game::list_tail_800DB778 + GameObject::size, 126 * GameObject::size);
    // An arbitrary value is enough, as creation copies it into the parent field.
    game::current_object_u32_800DB5D0.set(rdram.base(), 0x80123450);
    const GameObject child{rdram.base(), create(0x2000, recording_step, 1)};
    const GameObject orphan{rdram.base(), create(0x2000, recording_step, 0)};
    EXPECT_EQ(child.parent(), 0x80123450u);
    EXPECT_EQ(orphan.parent(), 0u);
    // The list held just the head and the tail when `child` was created, so the record before it
    // is the head.
    EXPECT_EQ(rdram.read_string(child.name_address()), fmt_hex(before) + ">" + fmt_hex(child.address()));
    for (const std::uint32_t offset : {0x14u, 0x18u, 0x1Cu, 0x80u, 0x114u, 0x120u, 0x19Cu}) {
        EXPECT_EQ(rdram.read_u32(child.address() + offset), 0u) << offset;
    }
    EXPECT_EQ(rdram.read_u16(child.address() + 0x20), 0u);
    EXPECT_EQ(rdram.read_u8(child.address() + 0x118), 0u);
    // Not initialised by creation.
    EXPECT_EQ(rdram.read_u32(child.address() + 0x58), testsupport::poison_word);
}

TEST_F(ObjectSystem, the_pool_gives_126_records_and_one_more_after_a_removal) {
    std::uint32_t last = 0;
    for (int i = 0; i < 126; ++i) {
        last = create(0x3000);
        ASSERT_NE(last, 0u) << i;
    }
    // The 127th request fails with 0 and leaves the live count at 128.
    EXPECT_EQ(create(0x3000), 0u);
    EXPECT_EQ(live(), 128);
    game::current_object_u32_800DB5D0.set(rdram.base(), last);
    call(kill_current_object);
    EXPECT_EQ(live(), 127);
    // The removed record is the one free place in the pool, so the same address must come back.
    EXPECT_EQ(create(0x3000), last);
    EXPECT_EQ(create(0x3000), 0u);
}

TEST_F(ObjectSystem, kill_ranges_are_ordered_refused_when_empty_and_at_most_four) {
    // The bounds arrive reversed and are stored as 0x4000 and 0x4FFF. A result of 0 means
    // accepted, 1 refused.
    EXPECT_EQ(call(queue_object_kill_range, {0x4FFF, 0x4000}), 0u);
    EXPECT_EQ(rdram.read_u16(0x800E87E8), 0x4000);
    EXPECT_EQ(rdram.read_u16(0x800E87F0), 0x4FFF);
    // Equal bounds are refused and take no slot, so the next accepted range lands in the second
    // entry, two bytes further on at 0x800E87EA.
    EXPECT_EQ(call(queue_object_kill_range, {0x4000, 0x4000}), 1u);
    EXPECT_EQ(call(queue_object_kill_range, {0x10001, 0x2}), 0u);  // low 16 bits: 1..2
    EXPECT_EQ(rdram.read_u16(0x800E87EA), 1);
    EXPECT_EQ(call(queue_object_kill_range, {5, 6}), 0u);
    EXPECT_EQ(call(queue_object_kill_range, {7, 8}), 0u);
    // Four ranges are queued by now: the first, 1..2, 5..6 and 7..8. This one is refused and the
    // count stays at 4.
    EXPECT_EQ(call(queue_object_kill_range, {9, 10}), 1u);
    EXPECT_EQ(game::kill_range_count_u16_800E87E4.get(rdram.base()), 4);
}

TEST_F(ObjectSystem, a_frame_runs_every_object_in_list_order_and_applies_the_queued_kills) {
    create(0x4000);
    create(0x1000);
    create(0x4FFF);
    create(0x5000);
    // Both bounds are inclusive: the objects at 0x4000 and 0x4FFF are removed, while 0x5000
    // survives. They still appear in `ran`, because kills are applied after the steps.
    call(queue_object_kill_range, {0x4FFF, 0x4000});
    call(run_objects);
    EXPECT_EQ(ran, (std::vector<std::uint32_t>{0x1000, 0x4000, 0x4FFF, 0x5000}));
    EXPECT_EQ(list_ids(), (std::vector<std::uint32_t>{0, 0x1000, 0x5000, 0xFFFF}));
    EXPECT_EQ(live(), 4);
    EXPECT_EQ(game::kill_range_count_u16_800E87E4.get(rdram.base()), 0);
    EXPECT_EQ(game::current_object_u32_800DB5D0.get(rdram.base()), GameObject::none);
}

TEST_F(ObjectSystem, paused_groups_do_not_run_but_still_switch_steps_and_die) {
    const GameObject paused{rdram.base(), create(0x1000)};
    create(0x2000);
    create(0xC000);
    create(0xF000);
    paused.set_pending_callback(other_step);
    // Bit 15 requests the switch to the pending callback and is cleared once that is done. Bit 0
    // is there to show that other flags survive, so 0x8001 becomes 0x0001.
    paused.set_flags(0x8001);
    // The top hex digit of an id selects its bit. Bits 0 to 11 are set, which pauses 0x1000 and
    // 0x2000 but leaves 0xC000 and 0xF000 running.
    game::paused_groups_u16_800E87E2.set(rdram.base(), 0x0FFF);
    // Covers a paused object, which must be removed although its step did not run.
    call(queue_object_kill_range, {0x2000, 0x2FFF});
    call(run_objects);
    EXPECT_EQ(ran, (std::vector<std::uint32_t>{0xC000, 0xF000}));
    EXPECT_EQ(paused.callback(), other_step);
    EXPECT_EQ(paused.flags(), 0x0001);
    EXPECT_EQ(list_ids(), (std::vector<std::uint32_t>{0, 0x1000, 0xC000, 0xF000, 0xFFFF}));
}

TEST_F(ObjectSystem, an_object_created_during_the_run_runs_this_frame_only_when_it_lies_ahead) {
    create(0x3000, spawning_step);
    spawn_id = 0x5000;
    call(run_objects);
    // The new 0x5000 lies behind 0x3000 in the list, so the walk still reaches it in this frame.
    EXPECT_EQ(ran, (std::vector<std::uint32_t>{0x3000, 0x5000}));

    ran.clear();
    create(0x6000, spawning_step);
    spawn_id = 0x1000;
    call(run_objects);
    // 0x1000 was inserted at a place the walk had already passed, so it first runs in the next
    // frame. 0x3000 spawns nothing here, as it switched to the recording step in the first run.
    EXPECT_EQ(ran, (std::vector<std::uint32_t>{0x3000, 0x5000, 0x6000}));
    ran.clear();
    call(run_objects);
    EXPECT_EQ(ran, (std::vector<std::uint32_t>{0x1000, 0x3000, 0x5000, 0x6000}));
}

TEST_F(ObjectSystem, the_run_time_of_each_step_is_stored_in_microseconds) {
    const GameObject object{rdram.base(), create(0x3000)};
    os.time = 1000;
    // The console counter runs at 46.875 MHz, so the clock reads before and after a step differ by
    // 46875 counts, which is 1000 microseconds.
    os.time_step = 46875;  // 1000 microseconds per read
    call(run_objects);
    EXPECT_EQ(object.run_time(), 1000u);
}

TEST_F(ObjectSystem, the_system_runner_calls_only_ids_from_0xF000_and_leaves_kills_queued) {
    create(0x1000);
    // 0xEFFF is the highest id that must be skipped, and 0xFFFE is the highest below the tail's.
    create(0xEFFF);
    create(0xF000);
    create(0xFFFE);
    call(queue_object_kill_range, {0x1000, 0x1001});
    call(run_system_objects);
    EXPECT_EQ(ran, (std::vector<std::uint32_t>{0xF000, 0xFFFE}));
    EXPECT_EQ(game::kill_range_count_u16_800E87E4.get(rdram.base()), 1);
}

TEST_F(ObjectSystem, set_object_step_keeps_the_replaced_step_as_the_return_step_unless_given_one) {
    const GameObject object{rdram.base(), create(0x3000)};
    game::current_object_u32_800DB5D0.set(rdram.base(), object.address());
    // A second argument of 0 stores the step being replaced, here `recording_step`, as the return
    // step. The next call passes a nonzero one, which is stored instead of the replaced
    // `other_step`.
    call(set_object_step, {other_step, 0});
    EXPECT_EQ(object.callback(), other_step);
    EXPECT_EQ(object.return_callback(), recording_step);
    call(set_object_step, {recording_step, spawning_step});
    EXPECT_EQ(object.return_callback(), spawning_step);
}

TEST_F(ObjectSystem, a_wait_of_n_frames_runs_the_next_step_n_plus_2_frames_later) {
    for (const std::int32_t wait : {0, 1, 3}) {
        ran.clear();
        const GameObject object{rdram.base(), create(0x3000, other_step)};
        game::current_object_u32_800DB5D0.set(rdram.base(), object.address());
        call(set_object_step, {game::address::wait_step, recording_step});
        object.set_wait(wait);
        // With a wait of 3, frames 1 to 4 pass in wait_step and frame 5 runs the recording step.
        // The limit of 10 makes a wait that never ends fail instead of hanging.
        int frames = 0;
        while (ran.empty() && frames < 10) {
            call(run_objects);
            ++frames;
        }
        EXPECT_EQ(frames, wait + 2) << wait;
        // run_objects leaves no current object, so it has to be set again for the kill. Without
        // the removal, this object would record its id in the first frame of the next round and
        // spoil its count.
        game::current_object_u32_800DB5D0.set(rdram.base(), object.address());
        call(kill_current_object);
    }
}

TEST_F(ObjectSystem, an_object_whose_step_is_the_kill_routine_removes_itself_on_its_next_call) {
    create(0x3000, game::address::kill_current_object);
    create(0x4000);
    call(run_objects);
    // The walk goes on to 0x4000 although the record it stood on was removed in the middle of its
    // own step.
    EXPECT_EQ(list_ids(), (std::vector<std::uint32_t>{0, 0x4000, 0xFFFF}));
    EXPECT_EQ(ran, (std::vector<std::uint32_t>{0x4000}));
}

}  // namespace
