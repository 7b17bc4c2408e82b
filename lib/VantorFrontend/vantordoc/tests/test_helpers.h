/*
 * Gives tests a document with its style sheet already attached, and a short way to read computed
 * pixel lengths.
 */
#pragma once

#include <string>
#include <string_view>

#include "vantordoc/document.h"

namespace vantordoc::testing {

// A 1920 x 1080 context (1 dp = 1 px) with one document styled by `sheet`.
struct StyledDocument {
    explicit StyledDocument(std::string_view sheet_text,
                            const PropertyParserRegistry& parsers = PropertyParserRegistry::standard())
        : sheet(StyleSheet::parse(sheet_text, "test", parsers)) {
        document->set_style_sheet(sheet);
    }

    Element* add(Element* parent, std::string_view tag, std::string_view classes = {},
                 ChildKind kind = ChildKind::Dom) {
        ElementPtr element = document->create_element(tag);
        element->set_class_names(classes);
        return parent->append_child(std::move(element), kind);
    }

    // Members are initialised in this order, and document is created by context, so context has to
    // stay first.
    Context context{"test", 1920, 1080};
    Document* document = context.create_document();
    std::shared_ptr<StyleSheet> sheet;
};

// Returns -1 for a value in another unit, so a keyword or percentage does not pass for an expected
// length of zero or more.
inline float px_of(const Element& element, PropertyId id) {
    const Property& value = element.computed(id);
    return value.unit() == Unit::Px ? value.number_value() : -1.0f;
}

}  // namespace vantordoc::testing
