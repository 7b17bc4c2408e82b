#include "vantorui/menus.h"

#include "vantorui/config_tabs.h"
#include "vantorui/launcher.h"
#include "vantorui/menu_hooks.h"
#include "vantorui/mod_menu.h"

namespace vantorui {

void install_menus() {
    MenuHooks hooks = menu_hooks();
    hooks.init_launcher = &init_launcher;
    hooks.init_config_modal = &config::init_modal;
    hooks.release_menus = [] {
        release_launcher();
        release_mod_menu();
        config::release_config_modal();
    };
    hooks.run_queued_changes = &config::run_queued_config_changes;
    hooks.get_launcher_context = &get_launcher_context;
    hooks.update_launcher = &update_launcher;
    hooks.get_config_modal_context = [] {
        return config::has_config_modal() ? config::get_config_modal_context() : no_context;
    };
    hooks.open_config_modal = &config::open_config_modal;
    hooks.get_background_input_mode = &config::get_background_input_mode;
    hooks.get_debug_mode = &config::get_debug_mode;
    set_menu_hooks(std::move(hooks));
}

}  // namespace vantorui
