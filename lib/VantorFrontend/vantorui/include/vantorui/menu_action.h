#pragma once

// The menu actions that keys stand for: Return accepts, F applies, F15 goes back, Escape toggles
// the menu, F16 and F17 switch tabs (controller buttons bound to menu inputs send these keys).

#include <cstdint>

namespace vantorui {

enum class MenuAction : std::uint32_t { None = 0, Accept, Apply, Back, Toggle, TabLeft, TabRight };

// The action of an engine key identifier; None for a key outside the table.
MenuAction get_menu_action(int key_identifier);

}  // namespace vantorui
