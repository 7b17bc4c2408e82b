/*
 * Builds full-screen modal windows, each in a UI context of its own, with a header, a body and a
 * bar of button hints along the bottom. Menu actions arrive as events and are looked up in a map
 * of callbacks that also supplies the hint labels. Each update compares the input device and
 * profile in use with those the hints were drawn for, and redraws them on a change. The tabbed
 * form adds a tab set to the header: changing tab only records the new index, and the next update
 * builds that page in the body. A tab can refuse to be left, which blocks both a tab change and
 * closing.
 */
#include "vantorui/modal.h"

#include "vantorinput/player_assignment.h"
#include "vantorinput/profiles.h"
#include "vantorui/document.h"
#include "vantorui/ui_input.h"
#include "vantorui/ui_state.h"

namespace vantorui {

namespace {

using vantorinput::InputDevice;
using vantorinput::InputField;
using vantorinput::InputType;

// These are the raw values the element setters take; other setters here get bare numbers of the
// same kind.
constexpr std::uint32_t display_none = 0;
constexpr std::uint32_t display_block = 1;
constexpr std::uint32_t display_flex = 5;
constexpr std::uint32_t position_absolute = 0;
constexpr std::uint32_t position_relative = 1;
constexpr std::uint32_t centre = 2;

constexpr std::uint32_t overlay_events = event_mask(EventType::Click) | event_mask(EventType::Focus) |
                                         event_mask(EventType::Hover) | event_mask(EventType::Enable);

// The hints' order, whatever the order of registration.
constexpr MenuAction hint_order[] = {MenuAction::Accept,  MenuAction::Back,     MenuAction::Toggle,
                                     MenuAction::TabLeft, MenuAction::TabRight, MenuAction::Apply};

constexpr auto no_device = static_cast<std::int32_t>(InputDevice::None);

// Pins the element to the edges of the box that contains it, so its size follows that box.
void fill(Element& element) {
    element.set_position(position_absolute);
    element.set_inset(0.0f, Unit::Dp);
}

// A binding worth a hint: bound, and not one of the keys that stand for controller buttons.
bool shows_in_hint(const InputField& field) {
    return field.input_type != InputType::None &&
           !(field.input_type == InputType::Keyboard && is_prompt_excluded_input(field.input_id));
}

// The constructor of the modal reads the current context, so the new context has to be open while
// the element is created. The modal becomes a child of that context's root.
template <typename T>
T* make_modal(ModalType type) {
    // The caller may be building in a context of its own.
    const ContextStepOut step_out;
    const ContextId context = create_context();
    context.open();
    T* modal = context.create_element<T>(context.get_root_element(), type);
    context.close();
    return modal;
}

}  // namespace

// ModalOverlay -----------------------------------------------------------------------------------

ModalOverlay::ModalOverlay(ResourceId resource_id, Element* parent)
    : Element(resource_id, parent, overlay_events, "div", false) {
    set_display(display_block);
    fill(*this);
    set_background_color(theme::Color::BGOverlay);
}

ModalOverlay::~ModalOverlay() = default;

// Modal ------------------------------------------------------------------------------------------

Modal::Modal(ResourceId resource_id, Element* parent, ModalType type)
    : Element(resource_id, parent, event_mask(EventType::MenuAction), "div", false),
      modal_type(type),
      context(get_current_context()) {
    // Stays hidden until open() switches it to block.
    set_display(display_none);
    fill(*this);

    // The nesting is modal, overlay, centring box, window, then header and body. The hint bar is
    // hung on the overlay, outside the window, so clearing the body for a new page leaves the
    // hints alone.
    overlay = context.create_element<ModalOverlay>(this);
    auto* centring = context.create_element<Element>(overlay);
    centring->set_display(display_flex);
    fill(*centring);
    centring->set_padding(64.0f, Unit::Dp);
    centring->set_align_items(centre);
    centring->set_justify_content(centre);

    window = context.create_element<Element>(centring);
    window->set_display(display_flex);
    window->set_position(position_relative);
    // The window fills the space inside the 64 dp padding, but the maximum width below stops it at
    // 1920 dp and the automatic margins then centre it.
    window->set_flex(1.0f, 1.0f, 100.0f, Unit::Percent);
    window->set_flex_direction(1);
    window->set_width(100.0f, Unit::Percent);
    window->set_max_width(1920.0f, Unit::Dp);
    window->set_height(100.0f, Unit::Percent);
    window->set_margin_auto();
    window->set_border_width(theme::border_width, Unit::Dp);
    window->set_border_radius(theme::border_radius_large, Unit::Dp);
    window->set_border_color(theme::Color::Border);
    window->set_background_color(theme::Color::ModalOverlay);
    window->set_as_nav_container(NavContainerType::Vertical);
    window->set_nav_wrapping(true);

    header = context.create_element<ConfigHeaderFooter>(window, true);
    header->set_padding_top(0.0f, Unit::Dp);
    header->set_padding_bottom(0.0f, Unit::Dp);
    header->set_padding_left(8.0f, Unit::Dp);
    header->set_padding_right(8.0f, Unit::Dp);
    header->set_border_top_left_radius(theme::border_radius_large, Unit::Dp);
    header->set_border_top_right_radius(theme::border_radius_large, Unit::Dp);

    body = context.create_element<Element>(window);
    body->set_display(display_flex);
    body->set_position(position_relative);
    body->set_flex(1.0f, 1.0f);
    body->set_flex_direction(0);
    body->set_width(100.0f, Unit::Percent);

    // Has to come after the overlay is created: registering an action draws the hints at once, and
    // the hint bar is a child of the overlay.
    add_menu_action(
        MenuAction::Toggle, [this] { close(); }, "Close");
}

Modal::~Modal() = default;

// Can be called on a modal that is already open: the context is shown only if it is not, and the
// rest sets the same values again.
void Modal::open() {
    if (!is_context_shown(context)) {
        show_context(context);
    }
    open_state = true;
    set_display(display_block);
}

// The callback runs last, when the modal is already hidden and marked as closed, so a callback
// that opens it again is not undone here. It also runs when the context was not shown. The result
// is true because a plain modal has no reason to refuse; the tabbed form can return false.
bool Modal::close() {
    if (is_context_shown(context)) {
        set_display(display_none);
        hide_context(context);
    }
    open_state = false;
    if (close_callback) {
        close_callback();
    }
    return true;
}

// A second registration for the same action replaces both callback and label. An action with an
// empty label still works but gets no hint.
void Modal::add_menu_action(MenuAction action, std::function<void()> callback, std::string label) {
    menu_actions.insert_or_assign(action, MenuActionEntry{std::move(callback), std::move(label)});
    render_action_hints();
}

// There is one callback, so setting another drops the first.
void Modal::set_close_callback(std::function<void()> callback) { close_callback = std::move(callback); }

void Modal::process_event(const Event& event) {
    switch (event.type) {
        case EventType::MenuAction: {
            // An action that was not registered, or was registered with an empty callback, is
            // ignored.
            const auto entry = menu_actions.find(std::get<EventMenuAction>(event.variant).action);
            if (entry != menu_actions.end() && entry->second.callback) {
                entry->second.callback();
            }
            break;
        }
        case EventType::Update: {
            // A closed modal skips the comparison; a device change made meanwhile is picked up at
            // the first update after it opens. Redrawing only on a difference avoids rebuilding
            // the hint elements at every update.
            if (open_state) {
                const HintSource source = current_hint_source();
                if (source.device != hint_device || source.profile != hint_profile) {
                    render_action_hints();
                }
            }
            // Every update checks again: the device can change at any frame.
            queue_update();
            break;
        }
        default:
            break;
    }
}

// Single player: the single-player profile of the device the UI was driven with last. Otherwise
// player 0's device and profile, if player 0 has a device.
Modal::HintSource Modal::current_hint_source() {
    if (vantorinput::is_single_player_mode()) {
        if (is_controller_active()) {
            return {static_cast<std::int32_t>(InputDevice::Controller), vantorinput::get_sp_controller_profile_index()};
        }
        return {static_cast<std::int32_t>(InputDevice::Keyboard), vantorinput::get_sp_keyboard_profile_index()};
    }
    const InputDevice device = vantorinput::get_player_device(0, false);
    // This pair tells render_action_hints to leave the bar empty.
    if (device == InputDevice::None) {
        return {no_device, vantorinput::no_profile};
    }
    return {static_cast<std::int32_t>(device), vantorinput::get_player_profile_index(0, device)};
}

// The bar is created on the first call and kept; later calls only replace its children. The scope
// makes this modal's context current, since the call can come from code that has another context
// open, or none.
void Modal::render_action_hints() {
    const ContextScope scope{context};
    if (hint_bar != nullptr) {
        hint_bar->clear_children();
    } else {
        hint_bar = context.create_element<Element>(overlay);
        hint_bar->set_position(position_absolute);
        hint_bar->set_bottom(0.0f, Unit::Dp);
        hint_bar->set_margin_left_auto();
        hint_bar->set_margin_right_auto();
        hint_bar->set_padding_left(64.0f, Unit::Dp);
        hint_bar->set_padding_right(64.0f, Unit::Dp);
        hint_bar->set_width(100.0f, Unit::Percent);
        hint_bar->set_max_width(2048.0f, Unit::Dp);
        hint_bar->set_height(64.0f, Unit::Dp);
        hint_bar->set_display(display_flex);
        hint_bar->set_justify_content(0);
        hint_bar->set_align_items(centre);
        hint_bar->set_gap(32.0f, Unit::Dp);
    }
    const HintSource source = current_hint_source();
    // Stored before the early return below. Otherwise, with no device, every update would see a
    // difference and redraw an empty bar.
    hint_device = source.device;
    hint_profile = source.profile;
    if (source.device == no_device) {
        return;
    }
    for (const MenuAction action : hint_order) {
        const auto entry = menu_actions.find(action);
        if (entry != menu_actions.end() && !entry->second.label.empty()) {
            add_hint(entry->second, action);
        }
    }
}

// A label and the glyphs of the action's bindings in the hint profile; nothing when it has none.
void Modal::add_hint(const MenuActionEntry& entry, MenuAction action) {
    // COUNT stands for an action without a game input, which has no binding to show.
    const vantorinput::GameInput input = get_menu_action_input(action);
    if (input == vantorinput::GameInput::COUNT) {
        return;
    }
    std::vector<InputField> shown;
    // An input has two binding slots. If slot 0 is unbound and slot 1 holds a controller button,
    // the hint is the label followed by one glyph; if neither slot qualifies, no element is
    // created, so no label stands without a glyph.
    for (std::size_t slot = 0; slot < 2; ++slot) {
        if (const InputField field = vantorinput::get_input_binding(hint_profile, input, slot); shows_in_hint(field)) {
            shown.push_back(field);
        }
    }
    if (shown.empty()) {
        return;
    }
    auto* span = context.create_element<Element>(hint_bar, 0u, "span", false);
    span->set_display(display_flex);
    span->set_flex_direction(0);
    span->set_align_items(centre);
    span->set_gap(4.0f, Unit::Dp);
    span->set_color(theme::Color::TextA80);
    context.create_element<Label>(span, entry.label + ":", theme::Typography::Label3);
    for (const InputField& field : shown) {
        // The binding's text is meant for the promptfont face, so it needs a label of its own,
        // apart from the caption in the normal font.
        auto* glyph = context.create_element<Label>(span, std::string{vantorinput::get_input_field_text(field)},
                                                    theme::Typography::Label3);
        glyph->set_font_family("promptfont");
        glyph->set_font_style(0);
        glyph->set_font_weight(400);
    }
}

// TabbedModal ------------------------------------------------------------------------------------

TabbedModal::TabbedModal(ResourceId resource_id, Element* parent, ModalType type) : Modal(resource_id, parent, type) {
    // Back moves the focus from the page to the active tab and does not close the modal. The tab
    // set does not exist until the first tab is added, so these callbacks have to cope with a null
    // one.
    add_menu_action(
        MenuAction::Back,
        [this] {
            if (tab_set != nullptr) {
                tab_set->focus_active_tab();
            }
        },
        "Back");
    add_menu_action(
        MenuAction::TabLeft, [this] { step_tab(-1); }, "Previous Tab");
    add_menu_action(
        MenuAction::TabRight, [this] { step_tab(+1); }, "Next Tab");
}

TabbedModal::~TabbedModal() = default;

// The context is shown first, then the active tab gets the focus. Passing the active index to
// change_tab makes it the current tab without waiting for the user to pick one, so the next update
// has a page to build.
void TabbedModal::open() {
    Modal::open();
    if (tab_set != nullptr) {
        tab_set->focus_active_tab();
        change_tab(tab_set->get_active_index());
    }
}

// The current tab is asked before anything is hidden. If it refuses, the modal stays open, the
// close callback does not run and the caller gets false. If it agrees, its own close handler runs
// while the page is still on show.
bool TabbedModal::close() {
    if (is_tab(current_tab)) {
        const TabContext& tab = tabs[static_cast<std::size_t>(current_tab)];
        if (tab.can_close && !tab.can_close(TabCloseContext::ModalClose)) {
            return false;
        }
        if (tab.on_close) {
            tab.on_close(TabCloseContext::ModalClose);
        }
    }
    return Modal::close();
}

// The new entry goes to the end of the list and to the end of the tab set, so one index means the
// same tab in both. Selecting, enabling and building pages all rely on this; a tab must not be
// added to, or removed from, just one of them.
void TabbedModal::add_tab(std::string name, std::string id, std::function<void(ContextId, Element*)> create_page,
                          std::function<bool(TabCloseContext)> can_close,
                          std::function<void(TabCloseContext)> on_close) {
    tabs.push_back({std::move(name), std::move(id), std::move(create_page), std::move(can_close), std::move(on_close)});
    initialize_tab(tabs.back());
}

// The first tab creates the tab set in the left part of the header. The scope is needed because
// tabs are usually added after make_modal has closed the context again.
int TabbedModal::initialize_tab(TabContext& tab) {
    const ContextScope scope{get_context()};
    if (tab_set == nullptr) {
        get_header()->set_padding_left(0.0f, Unit::Dp);
        tab_set = get_context().create_element<TabSet>(get_header()->get_left());
        tab_set->set_change_callback([this](int index) { change_tab(index); });
    }
    return tab_set->add_tab(tab.name);
}

void TabbedModal::select_tab(int index) {
    if (tab_set != nullptr) {
        tab_set->set_active_tab(index, true);
    }
}

// With duplicate ids the first tab added is found; an unknown id gives -1, which the callers treat
// as nothing to do.
int TabbedModal::find_tab(const std::string& id) const {
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        if (tabs[i].id == id) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void TabbedModal::select_tab_by_id(const std::string& id) {
    if (const int index = find_tab(id); index >= 0) {
        select_tab(index);
    }
}

void TabbedModal::set_tab_enabled(const std::string& id, bool enabled) {
    if (const int index = find_tab(id); index >= 0 && tab_set != nullptr) {
        tab_set->set_tab_enabled(index, enabled);
    }
}

// The page is built at the next update, not here.
void TabbedModal::change_tab(int index) {
    // The tab being left can refuse. The highlight then goes back to it, and current_tab keeps its
    // value, so its page is not rebuilt. At the first change there is no tab to ask.
    if (is_tab(current_tab)) {
        const TabContext& tab = tabs[static_cast<std::size_t>(current_tab)];
        if (tab.can_close && !tab.can_close(TabCloseContext::TabSwitch)) {
            tab_set->set_active_tab(current_tab, false);
            return;
        }
        if (tab.on_close) {
            tab.on_close(TabCloseContext::TabSwitch);
        }
    }
    // Only the last index counts: going from tab 0 to 1 and on to 2 before an update builds page 2
    // alone.
    current_tab = index;
}

// After a refused change the focus stays where it is.
void TabbedModal::step_tab(int direction) {
    if (tabs.empty() || tab_set == nullptr) {
        return;
    }
    const int next = tab_set->get_next_enabled_tab(tab_set->get_active_index(), direction);
    // The test below reads current_tab right after this call, so it depends on change_tab having
    // run by then.
    tab_set->set_active_tab(next, true);
    if (current_tab == next) {
        tab_set->focus_active_tab();
    }
}

// Runs from the update event, so a control on the old page that changes the tab is not removed in
// the middle of its own callback. An index that names no tab leaves the body empty.
void TabbedModal::build_page() {
    if (rendered_tab != current_tab) {
        get_body()->clear_children();
        if (is_tab(current_tab)) {
            tabs[static_cast<std::size_t>(current_tab)].create_page(get_context(), get_body());
        }
        rendered_tab = current_tab;
    }
}

void TabbedModal::process_event(const Event& event) {
    if (event.type == EventType::Update) {
        build_page();
    }
    // The base class must see updates too: it refreshes the hints and queues the next update, on
    // which build_page depends.
    Modal::process_event(event);
}

// ------------------------------------------------------------------------------------------------

Modal* create_modal(ModalType type) { return make_modal<Modal>(type); }

// The modal comes back hidden and without tabs; add the tabs first, then call open, which gives
// the active one the focus.
TabbedModal* create_tabbed_modal(ModalType type) { return make_modal<TabbedModal>(type); }

}  // namespace vantorui
