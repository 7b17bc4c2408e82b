#pragma once

// Elements: tag, id, classes, attributes, pseudo-class states, owned DOM and non-DOM children,
// local properties and computed values, with the dirty flags that keep restyling incremental.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vantordoc/font_engine.h"
#include "vantordoc/layout_box.h"
#include "vantordoc/properties.h"
#include "vantordoc/style_sheet.h"

namespace vantordoc {

class Document;
class Element;
struct Event;
struct MarkupNode;
using ElementPtr = std::unique_ptr<Element>;

// Values after the cascade: dp resolved to px, font-size percentages resolved against the
// parent; other percentages stay for layout to resolve.
class ComputedStyle {
public:
    ComputedStyle();
    const Property& get(PropertyId id) const { return values_[static_cast<std::size_t>(id)]; }
    Property& at(PropertyId id) { return values_[static_cast<std::size_t>(id)]; }

private:
    std::array<Property, kPropertyIdCount> values_;
};

enum class ChildKind : std::uint8_t {
    Dom,     // part of the document's content
    NonDom,  // parts an element makes for itself (scroll bars, a select's box); after the DOM children
};

class Element {
public:
    explicit Element(std::string tag);
    virtual ~Element();
    Element(const Element&) = delete;
    Element& operator=(const Element&) = delete;

    const std::string& tag() const { return tag_; }
    virtual bool is_text() const { return false; }

    // Id and classes are also readable and writable as the attributes "id" and "class".
    const std::string& id() const { return id_; }
    void set_id(std::string id);
    bool has_class(std::string_view name) const;
    void set_class(std::string_view name, bool on);
    void set_class_names(std::string_view space_separated);
    std::string class_names() const;
    const std::vector<std::string>& classes() const { return classes_; }

    void set_attribute(std::string_view name, std::string value);
    void remove_attribute(std::string_view name);
    const std::string* attribute(std::string_view name) const;  // null when absent
    bool has_attribute(std::string_view name) const { return attribute(name) != nullptr; }
    std::size_t attribute_count() const { return attributes_.size(); }

    void set_pseudo_class(PseudoClass state, bool on);
    bool has_pseudo_class(PseudoClass state) const { return (pseudo_classes_ & static_cast<std::uint8_t>(state)) != 0; }
    std::uint8_t pseudo_class_bits() const { return pseudo_classes_; }

    // Tree. Appending takes ownership; removing hands the child back, and dropping the returned
    // pointer destroys the child's whole subtree.
    Element* parent() const { return parent_; }
    Document* owner_document() const { return owner_document_; }
    Element* append_child(ElementPtr child, ChildKind kind = ChildKind::Dom);
    Element* insert_before(ElementPtr child, Element* before);  // DOM only; null `before` appends
    ElementPtr remove_child(Element* child);
    virtual void clear_children();  // DOM children only (a select also drops its options)
    std::size_t child_count(ChildKind kind = ChildKind::Dom) const;
    std::size_t child_count_with_non_dom() const { return children_.size(); }
    Element* child(std::size_t index) const;  // DOM children first, then non-DOM ones
    bool is_non_dom_child(std::size_t index) const { return index >= dom_child_count_; }
    Element* first_child_with_tag(std::string_view tag) const;  // non-DOM children included

    // Replaces the DOM children with the content of an inline markup text. A text that is not
    // well formed becomes one text child holding it unchanged.
    void set_inner_markup(std::string_view markup);

    // Local properties: they win over every style sheet rule.
    void set_property(PropertyId id, Property value);
    void remove_property(PropertyId id);
    const Property* local_property(PropertyId id) const { return local_.get(id); }
    const PropertyDictionary& local_properties() const { return local_; }

    // Valid after the owning document's style update.
    const ComputedStyle& computed_style() const { return computed_; }
    const Property& computed(PropertyId id) const { return computed_.get(id); }

    // Valid after the owning document's layout (see layout.h).
    const LayoutBox& layout_box() const { return layout_box_; }
    // The natural size of a replaced element (an image, an icon); none for the others. Layout
    // sizes such an element from it and its aspect ratio.
    virtual std::optional<IntrinsicSize> intrinsic_size() const { return std::nullopt; }
    bool needs_layout() const { return layout_cache_.dirty; }

