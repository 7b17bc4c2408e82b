#pragma once

// Style sheets: selectors with specificity, rules, diagnostics for what was skipped, and an
// index that finds the rules that may match an element.

#include <array>
#include <compare>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "vantordoc/properties.h"
#include "vantordoc/string_map.h"

namespace vantordoc {

class Element;

enum class PseudoClass : std::uint8_t {
    Hover = 1 << 0,
    Active = 1 << 1,
    Focus = 1 << 2,
    Checked = 1 << 3,
    Disabled = 1 << 4,
};

std::optional<PseudoClass> pseudo_class_from_name(std::string_view name);

// Ids, then classes, attributes and pseudo-classes, then types and pseudo-elements; compared
// in that order, as CSS does.
struct Specificity {
    std::uint16_t ids = 0;
    std::uint16_t classes = 0;
    std::uint16_t types = 0;

    friend auto operator<=>(const Specificity&, const Specificity&) = default;
};

struct AttributeSelector {
    enum class Match : std::uint8_t { Exists, Equals, Includes };
    std::string name;
    Match match = Match::Exists;
    std::string value;
};

struct CompoundSelector {
    std::string tag;  // empty: any element
    std::string id;
    std::vector<std::string> classes;
    std::vector<AttributeSelector> attributes;
    std::uint8_t pseudo_classes = 0;                       // PseudoClass bits that must be set
    std::vector<std::vector<CompoundSelector>> negations;  // :not(a, b): matches none of them
    bool pseudo_element = false;  // :before, :after: the engine makes no such boxes, never matches

    bool matches(const Element& element) const;
    Specificity specificity() const;
};

// Compound selectors joined by descendant combinators, leftmost first.
struct ComplexSelector {
    std::vector<CompoundSelector> compounds;
    Specificity specificity;

    bool matches(const Element& element) const;
};

struct StyleRule {
    std::vector<ComplexSelector> selectors;
    PropertyDictionary declarations;
};

struct StyleDiagnostic {
    std::string source;
    int line = 0;
    std::string message;
};

// A rule that matched an element, in cascade order (specificity, then position in the sheet).
struct MatchedRule {
    Specificity specificity;
    std::uint32_t order = 0;
    const PropertyDictionary* declarations = nullptr;

    friend bool operator==(const MatchedRule& a, const MatchedRule& b) {
        return a.declarations == b.declarations && a.order == b.order;
    }
};

class StyleSheet {
public:
    StyleSheet() = default;
    StyleSheet(const StyleSheet&) = delete;
    StyleSheet& operator=(const StyleSheet&) = delete;
    StyleSheet(StyleSheet&&) = default;
    StyleSheet& operator=(StyleSheet&&) = default;

    // Reads style sheet text. Malformed rules and declarations are skipped, each with a
    // diagnostic; parsing goes on after them.
    static std::shared_ptr<StyleSheet> parse(
        std::string_view text, std::string_view source_name,
        const PropertyParserRegistry& parsers = PropertyParserRegistry::standard());

    // The rules of `first`, then those of `second`: on equal specificity `second` wins.
    static std::shared_ptr<StyleSheet> combine(const StyleSheet& first, const StyleSheet& second);

    const std::vector<StyleRule>& rules() const { return rules_; }
    const std::vector<StyleDiagnostic>& diagnostics() const { return diagnostics_; }

    // Appends the rules matching `element`, sorted in cascade order (lowest precedence first).
    void match(const Element& element, std::vector<MatchedRule>& out) const;

private:
    struct IndexedSelector {
        const ComplexSelector* selector;
        const PropertyDictionary* declarations;
        std::uint32_t order;
    };

    void add_rule(StyleRule rule);
    void build_index();

    std::vector<StyleRule> rules_;
    std::vector<StyleDiagnostic> diagnostics_;
    StringMap<std::vector<IndexedSelector>> by_id_;
    StringMap<std::vector<IndexedSelector>> by_class_;
    StringMap<std::vector<IndexedSelector>> by_tag_;
    std::vector<IndexedSelector> universal_;
};

}  // namespace vantordoc
