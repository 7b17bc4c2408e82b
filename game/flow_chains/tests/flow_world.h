#pragma once

// A frame-by-frame stage for the flow's chains: the real flow steps, object system and scene
// requests, the main loop's flow and object passes, fakes that record the loads, stops and fades,
// a controller thread that answers the flow's mailboxes, and scripted screens bound at the
// screens' game addresses that report through `screen_result` after a set number of frames.
// A test may have the front-end overlay follow the runtime's rule: bound from the ROM-read hook's
// load on until a read reaches into its code, and fatal to the test when reached unloaded.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "enhancements/game_hooks.h"
#include "game/flow_chains.h"
#include "testsupport/game_harness.h"

namespace flow_test {

struct Call {
    std::string name;
    std::array<std::uint32_t, 4> args;
};

// One report of a scripted screen on its `frame`-th run (1 = the frame it was created in).
struct Report {
    int frame = 1;
    std::optional<std::int8_t> result;
    std::optional<std::int8_t> subresult;
    std::function<void(std::uint8_t*)> effect;
};

inline Report report(int frame, std::int8_t result) {
    Report r;
    r.frame = frame;
    r.result = result;
    return r;
}
inline Report report(int frame, std::int8_t result, std::int8_t subresult) {
    Report r = report(frame, result);
    r.subresult = subresult;
    return r;
}
inline Report effect(int frame, std::function<void(std::uint8_t*)> what) {
    Report r;
    r.frame = frame;
    r.effect = std::move(what);
    return r;
}

// What the fakes saw and what they answer; reset for every test.
struct World {
    std::vector<Call> calls;
    std::deque<std::uint32_t> randoms;  // next_random's answers (then the draw count)
    int random_draws = 0;
    std::map<std::uint32_t, std::vector<Report>> screens;          // by object step
    std::vector<std::uint32_t> posted;                             // mailbox addresses, in order
    std::map<std::int16_t, std::deque<std::int16_t>> pak_answers;  // by request code (then 0)
    bool hold_requests = false;
    std::vector<std::uint32_t> pending;
    // Under the overlay rule: the hook that every read passes, and whether the overlay's own
    // screens run once it is loaded (else the scripted ones stand in for them).
    vantor::GameHooks* overlay_hooks = nullptr;
    bool real_overlay_screens = false;

    std::vector<Call> calls_to(const std::string& name) const;
    std::size_t count(const std::string& name) const { return calls_to(name).size(); }
    // Names of the recorded calls in order, without the object runner's own.
    std::vector<std::string> names() const;
};
World& world();

class FlowChainTest : public testsupport::GameCodeTest {
protected:
    FlowChainTest();
    ~FlowChainTest() override;

    // From now on the overlay is bound only while the ROM-read hook has it loaded (it starts
    // unloaded, as after the game's start); a call of one of its routines while it is not
    // loaded, which would end the program, throws. With `real_screens` the overlay's own
    // functions run at its screens' addresses.
    enum class OverlayScreens { scripted, real };
    void follow_overlay_rule(OverlayScreens screens = OverlayScreens::scripted);
    // The reads of the front-end load and of the race load, as the flow makes them.
    void read_front_end_overlay();
    void read_race_block();
    bool overlay_loaded() const { return hooks_.frontend_overlay_loaded(); }

    std::uint32_t step() const;
    void set_step(std::uint32_t step);
    // One pass of the main loop: the controller thread's cycle, the flow step, the objects.
    void run_frame();
    void run_frames(int frames);
    // Runs until the flow's step is `step`; the frames run, or -1 after `limit` frames.
    int run_until(std::uint32_t step, int limit = 200);
    // START pressed by players (bit 0 player 0, bit 1 player 1) during the next frame.
    void press_start(std::uint32_t players);

    // Objects in the list (between its ends) by step and id.
    struct LiveObject {
        std::uint32_t step;
        std::uint32_t id;
        std::uint32_t parent;
    };
    std::vector<LiveObject> objects() const;
    bool has_object(std::uint32_t step) const;

    std::vector<std::uint32_t> trace;  // the step of every frame run, in order

private:
    vantor::GameHooks hooks_{{}};
};

}  // namespace flow_test
