/*
 * Keeps the state behind the settings modal: the registered tabs, the config stores found by id,
 * the modal pointer and a queue of changes. The order of calls matters: tabs are registered,
 * finalize loads the stores and input profiles, then init_modal turns the registrations into tabs.
 * When a tab with a store closes, can_close_page may hold it back with a prompt, and close_page
 * applies the edits of pages that need no confirmation. clear_config_tabs drops all of this, so
 * that the sequence can start again.
 */
#include "vantorui/config_menu.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

#include "config_tabs_state.h"
#include "vantor/app_folder.h"
#include "vantor/runtime.h"
#include "vantorinput/controls_file.h"
#include "vantorui/button.h"
#include "vantorui/options_page.h"
#include "vantorui/prompt.h"
#include "vantorui/ui_state.h"

namespace vantorui::config {

namespace {

// What a tab needs until init_modal hands it to the modal. The close callbacks may be empty, as
// they are for a tab that has nothing to check.
struct ConfigTabRegistration {
    std::string name;
    std::string id;
    std::function<void(ContextId, Element*)> create_contents;
    std::function<bool(TabCloseContext)> can_close;
    std::function<void(TabCloseContext)> on_close;
};

// A deque: the stores keep their addresses as more are created, so references handed out stay
// valid.
std::vector<ConfigTabRegistration> registrations;
// Pairs of id and store. Entries are only appended or cleared all at once; erasing one from the
// middle would break the references to the others.
std::deque<std::pair<std::string, Config>> config_registry;
// Set at the end of finalize, required by init_modal and reset by clear_config_tabs.
bool loaded = false;
// Made on the renderer's thread when the UI starts; the main thread's event handling asks for it
// from the start.
std::atomic<TabbedModal*> config_modal{nullptr};

// Guards the queued changes: any thread queues, the UI thread runs them.
std::mutex queued_changes_mutex;
std::vector<std::function<void()>> queued_changes;

constexpr std::uint32_t header_button_size = 56;

TabbedModal& initialized_modal() {
    if (config_modal == nullptr) {
        throw std::runtime_error("Config modal has not been initialized.");
    }
    return *config_modal.load();
}

// Closes the modal, with its context open for the changes the close makes.
void close_config_modal() {
    TabbedModal& modal = initialized_modal();
    const ContextScope scope{modal.get_context()};
    modal.close();
}

// A confirming page with pending edits asks to apply or discard them first; after either the
// user stays on the tab, or the modal closes when that was the request.
bool can_close_page(const std::string& id, const std::string& name, TabCloseContext why) {
    Config& config = get_config(id);
    // Pages without confirmation may close even with pending edits, because close_page applies
    // those.
    if (!config.requires_confirmation() || !config.has_pending_changes()) {
        return true;
    }
    // The refused close does not resume by itself, so after a ModalClose the answer has to start
    // it again. For other reasons nothing more happens here.
    const auto then = [why] {
        if (why == TabCloseContext::ModalClose) {
            close_config_modal();
        }
    };
    open_choice_prompt(
        name + " options have unapplied changes.", "Would you like to apply or discard the changes?", "Apply",
        "Discard",
        [id, then] {
            // The answer comes after this function has returned, so the callbacks hold the id and
            // look the store up anew instead of keeping a reference.
            get_config(id).apply_changes();
            then();
        },
        [id, then] {
            get_config(id).revert_changes();
            then();
        },
        ButtonStyle::Success, ButtonStyle::Danger, true, PromptEscape::Dismiss);
    // The prompt has only been opened at this point. Refusing now keeps the tab in place until the
    // user answers.
    return false;
}

// Counterpart of can_close_page: pages that require confirmation have had their edits settled by
// the prompt, so only the others are applied here.
void close_page(const std::string& id) {
    Config& config = get_config(id);
    if (!config.requires_confirmation()) {
        config.apply_changes();
    }
}

}  // namespace

// The order of registration becomes the order of the tabs. A tab registered after init_modal has
// copied the list does not reach that modal.
void register_config_tab(std::string name, std::string id, std::function<void(ContextId, Element*)> create_contents,
                         std::function<bool(TabCloseContext)> can_close,
                         std::function<void(TabCloseContext)> on_close) {
    registrations.push_back(
        {std::move(name), std::move(id), std::move(create_contents), std::move(can_close), std::move(on_close)});
}

// Call it once, after the tabs are created: a store created later is not loaded. The flag is set
// last, so if loading throws, it stays false and finalize can be called again.
void finalize() {
    if (loaded) {
        throw std::runtime_error("Configurations have already been loaded.");
    }
    for (auto& entry : config_registry) {
        entry.second.load_config();
    }
    vantorinput::load_input_profiles(vantor::get_app_folder() / "controls.json");
    loaded = true;
}

bool configs_loaded() { return loaded; }

void init_modal() {
    if (!loaded) {
        throw std::runtime_error("Configurations have not been loaded. Call vantorui::config::finalize() first.");
    }
    if (config_modal != nullptr) {
        throw std::runtime_error("Config modal has already been initialized.");
    }
    TabbedModal* modal = create_tabbed_modal(ModalType::Default);
    // Published before the tabs are added, so code that runs while they are built can already ask
    // for the modal.
    config_modal = modal;
    const ContextId context = modal->get_context();
    // Element constructors such as ConfigPage's ask for the current context, so the modal's
    // context has to be open while tab contents and header buttons are made.
    context.open();
    for (const ConfigTabRegistration& tab : registrations) {
        modal->add_tab(tab.name, tab.id, tab.create_contents, tab.can_close, tab.on_close);
    }
    modal->select_tab(0);

    Container* right = modal->get_header()->get_right();
    auto* quit = context.create_element<IconButton>(right, "icons/Quit.svg", ButtonStyle::Basic, header_button_size);
    quit->add_pressed_callback([] {
        // A running game gets a prompt before quitting; with no game started the program quits at
        // once.
        if (vantor::is_game_started()) {
            open_quit_game_prompt();
        } else {
            vantor::quit();
        }
    });
    auto* close = context.create_element<IconButton>(right, "icons/X.svg", ButtonStyle::Basic, header_button_size);
    close->add_pressed_callback([] { close_config_modal(); });
    context.close();
}

// Forgets the pointer without destroying the modal. Registrations, stores and the loaded flag
// remain, so init_modal can run again without another finalize.
void release_config_modal() { config_modal = nullptr; }

bool has_config_modal() { return config_modal != nullptr; }

void open_config_modal() {
    TabbedModal& modal = initialized_modal();
    const ContextScope scope{modal.get_context()};
    modal.open();
}

void select_config_tab(const std::string& id) {
    if (config_modal == nullptr) {
        throw std::runtime_error("No tab with ID '" + id + "' has been added to the config modal.");
    }
    TabbedModal* modal = config_modal.load();
    const ContextScope scope{modal->get_context()};
    modal->select_tab_by_id(id);
}

ContextId get_config_modal_context() { return initialized_modal().get_context(); }

TabbedModal& get_config_modal() { return initialized_modal(); }

// Creates a store and a standard options tab for it. The store goes in first, and the tab's
// callbacks carry only the id, finding the store when they run. Ids should be unique: with two
// stores of the same id, lookups reach only the first, though the returned reference is to the
// second.
Config& create_config_tab(const std::string& name, const std::string& id, bool requires_confirmation) {
    config_registry.emplace_back(id, Config{name, id, requires_confirmation});
    Config& created = config_registry.back().second;
    register_config_tab(
        name, id,
        [id](ContextId context, Element* parent) {
            Config* config = find_config(id);
            if (config == nullptr) {
                throw std::runtime_error("No config with ID '" + id + "' has been added to the config modal.");
            }
            context.create_element<ConfigPageOptionsMenu>(parent, config, 1);
        },
        [id, name](TabCloseContext why) { return can_close_page(id, name, why); },
        [id](TabCloseContext) { close_page(id); });
    return created;
}

// Searches from the front and returns null for an unknown id, for callers that handle absence
// themselves; get_config throws instead.
Config* find_config(std::string_view id) {
    for (auto& entry : config_registry) {
        if (entry.first == id) {
            return &entry.second;
        }
    }
    return nullptr;
}

Config& get_config(std::string_view id) {
    if (Config* config = find_config(id)) {
        return *config;
    }
    throw std::runtime_error("Could not find config with ID '" + std::string{id} + "'.");
}

void queue_config_change(std::function<void()> change) {
    std::lock_guard lock{queued_changes_mutex};
    queued_changes.push_back(std::move(change));
}

void run_queued_config_changes() {
    std::vector<std::function<void()>> changes;
    {
        std::lock_guard lock{queued_changes_mutex};
        // Takes the whole batch at once. If three changes are queued and the second queues a
        // fourth, this call runs three and the next call runs the fourth.
        changes.swap(queued_changes);
    }
    // Run without the lock: a change may queue the next one.
    for (const auto& change : changes) {
        change();
    }
}

// Destroys the stores, so references and pointers from get_config, find_config and
// create_config_tab must not be used afterwards. The modal itself is only forgotten, not closed or
// deleted.
void clear_config_tabs() {
    registrations.clear();
    config_registry.clear();
    loaded = false;
    config_modal = nullptr;
    {
        std::lock_guard lock{queued_changes_mutex};
        queued_changes.clear();
    }
    clear_general_and_sound_tabs();
    clear_graphics_tab();
}

}  // namespace vantorui::config
