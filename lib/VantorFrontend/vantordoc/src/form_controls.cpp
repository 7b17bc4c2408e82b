/*
 * Implements two controls, a one-line text field and a drop-down list, and registers them for
 * their tags. Each keeps its value in a string, mirrors it to the "value" attribute and shows it
 * through child elements that are not part of the DOM children. Input arrives as default actions
 * and listeners; changes made by the user also raise a change event, while those made by code do
 * not. Text offsets count bytes in UTF-8 and are kept at character boundaries, and a flag marks
 * the control's own attribute writes so that they do not come back as new values.
 */
#include "vantordoc/form_controls.h"

#include <algorithm>
#include <cmath>

#include "geometry.h"
#include "vantordoc/document.h"
#include "vantordoc/events.h"
#include "vantordoc/input.h"

namespace vantordoc {

using geometry::is_within;

using P = PropertyId;

namespace {

// UTF-8 bytes after the lead have the form 10xxxxxx.
bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Steps back one byte, then over continuation bytes to the lead: from 3 in "aé" it goes to 1. At 0
// it stays.
std::size_t previous_character(const std::string& text, std::size_t offset) {
    if (offset == 0) return 0;
    --offset;
    while (offset > 0 && is_continuation(text[offset])) --offset;
    return offset;
}

std::size_t next_character(const std::string& text, std::size_t offset) {
    if (offset >= text.size()) return text.size();
    ++offset;
    while (offset < text.size() && is_continuation(text[offset])) ++offset;
    return offset;
}

// Limits an offset to the text and moves one inside a character back to its start: 2 in "aé"
// becomes 1. The end of the text is a boundary too.
std::size_t character_boundary(const std::string& text, std::size_t offset) {
    offset = std::min(offset, text.size());
    while (offset > 0 && offset < text.size() && is_continuation(text[offset])) --offset;
    return offset;
}

// One line only: line breaks and other control characters typed or pasted are dropped.
std::string single_line(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // Bytes from 0x80 up pass, so multi-byte characters stay whole.
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) out.push_back(c);
    }
    return out;
}

constexpr std::string_view kMask = "\u2022";

// A control with the "disabled" attribute shows :disabled and takes no input from the user.
bool sync_disabled(Element& control, const std::vector<std::string>& names) {
    // The result says whether "disabled" was among the changed names, not whether the control is
    // disabled.
    if (std::find(names.begin(), names.end(), "disabled") == names.end()) return false;
    control.set_pseudo_class(PseudoClass::Disabled, control.has_attribute("disabled"));
    return true;
}

void dispatch_change(Element& control, const std::string& value) {
    Event change;
    change.type = std::string(event_type::kChange);
    // Copied into the event, so a listener that sets a new value does not alter what later
    // listeners read.
    change.value = value;
    dispatch_event(control, change);
}

void collect_text(const Element& element, std::string& out) {
    if (element.is_text()) out += static_cast<const TextElement&>(element).text();
    for (std::size_t i = 0; i < element.child_count(); ++i) collect_text(*element.child(i), out);
}

}  // namespace

void register_form_controls(ElementFactory& factory) {
    factory.register_instancer("input", [](std::string_view) { return std::make_unique<TextInput>(); });
    factory.register_instancer("select", [](std::string_view) { return std::make_unique<Select>(); });
}

// --- TextInput

TextInput::TextInput() : Element("input") {
    // The child list owns the element; this pointer is only a view of it. NonDom keeps it out of
    // child_count().
    display_ = static_cast<TextElement*>(append_child(std::make_unique<TextElement>(""), ChildKind::NonDom));
    // Drag events reach the field wherever the pointer goes, so a drag keeps selecting past its edges.
    set_property(P::Drag, Property::keyword(Drag::Drag));
    // One line, spaces kept as typed, so what is measured for the caret is what is drawn.
    set_property(P::WhiteSpace, Property::keyword(WhiteSpace::Pre));
    const auto select_to_pointer = [this](Event& event) {
        // A selection drag is the field's own: it starts no drag of an element around it.
        event.stop_propagation();
        // The end of a drag changes nothing, as the last drag event already placed the caret.
        if (event.type == event_type::kDragEnd || has_attribute("disabled")) return;
        const FontEngine* engine = fonts();
        if (!engine) return;
        // Only the caret moves. The anchor stays where the press put it, so the selection spans
        // the two.
        caret_ = offset_at_point(event.mouse_x, event.mouse_y, *engine);
        caret_moved();
    };
    for (std::string_view type : {event_type::kDragStart, event_type::kDrag, event_type::kDragEnd}) {
        add_event_listener(std::string(type), select_to_pointer);
    }
}

