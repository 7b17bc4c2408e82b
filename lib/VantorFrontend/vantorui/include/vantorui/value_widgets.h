#pragma once

// The widgets that edit a value: a single-line text field (optionally masked), a row of mutually
// exclusive choices, and a slider with its value text. Each reports the user's changes to its
// callbacks, in the order added, and its value through the input-value operations of `Element`.
// Setting a value from code runs no callbacks.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "vantorui/basic_elements.h"
#include "vantorui/clickable.h"

namespace vantorui {

// The engine's "input": the engine edits the text, and every edit arrives as a Text event.
class TextInput : public Element {
public:
    // Not visible: a password field that shows a mask character per character.
    TextInput(ResourceId resource_id, Element* parent, bool text_visible);
    ~TextInput() override;

    void process_event(const Event& event) override;
    std::string_view get_type_name() const override { return "TextInput"; }
    // The field's value, without callbacks.
    void set_text(std::string_view text) override;
    const std::string& get_text() const { return text; }

    void add_text_changed_callback(std::function<void(const std::string&)> callback);
    void set_focus_callback(std::function<void(bool)> callback);

private:
    std::string text;
    std::vector<std::function<void(const std::string&)>> text_changed_callbacks;
    std::function<void(bool)> focus_callback;
    Style focus_style{no_resource};
};

class RadioOption : public Element {
public:
    RadioOption(ResourceId resource_id, Element* parent, std::string_view text, std::uint32_t index);
    ~RadioOption() override;

    void process_event(const Event& event) override;
    std::string_view get_type_name() const override { return "LabelRadioOption"; }

    void set_pressed_callback(std::function<void(std::uint32_t)> callback) { pressed_callback = std::move(callback); }
    void set_focus_callback(std::function<void(bool)> callback) { focus_callback = std::move(callback); }
    std::uint32_t get_index() const { return index; }

private:
    std::function<void(std::uint32_t)> pressed_callback;
    std::function<void(bool)> focus_callback;
    std::uint32_t index;
    Style hover_style{no_resource};
    Style checked_style{no_resource};
    Style focus_style{no_resource};
    Style disabled_style{no_resource};
};

// A row of options; Left and Right move among them. The selected index may lie past the last
// option, when nothing is checked.
class Radio : public Container {
public:
    Radio(ResourceId resource_id, Element* parent);
    ~Radio() override;

    // Up and Down go to every option, Right to the last one, Left to the first.
    void set_nav_auto(NavDirection direction) override;
    void set_nav_none(NavDirection direction) override;
    void set_nav(NavDirection direction, Element* target) override;
    void set_nav_manual(NavDirection direction, std::string target) override;

    void process_event(const Event& event) override;
    InputValue get_input_value() const override { return index; }
    // A number is truncated to an index; nothing for the empty alternative.
    void set_input_value(const InputValue& value) override;
    std::string_view get_type_name() const override { return "LabelRadio"; }

    // The first option is selected as it is added.
    void add_option(std::string_view text);
    void set_index(std::uint32_t new_index) { set_index_internal(new_index, false, false); }
    // Force reselects the current index; notify runs the index-changed callbacks.
    void set_index_internal(std::uint32_t new_index, bool force, bool notify);
    std::uint32_t get_index() const { return index; }
    const std::vector<RadioOption*>& get_options() const { return options; }

    void add_index_changed_callback(std::function<void(std::uint32_t)> callback);
    void set_focus_callback(std::function<void(bool)> callback);

private:
    template <typename Apply>
    void pass_nav_on(NavDirection direction, Apply&& apply);

    std::vector<RadioOption*> options;
    std::uint32_t index = 0;
    std::vector<std::function<void(std::uint32_t)>> index_changed_callbacks;
    std::function<void(bool)> focus_callback;
};

// Double: the value with `precision` decimals (0 to 6 of them); Percent: the whole number and
// "%"; Integer (and any other value): the whole number, truncated toward zero.
enum class SliderType : std::uint32_t { Double = 0, Percent = 1, Integer = 2 };

// A value between a minimum and a maximum, snapped to a step, set with the pointer on its bar or
// with Left and Right by one step. Only a positive, finite step snaps and steps, and only to a
// multiple within the range; a minimum above the maximum spans the same range as the two the other
// way round. A value the user sets lies in the range.
class Slider : public Element {
public:
    Slider(ResourceId resource_id, Element* parent, SliderType type);
    ~Slider() override;

    void process_event(const Event& event) override;
    InputValue get_input_value() const override { return value; }
    void set_input_value(const InputValue& value) override;
    std::string_view get_type_name() const override { return "Slider"; }

    // Snapped to the step and shown, also when it is the value already (so that a range or a
    // precision set since shows); no callbacks.
    void set_value(double new_value) { set_value_internal(new_value, true, false); }
    double get_value() const { return value; }
    // Stored only: the handle and the text follow at the next value set.
    void set_min_value(double new_minimum) { minimum = new_minimum; }
    void set_max_value(double new_maximum) { maximum = new_maximum; }
    void set_step_value(double new_step) { step = new_step; }
    void set_precision(int decimals) { precision = decimals; }

    void add_value_changed_callback(std::function<void(double)> callback);
    void set_focus_callback(std::function<void(bool)> callback);

    // The text a value shows in a slider of the type.
    static std::string format_value(SliderType type, double value, int precision);

private:
    void set_value_internal(double new_value, bool force, bool notify);
    void set_value_from_pointer(float x);
    bool lies_on_handle(float x, float y) const;
    void show_value();
    void show_handle_colour();
    bool steps() const;
    double lowest() const;
    double highest() const;

    SliderType type;
    Label* value_label = nullptr;
    Clickable* bar = nullptr;
    Clickable* track = nullptr;
    Clickable* handle = nullptr;
    double value = 50.0;
    double minimum = 0.0;
    double maximum = 100.0;
    double step = 0.0;
    int precision = 0;
    std::vector<std::function<void(double)>> value_changed_callbacks;
    std::function<void(bool)> focus_callback;
};

}  // namespace vantorui
