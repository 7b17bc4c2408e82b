#pragma once

// Full-screen dialogs, each alone in a UI context of its own: a dimming overlay, a centred window
// with a header bar and a body, and along the bottom of the screen a bar of hints that shows,
// for the player's current device, the buttons or keys of the modal's menu actions. The tabbed
// modal puts a tab bar in its header; each tab builds its page into the body when it becomes the
// current one, and may refuse to be left.
//
// Modals live on the UI thread. They are created hidden and live until the UI shuts down.

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "vantorui/config_page.h"
#include "vantorui/tabs.h"

namespace vantorui {

// Given to every modal and kept; the program's modals all pass 0.
enum class ModalType : std::uint32_t { Default = 0 };

// Why a tab is being left: another tab was chosen (also when the modal opens again), or the modal
// closes.
enum class TabCloseContext : std::uint32_t { TabSwitch = 0, ModalClose = 1 };

struct TabContext {
    std::string name;  // the caption
    std::string id;
    std::function<void(ContextId, Element*)> create_page;  // builds the page into the body
    std::function<bool(TabCloseContext)> can_close;        // optional; false keeps the tab
    std::function<void(TabCloseContext)> on_close;         // optional
};

// The dimmed area under the window; a click on it does nothing.
class ModalOverlay : public Element {
public:
    ModalOverlay(ResourceId resource_id, Element* parent);
    ~ModalOverlay() override;
    std::string_view get_type_name() const override { return "ModalOverlay"; }
};

class Modal : public Element {
public:
    Modal(ResourceId resource_id, Element* parent, ModalType type);
    ~Modal() override;

    void process_event(const Event& event) override;
    std::string_view get_type_name() const override { return "Modal"; }

    // Shows the modal's context when it is not shown.
    virtual void open();
    // Hides the modal and its context, then runs the close callback; true when it closed.
    virtual bool close();

    // Replaces the action's callback and label, or adds them; an empty label gives no hint.
    void add_menu_action(MenuAction action, std::function<void()> callback, std::string label);
    void set_close_callback(std::function<void()> callback);
    // Rebuilds the hint bar for the current device and profile.
    void render_action_hints();

    bool is_open() const { return open_state; }
    ContextId get_context() const { return context; }
    Element* get_window() const { return window; }
    ConfigHeaderFooter* get_header() const { return header; }
    Element* get_body() const { return body; }
    Element* get_hint_bar() const { return hint_bar; }
    ModalType get_modal_type() const { return modal_type; }
    // The device the hints were last rendered for (0 controller, 1 keyboard, 2 none), and the
    // profile (-1 none).
    std::int32_t get_hint_device() const { return hint_device; }
    std::int32_t get_hint_profile() const { return hint_profile; }

private:
    struct MenuActionEntry {
        std::function<void()> callback;
        std::string label;
    };
    struct HintSource {
        std::int32_t device;
        std::int32_t profile;
    };
    static HintSource current_hint_source();
    void add_hint(const MenuActionEntry& entry, MenuAction action);

    bool open_state = false;
    Element* window = nullptr;
    ConfigHeaderFooter* header = nullptr;
    ModalOverlay* overlay = nullptr;
    Element* body = nullptr;
    Element* hint_bar = nullptr;
    ModalType modal_type;
    std::function<void()> close_callback;
    std::unordered_map<MenuAction, MenuActionEntry> menu_actions;
    std::int32_t hint_device = 2;
    std::int32_t hint_profile = -1;
    ContextId context;
};

class TabbedModal : public Modal {
public:
    TabbedModal(ResourceId resource_id, Element* parent, ModalType type);
    ~TabbedModal() override;

    void process_event(const Event& event) override;
    std::string_view get_type_name() const override { return "TabbedModal"; }

    // Also leaves the current tab for the tab bar's active one, if the current tab lets it go.
    void open() override;
    // False, and nothing changes, when the current tab refuses to be left.
    bool close() override;

    void add_tab(std::string name, std::string id, std::function<void(ContextId, Element*)> create_page,
                 std::function<bool(TabCloseContext)> can_close, std::function<void(TabCloseContext)> on_close);
    // The tab bar's index of the tab; the first call makes the tab bar.
    int initialize_tab(TabContext& tab);
    void select_tab(int index);
    // The first tab with the id; nothing when no tab has it.
    void select_tab_by_id(const std::string& id);
    void set_tab_enabled(const std::string& id, bool enabled);

    TabSet* get_tab_set() const { return tab_set; }
    const std::vector<TabContext>& get_tabs() const { return tabs; }
    int get_current_tab() const { return current_tab; }

private:
    bool is_tab(int index) const { return index >= 0 && index < static_cast<int>(tabs.size()); }
    int find_tab(const std::string& id) const;
    // The tab bar's change callback: the tab bar goes back when the current tab refuses to go.
    void change_tab(int index);
    void step_tab(int direction);
    void build_page();

    std::vector<TabContext> tabs;
    TabSet* tab_set = nullptr;
    int rendered_tab = -1;
    int current_tab = -1;
};

// A new context holding a hidden modal, closed again; the context is not shown.
Modal* create_modal(ModalType type);
TabbedModal* create_tabbed_modal(ModalType type);

}  // namespace vantorui
