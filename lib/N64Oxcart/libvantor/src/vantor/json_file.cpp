#include "vantor/json_file.h"

#include <cstdio>
#include <istream>
#include <nlohmann/json.hpp>
#include <optional>
#include <streambuf>
#include <string>
#include <utility>

#include "platform/utf.h"
#include "vantor/file_io.h"

namespace vantor {

using nlohmann::json;

namespace {

constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

// Bytes of a well-formed sequence that starts with `lead`, and the range its second byte must lie
// in (Unicode table 3-7); 0 for a byte that starts none.
struct SequenceForm {
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
};

SequenceForm sequence_form(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) {
        return {2};
    }
    if (lead == 0xE0) {
        return {3, 0xA0, 0xBF};
    }
    if (lead == 0xED) {
        return {3, 0x80, 0x9F};  // no surrogates
    }
    if (lead >= 0xE1 && lead <= 0xEF) {
        return {3};
    }
    if (lead == 0xF0) {
        return {4, 0x90, 0xBF};
    }
    if (lead >= 0xF1 && lead <= 0xF3) {
        return {4};
    }
    if (lead == 0xF4) {
        return {4, 0x80, 0x8F};  // nothing past U+10FFFF
    }
    return {};
}

// nlohmann's messages start with an id in brackets that says nothing to a user.
std::string without_exception_id(const char* what) {
    std::string_view message{what};
    if (const auto end = message.find("] "); message.starts_with('[') && end != std::string_view::npos) {
        message.remove_prefix(end + 2);
    }
    return std::string{message};
}

// The text as a stream, without a copy: the parser only reads it.
class TextBuffer : public std::streambuf {
public:
    explicit TextBuffer(std::string_view text) {
        char* begin = const_cast<char*>(text.data());
        setg(begin, begin, begin + text.size());
    }
};

// Reading from a stream stops after the first value, so text after it is ignored.
bool parse_first_value(std::string_view text, json& out, std::string& why) {
    TextBuffer buffer{text};
    std::istream in{&buffer};
    try {
        json parsed;
        in >> parsed;
        out = std::move(parsed);
        return true;
    } catch (const json::parse_error& error) {
        // The parser takes a NUL byte for the end of the text; the fault is the byte, not the end.
        if (error.byte >= 1 && error.byte <= text.size() && text[error.byte - 1] == '\0') {
            why = "byte " + std::to_string(error.byte) + " is a NUL byte, which no JSON text holds";
        } else {
            why = without_exception_id(error.what());
        }
        return false;
    } catch (const json::exception& error) {
        why = without_exception_id(error.what());
        return false;
    }
}

}  // namespace

std::string replace_invalid_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            out += text[i++];
            continue;
        }
        const SequenceForm form = sequence_form(lead);
        std::size_t valid = 1;
        while (valid < form.length && i + valid < text.size()) {
            const auto byte = static_cast<unsigned char>(text[i + valid]);
            const unsigned char low = valid == 1 ? form.low : 0x80;
            const unsigned char high = valid == 1 ? form.high : 0xBF;
            if (byte < low || byte > high) {
                break;
            }
            ++valid;
        }
        if (valid == form.length) {
            out.append(text.substr(i, valid));
        } else {
            out += replacement_character;
        }
        i += valid;
    }
    return out;
}

std::string parse_json_text(std::string_view text, json& out) {
    if (text.empty()) {
        return "is empty";
    }
    std::string why;
    if (parse_first_value(text, out, why)) {
        return {};
    }
    // Texts that are not UTF-8 are read as U+FFFD. The reason shown is the one of the file's own
    // bytes, which a reader of the log can find in the file.
    if (const std::string replaced = replace_invalid_utf8(text); replaced != text) {
        std::string ignored;
        if (parse_first_value(replaced, out, ignored)) {
            return {};
        }
    }
    return "is not valid JSON (" + platform::log_text(why) + ")";
}

bool read_json_file(const std::filesystem::path& path, std::string_view tag, std::string_view otherwise,
                    const JsonShapeCheck& shape, json& out) {
    // The check parses; the document of the copy that passed is the last one it kept.
    std::optional<json> document;
    const CheckedFile read = read_checked_file(
        path, {.tag = tag, .otherwise = otherwise, .max_size = max_json_file_size, .check = [&](std::string_view text) {
                   document.reset();
                   json parsed;
                   std::string problem = parse_json_text(text, parsed);
                   if (problem.empty() && shape) {
                       problem = shape(parsed);
                   }
                   if (problem.empty()) {
                       document = std::move(parsed);
                   }
                   return problem;
               }});
    if (read.source == CheckedFile::Source::none || !document) {
        return false;
    }
    out = std::move(*document);
    return true;
}

bool write_json_file(const std::filesystem::path& path, const json& document) {
    const std::string text = document.dump(4, ' ', false, json::error_handler_t::replace);
    if (!write_output_file(path, [&text](std::ostream& stream) { stream << text; })) {
        std::fprintf(stderr, "Failed to write %s; the change is not saved\n", path.string().c_str());
        return false;
    }
    return true;
}

}  // namespace vantor
