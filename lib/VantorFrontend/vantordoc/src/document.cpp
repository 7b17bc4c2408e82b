/*
 * Creates elements by tag, brings computed styles up to date and manages a context's documents.
 * Changes to elements only raise dirty flags; Document::update_style later walks down from the
 * root, matching rules again where needed and computing a parent before its children, so inherited
 * values are ready when children read them. Changed values in turn raise the layout and geometry
 * flags. A context owns its documents in a vector, where pulling one to the front moves it to the
 * end.
 */
#include "vantordoc/document.h"

#include <algorithm>
#include <array>

#include "text_util.h"
#include "vantordoc/svg_element.h"

namespace vantordoc {

// ElementFactory -----------------------------------------------------------------------------

ElementFactory::ElementFactory() {
    register_instancer("svg", [](std::string_view tag) { return std::make_unique<SvgElement>(std::string(tag)); });
}

void ElementFactory::register_instancer(std::string tag, Instancer instancer) {
    instancers_.insert_or_assign(text::to_lower(tag), std::move(instancer));
}

ElementPtr ElementFactory::create(std::string_view tag) const {
    // Tags are case-insensitive; instancers are registered under lower-case tags.
    const std::string lower = text::to_lower(tag);
    // An empty instancer, or one that returns null, falls through to a plain Element, so create
    // never returns null.
    if (const auto found = instancers_.find(lower); found != instancers_.end() && found->second) {
        if (ElementPtr element = found->second(lower)) return element;
    }
    return std::make_unique<Element>(lower);
}

// Document -----------------------------------------------------------------------------------

Document::Document(Context& context, std::string tag) : Element(std::move(tag)), context_(&context) {
    owner_document_ = this;
}

Document::~Document() = default;

ElementPtr Document::create_element(std::string_view tag) {
    ElementPtr element = context_->factory().create(tag);
    element->set_owner_document(this);
    return element;
}

ElementPtr Document::create_text(std::string text) {
    ElementPtr element = std::make_unique<TextElement>(std::move(text));
    element->set_owner_document(this);
    return element;
}

void Document::set_style_sheet(std::shared_ptr<const StyleSheet> sheet) {
    if (sheet == style_sheet_) return;
    style_sheet_ = std::move(sheet);
    // Matched rules hold bare pointers to declarations, so the whole tree must match again before
    // compute reads them.
    mark_match_dirty();
}

void Document::update_style() {
    if (recompute_all_) {
        recompute_all_ = false;
        mark_all_computed_dirty(*this);
    }
    update_element(*this, false, false);
}

void Document::mark_all_computed_dirty(Element& element) {
    element.computed_dirty_ = true;
    // Without this flag update_element would stop at an element whose inherited values stayed the
    // same, and its descendants would keep sizes made with the old dp ratio.
    element.child_dirty_ = !element.children_.empty();
    for (const ElementPtr& child : element.children_) mark_all_computed_dirty(*child);
}

// rematch_subtree comes from an ancestor that must match again, since descendant selectors may
// depend on it, and goes down to the leaves. parent_changed means an inherited value of the parent
// changed; it goes no deeper once a recomputed element keeps its inherited values.
void Document::update_element(Element& element, bool rematch_subtree, bool parent_changed) {
    rematch_subtree = rematch_subtree || element.subtree_dirty_;
    bool recompute = parent_changed || element.computed_dirty_;
    if (rematch_subtree || element.match_dirty_) {
        // scratch_ is shared by the whole walk; its content is copied into matched_ before the
        // recursion below fills it again.
        scratch_.clear();
        if (style_sheet_) style_sheet_->match(element, scratch_);
        // An equal rule list gives the same declarations, so toggling a class that no rule
        // mentions costs a match but no recomputation.
        if (scratch_ != element.matched_) {
            element.matched_.assign(scratch_.begin(), scratch_.end());
            recompute = true;
        }
    }
    bool inherited_changed = false;
    if (recompute) compute(element, inherited_changed);
    const bool visit_children = rematch_subtree || inherited_changed || element.child_dirty_;
    // child_dirty_ must fall here even when no child is visited, as mark_path_dirty stops climbing
    // at an ancestor that still has it set.
    element.match_dirty_ = element.subtree_dirty_ = element.computed_dirty_ = element.child_dirty_ = false;
    if (!visit_children) return;
    for (const ElementPtr& child : element.children_) update_element(*child, rematch_subtree, inherited_changed);
}

namespace {

// Computed form of a specified value: dp in pixels, font-size percentages of the parent's size.
Property resolve(PropertyId id, const Property& value, const ComputedStyle* parent, float dp_ratio) {
    switch (value.unit()) {
        case Unit::Dp:
            // With a context 2160 high the default ratio is 2, so 10dp becomes 20px.
            return Property::px(value.number_value() * dp_ratio);
        case Unit::Percent:
            // 150% under a parent of 20px gives 30px; with no parent the base is 16. Percentages
            // of other properties stay percentages.
            if (id == PropertyId::FontSize) {
                const float base = parent ? parent->get(PropertyId::FontSize).number_value(16.0f) : 16.0f;
                return Property::px(base * value.number_value() / 100.0f);
            }
            return value;
        case Unit::Transform: {
            const Transform* transform = value.transform_value();
            if (!transform) return value;
            const bool has_dp =
                std::any_of(transform->primitives.begin(), transform->primitives.end(), [](const auto& p) {
                    const auto* t = std::get_if<Translate2D>(&p);
                    return t && (t->x.unit == Unit::Dp || t->y.unit == Unit::Dp);
                });
            if (!has_dp) return value;
            // Changed in a copy, because the specified transform belongs to the declarations and
            // must keep its dp lengths for the next ratio change.
            auto resolved = std::make_shared<Transform>(*transform);
            for (TransformPrimitive& primitive : resolved->primitives) {
                if (auto* t = std::get_if<Translate2D>(&primitive)) {
                    for (Length* length : {&t->x, &t->y}) {
                        if (length->unit == Unit::Dp) *length = {length->value * dp_ratio, Unit::Px};
                    }
                }
            }
            return Property::transform(std::move(resolved));
        }
        default:
            return value;
    }
}

// Values hit testing keeps in its summaries, beside the boxes layout gives.
bool shapes_hit_testing(PropertyId id) {
    using enum PropertyId;
    return id == Display || id == Position || id == OverflowX || id == OverflowY || id == Transform;
}

}  // namespace

// The parent must be computed already, which the top-down walk ensures. A property takes the first
// of these that exists: local value, last matching rule, the parent's computed value if it
// inherits, initial value.
void Document::compute(Element& element, bool& inherited_changed) {
    const ComputedStyle* parent = element.parent_ ? &element.parent_->computed_ : nullptr;
    std::array<const Property*, kPropertyIdCount> specified{};
    for (const MatchedRule& rule : element.matched_) {
        // matched_ runs from lowest to highest precedence, so a later rule overwrites an earlier
        // one; local values follow and win over them all.
        for (const auto& [id, value] : *rule.declarations) specified[static_cast<std::size_t>(id)] = &value;
    }
    // A local value without a usable unit (a setter's unit out of range) counts as not set.
    for (const auto& [id, value] : element.local_) {
        if (value.unit() != Unit::Unknown) specified[static_cast<std::size_t>(id)] = &value;
    }

    const float dp_ratio = context_->dp_ratio();
    bool layout_changed = false;
    for (const PropertyDefinition& definition : all_properties()) {
        const Property* given = specified[static_cast<std::size_t>(definition.id)];
        Property& slot = element.computed_.at(definition.id);
        const Property* source;
        Property resolved;
        if (given) {
            resolved = resolve(definition.id, *given, parent, dp_ratio);
            source = &resolved;
        } else if (definition.inherited && parent) {
            source = &parent->get(definition.id);
        } else {
            source = &definition.initial;
        }
        // An unchanged value raises no flag, so it starts neither a layout nor a walk into the
        // children.
        if (slot == *source) continue;
        slot = *source;
        if (definition.affects_layout) layout_changed = true;
        if (shapes_hit_testing(definition.id)) geometry_changed_ = true;
        if (definition.inherited) inherited_changed = true;
    }
    // Paint reads the computed values every frame; only a value a box depends on lays it out again.
    if (layout_changed) element.mark_layout_dirty();
}

// Context ------------------------------------------------------------------------------------

Context::Context(std::string name, int width, int height) : name_(std::move(name)) { set_dimensions(width, height); }

Context::~Context() = default;

void Context::set_dimensions(int width, int height) {
    // A height of 1080 is ratio 1; 1440 gives about 1.33.
    set_dimensions(width, height, static_cast<float>(height) / 1080.0f);
}

void Context::set_dimensions(int width, int height, float ratio) {
    width_ = width;
    height_ = height;
    if (ratio == dp_ratio_) return;
    dp_ratio_ = ratio;
    for (const auto& document : documents_) document->recompute_all_ = true;
}

Document* Context::create_document(std::string tag) {
    documents_.push_back(std::make_unique<Document>(*this, std::move(tag)));
    return documents_.back().get();
}

// Compares addresses without reading the document, so a null or unknown pointer yields end() and
// the callers do nothing.
std::vector<std::unique_ptr<Document>>::iterator Context::find(Document* document) {
    return std::find_if(documents_.begin(), documents_.end(), [&](const auto& d) { return d.get() == document; });
}

void Context::destroy_document(Document* document) {
    if (const auto found = find(document); found != documents_.end()) {
        // Told while the document still exists, so observers can drop pointers they keep into its
        // tree.
        notify_detach(*document);
        documents_.erase(found);
    }
}

void Context::add_detach_observer(const void* key, DetachObserver observer) {
    detach_observers_.emplace_back(key, std::move(observer));
}

void Context::remove_detach_observer(const void* key) {
    std::erase_if(detach_observers_, [&](const auto& entry) { return entry.first == key; });
}

// An observer removed during the round still gets this call, and one added during it waits for the
// next.
void Context::notify_detach(Element& subtree_root) {
    // Copied: an observer may unregister itself or another one while it is told.
    const auto observers = detach_observers_;
    for (const auto& [key, observer] : observers) observer(subtree_root);
}

void Context::show(Document* document) {
    if (find(document) != documents_.end()) document->shown_ = true;
}

void Context::hide(Document* document) {
    if (find(document) != documents_.end()) document->shown_ = false;
}

void Context::pull_to_front(Document* document) {
    const auto found = find(document);
    // Keeps the others in order: A B C with A pulled gives B C A.
    if (found != documents_.end()) std::rotate(found, found + 1, documents_.end());
}

void Context::update_styles() {
    for (const auto& document : documents_) document->update_style();
}

}  // namespace vantordoc
