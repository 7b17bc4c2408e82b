/*
 * Parses style sheet text into rules and finds the rules that apply to an element. SheetParser
 * blanks out comments, cuts the text into selectors and blocks, and hands the selectors to
 * SelectorParser and the declarations to the property parsers. Mistakes become diagnostics with
 * line numbers, and parsing goes on after them where it can. Finished rules are indexed by the
 * last compound of each selector, so match tests only candidates from the element's own id, class
 * and tag buckets plus the universal list. Matches come out weakest first.
 */
#include "vantordoc/style_sheet.h"

#include <algorithm>
#include <bit>

#include "text_util.h"
#include "vantordoc/element.h"

namespace vantordoc {

// Names are compared as given, so a caller has to lower-case them first, as parse_pseudo does.
std::optional<PseudoClass> pseudo_class_from_name(std::string_view name) {
    if (name == "hover") return PseudoClass::Hover;
    if (name == "active") return PseudoClass::Active;
    if (name == "focus") return PseudoClass::Focus;
    if (name == "checked") return PseudoClass::Checked;
    if (name == "disabled") return PseudoClass::Disabled;
    return std::nullopt;
}

// Matching ---------------------------------------------------------------------------------

namespace {

bool contains_word(std::string_view list, std::string_view word) {
    for (std::string_view part : text::split_outside_brackets(list, ' ')) {
        if (part == word) return true;
    }
    return false;
}

}  // namespace

bool CompoundSelector::matches(const Element& element) const {
    // A compound with a pseudo-element, or one the parser marked as impossible, can match nothing,
    // and neither can anything match a text node.
    if (pseudo_element || element.is_text()) return false;
    // All the required states must be set, not just one: with hover and focus asked for, an
    // element that is only hovered fails.
    if ((element.pseudo_class_bits() & pseudo_classes) != pseudo_classes) return false;
    if (!tag.empty() && tag != element.tag()) return false;
    if (!id.empty() && id != element.id()) return false;
    for (const std::string& name : classes) {
        if (!element.has_class(name)) return false;
    }
    for (const AttributeSelector& attribute : attributes) {
        const std::string* value = element.attribute(attribute.name);
        if (!value) return false;
        // The value is compared only for Equals and Includes; for a plain [name] the attribute's
        // presence is enough, even with an empty value.
        if (attribute.match == AttributeSelector::Match::Equals && *value != attribute.value) return false;
        if (attribute.match == AttributeSelector::Match::Includes && !contains_word(*value, attribute.value)) {
            return false;
        }
    }
    // Each entry is one :not() list, and a single matching alternative in it rules the element
    // out, so :not(.a, .b) wants neither class. The recursion handles a :not() inside another.
    for (const auto& alternatives : negations) {
        for (const CompoundSelector& alternative : alternatives) {
            if (alternative.matches(element)) return false;
        }
    }
    return true;
}

Specificity CompoundSelector::specificity() const {
    Specificity s;
    s.ids = id.empty() ? 0 : 1;
    // Classes, attributes and states weigh the same: li.item[title]:hover gives 0 ids, 3 classes
    // and 1 type.
    s.classes = static_cast<std::uint16_t>(classes.size() + attributes.size() + std::popcount(pseudo_classes));
    s.types = static_cast<std::uint16_t>((tag.empty() ? 0 : 1) + (pseudo_element ? 1 : 0));
    // :not() counts as its most specific argument.
    for (const auto& alternatives : negations) {
        // For :not(.a, #b) this ends up as the 1 id of #b, and .a adds nothing.
        Specificity most;
        for (const CompoundSelector& alternative : alternatives) most = std::max(most, alternative.specificity());
        s.ids += most.ids;
        s.classes += most.classes;
        s.types += most.types;
    }
    return s;
}

bool ComplexSelector::matches(const Element& element) const {
    // The last compound has to match the element itself; the empty check also keeps the size() - 1
    // below from wrapping round.
    if (compounds.empty() || !compounds.back().matches(element)) return false;
    // Only descendant combinators: taking the nearest matching ancestor for each step never
    // misses a match that a farther one would give.
    const Element* current = &element;
    // Starts at the compound before the last and works leftwards: for three compounds k is 1, then
    // 0.
    for (std::size_t k = compounds.size() - 1; k-- > 0;) {
        const Element* ancestor = current->parent();
        while (ancestor && !compounds[k].matches(*ancestor)) ancestor = ancestor->parent();
        if (!ancestor) return false;
        current = ancestor;
    }
    return true;
}

// Parsing ------------------------------------------------------------------------------------

namespace {

bool is_ident_char(char c) {
    // std::isalnum needs a non-negative value, hence the cast. Bytes from 0x80 up are accepted so
    // that UTF-8 names stay whole.
    const auto u = static_cast<unsigned char>(c);
    return std::isalnum(u) || c == '-' || c == '_' || u >= 0x80;
}

// A recursive descent parser over one piece of selector text. pos_ only moves forward, text_ is a
// view whose characters must outlive the parser, and a parse method that returns false has left a
// message in error_.
class SelectorParser {
public:
    explicit SelectorParser(std::string_view text) : text_(text) {}