// Null while the field is in no document or the context has no engine; callers then skip what
// needs measuring.
const FontEngine* TextInput::fonts() const {
    return owner_document() ? owner_document()->context().font_engine() : nullptr;
}

// Returns the x of a caret offset from the start of the text, by measuring the shown text before
// it. In a password field that is the width of the bullets.
float TextInput::offset_x(std::size_t value_offset, const FontEngine& fonts) const {
    const std::string shown = displayed_text();
    const std::size_t end = displayed_offset(character_boundary(value_, value_offset));
    // Remembered widths: paint asks for the same prefixes every frame.
    return fonts.measure(std::string_view(shown).substr(0, end), text_style(*display_));
}

// Walks the character boundaries and returns the one nearest to x. With three-letter text and
// advances of 10, x = 14 is 14, 4, 6 and 16 away from the boundaries, so the result is 1. Equal
// distances keep the earlier boundary.
std::size_t TextInput::offset_at(float x, const FontEngine& fonts) const {
    // Shaped once: the pen position at each cluster is the x of the boundary before it.
    const std::string shown = displayed_text();
    const ShapedText shaped = fonts.shape(shown, text_style(*display_));
    std::size_t best = 0;
    float best_distance = std::abs(x);
    std::size_t glyph = 0;
    float pen = 0.0f;
    for (std::size_t offset = 0; offset < value_.size();) {
        offset = next_character(value_, offset);
        const std::size_t shown_end = displayed_offset(offset);
        // Adds the advances of all glyphs that belong to the characters passed so far, so a
        // ligature counts in full at its first character.
        while (glyph < shaped.glyphs.size() && shaped.glyphs[glyph].cluster < shown_end) {
            pen += shaped.glyphs[glyph++].advance;
        }
        if (std::abs(x - pen) < best_distance) {
            best = offset;
            best_distance = std::abs(x - pen);
        }
    }
    return best;
}

// Returns how far the text is shifted left, and updates that shift so the caret is visible. With
// room for 100, text of 150 and a caret at 130, a shift of 0 becomes 30. Although const, it
// changes scroll_x_, which carries over between calls.
float TextInput::text_scroll(const FontEngine& fonts) const {
    const float room = std::max(0.0f, layout_box().content_width - kCaretWidth);
    const float caret_x = offset_x(caret_, fonts);
    // No blank after the end of a text that shrank or a field that widened.
    scroll_x_ = std::min(scroll_x_, std::max(0.0f, offset_x(value_.size(), fonts) - room));
    if (caret_x - scroll_x_ > room) scroll_x_ = caret_x - room;
    if (caret_x < scroll_x_) scroll_x_ = caret_x;
    return scroll_x_;
}

std::size_t TextInput::offset_at_point(float x, float y, const FontEngine& fonts) const {
    const geometry::Placement placement = geometry::placement_of(*this);
    geometry::Affine inverse;
    // Brings the point into the field's untransformed space; if the transform has no inverse, the
    // point is used as it is.
    if (placement.transform.invert(inverse)) inverse.apply(x, y);
    const std::size_t index = child_count();  // the display, the only non-DOM child
    const geometry::Placement at = geometry::child_placement(*this, placement, index);
    const float line_x = display_->lines().empty() ? 0.0f : display_->lines().front().x;
    // Takes off the text's origin and adds the scroll: x = 60 with the box at 10, the line at 0
    // and a scroll of 30 gives 80 in the text.
    return offset_at(x - at.border_box.x - line_x + text_scroll(fonts), fonts);
}

void TextInput::advance_caret_blink(double seconds) {
    blink_clock_ += seconds;
    // The caret shows in the first half of each period, which is two blink times long.
    caret_on_ = std::fmod(blink_clock_, 2.0 * kCaretBlinkSeconds) < kCaretBlinkSeconds;
}

// Has to follow each caret change: it restarts the blink with the caret shown and scrolls it into
// view.
void TextInput::caret_moved() {
    blink_clock_ = 0.0;
    caret_on_ = true;
    if (const FontEngine* engine = fonts()) text_scroll(*engine);
}

bool TextInput::is_password() const {
    const std::string* type = attribute("type");
    return type && *type == "password";
}

