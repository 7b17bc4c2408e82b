#pragma once

#include <cstddef>
#include <string_view>

namespace platform {

// Every JSON file the program reads is refused when its document nests deeper than this. None it
// writes comes near; what walks a value (printing it for a log line, copying, comparing) recurses
// once a level, and a file of brackets alone would otherwise end the process on its stack.
inline constexpr std::size_t max_json_depth = 64;

// Why a reader refuses such a document, as the end of a sentence about its file.
inline constexpr std::string_view json_too_deep_problem = "is nested deeper than the 64 levels such a file may have";

// Whether the JSON value at the start of `text` (after white space and a UTF-8 byte order mark)
// opens more than `limit` arrays and objects inside one another. Strings are passed over, and the
// scan ends where that value closes: text after it is not looked at, as the readers ignore it.
// Text that is no JSON is scanned by its brackets all the same; the parser refuses it afterwards.
bool json_nests_deeper_than(std::string_view text, std::size_t limit = max_json_depth);

}  // namespace platform
