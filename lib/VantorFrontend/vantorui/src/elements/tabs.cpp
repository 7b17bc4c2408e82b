/*
 * Builds a horizontal row of tabs in which at most one is active, with a line under the active
 * one. A click travels from the Tab through its on_pressed function to TabSet::set_active_tab,
 * which records the index, re-marks each tab and then tells the owner through on_change. A tab's
 * index is its position in the tabs vector, and an active index of -1 means that no tab is
 * selected. Disabling the active tab moves the selection to the next enabled one.
 */
#include "vantorui/tabs.h"

namespace vantorui {

namespace {

constexpr std::uint32_t tab_events = event_mask(EventType::Click) | event_mask(EventType::Focus) |
                                     event_mask(EventType::Hover) | event_mask(EventType::Enable);

}  // namespace

// Tab --------------------------------------------------------------------------------------------

Tab::Tab(ResourceId resource_id, Element* parent, int tab_index, std::string_view caption,
         std::function<void(int)> pressed)
    : Element(resource_id, parent, tab_events, "button", false), index(tab_index), on_pressed(std::move(pressed)) {
    set_focusable(true);
    set_display(1);
    set_position(1);
    set_margin(0.0f, Unit::Dp);
    set_padding_top(20.0f, Unit::Dp);
    set_padding_bottom(20.0f, Unit::Dp);
    set_padding_left(24.0f, Unit::Dp);
    set_padding_right(24.0f, Unit::Dp);
    set_tab_index_auto();
    set_cursor(1);
    set_color(theme::Color::TextInactive);
    set_background_color(theme::Color::Transparent);
    set_opacity(1.0f);

    hover_style.set_color(theme::Color::WhiteA80);
    checked_style.set_color(theme::Color::White);
    focus_style.set_color(theme::Color::WhiteA80);
    disabled_style.set_cursor(0);
    disabled_style.set_color(theme::Color::TextDim);
    disabled_style.set_opacity(0.5f);
    add_style(&hover_style, "hover");
    add_style(&checked_style, "checked");
    add_style(&focus_style, "focus");
    add_style(&disabled_style, "disabled");

    const ContextId context = get_current_context();
    label = context.create_element<Label>(this, std::string{caption}, theme::Typography::Heading3);
    indicator = context.create_element<Element>(this);
    indicator->set_display(1);
    indicator->set_position(0);
    indicator->set_height(2.0f, Unit::Dp);
    indicator->set_bottom(2.0f, Unit::Dp);
    indicator->set_left(0.0f, Unit::Dp);
    indicator->set_right(0.0f, Unit::Dp);
    indicator->set_background_color(theme::Color::Transparent);
}

Tab::~Tab() = default;

void Tab::show_indicator() {
    indicator->set_background_color(is_active && enabled ? theme::Color::BorderSolid : theme::Color::Transparent);
}

// Applies the flag to the primary focus, the "checked" style and the indicator. is_active is set
// first because show_indicator reads it.
void Tab::mark(bool active) {
    is_active = active;
    set_as_primary_focus(active);
    set_style_enabled("checked", active);
    show_indicator();
}

void Tab::process_event(const Event& event) {
    switch (event.type) {
        case EventType::Click:
            on_pressed(index);
            break;
        case EventType::Focus:
            set_style_enabled("focus", std::get<EventFocus>(event.variant).active);
            if (std::get<EventFocus>(event.variant).active) {
                // Starts the pulse: the Update case queues the next update itself for as long as
                // the "focus" style is on.
                queue_update();
            } else {
                show_indicator();  // not left at the last pulse colour
            }
            break;
        case EventType::Hover:
            set_style_enabled("hover", std::get<EventHover>(event.variant).active);
            break;
        case EventType::Enable: {
            // The indicator is coloured from the event's flag here, not through show_indicator,
            // which reads the enabled member.
            const bool enabled_now = std::get<EventEnable>(event.variant).active;
            set_style_enabled("disabled", !enabled_now);
            indicator->set_background_color(is_active && enabled_now ? theme::Color::BorderSolid
                                                                     : theme::Color::Transparent);
            break;
        }
        case EventType::Update:
            // Once the focus is gone the chain ends, because nothing queues another update. The
            // pulse colour is written into focus_style itself, so apply_styles has to follow for
            // it to show.
            if (is_style_enabled("focus")) {
                const Color pulse = get_pulse_color(focus_pulse_period_ms);
                focus_style.set_color(pulse);
                if (is_active) {
                    indicator->set_background_color(pulse);
                } else {
                    indicator->set_background_color(theme::Color::Transparent);
                }
                apply_styles();
                queue_update();
            }
            break;
        default:
            break;
    }
}

// TabSet -----------------------------------------------------------------------------------------

TabSet::TabSet(ResourceId resource_id, Element* parent) : Element(resource_id, parent, 0, "div", false) {
    set_display(5);
    set_flex_direction(0);
    set_justify_content(0);
    set_align_items(4);
    set_gap(0.0f, Unit::Dp);
    set_as_nav_container(NavContainerType::Horizontal);
}

TabSet::~TabSet() = default;

int TabSet::add_tab(std::string_view caption) {
    const int index = static_cast<int>(tabs.size());
    // The callback captures this, so the set must outlive its tabs. A click passes notify as true,
    // while the first tab becomes active here without a call to on_change.
    Tab* tab = get_current_context().create_element<Tab>(this, index, caption,
                                                         [this](int pressed) { set_active_tab(pressed, true); });
    tabs.push_back(tab);
    if (active_index < 0) {
        active_index = 0;
        tab->mark(true);
    } else {
        tab->mark(false);
    }
    return index;
}

void TabSet::set_change_callback(std::function<void(int)> callback) { on_change = std::move(callback); }

// Negative values become -1 and clear the selection; an index past the end or equal to the current
// one changes nothing. on_change runs last, when all tabs are already marked, so it sees the
// finished state.
void TabSet::set_active_tab(int index, bool notify) {
    if (index < 0) {
        index = -1;
    }
    if (index >= static_cast<int>(tabs.size()) || index == active_index) {
        return;
    }
    active_index = index;
    for (Tab* tab : tabs) {
        tab->mark(tab->get_index() == active_index);
    }
    if (notify && on_change) {
        on_change(active_index);
    }
}

void TabSet::focus_active_tab() {
    if (is_tab(active_index)) {
        tabs[static_cast<std::size_t>(active_index)]->focus();
    }
}

// Walks from the start tab in strides of step, wrapping at both ends, and returns the first
// enabled tab or -1. With three tabs, from 2 and step 1, the index goes to 3, wraps to 0, then
// tries 1. Coming back to the start ends the search, so that tab is returned only when no other
// tab visited is enabled.
int TabSet::get_next_enabled_tab(int from, int step) const {
    const int count = static_cast<int>(tabs.size());
    const auto enabled_at = [this](int index) {
        return is_tab(index) && tabs[static_cast<std::size_t>(index)]->is_tab_enabled();
    };
    int index = from;
    for (int visited = 0; visited < count; ++visited) {
        index += step;
        if (index < 0) {
            index = count - 1;
        } else if (index >= count) {
            index = 0;
        }
        if (index == from) {
            return enabled_at(from) ? from : -1;
        }
        if (enabled_at(index)) {
            return index;
        }
    }
    return -1;
}

void TabSet::set_tab_enabled(int index, bool enabled) {
    if (!is_tab(index)) {
        return;
    }
    Tab* tab = tabs[static_cast<std::size_t>(index)];
    tab->set_enabled(enabled);
    tab->set_focusable(enabled);
    if (enabled) {
        tab->set_display(1);
    } else {
        tab->set_display(0);
        tab->set_as_primary_focus(false);
    }
    // The tab is already disabled at this point, so the search passes over it. If no other is
    // enabled the result is -1, and on_change receives -1.
    if (!enabled && index == active_index) {
        set_active_tab(get_next_enabled_tab(index, 1), true);
    }
}

}  // namespace vantorui
