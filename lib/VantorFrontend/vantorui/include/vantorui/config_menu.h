#pragma once

// The configuration modal: the one settings window, a tabbed modal with a tab per registered
// page, and the option stores (`vantor::config::Config`) behind the pages. Start-up registers the
// tabs and creates the stores (config_tabs.h), then `finalize` loads every store's file and
// "controls.json"; the UI's start then builds the modal with `init_modal`.
//
// Threads: registration and `finalize` run on the start-up thread before the UI exists; the modal,
// the pages and every later change of a store run on the UI thread. Other threads hand their
// changes over with `queue_config_change`, which the UI frame applies. Misuse throws
// std::runtime_error with a fixed English message; nothing here catches it.

#include <functional>
#include <string>
#include <string_view>

#include "vantor/config/config.h"
#include "vantorui/modal.h"

namespace vantorui::config {

using vantor::config::Config;
using vantor::config::ConfigValue;

// A page builds itself under the parent in the given context; `can_close` (optional) may keep the
// tab, and the modal, where they are; `on_close` (optional) runs once the tab was left.
void register_config_tab(std::string name, std::string id, std::function<void(ContextId, Element*)> create_contents,
                         std::function<bool(TabCloseContext)> can_close, std::function<void(TabCloseContext)> on_close);

// Loads every store, in creation order, then the input profiles of "controls.json" in the
// application folder. Throws "Configurations have already been loaded." on a second call.
void finalize();
bool configs_loaded();

// Turns the registrations into tabs (the first one active) with the Quit and X buttons in the
// header, in a hidden context of its own. Needs `finalize`; once per UI start.
void init_modal();
// The UI's teardown, before the contexts go: the modal is forgotten, so a UI started again builds
// it anew.
void release_config_modal();

bool has_config_modal();
void open_config_modal();
// An id no tab has changes nothing.
void select_config_tab(const std::string& id);
ContextId get_config_modal_context();
TabbedModal& get_config_modal();

// A store for a page and its tab: edits of a store without confirmation take effect at once and
// are saved when the tab is left; a confirming store keeps them pending until applied, and its tab
// asks to apply or discard them before it is left. The reference stays valid for the life of the
// process.
Config& create_config_tab(const std::string& name, const std::string& id, bool requires_confirmation);
// The first store with the id; throws "Could not find config with ID '<id>'." when none has it.
Config& get_config(std::string_view id);
// The same, null when none has it.
Config* find_config(std::string_view id);

// Forgets every registration, store and module flag, for a process that builds its tabs again
// (tests). Not while the UI runs.
void clear_config_tabs();

// Any thread: a change of the stores to make on the UI thread, at its next frame, in queueing
// order.
void queue_config_change(std::function<void()> change);
// The UI frame: runs the changes queued so far.
void run_queued_config_changes();

}  // namespace vantorui::config