// Sets the value from code, without a change event. The caret keeps its offset where the new text
// allows and the selection collapses to it.
void TextInput::set_value(std::string value) {
    value_ = single_line(value);
    caret_ = anchor_ = character_boundary(value_, caret_);
    // Without the flag, on_attribute_change would take this write as a new value and call
    // set_value again.
    writing_attribute_ = true;
    set_attribute("value", value_);
    writing_attribute_ = false;
    refresh_display();
    caret_moved();
}

void TextInput::set_selection(std::size_t anchor, std::size_t caret) {
    anchor_ = character_boundary(value_, anchor);
    caret_ = character_boundary(value_, caret);
    caret_moved();
}

// A password shows one bullet per character, not per byte, so its length in characters is what
// appears.
std::string TextInput::displayed_text() const {
    if (!is_password()) return value_;
    std::string masked;
    for (std::size_t i = 0; i < value_.size(); i = next_character(value_, i)) masked += kMask;
    return masked;
}

std::size_t TextInput::displayed_offset(std::size_t value_offset) const {
    if (!is_password()) return value_offset;
    std::size_t characters = 0;
    for (std::size_t i = 0; i < value_offset && i < value_.size(); i = next_character(value_, i)) ++characters;
    // Each bullet takes three bytes: offset 3 in "aé" is two characters, so 6 in the shown text.
    return characters * kMask.size();
}

void TextInput::refresh_display() {
    const std::string shown = displayed_text();
    // Unchanged text is not set again.
    if (display_->text() != shown) display_->set_text(shown);
}

void TextInput::on_attribute_change(const std::vector<std::string>& names) {
    Element::on_attribute_change(names);
    sync_disabled(*this, names);
    // This comes after the disabled state is synced, and ends the handling of the field's own
    // writes.
    if (writing_attribute_) return;
    for (const std::string& name : names) {
        if (name == "value") {
            const std::string* value = attribute("value");
            // Removing the attribute empties the field.
            set_value(value ? *value : std::string());
        } else if (name == "type") {
            refresh_display();
        }
    }
}

// The text must already be a single line. This changes only the value and the caret; edited() has
// to follow to update the attribute and the display.
void TextInput::replace_selection(std::string_view text) {
    const std::size_t start = selection_start();
    value_.replace(start, selection_end() - start, text);
    caret_ = anchor_ = start + text.size();
}

// Finishes an edit by the user. Unlike set_value it raises a change event, last, so listeners find
// the attribute and display up to date.
void TextInput::edited() {
    writing_attribute_ = true;
    set_attribute("value", value_);
    writing_attribute_ = false;
    refresh_display();
    dispatch_change(*this, value_);
}

// Handles focus, mouse, text and keys after the listeners have run. Events it uses for typing or
// keys are stopped; keys it does not know are left to go on.
void TextInput::process_default_action(Event& event) {
    if (event.type == event_type::kFocus) {
        // Typing after focusing a field adds to its end.
        caret_ = anchor_ = value_.size();
        caret_moved();
        return;
    }
    if (has_attribute("disabled")) return;
    if (event.type == event_type::kMouseDown) {
        const FontEngine* engine = fonts();
        if (event.button != 0 || !engine) return;
        caret_ = offset_at_point(event.mouse_x, event.mouse_y, *engine);
        // With Shift held the anchor stays, so the press extends the selection.
        if ((event.modifiers & kModifierShift) == 0) anchor_ = caret_;
        caret_moved();
        return;
    }
    if (event.type == event_type::kTextInput) {
        const std::string text = single_line(event.text);
        if (text.empty()) return;
        replace_selection(text);
        edited();
        caret_moved();
        event.stop_propagation();
        return;
    }
    if (event.type != event_type::kKeyDown) return;
    const bool shift = (event.modifiers & kModifierShift) != 0;
    const bool ctrl = (event.modifiers & kModifierCtrl) != 0;
    const auto move = [&](std::size_t to) {
        caret_ = to;
        if (!shift) anchor_ = to;
    };
    const bool has_selection = anchor_ != caret_;
    switch (event.key) {
        case KeyIdentifier::Left:
            // Without Shift a selection collapses to its edge and the caret moves no further: with
            // 2 to 5 selected, Left goes to 2 and Right to 5.
            move(has_selection && !shift ? selection_start() : previous_character(value_, caret_));
            break;
        case KeyIdentifier::Right:
            move(has_selection && !shift ? selection_end() : next_character(value_, caret_));
            break;
        case KeyIdentifier::Home:
            move(0);
            break;
        case KeyIdentifier::End:
            move(value_.size());
            break;
        case KeyIdentifier::Backspace:
        case KeyIdentifier::Delete:
            // With nothing selected, the anchor moves over one character so that the same removal
            // serves both cases. At the start or end of the text it cannot move, and no change
            // event is raised.
            if (!has_selection) {
                if (event.key == KeyIdentifier::Backspace) {
                    anchor_ = previous_character(value_, caret_);
                } else {
                    anchor_ = next_character(value_, caret_);
                }
            }
            if (anchor_ != caret_) {
                replace_selection({});
                edited();
            }
            break;
        default:
            if (!ctrl) return;
            if (event.key == KeyIdentifier::A) {
                anchor_ = 0;
                caret_ = value_.size();
            } else if ((event.key == KeyIdentifier::C || event.key == KeyIdentifier::X) && has_selection) {
                // A password never leaves the field.
                if (is_password() || !event.clipboard) break;
                event.clipboard->set_text(
                    std::string_view(value_).substr(selection_start(), selection_end() - selection_start()));
                if (event.key == KeyIdentifier::X) {
                    replace_selection({});
                    edited();
                }
            } else if (event.key == KeyIdentifier::V && event.clipboard) {
                const std::string text = single_line(event.clipboard->get_text());
                // If nothing is left to paste, a selection is still deleted; without one nothing
                // happens.
                if (text.empty() && !has_selection) break;
                replace_selection(text);
                edited();
            } else {
                return;
            }
            break;
    }
    // Also reached by handled keys that changed nothing, such as Home at the start; they are
    // stopped all the same.
    caret_moved();
    event.stop_propagation();
}