    // A comma-separated list of complex selectors covering the whole text.
    bool parse_list(std::vector<ComplexSelector>& out) {
        for (std::string_view item : text::split_outside_brackets(text_, ',')) {
            // Each item gets a parser of its own, so positions restart at 0 and only the error
            // text has to be carried back.
            SelectorParser parser(item);
            ComplexSelector selector;
            if (!parser.parse_complex(selector)) {
                error_ = parser.error_;
                return false;
            }
            out.push_back(std::move(selector));
        }
        // For "a,,b" there are 2 commas, which calls for 3 items, but only 2 were parsed, so the
        // list is refused.
        if (out.empty() || top_level_commas() + 1 != out.size()) {
            if (error_.empty()) error_ = "empty selector";
            return false;
        }
        return true;
    }

    const std::string& error() const { return error_; }

private:
    // split_outside_brackets drops empty parts; counting commas finds "a,,b" and "a,".
    std::size_t top_level_commas() const {
        std::size_t commas = 0;
        int depth = 0;
        for (char c : text_) {
            if (c == '(') ++depth;
            if (c == ')' && depth > 0) --depth;
            if (c == ',' && depth == 0) ++commas;
        }
        return commas;
    }

    bool parse_complex(ComplexSelector& out) {
        skip_space();
        while (!at_end()) {
            CompoundSelector compound;
            if (!parse_compound(compound)) return false;
            // The sum is stored with the selector so that matching does not recompute it: ul
            // li.item gives 0 ids, 1 class and 2 types.
            out.specificity.ids += compound.specificity().ids;
            out.specificity.classes += compound.specificity().classes;
            out.specificity.types += compound.specificity().types;
            out.compounds.push_back(std::move(compound));
            // Whitespace is both separator and descendant combinator, so its presence is
            // remembered: it may be missing at the end of the text, but not before another
            // compound.
            const bool spaced = skip_space();
            if (at_end()) break;
            if (peek() == '>' || peek() == '+' || peek() == '~') {
                return fail(std::string("combinator '") + peek() + "' is not supported");
            }
            if (!spaced) return fail(std::string("unexpected '") + peek() + "'");
        }
        if (out.compounds.empty()) return fail("empty selector");
        return true;
    }

    bool parse_compound(CompoundSelector& out) {
        bool any = false;
        if (peek() == '*') {
            ++pos_;
            any = true;
        } else if (is_ident_char(peek())) {
            // Tags are lower-cased while ids and classes keep their case, and a tag or '*' can
            // only come first.
            out.tag = text::to_lower(read_ident());
            any = true;
        }
        while (!at_end()) {
            const char c = peek();
            if (c == '#') {
                ++pos_;
                std::string_view name = read_ident();
                if (name.empty()) return fail("expected an id after '#'");
                if (!out.id.empty() && out.id != name) out.pseudo_element = true;  // two ids: matches nothing
                out.id = std::string(name);
            } else if (c == '.') {
                ++pos_;
                std::string_view name = read_ident();
                if (name.empty()) return fail("expected a class name after '.'");
                out.classes.emplace_back(name);
            } else if (c == '[') {
                if (!parse_attribute(out)) return false;
            } else if (c == ':') {
                if (!parse_pseudo(out)) return false;
            } else {
                break;
            }
            any = true;
        }
        if (!any) return fail(at_end() ? "empty selector" : std::string("unexpected '") + peek() + "'");
        return true;
    }

