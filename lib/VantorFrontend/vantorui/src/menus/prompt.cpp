#include "vantorui/prompt.h"

#include <atomic>
#include <mutex>
#include <utility>
#include <variant>

#include "menu_layout.h"
#include "vantordoc/document.h"
#include "vantordoc/input.h"
#include "vantorui/document.h"
#include "vantorui/engine.h"
#include "vantorui/menu_action.h"
#include "vantorui/ui_input.h"
#include "vantorui/ui_state.h"

namespace vantorui {

namespace {

constexpr std::uint32_t display_none = 0;
constexpr std::uint32_t display_flex = 5;

enum class Buttons { Both, CancelOnly, None };

struct PromptState {
    // prompt_mutex: guards every field below. Taken after the UI-state lock and before the
    // prompt's context, on every thread.
    std::mutex mutex;
    ContextId context = no_context;
    Label* header_label = nullptr;
    Label* content_label = nullptr;
    Element* button_row = nullptr;
    Button* confirm_button = nullptr;
    Button* cancel_button = nullptr;
    std::function<void()> confirm_action;
    std::function<void()> cancel_action;
    // What the prompt on screen shows, for backing out of it.
    Buttons buttons = Buttons::None;
    PromptEscape escape = PromptEscape::Cancel;
};

// Never destroyed: the program ends without static destructors, and a late prompt from another
// thread must not meet a destroyed mutex.
PromptState& prompt() {
    static auto* state = new PromptState;
    return *state;
}

// Read without the locks, for the quit prompt's choice.
std::atomic<bool> prompt_ready{false};

// The two locks in their order, taken once the caller is out of its context.
class PromptLock {
public:
    PromptLock() : ui_(ui_state_mutex()), prompt_(prompt().mutex) {}

private:
    std::lock_guard<UiStateMutex> ui_;
    std::lock_guard<std::mutex> prompt_;
};

// Showing a context focuses its autofocus element for keys and controllers; a prompt that
// replaces one on screen is not shown again, so it does that itself. A notification's button is
// hidden: the focus must not stay on a hidden button of the replaced prompt, which Return would
// still press.
void focus_replacement(const PromptState& state, Button* focused) {
    if (is_mouse_active() || focused->focus()) {
        return;
    }
    vantordoc::InputController* input = get_engine_input();
    const vantordoc::Element* current = input != nullptr ? input->focused_element() : nullptr;
    if (current != nullptr && current->owner_document() == state.context.get_document()) {
        input->blur();
    }
}

// Takes an action out (a second press runs nothing) and hides the prompt; under the locks.
std::function<void()> take_and_hide(PromptState& state, std::function<void()> PromptState::*action) {
    std::function<void()> taken = action != nullptr ? std::exchange(state.*action, {}) : std::function<void()>{};
    if (state.context != no_context && is_context_shown(state.context)) {
        hide_context(state.context);
    }
    return taken;
}

// A button's press: the prompt hides, and then the action runs, free to open the next prompt.
void press(std::function<void()> PromptState::*action) {
    const ContextStepOut step_out;
    std::function<void()> run;
    {
        const PromptLock lock;
        run = take_and_hide(prompt(), action);
    }
    if (run) {
        run();
    }
}

// Backing out of the prompt on screen: an info prompt's one button and a cancelled choice are
// pressed; a dismissed choice only hides, its actions left for the next open to drop unrun.
void back_out() {
    const ContextStepOut step_out;
    std::function<void()> run;
    {
        const PromptLock lock;
        PromptState& state = prompt();
        if (state.context == no_context || !is_context_shown(state.context) || state.buttons == Buttons::None) {
            return;
        }
        const bool cancel = state.buttons == Buttons::CancelOnly || state.escape == PromptEscape::Cancel;
        run = take_and_hide(state, cancel ? &PromptState::cancel_action : nullptr);
    }
    if (run) {
        run();
    }
}

// The prompt's root: takes the menu actions that back out of it.
class PromptBox : public Element {
public:
    PromptBox(ResourceId resource_id, Element* parent)
        : Element(resource_id, parent, event_mask(EventType::MenuAction), "div", false) {}

