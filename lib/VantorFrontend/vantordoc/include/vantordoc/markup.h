#pragma once

// The inline markup of UI texts: text with the entities &quot; &amp; &lt; &gt;, line breaks
// (<br/>, <br />, <br>) and nested tags with attributes.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantordoc {

struct MarkupNode {
    enum class Kind { Text, Element };

    Kind kind = Kind::Text;
    std::string text;  // Text: the decoded characters
    std::string tag;   // Element
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<MarkupNode> children;
};

// The nodes of a well-formed text; nothing when it is not well formed (an unclosed or
// mismatched tag, a "<" that starts no tag).
std::optional<std::vector<MarkupNode>> parse_markup(std::string_view text);

}  // namespace vantordoc
