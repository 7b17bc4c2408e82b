#pragma once

// The rows of the controls page's mapping editor: one row per bindable game input with its two
// binding buttons and a clear (or, for inputs that must stay bound, reset) button, the titled
// section that holds rows, and the invisible margin that keeps a focused row clear of the scroll
// edge. Rows never touch the profiles: every action goes back to the page through its callbacks.

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "vantorui/binding_button.h"
#include "vantorui/button.h"
#include "vantorui/controls_input.h"

namespace vantorui {

struct GameInputContext {
    std::string name;
    std::string description;
    GameInput input = GameInput::COUNT;
    bool clearable = true;
};

// 16 dp around its row, so that scrolling it into view shows the row with a margin.
class ScrollBuffer : public Element {
public:
    ScrollBuffer(ResourceId resource_id, Element* parent);
    ~ScrollBuffer() override;
    std::string_view get_type_name() const override { return "ScrollBuffer"; }
};

class GameInputRowsWrapper : public Element {
public:
    // An empty title gives no title label.
    GameInputRowsWrapper(ResourceId resource_id, Element* parent, const std::string& title, bool is_menu_section);
    ~GameInputRowsWrapper() override;
    std::string_view get_type_name() const override { return "GameInputRowsWrapper"; }
    bool is_menu() const { return is_menu_section; }

private:
    bool is_menu_section;
};

class GameInputRow : public Element {
public:
    GameInputRow(ResourceId resource_id, Element* parent, const GameInputContext& context,
                 std::function<void()> focus_callback, std::function<void(GameInput, int)> binding_pressed,
                 std::function<void(GameInput, bool)> clear_or_reset);
    ~GameInputRow() override;
    void process_event(const Event& event) override;
    std::string_view get_type_name() const override { return "GameInputRow"; }

    // The input's bindings in slot order: recording marks off, changed texts shown.
    void update_bindings(const std::vector<InputField>& bindings);

    GameInput get_input() const { return input; }
    const std::vector<BindingButton*>& get_binding_buttons() const { return binding_buttons; }
    IconButton* get_clear_button() const { return clear_button; }
    Element* get_name_label() const { return name_label; }
    Element* get_binding_container() const { return binding_container; }

private:
    void show_focus(bool active);

    GameInput input;
    std::array<InputField, 2> shown_bindings{};
    ScrollBuffer* scroll_buffer = nullptr;
    std::vector<BindingButton*> binding_buttons;
    Element* name_label = nullptr;
    Element* binding_container = nullptr;
    IconButton* clear_button = nullptr;
    Style active_style{no_resource};
    std::function<void()> focus_callback;
};

}  // namespace vantorui