    void process_event(const Event& event) override {
        if (event.type != EventType::MenuAction) {
            return;
        }
        const MenuAction action = std::get<EventMenuAction>(event.variant).action;
        if (action == MenuAction::Toggle || action == MenuAction::Back) {
            back_out();
        }
    }
};

struct PromptContent {
    const std::string& header;
    const std::string& content;
    Buttons buttons;
    bool focus_on_cancel;
};

// The steps every open shares; `fill_buttons` sets the buttons' texts, styles and actions inside
// the prompt's context.
template <typename FillButtons>
void open_prompt(const PromptContent& shown, FillButtons&& fill_buttons) {
    const ContextStepOut step_out;
    std::function<void()> replaced;
    {
        const PromptLock lock;
        PromptState& state = prompt();
        if (state.context == no_context) {
            return;
        }
        std::function<void()> previous_cancel = std::exchange(state.cancel_action, {});
        state.context.open();
        state.header_label->set_text(shown.header);
        state.content_label->set_text(shown.content);
        state.button_row->set_display(shown.buttons == Buttons::None ? display_none : display_flex);
        state.confirm_button->set_display(shown.buttons == Buttons::Both ? display_flex : display_none);
        state.cancel_button->set_display(shown.buttons == Buttons::None ? display_none : display_flex);
        state.buttons = shown.buttons;
        state.escape = PromptEscape::Cancel;
        fill_buttons(state);
        state.context.close();
        // Focus goes by the computed display: buttons just shown or hidden must count as such.
        state.context.get_document()->update_style();

        Button* focused =
            shown.buttons == Buttons::CancelOnly || (shown.buttons == Buttons::Both && shown.focus_on_cancel)
                ? state.cancel_button
                : state.confirm_button;
        state.context.set_autofocus_element(focused);
        if (is_context_shown(state.context)) {
            replaced = std::move(previous_cancel);
            focus_replacement(state, focused);
        } else {
            show_context(state.context);
        }
    }
    if (replaced) {
        replaced();
    }
}

}  // namespace

void init_prompt_context() {
    const ContextStepOut step_out;
    const PromptLock lock;
    PromptState& state = prompt();
    state.context = create_context();
    state.confirm_action = {};
    state.cancel_action = {};
    const ContextId context = state.context;
    context.open();

    auto* root_box = context.create_element<PromptBox>(context.get_root_element());
    root_box->set_display(display_flex);
    root_box->set_flex_direction(1);
    root_box->set_background_color(theme::Color::Transparent);

    Element* centring = detail::add_dimmed_centring(root_box);

    auto* window = context.create_element<Element>(centring);
    window->set_display(display_flex);
    window->set_position(1);
    window->set_flex(1.0f, 1.0f, 100.0f, Unit::Percent);
    window->set_flex_direction(1);
    window->set_width(100.0f, Unit::Percent);
    window->set_max_width(700.0f, Unit::Dp);
    window->set_height_auto();
    window->set_margin_auto();
    window->set_border_width(theme::border_width, Unit::Dp);
    window->set_border_radius(theme::border_radius_large, Unit::Dp);
    window->set_border_color(theme::Color::WhiteA20);
    window->set_background_color(theme::Color::ModalOverlay);

    state.header_label = context.create_element<Label>(window, LabelStyle::Header);
    state.header_label->set_margin(24.0f, Unit::Dp);
    state.content_label = context.create_element<Label>(window, LabelStyle::Normal);
    state.content_label->set_margin(24.0f, Unit::Dp);
    state.content_label->set_margin_top(0.0f, Unit::Dp);

    state.button_row = context.create_element<Element>(window);
    state.button_row->set_display(display_flex);
    state.button_row->set_flex_direction(0);
    state.button_row->set_as_nav_container(NavContainerType::Horizontal);
    state.button_row->set_justify_content(3);
    state.button_row->set_align_items(2);
    state.button_row->set_padding(24.0f, Unit::Dp);
    state.button_row->set_border_top_width(theme::border_width, Unit::Dp);
    state.button_row->set_border_top_color(theme::Color::BorderSoft);

    const auto make_button = [&](ButtonStyle style, std::function<void()> PromptState::*action) {
        auto* button = context.create_element<Button>(state.button_row, "", style, 72u);
        button->set_min_width(185.0f, Unit::Dp);
        button->add_pressed_callback([action] { press(action); });
        return button;
    };
    state.confirm_button = make_button(ButtonStyle::Success, &PromptState::confirm_action);
    state.cancel_button = make_button(ButtonStyle::Danger, &PromptState::cancel_action);
    context.close();
    prompt_ready = true;
}

void release_prompt_context() {
    const ContextStepOut step_out;
    const PromptLock lock;
    prompt_ready = false;
    PromptState& state = prompt();
    state.context = no_context;
    state.header_label = state.content_label = nullptr;
    state.button_row = nullptr;
    state.confirm_button = state.cancel_button = nullptr;
    state.confirm_action = {};
    state.cancel_action = {};
}

bool has_prompt_context() { return prompt_ready; }

void open_choice_prompt(const std::string& header, const std::string& content, const std::string& confirm_label,
                        const std::string& cancel_label, std::function<void()> confirm_action,
                        std::function<void()> cancel_action, ButtonStyle confirm_style, ButtonStyle cancel_style,
                        bool focus_on_cancel, PromptEscape escape) {
    open_prompt({header, content, Buttons::Both, focus_on_cancel}, [&](PromptState& state) {
        state.confirm_button->set_text(confirm_label);
        state.cancel_button->set_text(cancel_label);
        state.confirm_action = std::move(confirm_action);
        state.cancel_action = std::move(cancel_action);
        state.confirm_button->set_style(confirm_style);
        state.cancel_button->set_style(cancel_style);
        state.escape = escape;
    });
}

void open_info_prompt(const std::string& header, const std::string& content, const std::string& button_label,
                      std::function<void()> action, ButtonStyle style) {
    open_prompt({header, content, Buttons::CancelOnly, true}, [&](PromptState& state) {
        state.cancel_button->set_text(button_label);
        state.confirm_action = {};
        state.cancel_action = std::move(action);
        state.cancel_button->set_style(style);
    });
}

void open_notification(const std::string& header, const std::string& content) {
    open_prompt({header, content, Buttons::None, false}, [](PromptState& state) {
        state.confirm_action = {};
        state.cancel_action = {};
    });
}

// The cancel action stays stored; the next open drops it unrun, since the prompt is hidden then.
void close_prompt() {
    const ContextStepOut step_out;
    std::function<void()> run;
    {
        const PromptLock lock;
        PromptState& state = prompt();
        if (state.context == no_context || !is_context_shown(state.context)) {
            return;
        }
        run = state.cancel_action;
        hide_context(state.context);
    }
    if (run) {
        run();
    }
}

}  // namespace vantorui
