/*
 * Keeps an element's tree links, attributes, classes, local properties, listeners and scroll
 * offset, and records what a change makes stale. Mutators do no styling or layout themselves: they
 * raise flags on the element and its ancestors, which Document::update_style and layout use later,
 * so computed values lag until then. DOM children fill the first dom_child_count_ places of
 * children_ and non-DOM ones follow, an order that insertion and removal must keep. Parents own
 * their children, while the links to parent and document are bare pointers.
 */
#include "vantordoc/element.h"

#include <algorithm>

#include "text_util.h"
#include "vantordoc/document.h"
#include "vantordoc/markup.h"

namespace vantordoc {

namespace {

const ComputedStyle& initial_style() {
    static const ComputedStyle style;
    return style;
}

}  // namespace

ComputedStyle::ComputedStyle() {
    for (const PropertyDefinition& definition : all_properties()) at(definition.id) = definition.initial;
}

// Tags that begin with # keep their spelling; others go to lower case, so later comparisons can be
// exact.
Element::Element(std::string tag)
    : tag_(tag.starts_with('#') ? std::move(tag) : text::to_lower(tag)), computed_(initial_style()) {}

Element::~Element() = default;

std::uint32_t Element::add_event_listener(std::string type, Listener listener) {
    const std::uint32_t id = next_listener_id_++;
    listeners_.push_back({std::move(type), id, std::make_shared<const Listener>(std::move(listener))});
    return id;
}

void Element::remove_event_listener(std::uint32_t id) {
    std::erase_if(listeners_, [&](const ListenerEntry& entry) { return entry.id == id; });
}

void Element::process_default_action(Event&) {}

// A scroll width of 500 in a content width of 300 leaves 200 to scroll. Content that fits gives 0,
// which also keeps the clamp range in set_scroll_offset valid.
float Element::max_scroll_left() const {
    return std::max(0.0f, layout_box_.scroll_width - layout_box_.content_width);
}

float Element::max_scroll_top() const {
    return std::max(0.0f, layout_box_.scroll_height - layout_box_.content_height);
}

// The limits come from the latest layout box, so set an offset after layout when sizes have
// changed. With a maximum of 200, 250 is stored as 200.
void Element::set_scroll_offset(float left, float top) {
    const float new_left = std::clamp(left, 0.0f, max_scroll_left());
    const float new_top = std::clamp(top, 0.0f, max_scroll_top());
    if (new_left == scroll_left_ && new_top == scroll_top_) return;
    scroll_left_ = new_left;
    scroll_top_ = new_top;
    mark_geometry_changed();
}

void Element::set_id(std::string id) {
    if (id == id_) return;
    id_ = std::move(id);
    mark_match_dirty();
}

bool Element::has_class(std::string_view name) const {
    return std::find(classes_.begin(), classes_.end(), name) != classes_.end();
}

void Element::set_class(std::string_view name, bool on) {
    const auto found = std::find(classes_.begin(), classes_.end(), name);
    if (on == (found != classes_.end()) || name.empty()) return;
    if (on) {
        classes_.emplace_back(name);
    } else {
        classes_.erase(found);
    }
    // attribute() hands out a pointer to this text, so it must follow classes_.
    class_attribute_ = class_names();
    mark_match_dirty();
}

void Element::set_class_names(std::string_view space_separated) {
    std::vector<std::string> names;
    for (std::string_view name : text::split_outside_brackets(space_separated, ' ')) {
        // Repeats are dropped and the first place is kept: "a b a" stores a and b, and
        // class_attribute_ becomes "a b".
        if (std::find(names.begin(), names.end(), name) == names.end()) names.emplace_back(name);
    }
    if (names == classes_) return;
    classes_ = std::move(names);
    class_attribute_ = class_names();
    mark_match_dirty();
}

std::string Element::class_names() const {
    std::string joined;
    for (const std::string& name : classes_) {
        if (!joined.empty()) joined += ' ';
        joined += name;
    }
    return joined;
}

// Adds the name to changed instead of calling on_attribute_change, so callers can report a batch
// at once. The id and class live in their own fields, not in attributes_.
void Element::set_attribute_silently(std::string_view name, std::string value, std::vector<std::string>& changed) {
    if (name == "id") {
        if (value != id_) changed.emplace_back(name);
        set_id(std::move(value));
        return;
    }
    if (name == "class") {
        if (value != class_attribute_) changed.emplace_back(name);
        set_class_names(value);
        return;
    }
    const auto found =
        std::find_if(attributes_.begin(), attributes_.end(), [&](const Attribute& a) { return a.name == name; });
    if (found != attributes_.end()) {
        if (found->value == value) return;
        found->value = std::move(value);
    } else {
        attributes_.push_back({std::string(name), std::move(value)});
    }
    changed.emplace_back(name);
    mark_match_dirty();
}

void Element::set_attribute(std::string_view name, std::string value) {
    std::vector<std::string> changed;
    set_attribute_silently(name, std::move(value), changed);
    if (!changed.empty()) on_attribute_change(changed);
}

// The handler runs once, after all values are stored, so it sees the full set; a name given twice
// ends with the last value.
void Element::set_attributes(const std::vector<std::pair<std::string, std::string>>& attributes) {
    std::vector<std::string> changed;
    for (const auto& [name, value] : attributes) set_attribute_silently(name, value, changed);
    if (!changed.empty()) on_attribute_change(changed);
}

void Element::remove_attribute(std::string_view name) {
    if (name == "id" || name == "class") {
        if (!has_attribute(name)) return;
        if (name == "id") {
            set_id({});
        } else {
            set_class_names({});
        }
    } else {
        const auto found =
            std::find_if(attributes_.begin(), attributes_.end(), [&](const Attribute& a) { return a.name == name; });
        if (found == attributes_.end()) return;
        attributes_.erase(found);
        mark_match_dirty();
    }
    on_attribute_change({std::string(name)});
}

// An empty id or class list counts as absent. The pointer leads into this element and may dangle
// after the next attribute change.
const std::string* Element::attribute(std::string_view name) const {
    if (name == "id") return id_.empty() ? nullptr : &id_;
    if (name == "class") return classes_.empty() ? nullptr : &class_attribute_;
    for (const Attribute& a : attributes_) {
        if (a.name == name) return &a.value;
    }
    return nullptr;
}

void Element::on_attribute_change(const std::vector<std::string>&) {}

void Element::set_pseudo_class(PseudoClass state, bool on) {
    const auto bit = static_cast<std::uint8_t>(state);
    // With Hover (1) set, adding Focus (4) gives 5; taking Hover away then gives 4.
    const std::uint8_t bits = on ? (pseudo_classes_ | bit) : (pseudo_classes_ & ~bit);
    if (bits == pseudo_classes_) return;
    pseudo_classes_ = bits;
    mark_match_dirty();
}

// Tree ---------------------------------------------------------------------------------------

Element* Element::append_child(ElementPtr child, ChildKind kind) {
    if (!child) return nullptr;
    Element* raw = child.get();
    if (kind == ChildKind::Dom) {
        // With 3 DOM and 2 non-DOM children the new DOM child goes to index 3, ahead of the
        // non-DOM ones.
        children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(dom_child_count_), std::move(child));
        ++dom_child_count_;
    } else {
        children_.push_back(std::move(child));
    }
    // attach must come first: the layout marks climb through parent_, which it sets.
    raw->attach(this, owner_document_);
    raw->mark_layout_dirty();
    on_children_change();
    return raw;
}

