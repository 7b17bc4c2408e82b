#pragma once

// Files dropped on the window, or chosen with "Install Mods", become installed mods: the Mods tab
// comes up, a notice shows while the mod system stages the files, any error is reported and
// nothing of that drop is installed, and the player is asked before installed mods are replaced.
// The mod list is refreshed after every installation.
//
// The thread that delivers the drop (the main thread's event pump, or the UI thread after the
// install dialog), with no context open; the overwrite prompt's answer runs later on the UI
// thread. A drop while a game runs is ignored.

#include <filesystem>
#include <vector>

namespace vantorui {

void drop_files(const std::vector<std::filesystem::path>& paths);

}  // namespace vantorui
