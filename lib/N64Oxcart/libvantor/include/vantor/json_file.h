#pragma once

// JSON files through safe file writing (file_io.h): the configuration pages, the mod
// configurations and the controls file. Bytes that are not UTF-8 never make a file unreadable or
// unwritable: they are read and written as U+FFFD.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

namespace vantor {

// Settings and list files hold kilobytes. A larger one is no file the program wrote: it is refused
// unread, and set aside like a damaged one.
inline constexpr std::size_t max_json_file_size = std::size_t{16} << 20;

// `text` with every sequence of bytes that is not UTF-8 replaced by U+FFFD (one for each maximal
// part of a sequence, as Unicode recommends).
std::string replace_invalid_utf8(std::string_view text);

// Number literals beyond a double's range (1e400), by the JSON pointer of their place in the
// document, as the text spells them.
using OverflowedNumbers = std::map<std::string, std::string>;

// Parses one JSON value from the start of `text`; what follows it is ignored, comments are not
// accepted. Empty on success, else why the text is unusable as the end of a sentence ("is empty",
// "is not valid JSON (...)", with the bytes it quotes escaped for the log; a value nested deeper
// than platform::max_json_depth is refused unparsed). A number literal
// beyond a double's range makes the text unusable, unless `overflowed` is given: then it is read as
// an infinity of its sign, which a reader can refuse alone, and listed there.
std::string parse_json_text(std::string_view text, nlohmann::json& out, OverflowedNumbers* overflowed = nullptr);

// Why a parsed document lacks the shape its reader needs ("is not a JSON object"), or empty.
using JsonShapeCheck = std::function<std::string(const nlohmann::json&)>;

// The document of the file, else of its backup, through `read_checked_file` with `tag` and
// `otherwise` for its log line. False when neither parses with the shape (none checked when
// `shape` is empty); `out` is unchanged then. `overflowed` as for parse_json_text.
bool read_json_file(const std::filesystem::path& path, std::string_view tag, std::string_view otherwise,
                    const JsonShapeCheck& shape, nlohmann::json& out, OverflowedNumbers* overflowed = nullptr);

// `value` as compact JSON (non-ASCII characters escaped), cut after `longest` bytes with "..."
// added. Only what is shown is written out, however large or deep the value. With `literals`, the
// numbers of its document beyond a double's range, and `at`, the JSON pointer of the value in that
// document, each of them inside the value shows as the file spells it.
std::string json_excerpt(const nlohmann::json& value, std::size_t longest, const OverflowedNumbers* literals = nullptr,
                         std::string_view at = {});

// Writes `document` with 4-space indentation and no trailing newline, and commits it. A failure
// is one line on standard error; the file keeps its previous contents.
bool write_json_file(const std::filesystem::path& path, const nlohmann::json& document);

}  // namespace vantor