    bool parse_attribute(CompoundSelector& out) {
        ++pos_;  // '['
        skip_space();
        AttributeSelector attribute;
        attribute.name = std::string(read_ident());
        if (attribute.name.empty()) return fail("expected an attribute name");
        skip_space();
        if (peek() == '=' || (peek() == '~' && peek(1) == '=')) {
            attribute.match = peek() == '=' ? AttributeSelector::Match::Equals : AttributeSelector::Match::Includes;
            pos_ += peek() == '=' ? 1 : 2;
            skip_space();
            if (peek() == '"' || peek() == '\'') {
                const char quote = peek();
                // The quoted text is taken as it stands up to the next matching quote, with no
                // escapes. It may be empty, unlike an unquoted value.
                const std::size_t end = text_.find(quote, pos_ + 1);
                if (end == std::string_view::npos) return fail("unterminated string in attribute selector");
                attribute.value = std::string(text_.substr(pos_ + 1, end - pos_ - 1));
                pos_ = end + 1;
            } else {
                attribute.value = std::string(read_ident());
                if (attribute.value.empty()) return fail("expected an attribute value");
            }
            skip_space();
        }
        if (peek() != ']') return fail("expected ']'");
        ++pos_;
        out.attributes.push_back(std::move(attribute));
        return true;
    }

    bool parse_pseudo(CompoundSelector& out) {
        ++pos_;  // ':'
        const bool element_syntax = peek() == ':';
        if (element_syntax) ++pos_;
        const std::string name = text::to_lower(read_ident());
        // Both the one-colon and the two-colon spelling are accepted. They parse without an error
        // but match nothing, so a list that contains one keeps its other selectors.
        if (name == "before" || name == "after") {
            out.pseudo_element = true;
            return true;
        }
        if (element_syntax) return fail("unknown pseudo-element '::" + name + "'");
        if (name == "not") {
            if (peek() != '(') return fail("expected '(' after ':not'");
            // Looking for the matching parenthesis, not just the next ')', lets a :not() contain
            // another one.
            const std::size_t close = matching_paren(pos_);
            if (close == std::string_view::npos) return fail("unterminated ':not('");
            const std::string_view inside = text_.substr(pos_ + 1, close - pos_ - 1);
            pos_ = close + 1;
            std::vector<CompoundSelector> alternatives;
            for (std::string_view item : text::split_outside_brackets(inside, ',')) {
                SelectorParser parser(item);
                CompoundSelector alternative;
                if (!parser.parse_compound(alternative)) return fail(parser.error_);
                // Leftover text means that something other than a single compound was given, as in
                // :not(.a .b).
                if (!parser.at_end()) return fail("':not()' takes compound selectors only");
                alternatives.push_back(std::move(alternative));
            }
            if (alternatives.empty()) return fail("empty ':not()'");
            out.negations.push_back(std::move(alternatives));
            return true;
        }
        const auto state = pseudo_class_from_name(name);
        if (!state) return fail("unknown pseudo-class ':" + name + "'");
        // Each state is a bit, so li:hover:focus collects both and a repeated state changes
        // nothing.
        out.pseudo_classes |= static_cast<std::uint8_t>(*state);
        return true;
    }

    std::size_t matching_paren(std::size_t open) const {
        int depth = 0;
        for (std::size_t i = open; i < text_.size(); ++i) {
            if (text_[i] == '(') ++depth;
            if (text_[i] == ')' && --depth == 0) return i;
        }
        return std::string_view::npos;
    }

    std::string_view read_ident() {
        const std::size_t start = pos_;
        while (!at_end() && is_ident_char(text_[pos_])) ++pos_;
        return text_.substr(start, pos_ - start);
    }

    bool skip_space() {
        const std::size_t start = pos_;
        while (!at_end() && text::is_space(text_[pos_])) ++pos_;
        return pos_ != start;
    }