// --- Select

Select::Select() : Element("select") {
    // The box is set up last: on_children_change returns early while select_box_ is unset.
    select_value_ = append_child(std::make_unique<Element>("selectvalue"), ChildKind::NonDom);
    select_arrow_ = append_child(std::make_unique<Element>("selectarrow"), ChildKind::NonDom);
    select_box_ = append_child(std::make_unique<Element>("selectbox"), ChildKind::NonDom);
    select_value_->append_child(std::make_unique<TextElement>(""));
    // The list hangs below the select, hidden until it opens.
    select_box_->set_property(P::Position, Property::keyword(Position::Absolute));
    select_box_->set_property(P::Top, Property::percent(100));
    select_box_->set_property(P::Left, Property::px(0));
    select_box_->set_property(P::Width, Property::percent(100));
    select_box_->set_property(P::Display, Property::keyword(Display::None));
    // The parts never take the focus themselves, so pressing them focuses the select and pressing
    // an option keeps the select focused and open until the click chooses.
    for (Element* part : {select_value_, select_arrow_, select_box_}) {
        part->set_property(P::Focus, Property::keyword(Focus::None));
    }

    add_event_listener(std::string(event_type::kClick), [this](Event& event) {
        if (has_attribute("disabled")) return;
        if (is_within(event.target, select_box_)) {
            // The click may hit something inside an option, so the search goes up to the box. A
            // press elsewhere in the box leaves the list open.
            for (Element* e = event.target; e && e != select_box_; e = e->parent()) {
                if (e->tag() == "option") {
                    choose(e, true);
                    close();
                    return;
                }
            }
            return;
        }
        open_ ? close() : open();
    });
    add_event_listener(std::string(event_type::kBlur), [this](Event& event) {
        // Blur events from elements inside are ignored.
        if (event.target == this) close();
    });
}

std::size_t Select::option_count() const {
    std::size_t count = 0;
    for (std::size_t i = 0; i < select_box_->child_count(); ++i) count += select_box_->child(i)->tag() == "option";
    return count;
}

// The index counts options only, passing over other children of the box; beyond the last one the
// result is null.
Element* Select::option(std::size_t index) const {
    for (std::size_t i = 0; i < select_box_->child_count(); ++i) {
        if (select_box_->child(i)->tag() != "option") continue;
        if (index-- == 0) return select_box_->child(i);
    }
    return nullptr;
}

void Select::on_children_change() {
    if (!select_box_ || moving_options_) return;
    // Options live in the box, so they are laid out, drawn and hit only while it is open.
    moving_options_ = true;
    // Removing a child shifts the next one to the same index, so i moves on only past children
    // that stay. The flag above keeps these moves from starting the method again.
    for (std::size_t i = 0; i < child_count();) {
        if (child(i)->tag() == "option") {
            select_box_->append_child(remove_child(child(i)));
        } else {
            ++i;
        }
    }
    moving_options_ = false;
    // An option just added may match a value set before it.
    show_choice();
}