Element* Element::insert_before(ElementPtr child, Element* before) {
    if (!child) return nullptr;
    const auto dom_end = children_.begin() + static_cast<std::ptrdiff_t>(dom_child_count_);
    // When before is null or not one of the DOM children, the search ends at dom_end and the child
    // becomes the last DOM child.
    const auto found = std::find_if(children_.begin(), dom_end, [&](const ElementPtr& c) { return c.get() == before; });
    Element* raw = child.get();
    children_.insert(found, std::move(child));
    ++dom_child_count_;
    raw->attach(this, owner_document_);
    raw->mark_layout_dirty();
    on_children_change();
    return raw;
}

ElementPtr Element::remove_child(Element* child) {
    const auto found =
        std::find_if(children_.begin(), children_.end(), [&](const ElementPtr& c) { return c.get() == child; });
    if (found == children_.end()) return nullptr;
    // Observers hear of it while the child is still in the tree. They must leave this child list
    // alone, as found is used afterwards.
    if (owner_document_) owner_document_->context().notify_detach(*child);
    if (static_cast<std::size_t>(found - children_.begin()) < dom_child_count_) --dom_child_count_;
    ElementPtr removed = std::move(*found);
    children_.erase(found);
    mark_layout_dirty();
    removed->parent_ = nullptr;
    // A detached element must not point at a document that may go away before it.
    removed->set_owner_document(nullptr);
    on_children_change();
    return removed;
}

