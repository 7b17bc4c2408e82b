#pragma once

// A horizontal row of tab buttons with one active tab (or none) and a callback for changes of
// the active tab; the tabbed modal puts one in its header.

#include <functional>
#include <string_view>
#include <vector>

#include "vantorui/basic_elements.h"

namespace vantorui {

class Tab : public Element {
public:
    Tab(ResourceId resource_id, Element* parent, int index, std::string_view caption,
        std::function<void(int)> on_pressed);
    ~Tab() override;

    void process_event(const Event& event) override;
    std::string_view get_type_name() const override { return "Tab"; }

    int get_index() const { return index; }
    bool is_active_tab() const { return is_active; }
    bool is_tab_enabled() const { return enabled; }  // its own flag, whatever its ancestors'
    // Active: primary focus of its container, "checked", and the indicator bar shown.
    void mark(bool active);

private:
    void show_indicator();

    int index;
    std::function<void(int)> on_pressed;
    bool is_active = false;
    Label* label = nullptr;
    Element* indicator = nullptr;
    Style hover_style{no_resource};
    Style checked_style{no_resource};
    Style focus_style{no_resource};
    Style disabled_style{no_resource};
};

class TabSet : public Element {
public:
    TabSet(ResourceId resource_id, Element* parent);
    ~TabSet() override;
    std::string_view get_type_name() const override { return "TabSet"; }

    // A new tab with the next index, which a click makes active (with notification). The first
    // becomes active without notification.
    int add_tab(std::string_view caption);
    void set_change_callback(std::function<void(int)> callback);
    // Nothing for an index past the last tab or the active one; a negative index leaves no tab
    // active. `notify` runs the change callback with the new index.
    void set_active_tab(int index, bool notify);
    int get_active_index() const { return active_index; }
    void focus_active_tab();
    // The first enabled tab from `from` by `step` (+1 or -1), wrapping at both ends; `from` itself
    // when the walk comes back to it enabled; -1 when there is none.
    int get_next_enabled_tab(int from, int step) const;
    // A disabled tab is hidden and cannot take focus; disabling the active tab moves the active
    // tab forward to the next enabled one (or none), with notification.
    void set_tab_enabled(int index, bool enabled);
    const std::vector<Tab*>& get_tabs() const { return tabs; }

private:
    bool is_tab(int index) const { return index >= 0 && index < static_cast<int>(tabs.size()); }

    std::vector<Tab*> tabs;
    int active_index = -1;
    std::function<void(int)> on_change;
};

}  // namespace vantorui