// The value is kept, so the shown text empties now and returns if a matching option is added.
void Select::clear_children() {
    select_box_->clear_children();
    Element::clear_children();
    show_choice();
}

void Select::open() {
    if (open_) return;
    open_ = true;
    // Refreshes the Checked marks first, as the search below uses them to start at the chosen
    // option, or at 0 if there is none.
    show_choice();
    highlight_ = 0;
    for (std::size_t i = 0; i < option_count(); ++i) {
        if (option(i)->has_pseudo_class(PseudoClass::Checked)) highlight_ = i;
    }
    if (Element* highlighted = option(highlight_)) highlighted->set_pseudo_class(PseudoClass::Hover, true);
    select_box_->remove_property(P::Display);
    // Marks the shown value while the list is open, and close() takes the mark away.
    select_value_->set_pseudo_class(PseudoClass::Checked, true);
}

void Select::close() {
    if (!open_) return;
    if (Element* highlighted = option(highlight_)) highlighted->set_pseudo_class(PseudoClass::Hover, false);
    open_ = false;
    select_box_->set_property(P::Display, Property::keyword(Display::None));
    select_value_->set_pseudo_class(PseudoClass::Checked, false);
}

void Select::process_default_action(Event& event) {
    // While the list is open, keyboard and controller users move through it and choose with Enter.
    if (event.type != event_type::kKeyDown || !open_ || option_count() == 0) return;
    const std::size_t count = option_count();
    std::size_t next = highlight_;
    if (event.key == KeyIdentifier::Up) {
        next = highlight_ > 0 ? highlight_ - 1 : 0;
    } else if (event.key == KeyIdentifier::Down) {
        // The highlight stops at the ends: with three options, Down on index 2 stays at 2.
        next = std::min(highlight_ + 1, count - 1);
    } else if (event.key == KeyIdentifier::Return) {
        if (Element* chosen = option(std::min(highlight_, count - 1))) choose(chosen, true);
        close();
        event.stop_propagation();  // no click to open the list again
        return;
    } else {
        return;
    }
    if (Element* old = option(highlight_)) old->set_pseudo_class(PseudoClass::Hover, false);
    highlight_ = next;
    option(highlight_)->set_pseudo_class(PseudoClass::Hover, true);
    event.stop_propagation();  // the arrows stay in the list instead of moving the focus
}

void Select::set_value(std::string value) {
    // A value no option has is kept, so options added later can still match it.
    value_ = std::move(value);
    show_choice();
}

// An option without a value attribute chooses the empty value. The display is updated before the
// event goes out, so listeners see the new state, and choosing the same value again raises no
// event.
void Select::choose(Element* chosen, bool notify) {
    const std::string* v = chosen->attribute("value");
    std::string value = v ? *v : std::string();
    const bool changed = value != value_;
    value_ = std::move(value);
    show_choice();
    if (notify && changed) dispatch_change(*this, value_);
}

// Works out the marks, the shown text and the attribute afresh from value_, so it can be called
// after any change. With no match the text is empty but the value stays.
void Select::show_choice() {
    std::string text;
    bool found = false;
    for (std::size_t i = 0; i < option_count(); ++i) {
        Element* o = option(i);
        const std::string* v = o->attribute("value");
        // The first match wins, so a later option with the same value stays unchecked. An empty
        // value matches no option.
        const bool checked = !found && v && *v == value_ && !value_.empty();
        o->set_pseudo_class(PseudoClass::Checked, checked);
        if (checked) {
            collect_text(*o, text);
            found = true;
        }
    }
    auto* shown = static_cast<TextElement*>(select_value_->child(0));
    if (shown->text() != text) shown->set_text(text);
    writing_attribute_ = true;
    set_attribute("value", value_);
    writing_attribute_ = false;
}

void Select::on_attribute_change(const std::vector<std::string>& names) {
    Element::on_attribute_change(names);
    // Disabling the select closes an open list.
    if (sync_disabled(*this, names) && has_attribute("disabled")) close();
    if (writing_attribute_) return;
    if (std::find(names.begin(), names.end(), "value") != names.end()) {
        const std::string* value = attribute("value");
        set_value(value ? *value : std::string());
    }
}

}  // namespace vantordoc
