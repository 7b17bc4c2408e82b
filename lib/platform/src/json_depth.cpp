#include "platform/json_depth.h"

namespace platform {

bool json_nests_deeper_than(std::string_view text, std::size_t limit) {
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.remove_prefix(3);
    }
    const std::size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos || (text[start] != '[' && text[start] != '{')) {
        return false;  // a lone number, string or word nests nothing
    }
    std::size_t depth = 0;
    for (std::size_t i = start; i < text.size(); ++i) {
        switch (text[i]) {
            case '"':
                // To the closing quote; a backslash takes the byte after it along.
                for (++i; i < text.size() && text[i] != '"'; ++i) {
                    if (text[i] == '\\') ++i;
                }
                break;
            case '[':
            case '{':
                if (++depth > limit) return true;
                break;
            case ']':
            case '}':
                if (--depth == 0) return false;
                break;
            default:
                break;
        }
    }
    return false;
}

}  // namespace platform
