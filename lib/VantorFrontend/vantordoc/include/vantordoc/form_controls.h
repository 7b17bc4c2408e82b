#pragma once

// Form controls: the single-line text input ("input", types text and password) and the drop-down
// select ("select" with "option" children). Both keep their value in the "value" attribute and
// send "change" with the new value when the user changes it. With the "disabled" attribute a
// control has :disabled and ignores the user (a select closes); its value can still be set.

#include <cstddef>
#include <string>
#include <string_view>

#include "vantordoc/element.h"

namespace vantordoc {

class ElementFactory;
class TextElement;

// Makes "input" and "select" elements these controls.
void register_form_controls(ElementFactory& factory);

// Edits its value from key and text events while focused (the caret starts at the end when it
// gains the focus): typing replaces the selection, Left
// and Right move the caret by a character (with Shift they extend the selection), Home and End,
// Backspace and Delete, Ctrl+A selects all, Ctrl+C, Ctrl+X and Ctrl+V use the clipboard. Every
// edit sends "change". A password input shows one mask character per character; copying and
// cutting from it are refused so its text never reaches the clipboard.
// With the context's font engine, a press places the caret at the character boundary nearest the
// pointer (Shift extends the selection) and dragging selects; text wider than the field scrolls
// sideways to keep the caret in view. The caret blinks through `InputController::update`.
class TextInput final : public Element {
public:
    TextInput();

    const std::string& value() const { return value_; }
    void set_value(std::string value);  // also what writing the "value" attribute does; no "change"
    bool is_password() const;

    // Byte offsets into the value, on character boundaries; the selection runs between the anchor
    // and the caret.
    std::size_t caret() const { return caret_; }
    std::size_t selection_start() const { return std::min(anchor_, caret_); }
    std::size_t selection_end() const { return std::max(anchor_, caret_); }
    void set_selection(std::size_t anchor, std::size_t caret);

    // What is shown: the value, or its mask.
    std::string displayed_text() const;
    // The byte offset in the displayed text that a value offset maps to.
    std::size_t displayed_offset(std::size_t value_offset) const;

    // Where a value offset lies in the displayed text, px from its start.
    float offset_x(std::size_t value_offset, const FontEngine& fonts) const;
    // The value offset of the character boundary nearest to an x from the displayed text's start.
    std::size_t offset_at(float x, const FontEngine& fonts) const;
    // How far the displayed text is moved left so that the caret shows inside the content box, px.
    // Follows the caret (and a changed text or width) each time it is asked.
    float text_scroll(const FontEngine& fonts) const;

    // Shown steadily right after an edit or a caret move, then on and off every half second.
    bool caret_visible() const { return caret_on_; }
    void advance_caret_blink(double seconds);
    static constexpr double kCaretBlinkSeconds = 0.5;
    static constexpr float kCaretWidth = 1.0f;  // px

    void process_default_action(Event& event) override;

protected:
    void on_attribute_change(const std::vector<std::string>& names) override;

private:
    void replace_selection(std::string_view text);
    void edited();
    void refresh_display();
    void caret_moved();
    const FontEngine* fonts() const;
    // The value offset under a window point, through the field's placement and text scroll.
    std::size_t offset_at_point(float x, float y, const FontEngine& fonts) const;

    std::string value_;
    std::size_t caret_ = 0;
    std::size_t anchor_ = 0;
    TextElement* display_ = nullptr;  // non-DOM child showing the text
    bool writing_attribute_ = false;
    mutable float scroll_x_ = 0.0f;
    double blink_clock_ = 0.0;
    bool caret_on_ = true;
};

// A drop-down choice among "option" elements (each with a "value" attribute). Its non-DOM parts:
// "selectvalue" (shows the chosen option's text), "selectarrow" and "selectbox" (the list, shown
// while open). Options appended to the select move into the box, where they stay;
// `clear_children` (and so replacing the inner markup) drops them, and single ones are removed
// through `option_box()`. A click, or Enter on the focused select, opens and closes it; clicking
// an option chooses it, and while the list is open Up and Down move through it and Enter chooses.
// While open, "selectvalue" has :checked; the chosen option always has :checked. The list closes
// when the select loses the focus.
class Select final : public Element {
public:
    Select();

    const std::string& value() const { return value_; }
    // Chooses the first option with this value; a value no option has chooses none. No "change".
    void set_value(std::string value);
    bool is_open() const { return open_; }
    void open();
    void close();

    // The options in order.
    std::size_t option_count() const;
    Element* option(std::size_t index) const;
    Element& option_box() const { return *select_box_; }
    // While open, the option Up and Down have moved to (it has :hover); Enter chooses it.
    Element* highlighted_option() const { return open_ ? option(highlight_) : nullptr; }

    void process_default_action(Event& event) override;
    // Also drops the options, which live in the box.
    void clear_children() override;

protected:
    void on_attribute_change(const std::vector<std::string>& names) override;
    void on_children_change() override;

private:
    // Marks the option with the value and shows its text.
    void choose(Element* option, bool notify);
    void show_choice();

    std::string value_;
    bool open_ = false;
    std::size_t highlight_ = 0;
    bool moving_options_ = false;
    bool writing_attribute_ = false;
    Element* select_value_ = nullptr;
    Element* select_arrow_ = nullptr;
    Element* select_box_ = nullptr;
};

}  // namespace vantordoc
