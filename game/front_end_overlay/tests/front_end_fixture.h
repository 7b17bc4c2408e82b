#pragma once

// The overlay's screens on the screen rig: every function of the overlay's list bound at its
// address, and the ROM data its screens read (sprite descriptors, the transition picture list,
// name formats, the second frame's rest and the background image), written where the game keeps
// them.

#include <cstdint>
#include <span>
#include <vector>

#include "game/addresses.h"
#include "game/front_end_overlay.h"
#include "testsupport/screen_rig.h"

namespace front_end_test {

namespace button = testsupport::button;
using testsupport::ScreenRig;

inline constexpr std::uint32_t entry_id = 0x4000;
// Every page frame's sprite starts at this x (so at rest it stands where it started).
inline constexpr float frame_x = 16.0f;
inline constexpr double second_frame_rest_x = 160.0;
// Main menu items and page items stand at 40 + 8 n.
inline float item_x(std::uint32_t n) { return 40.0f + 8.0f * static_cast<float>(n); }
inline constexpr float picture_x = 100.0f;
// The transition picture list of the test's ROM.
inline const std::vector<std::uint16_t> transition_list = {10, 11, 12, 0};

// The functions of the overlay's list at their addresses.
struct Listed {
    std::uint32_t address;
    vantor::GameFunction* function;
};
std::span<const Listed> overlay_functions();

// Writes the ROM data that the overlay's screens read.
void write_rom_data(testsupport::ScreenFakes& fakes);

class FrontEndTest : public testsupport::ScreenTest {
protected:
    FrontEndTest();

    game::MenuState menus() { return game::menu_state(rdram.base()); }
    game::PageScroller scroller(std::uint32_t object) { return {rdram.base(), object}; }
    game::ScreenSprite sprite(std::uint32_t object) { return {rdram.base(), object}; }
    // The object the flow creates to enter the menus, with `step` as its first step.
    std::uint32_t enter(std::uint32_t step) { return rig.create(step, entry_id); }
    // Runs `function` once as the step of `object`, as the runner would.
    void run_as(std::uint32_t object, vantor::GameFunction* function);
    // Puts the entry object at rest at `x` with its page controller `step`.
    std::uint32_t resting_page(double x, std::uint32_t step);

    // Where the object with `id` was last drawn.
    double last_drawn_x(std::uint32_t id) const;
};

}  // namespace front_end_test
