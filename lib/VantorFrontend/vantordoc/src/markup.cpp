/*
 * Turns a markup string into a tree of text and element nodes, or gives nullopt when the string is
 * malformed. A single forward pass moves pos_ through the text: character runs become decoded text
 * nodes, and an opening tag becomes a node that waits on a stack of open elements. A closing tag
 * pops the innermost open element and files it under its parent, or at the root when the stack is
 * empty. There is no recovery, so one bad tag discards the whole tree.
 */
#include "vantordoc/markup.h"

#include "text_util.h"

namespace vantordoc {

namespace {

bool is_name_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool is_name_char(char c) { return is_name_start(c) || (c >= '0' && c <= '9') || c == '-' || c == ':' || c == '.'; }

// Decodes the four entities; anything else after '&' stays as written.
std::string decode(std::string_view text) {
    static constexpr std::pair<std::string_view, char> kEntities[] = {
        {"&quot;", '"'}, {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}};
    std::string out;
    // No entity is longer once decoded, so the input size is enough for the result.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        bool replaced = false;
        if (text[i] == '&') {
            for (const auto& [entity, character] : kEntities) {
                if (text.substr(i).starts_with(entity)) {
                    out += character;
                    // The loop's own increment takes the last character. Decoded output is not
                    // scanned again, so "&amp;lt;" becomes "&lt;" and stops there.
                    i += entity.size() - 1;
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) out += text[i];
    }
    return out;
}

// One object serves one parse, since pos_ is not reset. It keeps a view, so the text must outlive
// it.
class MarkupParser {
public:
    explicit MarkupParser(std::string_view text) : text_(text) {}

    std::optional<std::vector<MarkupNode>> parse() {
        std::vector<MarkupNode> root;
        // Open elements; each one's children go into the node itself.
        std::vector<MarkupNode> open;
        auto current_children = [&]() -> std::vector<MarkupNode>& {
            // Looked up anew at each use, because pushing to or popping from the stack changes the
            // parent and can invalidate the reference.
            return open.empty() ? root : open.back().children;
        };
        while (pos_ < text_.size()) {
            if (text_[pos_] != '<') {
                // Without a further bracket find gives npos, the largest size, and min turns that
                // into the end of the text.
                const std::size_t end = std::min(text_.find('<', pos_), text_.size());
                MarkupNode node;
                node.text = decode(text_.substr(pos_, end - pos_));
                current_children().push_back(std::move(node));
                pos_ = end;
                continue;
            }
            ++pos_;
            if (peek() == '/') {
                ++pos_;
                const std::string name = read_name();
                skip_space();
                // Elements must close in reverse order of opening, so a closing name is compared
                // with the innermost open element alone.
                if (name.empty() || peek() != '>' || open.empty() || open.back().tag != name) return std::nullopt;
                ++pos_;
                MarkupNode closed = std::move(open.back());
                // The pop comes before the push, so that current_children gives the parent and not
                // the element being closed.
                open.pop_back();
                current_children().push_back(std::move(closed));
                continue;
            }
            MarkupNode node;
            node.kind = MarkupNode::Kind::Element;
            node.tag = read_name();
            if (node.tag.empty()) return std::nullopt;
            bool self_closing = false;
            while (true) {
                const bool spaced = skip_space();
                if (peek() == '>') {
                    ++pos_;
                    break;
                }
                if (peek() == '/' && peek(1) == '>') {
                    pos_ += 2;
                    self_closing = true;
                    break;
                }
                if (!spaced) return std::nullopt;
                std::string name = read_name();
                if (name.empty()) return std::nullopt;
                std::string value;
                skip_space();
                if (peek() == '=') {
                    ++pos_;
                    skip_space();
                    const char quote = peek();
                    if (quote != '"' && quote != '\'') return std::nullopt;
                    // The value runs to the next quote of the same kind, so it may hold the other
                    // quote or a '>'.
                    const std::size_t end = text_.find(quote, pos_ + 1);
                    if (end == std::string_view::npos) return std::nullopt;
                    value = decode(text_.substr(pos_ + 1, end - pos_ - 1));
                    pos_ = end + 1;
                }
                node.attributes.emplace_back(std::move(name), std::move(value));
            }
            // A line break never has content, so "<br>" needs no closing tag.
            if (self_closing || node.tag == "br") {
                current_children().push_back(std::move(node));
            } else {
                open.push_back(std::move(node));
            }
        }
        if (!open.empty()) return std::nullopt;
        return root;
    }

private:
    std::string read_name() {
        if (!is_name_start(peek())) return {};
        const std::size_t start = pos_;
        while (pos_ < text_.size() && is_name_char(text_[pos_])) ++pos_;
        // Lower-casing here lets an opening DIV match a closing div.
        return text::to_lower(text_.substr(start, pos_ - start));
    }

    bool skip_space() {
        const std::size_t start = pos_;
        while (pos_ < text_.size() && text::is_space(text_[pos_])) ++pos_;
        return pos_ != start;
    }

    // Past the end this gives a null character, which matches no name, quote or bracket, so a tag
    // cut short fails without reading out of range.
    char peek(std::size_t ahead = 0) const { return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0'; }

    std::string_view text_;
    std::size_t pos_ = 0;
};

}  // namespace

// Empty text gives an empty vector, which is a success and differs from nullopt.
std::optional<std::vector<MarkupNode>> parse_markup(std::string_view text) { return MarkupParser(text).parse(); }

}  // namespace vantordoc