    bool at_end() const { return pos_ >= text_.size(); }
    // Past the end this gives a null character, so callers can test the next character without a
    // bounds check.
    char peek(std::size_t ahead = 0) const { return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0'; }

    bool fail(std::string message) {
        // The first message wins, and returning false lets callers write return fail(...).
        if (error_.empty()) error_ = std::move(message);
        return false;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    std::string error_;
};

// Splits the sheet into rules, tracking lines for diagnostics.
class SheetParser {
public:
    SheetParser(std::string_view text, std::string_view source, const PropertyParserRegistry& parsers,
                std::vector<StyleDiagnostic>& diagnostics)
        : source_(source), parsers_(parsers), diagnostics_(diagnostics) {
        // Comment stripping keeps every line break, so offsets map to the same lines before and after.
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\n') newlines_.push_back(i);
        }
        // newlines_ has to be complete by now, because an unclosed comment is reported from inside
        // this call.
        strip_comments(text);
    }

    void parse(const std::function<void(StyleRule)>& add_rule) {
        // Each branch moves pos_ forward or returns, so broken input cannot loop for ever.
        while (true) {
            skip_space();
            if (pos_ >= text_.size()) return;
            const std::size_t start = pos_;
            const char c = text_[pos_];
            if (c == '}') {
                report(start, "unexpected '}'");
                ++pos_;
                continue;
            }
            if (c == '@') {
                report(start, "at-rules are not supported; skipped");
                skip_at_rule();
                continue;
            }
            // A '(' left open in a broken selector must not swallow the rest of the sheet.
            const std::size_t open = find_outside_strings(pos_, "{;}", std::string_view::npos, false);
            if (open == std::string_view::npos) {
                report(start, "expected '{' after the selector");
                return;
            }
            // A ';' or '}' came before any '{', so this is not a rule; parsing resumes right after
            // that character.
            if (text_[open] != '{') {
                report(start, "expected '{' after the selector");
                pos_ = open + 1;
                continue;
            }
            const std::size_t close = find_block_end(open);
            if (close == std::string_view::npos) {
                report(start, "rule is not closed with '}'; skipped");
                return;
            }
            // Moved past the block before the selector is checked, so a bad selector drops the
            // whole rule and parsing continues with the next one.
            pos_ = close + 1;
            StyleRule rule;
            SelectorParser selectors(text::trim(std::string_view(text_).substr(start, open - start)));
            if (!selectors.parse_list(rule.selectors)) {
                report(start, "invalid selector: " + selectors.error() + "; rule skipped");
                continue;
            }
            parse_declarations(open + 1, close, rule.declarations);
            // The rule is added even when none of its declarations parsed.
            add_rule(std::move(rule));
        }
    }

private:
    void strip_comments(std::string_view text) {
        text_.reserve(text.size());
        char quote = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            if (quote) {
                if (c == quote || c == '\n') quote = 0;
                text_ += c;
            } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
                const std::size_t end = text.find("*/", i + 2);
                const std::size_t stop = end == std::string_view::npos ? text.size() : end + 2;
                if (end == std::string_view::npos) unterminated_comment_ = text_.size();
                // Keep line breaks so diagnostics point at the right lines.
                for (std::size_t j = i; j < stop; ++j) text_ += text[j] == '\n' ? '\n' : ' ';
                i = stop - 1;
            } else {
                if (c == '"' || c == '\'') quote = c;
                text_ += c;
            }
        }
        if (unterminated_comment_ != std::string::npos) report(unterminated_comment_, "comment is not closed");
    }

    void parse_declarations(std::size_t begin, std::size_t end, PropertyDictionary& out) {
        std::size_t start = begin;
        while (start < end) {
            // A ';' inside a string or parentheses does not split, and the last declaration may go
            // without one.
            std::size_t stop = find_outside_strings(start, ";", end);
            if (stop == std::string_view::npos) stop = end;
            const std::string_view declaration = text::trim(std::string_view(text_).substr(start, stop - start));
            if (!declaration.empty()) parse_declaration(start, declaration, out);
            start = stop + 1;
        }
    }

