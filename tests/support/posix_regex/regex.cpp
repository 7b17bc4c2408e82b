#include "regex.h"

#include <regex>
#include <string>

namespace {

// Breadth-first matching (libstdc++'s polynomial mode): the depth-first default recurses once a
// character, which long outputs under patterns like "(.*\n)*" would overflow the stack with.
constexpr auto grammar = std::regex::ECMAScript | std::regex::nosubs | std::regex_constants::__polynomial;

// The pattern in ECMAScript's syntax, which libstdc++ reads with the escapes glibc's extended
// expressions allow ("\]", "\}"), where libstdc++'s own extended grammar refuses them: a dot
// matches newlines too, and a backslash inside brackets stands for itself.
std::string as_ecmascript(const char* pattern) {
    std::string out;
    bool in_brackets = false;
    for (const char* at = pattern; *at != '\0'; ++at) {
        const char c = *at;
        if (in_brackets) {
            if (c == ']') {
                in_brackets = false;
            }
            out += c == '\\' ? std::string("\\\\") : std::string(1, c);
        } else if (c == '\\' && at[1] != '\0') {
            out += c;
            out += *++at;
        } else if (c == '.') {
            out += "[\\s\\S]";
        } else if (c == '[') {
            in_brackets = true;
            out += c;
            if (at[1] == '^') {
                out += *++at;
            }
            // A bracket first in the set is one of its characters.
            if (at[1] == ']') {
                out += "\\]";
                ++at;
            }
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

int regcomp(regex_t* regex, const char* pattern, int flags) {
    regex->compiled = nullptr;
    if (flags != REG_EXTENDED) {
        return 1;
    }
    try {
        regex->compiled = new std::regex(as_ecmascript(pattern), grammar);
        return 0;
    } catch (const std::regex_error&) {
        return 1;
    }
}

int regexec(const regex_t* regex, const char* text, std::size_t count, regmatch_t* matches, int flags) {
    if (regex->compiled == nullptr || flags != 0) {
        return 1;
    }
    std::cmatch match;
    if (!std::regex_search(text, match, *static_cast<const std::regex*>(regex->compiled))) {
        return 1;
    }
    if (count > 0) {
        matches[0] = {static_cast<regoff_t>(match.position(0)), static_cast<regoff_t>(match.position(0) + match.length(0))};
    }
    return 0;
}

void regfree(regex_t* regex) {
    delete static_cast<std::regex*>(regex->compiled);
    regex->compiled = nullptr;
}
