#include "vantorui/menus.h"

#include "vantorinput/frontend_hooks.h"
#include "vantorui/assign_players_modal.h"
#include "vantorui/config_tabs.h"
#include "vantorui/controls_page.h"
#include "vantorui/launcher.h"
#include "vantorui/menu_hooks.h"
#include "vantorui/mod_menu.h"

namespace vantorui {

void install_menus() {
    MenuHooks hooks = menu_hooks();
    hooks.init_launcher = &init_launcher;
    hooks.init_assign_players_modal = &init_assign_players_modal;
    hooks.init_config_modal = &config::init_modal;
    hooks.release_menus = [] {
        release_launcher();
        release_mod_menu();
        release_assign_players_modal();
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

    // The input mapping closes the player-assignment modal once an assignment ends and has the
    // controls page show the new players. It asks from the main thread's event pump; the modal
    // and the page belong to the UI thread, so both wait for its next frame, in that order.
    vantorinput::FrontendHooks input_hooks = vantorinput::frontend_hooks();
    input_hooks.close_assign_players_modal = [] { config::queue_config_change(&close_assign_players_modal); };
    input_hooks.request_controls_update = [] {
        config::queue_config_change([] {
            if (ConfigPageControls* page = get_current_controls_page()) {
                page->request_update();
            }
        });
    };
    vantorinput::set_frontend_hooks(std::move(input_hooks));
}

}  // namespace vantorui