    // offset is first advanced past whitespace so that a report names the declaration's own line,
    // not the line where the previous one ended.
    void parse_declaration(std::size_t offset, std::string_view declaration, PropertyDictionary& out) {
        while (offset < text_.size() && text::is_space(text_[offset])) ++offset;
        const std::size_t colon = declaration.find(':');
        if (colon == std::string_view::npos) {
            report(offset, "expected ':' in '" + std::string(declaration) + "'");
            return;
        }
        const std::string_view name = text::trim(declaration.substr(0, colon));
        const std::string_view value = text::trim(declaration.substr(colon + 1));
        if (name.empty() || !std::all_of(name.begin(), name.end(), is_ident_char)) {
            report(offset, "invalid property name '" + std::string(name) + "'");
            return;
        }
        if (value.find('!') != std::string_view::npos && value.find('"') == std::string_view::npos) {
            report(offset, "'!' flags are not supported; '" + std::string(name) + "' skipped");
            return;
        }
        std::string error;
        if (!parsers_.parse_declaration(name, value, out, error)) report(offset, error + "; declaration skipped");
    }

    // Handles both forms: a statement ends at its ';', while a block is skipped whole with
    // anything nested in it. An unclosed block takes the rest of the text.
    void skip_at_rule() {
        const std::size_t stop = find_outside_strings(pos_, ";{", std::string_view::npos, false);
        if (stop == std::string_view::npos) {
            pos_ = text_.size();
        } else if (text_[stop] == ';') {
            pos_ = stop + 1;
        } else {
            const std::size_t close = find_block_end(stop);
            pos_ = close == std::string_view::npos ? text_.size() : close + 1;
        }
    }

    // The '}' that closes the block opened at `open`, counting nested blocks.
    std::size_t find_block_end(std::size_t open) const {
        int depth = 0;
        // The search starts on the opening '{' itself, which brings depth to 1; for {a{b}c} it
        // goes 1, 2, 1, 0 and the last '}' is returned. Braces in strings are not counted.
        for (std::size_t i = find_outside_strings(open, "{}", std::string_view::npos, false); i != std::string_view::npos;
             i = find_outside_strings(i + 1, "{}", std::string_view::npos, false)) {
            if (text_[i] == '{') {
                ++depth;
            } else if (--depth == 0) {
                return i;
            }
        }
        return std::string_view::npos;
    }

