#pragma once

// What start-up, the platform callbacks and the autoboot hook need of the menus, in the least
// form that serves a program without them: the launcher's update hook and the main volume. Each
// goes away when the UI layer that owns it lands.

#include <functional>

namespace vantor::interim {

// The launcher: shown until a game starts, as the UI shows it. While it is shown, every update
// calls the installed callback (the autoboot hook).
void set_launcher_callback(std::function<void()> callback);
void update_launcher();

// The sound page's "main_volume" (0 to 100) at its default, as no page can change it yet.
double get_main_volume();

}  // namespace vantor::interim
