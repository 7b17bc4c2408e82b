#pragma once

// A UI over its own engine context (1920 x 1080, so one dp is one pixel), torn down after each
// test; and helpers for the tests of the fatal paths.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "vantordoc/document.h"
#include "vantordoc/input.h"
#include "vantordoc/layout.h"
#include "vantorui/document.h"
#include "vantorui/element.h"
#include "vantorui/engine.h"
#include "vantorui/ui_clock.h"
#include "vantorui/ui_context.h"

#include "testsupport/environment.h"
#include "testsupport/standard_streams.h"

namespace vantorui::testing {

// The UI clock at the times a test sets, for as long as it lives.
class TestClock {
public:
    explicit TestClock(std::int64_t milliseconds = 0) {
        set_ms(milliseconds);
        set_ui_clock(&now);
    }
    ~TestClock() { set_ui_clock(nullptr); }
    TestClock(const TestClock&) = delete;
    TestClock& operator=(const TestClock&) = delete;
    static void set_ms(std::int64_t milliseconds) { now_ns = milliseconds * 1'000'000; }

private:
    static std::int64_t now() { return now_ns; }
    static inline std::int64_t now_ns = 0;
};

class UiTest : public ::testing::Test {
protected:
    UiTest() { attach_engine(engine, input); }
    ~UiTest() override {
        destroy_all_contexts();
        detach_engine();
    }

    // A new context, open on the test's thread.
    ContextId open_new_context() {
        const ContextId context = create_context();
        context.open();
        return context;
    }

    // Shows the context's document and brings its style and layout up to date, as a frame does;
    // text takes room only with fonts.
    void lay_out(ContextId context, const vantordoc::FontEngine* fonts = nullptr) {
        vantordoc::Document* document = context.get_document();
        if (!document->is_shown()) {
            engine.show(document);
        }
        document->update_style();
        vantordoc::layout_document(*document, 1920.0f, 1080.0f, fonts);
    }

    // The pointer moves over the middle of a laid-out element; then a button goes down and up.
    void point_at(const Element* element) {
        const vantordoc::Rect box = vantordoc::document_border_box(*element->get_base());
        input.mouse_move(box.x + box.width / 2.0f, box.y + box.height / 2.0f);
    }
    void click(const Element* element, int button = 0) {
        point_at(element);
        input.mouse_down(button);
        input.mouse_up(button);
    }

    vantordoc::Context engine{"main", 1920, 1080};
    vantordoc::InputController input{engine};
};

// A "button" that is a tab stop, `width` x `height` dp.
inline Element* add_button(ContextId context, Element* parent, float width = 100.0f, float height = 40.0f) {
    Element* button = context.create_element<Element>(parent, 0u, "button", false);
    button->enable_focus();
    button->set_width(width, Unit::Dp);
    button->set_height(height, Unit::Dp);
    return button;
}

// The text an element shows once its queued text is applied: its text runs, in order, under it.
inline std::string shown_text(const vantordoc::Element& element) {
    std::string text;
    for (std::size_t i = 0; i < element.child_count(); ++i) {
        const vantordoc::Element* child = element.child(i);
        text += child->is_text() ? static_cast<const vantordoc::TextElement*>(child)->text() : shown_text(*child);
    }
    return text;
}
inline std::string shown_text(const Element* element) { return shown_text(*element->get_base()); }

// The primitive of that kind in the element's own transform; null when it has none.
template <typename Primitive>
const Primitive* transform_part(const Element* element) {
    const vantordoc::Property* transform = element->get_base()->local_property(vantordoc::PropertyId::Transform);
    if (transform == nullptr || transform->transform_value() == nullptr) {
        return nullptr;
    }
    for (const auto& primitive : transform->transform_value()->primitives) {
        if (const auto* part = std::get_if<Primitive>(&primitive)) {
            return part;
        }
    }
    return nullptr;
}

// For a child process that is about to end through the error box: no display (so no box waits for
// a user) and standard output joined to standard error, so one pattern sees both.
inline void prepare_fatal_child() {
    testsupport::unset_environment("DISPLAY");
    testsupport::unset_environment("WAYLAND_DISPLAY");
    testsupport::join_standard_output_to_error();
}

// A regular expression matching the text literally.
inline std::string literally(std::string_view text) {
    std::string pattern;
    for (const char c : text) {
        if (std::string_view{"\\^$.|?*+()[]{}"}.find(c) != std::string_view::npos) {
            pattern += '\\';
        }
        pattern += c;
    }
    return pattern;
}

// The box's line on standard output, then the runtime's exit line for the context error path.
inline std::string fatal_ui_error(std::string_view message) {
    return literally("[ERROR] Fatal error in mod - " + std::string{message} + ".") + ".*" +
           literally(
               "Exiting with exit status '1'. Function context_error, at file "
               "lib/VantorFrontend/vantorui/src/core/ui_context:");
}

}  // namespace vantorui::testing
