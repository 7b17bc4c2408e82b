#pragma once

// The controls page's button for one binding slot: the binding's text in the prompt-glyph font,
// a question mark for a binding that has no text of its own ("UNKNOWN"), and, while the slot
// listens for a new input, a breathing red recording mark in place of the text.

#include <functional>
#include <list>
#include <string>

#include "vantorui/basic_elements.h"

namespace vantorui {

class BindingButton : public Element {
public:
    BindingButton(ResourceId resource_id, Element* parent, const std::string& binding_text);
    ~BindingButton() override;
    void process_event(const Event& event) override;
    std::string_view get_type_name() const override { return "BindingButton"; }

    void set_binding_text(const std::string& text);
    const std::string& get_binding_text() const { return binding_text; }
    void set_recording(bool recording);
    bool is_recording() const { return recording; }
    // Run, in order, by an enabled click before the recording mark turns over.
    void add_pressed_callback(std::function<void()> callback);
    // Focus gained and lost, for the row the button belongs to (focus does not bubble).
    void set_focus_callback(std::function<void(bool)> callback) { focus_callback = std::move(callback); }

    Element* get_label() const { return label; }
    Svg* get_question_icon() const { return question_icon; }
    Element* get_recording_mark() const { return recording_mark; }
    Element* get_dot() const { return dot; }

private:
    void animate();

    bool recording = false;
    std::string binding_text;
    Element* label = nullptr;
    Svg* question_icon = nullptr;
    Element* recording_mark = nullptr;
    Element* dot = nullptr;
    Element* ring_holder = nullptr;
    Svg* ring = nullptr;
    Style hover_style{no_resource};
    Style focus_style{no_resource};
    Style disabled_style{no_resource};
    std::list<std::function<void()>> pressed_callbacks;
    std::function<void(bool)> focus_callback;
};

}  // namespace vantorui