    // Gives the first character from stops that lies outside strings and, unless told otherwise,
    // outside parentheses, or npos if there is none before end. The result is an offset into
    // text_, not relative to from.
    std::size_t find_outside_strings(std::size_t from, std::string_view stops, std::size_t end = std::string_view::npos,
                                     bool skip_parentheses = true) const {
        end = std::min(end, text_.size());
        char quote = 0;
        int parens = 0;
        for (std::size_t i = from; i < end; ++i) {
            const char c = text_[i];
            if (quote) {
                if (c == '\\') {
                    // Skips the escaped character, so \" does not end the string.
                    ++i;
                } else if (c == quote) {
                    quote = 0;
                }
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (skip_parentheses && c == '(') {
                ++parens;
            } else if (skip_parentheses && c == ')') {
                // An extra ')' is ignored, as a negative count would hide the stops that follow.
                if (parens > 0) --parens;
            } else if (parens == 0 && stops.find(c) != std::string_view::npos) {
                return i;
            }
        }
        return std::string_view::npos;
    }

    void skip_space() {
        while (pos_ < text_.size() && text::is_space(text_[pos_])) ++pos_;
    }

    int line_of(std::size_t offset) const {
        return static_cast<int>(std::lower_bound(newlines_.begin(), newlines_.end(), offset) - newlines_.begin()) + 1;
    }

    void report(std::size_t offset, std::string message) {
        diagnostics_.push_back({std::string(source_), line_of(offset), std::move(message)});
    }

    std::string text_;
    std::string_view source_;
    const PropertyParserRegistry& parsers_;
    std::vector<StyleDiagnostic>& diagnostics_;
    std::vector<std::size_t> newlines_;
    std::size_t pos_ = 0;
    std::size_t unterminated_comment_ = std::string::npos;
};

}  // namespace

std::shared_ptr<StyleSheet> StyleSheet::parse(std::string_view text, std::string_view source_name,
                                              const PropertyParserRegistry& parsers) {
    auto sheet = std::make_shared<StyleSheet>();
    SheetParser parser(text, source_name, parsers, sheet->diagnostics_);
    parser.parse([&](StyleRule rule) { sheet->add_rule(std::move(rule)); });
    // Indexed only now that rules_ is complete: the entries point into its elements, and a later
    // push_back could move them.
    sheet->build_index();
    return sheet;
}

std::shared_ptr<StyleSheet> StyleSheet::combine(const StyleSheet& first, const StyleSheet& second) {
    auto sheet = std::make_shared<StyleSheet>();
    // Rules are copied, so the result has its own. Those of second get higher order numbers and so
    // sort after those of first when specificity is equal.
    for (const StyleSheet* part : {&first, &second}) {
        for (const StyleRule& rule : part->rules_) sheet->add_rule(rule);
        sheet->diagnostics_.insert(sheet->diagnostics_.end(), part->diagnostics_.begin(), part->diagnostics_.end());
    }
    sheet->build_index();
    return sheet;
}

// Does not update the index; build_index must run after the last call.
void StyleSheet::add_rule(StyleRule rule) { rules_.push_back(std::move(rule)); }

void StyleSheet::build_index() {
    by_id_.clear();
    by_class_.clear();
    by_tag_.clear();
    universal_.clear();
    for (std::size_t order = 0; order < rules_.size(); ++order) {
        const StyleRule& rule = rules_[order];
        for (const ComplexSelector& selector : rule.selectors) {
            // An element has to match the last compound, so its id, first class or tag is a key
            // the element must have. One bucket is enough: li.item.new goes under item alone.
            // compounds must not be empty here.
            const CompoundSelector& key = selector.compounds.back();
            if (key.pseudo_element) continue;
            const IndexedSelector entry{&selector, &rule.declarations, static_cast<std::uint32_t>(order)};
            if (!key.id.empty()) {
                by_id_[key.id].push_back(entry);
            } else if (!key.classes.empty()) {
                by_class_[key.classes.front()].push_back(entry);
            } else if (!key.tag.empty()) {
                by_tag_[key.tag].push_back(entry);
            } else {
                universal_.push_back(entry);
            }
        }
    }
}

void StyleSheet::match(const Element& element, std::vector<MatchedRule>& out) const {
    if (element.is_text()) return;
    // out may already hold entries from the caller; only those added from here on are sorted and
    // merged.
    const std::size_t first = out.size();
    auto test = [&](const std::vector<IndexedSelector>& candidates) {
        for (const IndexedSelector& candidate : candidates) {
            if (candidate.selector->matches(element)) {
                out.push_back({candidate.selector->specificity, candidate.order, candidate.declarations});
            }
        }
    };
    auto test_bucket = [&](const StringMap<std::vector<IndexedSelector>>& buckets, std::string_view key) {
        if (buckets.empty()) return;
        const auto found = buckets.find(key);
        if (found != buckets.end()) test(found->second);
    };
    if (!element.id().empty()) test_bucket(by_id_, element.id());
    for (const std::string& name : element.classes()) test_bucket(by_class_, name);
    test_bucket(by_tag_, element.tag());
    test(universal_);

    // Taken after the last push_back, which could have invalidated an iterator obtained earlier.
    const auto begin = out.begin() + static_cast<std::ptrdiff_t>(first);
    // Ascending, so a caller that applies the matches in turn ends with the strongest; at equal
    // specificity the later rule comes last.
    std::sort(begin, out.end(), [](const MatchedRule& a, const MatchedRule& b) {
        if (a.specificity != b.specificity) return a.specificity < b.specificity;
        return a.order < b.order;
    });
    // A rule matched through several of its selectors counts once, with its highest specificity.
    for (auto it = begin; it != out.end();) {
        // The address of the declarations identifies the rule. For .a, #b on an element with both,
        // the .a match is erased and the #b one, sorted later, stays.
        const bool later_duplicate = std::any_of(
            it + 1, out.end(), [&](const MatchedRule& other) { return other.declarations == it->declarations; });
        it = later_duplicate ? out.erase(it) : it + 1;
    }
}

}  // namespace vantordoc
