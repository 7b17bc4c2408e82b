#pragma once

// Documents, the context that keeps them in show order, and the element instancers by tag.
// The whole model is single-threaded: one thread (the UI thread) owns a context and everything
// in it.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vantordoc/element.h"
#include "vantordoc/style_sheet.h"

namespace vantordoc {

class Context;

// Makes the element object for a tag; tags without an instancer get a plain Element. "svg" starts
// with the engine's own icon element (svg_element.h); registering another instancer replaces it.
class ElementFactory {
public:
    using Instancer = std::function<ElementPtr(std::string_view tag)>;

    ElementFactory();

    void register_instancer(std::string tag, Instancer instancer);
    ElementPtr create(std::string_view tag) const;

private:
    StringMap<Instancer> instancers_;
};

class Document final : public Element {
public:
    Document(Context& context, std::string tag);
    ~Document() override;

    Context& context() const { return *context_; }

    // A new element for the tag from the context's instancers, not yet attached. It belongs to
    // this document and must not outlive it.
    ElementPtr create_element(std::string_view tag);
    ElementPtr create_text(std::string text);

    const std::shared_ptr<const StyleSheet>& style_sheet() const { return style_sheet_; }
    void set_style_sheet(std::shared_ptr<const StyleSheet> sheet);

    // The location relative paths in the document resolve against.
    const std::string& source_url() const { return source_url_; }
    void set_source_url(std::string url) { source_url_ = std::move(url); }

    bool is_shown() const { return shown_; }

    // Brings matched rules and computed values up to date, visiting only dirty parts of the tree.
    void update_style();

private:
    friend class Context;
    friend class Element;
    friend class HitTester;

    void update_element(Element& element, bool rematch, bool parent_changed);
    void mark_all_computed_dirty(Element& element);  // every value may depend on the dp size
    void compute(Element& element, bool& inherited_changed);

    Context* context_;
    std::shared_ptr<const StyleSheet> style_sheet_;
    std::string source_url_;
    bool shown_ = false;
    bool recompute_all_ = false;
    bool geometry_changed_ = true;       // since the hit summaries were made
    std::uint64_t geometry_version_ = 0;  // the version fresh hit summaries carry
    std::vector<MatchedRule> scratch_;
};

class Context {
public:
    Context(std::string name, int width, int height);
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    const std::string& name() const { return name_; }

    // Window size in pixels; one dp is height / 1080 pixels, or `dp_ratio` pixels where the caller
    // says.
    void set_dimensions(int width, int height);
    void set_dimensions(int width, int height, float dp_ratio);
    int width() const { return width_; }
    int height() const { return height_; }
    float dp_ratio() const { return dp_ratio_; }

    ElementFactory& factory() { return factory_; }
    const ElementFactory& factory() const { return factory_; }

    // New documents are hidden and go on top of the show order.
    Document* create_document(std::string tag = "body");
    void destroy_document(Document* document);

    // Show order: the first document is at the back, the last at the front.
    std::size_t document_count() const { return documents_.size(); }
    Document* document(std::size_t index) const { return documents_[index].get(); }
    void show(Document* document);
    void hide(Document* document);
    void pull_to_front(Document* document);

    void update_styles();

    // The fonts text is laid out with, for controls that measure their own text (a text input
    // placing its caret under the pointer); must outlive the context. Null until set.
    void set_font_engine(const FontEngine* fonts) { fonts_ = fonts; }
    const FontEngine* font_engine() const { return fonts_; }

    // Told before an element leaves the tree (removed, cleared, or its document destroyed), with
    // the root of the leaving subtree, so that whatever points into it can let go.
    using DetachObserver = std::function<void(Element& subtree_root)>;
    void add_detach_observer(const void* key, DetachObserver observer);
    void remove_detach_observer(const void* key);
    void notify_detach(Element& subtree_root);

private:
    std::vector<std::unique_ptr<Document>>::iterator find(Document* document);

    std::vector<std::pair<const void*, DetachObserver>> detach_observers_;

    std::string name_;
    int width_ = 0;
    int height_ = 0;
    float dp_ratio_ = 1.0f;
    const FontEngine* fonts_ = nullptr;
    ElementFactory factory_;
    std::vector<std::unique_ptr<Document>> documents_;
};

}  // namespace vantordoc