    // Dirty state, for the document's style update and its tests.
    bool needs_style_update() const { return match_dirty_ || computed_dirty_ || subtree_dirty_ || child_dirty_; }

    // Event listeners (see events.h for dispatch). A listener may add or remove listeners and
    // elements while it runs; the ids stay unique for the element's life.
    using Listener = std::function<void(Event&)>;
    std::uint32_t add_event_listener(std::string type, Listener listener);
    void remove_event_listener(std::uint32_t id);
    struct ListenerEntry {
        std::string type;
        std::uint32_t id;
        std::shared_ptr<const Listener> listener;  // shared so a running listener outlives its removal
    };
    const std::vector<ListenerEntry>& event_listeners() const { return listeners_; }

    // The element's own handling of an event after its listeners and its ancestors' ran (form
    // controls edit text here). Runs on the target only.
    virtual void process_default_action(Event& event);

    // Scroll offset of the content inside the padding box, clamped to what overflows.
    float scroll_left() const { return scroll_left_; }
    float scroll_top() const { return scroll_top_; }
    float max_scroll_left() const;
    float max_scroll_top() const;
    void set_scroll_offset(float left, float top);

protected:
    // Called after attributes changed, with the names that changed.
    virtual void on_attribute_change(const std::vector<std::string>& names);
    // Called after a child was added or removed.
    virtual void on_children_change() {}

private:
    friend class Document;
    friend class LayoutEngine;
    friend class HitTester;

    struct Attribute {
        std::string name;
        std::string value;
    };

    void set_attribute_silently(std::string_view name, std::string value, std::vector<std::string>& changed);
    void set_attributes(const std::vector<std::pair<std::string, std::string>>& attributes);
    void append_markup(const std::vector<MarkupNode>& nodes);
    void attach(Element* parent, Document* document);
    void set_owner_document(Document* document);
    void mark_match_dirty();  // this element and everything under it may match other rules now
    void mark_computed_dirty();
    void mark_path_dirty();

protected:
    // This element's box may change; every ancestor's may too.
    void mark_layout_dirty();
    // Something hit testing reads changed: the document's hit summaries are out of date.
    void mark_geometry_changed();

private:
    std::string tag_;
    std::string id_;
    std::vector<std::string> classes_;
    std::string class_attribute_;        // classes_ joined, what attribute("class") reads
    std::vector<Attribute> attributes_;  // without "id" and "class"
    std::uint8_t pseudo_classes_ = 0;

    Element* parent_ = nullptr;
    Document* owner_document_ = nullptr;
    std::vector<ElementPtr> children_;
    std::size_t dom_child_count_ = 0;

    PropertyDictionary local_;
    std::vector<MatchedRule> matched_;
    ComputedStyle computed_;

    bool match_dirty_ = true;     // rematch this element
    bool subtree_dirty_ = true;   // rematch everything under it
    bool computed_dirty_ = true;  // recompute this element's values
    bool child_dirty_ = false;    // something under it is dirty

    LayoutBox layout_box_;
    HitSummary hit_summary_;  // beside the box: hit testing reads both for every child it passes
    LayoutCache layout_cache_;

    std::vector<ListenerEntry> listeners_;
    std::uint32_t next_listener_id_ = 1;
    float scroll_left_ = 0.0f;
    float scroll_top_ = 0.0f;

    friend class ScrollbarArranger;  // places scroll bar parts, which layout does not
};

// A run of text; it matches no selector and takes its inherited values from its parent.
class TextElement final : public Element {
public:
    explicit TextElement(std::string text);
    bool is_text() const override { return true; }
    const std::string& text() const { return text_; }
    void set_text(std::string text);

    // The lines of the last layout with fonts, each at its offset in the text's box; the
    // baseline is that far below the line's top.
    struct Line {
        TextLine text;
        float x = 0.0f;
        float y = 0.0f;
        float baseline = 0.0f;
    };
    const std::vector<Line>& lines() const { return lines_; }

private:
    friend class LayoutEngine;

    std::string text_;
    std::vector<Line> lines_;
};

}  // namespace vantordoc