// Removes DOM children only, so scroll bars and other non-DOM children stay. A child leaves the
// list and the count before it is destroyed, so on_children_change sees a consistent tree.
void Element::clear_children() {
    // Removing from the back keeps the others in place.
    while (dom_child_count_ > 0) {
        if (owner_document_) owner_document_->context().notify_detach(*children_[dom_child_count_ - 1]);
        ElementPtr removed = std::move(children_[dom_child_count_ - 1]);
        children_.erase(children_.begin() + static_cast<std::ptrdiff_t>(dom_child_count_ - 1));
        --dom_child_count_;
        removed.reset();
        mark_layout_dirty();
        on_children_change();
    }
}

std::size_t Element::child_count(ChildKind kind) const {
    return kind == ChildKind::Dom ? dom_child_count_ : children_.size() - dom_child_count_;
}

Element* Element::child(std::size_t index) const { return index < children_.size() ? children_[index].get() : nullptr; }

Element* Element::first_child_with_tag(std::string_view tag) const {
    for (const ElementPtr& c : children_) {
        if (c->tag() == tag) return c.get();
    }
    return nullptr;
}

// parent_ is set before the flags because they climb through it. computed_dirty_ is needed too:
// under a new parent the same rules may match while inherited values differ.
void Element::attach(Element* parent, Document* document) {
    parent_ = parent;
    set_owner_document(document);
    mark_match_dirty();
    computed_dirty_ = true;
}

void Element::set_owner_document(Document* document) {
    owner_document_ = document;
    for (const ElementPtr& c : children_) c->set_owner_document(document);
}

// The whole subtree is flagged since descendant selectors may name this element as an ancestor.
// Siblings need nothing, as selectors have no sibling combinator.
void Element::mark_match_dirty() {
    match_dirty_ = true;
    subtree_dirty_ = true;
    mark_path_dirty();
}

// Descendants are not flagged: update_element goes on to them if an inherited value changes.
void Element::mark_computed_dirty() {
    computed_dirty_ = true;
    mark_path_dirty();
}

void Element::mark_geometry_changed() {
    if (owner_document_) owner_document_->geometry_changed_ = true;
}

void Element::mark_layout_dirty() {
    mark_geometry_changed();
    layout_cache_.dirty = true;
    layout_cache_.intrinsic_valid = false;
    // An ancestor's layout may depend on this element. The climb stops at one already stale on
    // both counts, because those above it were marked along with it.
    for (Element* p = parent_; p; p = p->parent_) {
        if (p->layout_cache_.dirty && !p->layout_cache_.intrinsic_valid) break;
        p->layout_cache_.dirty = true;
        p->layout_cache_.intrinsic_valid = false;
    }
}

void Element::mark_path_dirty() {
    // update_element follows child_dirty_ down from the root, so the flag must reach every
    // ancestor. An ancestor that has it ends the climb, since the ones above it have it too.
    for (Element* p = parent_; p && !p->child_dirty_; p = p->parent_) p->child_dirty_ = true;
}

// Properties ---------------------------------------------------------------------------------

void Element::set_property(PropertyId id, Property value) {
    // Ids without a property (Invalid among them) set nothing.
    if (!find_property(id)) return;
    if (const Property* current = local_.get(id); current && *current == value) return;
    local_.set(id, std::move(value));
    mark_computed_dirty();
}

void Element::remove_property(PropertyId id) {
    if (local_.remove(id)) mark_computed_dirty();
}

// Markup -------------------------------------------------------------------------------------

void Element::set_inner_markup(std::string_view markup) {
    // The children go before markup is read, so the view must not point into their text. Markup
    // that does not parse becomes one text child holding the raw string.
    clear_children();
    const auto nodes = parse_markup(markup);
    if (!nodes) {
        append_child(std::make_unique<TextElement>(std::string(markup)));
        return;
    }
    append_markup(*nodes);
}

void Element::append_markup(const std::vector<MarkupNode>& nodes) {
    for (const MarkupNode& node : nodes) {
        if (node.kind == MarkupNode::Kind::Text) {
            append_child(std::make_unique<TextElement>(node.text));
            continue;
        }
        ElementPtr element =
            owner_document_ ? owner_document_->create_element(node.tag) : std::make_unique<Element>(node.tag);
        // Attributes go in before the element joins the tree; its own children follow after, so
        // they can be created through its document.
        element->set_attributes(node.attributes);
        Element* added = append_child(std::move(element));
        added->append_markup(node.children);
    }
}

TextElement::TextElement(std::string text) : Element("#text"), text_(std::move(text)) {}

void TextElement::set_text(std::string text) {
    if (text == text_) return;
    text_ = std::move(text);
    // Selectors do not look at text, so layout is marked and style is left alone.
    mark_layout_dirty();
}

}  // namespace vantordoc
