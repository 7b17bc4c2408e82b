#pragma once

// The car harness with the game's object system running: the memory the game's entry clears
// cleared, the pool set up, objects created as the game creates them (children of the current
// object when asked), frames run by the object runner, and the sprite animation played by a
// stand-in that marks an animation played out after a set number of frames.

#include <cstdint>
#include <map>
#include <vector>

#include "car_harness.h"
#include "game/objects.h"
#include "testsupport/game_harness.h"

namespace car_test {

class ObjectStage : public CarTest {
protected:
    ObjectStage();

    // What the game's entry does before any object runs: clears its memory and sets the pool up.
    void boot_objects();

    // An object with a callback and an id; with a parent, the parent's child.
    game::GameObject create(std::uint32_t callback, std::uint32_t id, std::uint32_t parent = 0);
    // One frame of every object's step.
    void frame();
    // The live objects with ids in [low, high], in list order.
    std::vector<game::CarModelObject> live(std::uint32_t low, std::uint32_t high);

    // Frames an animation plays before it is played out.
    int animation_frames = 3;

    testsupport::FakeConsoleOs os{rdram};

private:
    std::map<std::uint32_t, int> animation_played_;
};

}  // namespace car_test
