#include "vantor/json_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <istream>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <streambuf>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/json_depth.h"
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

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Whether `token` is a number as JSON spells it: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
bool is_json_number(std::string_view token) {
    std::size_t i = token.starts_with('-') ? 1 : 0;
    const auto digits = [&] {
        const std::size_t start = i;
        while (i < token.size() && is_digit(token[i])) ++i;
        return i - start;
    };
    const std::size_t integer_start = i;
    const std::size_t integer_digits = digits();
    if (integer_digits == 0 || (integer_digits > 1 && token[integer_start] == '0')) {
        return false;
    }
    if (i < token.size() && token[i] == '.') {
        ++i;
        if (digits() == 0) return false;
    }
    if (i < token.size() && (token[i] == 'e' || token[i] == 'E')) {
        ++i;
        if (i < token.size() && (token[i] == '+' || token[i] == '-')) ++i;
        if (digits() == 0) return false;
    }
    return i == token.size();
}

// Whether a JSON number's magnitude lies beyond a double's. from_chars, which no locale moves,
// says only "out of range", for overflow and underflow alike; the decimal order of the first
// significant digit tells them apart (underflow reads as 0, as the parser reads it).
bool overflows_double(std::string_view token) {
    double value = 0;
    if (std::from_chars(token.data(), token.data() + token.size(), value).ec != std::errc::result_out_of_range) {
        return false;
    }
    const std::size_t exponent_at = token.find_first_of("eE");
    const std::string_view mantissa = token.substr(0, exponent_at);
    long long exponent = 0;
    if (exponent_at != std::string_view::npos) {
        std::string_view digits = token.substr(exponent_at + 1);
        const bool negative = digits.starts_with('-');
        if (digits.starts_with('-') || digits.starts_with('+')) digits.remove_prefix(1);
        for (const char digit : digits) {
            exponent = std::min(exponent * 10 + (digit - '0'), 1'000'000'000LL);  // far past any double
        }
        if (negative) exponent = -exponent;
    }
    const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
    const std::size_t first = mantissa.find_first_of("123456789");
    const long long order =
        first < point ? static_cast<long long>(point - first) - 1 : -static_cast<long long>(first - point);
    return order + exponent >= 0;
}

// The text with each number literal beyond a double's range replaced by 0, and those literals by
// the ordinal of their number among the text's numbers. Numbers stand only outside strings, and
// a string is passed over to its closing quote, so no string's bytes change.
std::string replace_overflowing_numbers(std::string_view text, std::map<std::size_t, std::string>& literals) {
    std::string out;
    out.reserve(text.size());
    std::size_t ordinal = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '"') {
            std::size_t end = i + 1;
            while (end < text.size() && text[end] != '"') end += text[end] == '\\' ? 2 : 1;
            end = std::min(end + 1, text.size());
            out.append(text.substr(i, end - i));
            i = end;
        } else if (text[i] == '-' || is_digit(text[i])) {
            std::size_t end = i;
            while (end < text.size() && std::string_view{"0123456789+-.eE"}.find(text[end]) != std::string_view::npos) {
                ++end;
            }
            const std::string_view token = text.substr(i, end - i);
            if (is_json_number(token) && overflows_double(token)) {
                literals.emplace(ordinal, token);
                out += '0';
            } else {
                out.append(token);
            }
            ++ordinal;
            i = end;
        } else {
            out += text[i++];
        }
    }
    return out;
}

// Builds the document as the parser's own builder does (a repeated key keeps its last value), with
// the numbers of the listed ordinals read as infinities, each listed by its JSON pointer.
class OverflowingDocument {
public:
    OverflowingDocument(json& root, std::map<std::size_t, std::string> literals, OverflowedNumbers& overflowed)
        : root_(root), literals_(std::move(literals)), overflowed_(overflowed) {}

    bool null() { return add(nullptr); }
    bool boolean(bool value) { return add(value); }
    bool number_integer(json::number_integer_t value) { return number(value); }
    bool number_unsigned(json::number_unsigned_t value) { return number(value); }
    bool number_float(json::number_float_t value, const std::string&) { return number(value); }
    bool string(std::string& value) { return add(std::move(value)); }
    bool binary(json::binary_t& value) { return add(json::binary(std::move(value))); }
    bool start_object(std::size_t) { return open(json::object()); }
    bool key(std::string& name) {
        key_ = std::move(name);
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(json::array()); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t, const std::string&, const json::exception& error) {
        why = without_exception_id(error.what());
        return false;
    }

    std::string why;

private:
    template <typename Number>
    bool number(Number value) {
        const auto literal = literals_.find(ordinal_++);
        if (literal == literals_.end()) {
            return add(value);
        }
        const double infinity = std::numeric_limits<double>::infinity();
        const json::json_pointer at = containers_.empty() ? json::json_pointer{} : pointer_ / place();
        overflowed_.insert_or_assign(at.to_string(), literal->second);
        return add(literal->second.starts_with('-') ? -infinity : infinity);
    }

    // The reference token of the next value in the innermost container.
    std::string place() const {
        if (containers_.empty()) return {};
        return containers_.back()->is_array() ? std::to_string(containers_.back()->size()) : key_;
    }

    template <typename Value>
    bool add(Value&& value) {
        place_value(json(std::forward<Value>(value)));
        return true;
    }

    json* place_value(json value) {
        if (containers_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        json& container = *containers_.back();
        if (container.is_array()) {
            container.push_back(std::move(value));
            return &container.back();
        }
        json& member = container[key_];
        member = std::move(value);
        return &member;
    }

    // A container stays where it is while it is open: values are added to the innermost one only.
    bool open(json container) {
        const std::string token = place();
        json* placed = place_value(std::move(container));
        if (!containers_.empty()) pointer_ /= token;
        containers_.push_back(placed);
        return true;
    }

    bool close() {
        containers_.pop_back();
        if (!containers_.empty()) pointer_.pop_back();
        return true;
    }

    json& root_;
    std::map<std::size_t, std::string> literals_;
    OverflowedNumbers& overflowed_;
    std::vector<json*> containers_;
    json::json_pointer pointer_;  // of the innermost container
    std::string key_;
    std::size_t ordinal_ = 0;
};

std::string parse_error_text(std::string_view text, const json::parse_error& error) {
    // The parser takes a NUL byte for the end of the text; the fault is the byte, not the end.
    if (error.byte >= 1 && error.byte <= text.size() && text[error.byte - 1] == '\0') {
        return "byte " + std::to_string(error.byte) + " is a NUL byte, which no JSON text holds";
    }
    return without_exception_id(error.what());
}

// Reading from a stream stops after the first value, so text after it is ignored.
bool parse_first_value(std::string_view text, json& out, std::string& why, OverflowedNumbers* overflowed) {
    TextBuffer buffer{text};
    std::istream in{&buffer};
    try {
        json parsed;
        in >> parsed;
        out = std::move(parsed);
        return true;
    } catch (const json::parse_error& error) {
        why = parse_error_text(text, error);
        return false;
    } catch (const json::out_of_range& error) {
        // 406: a number literal beyond a double's range, which the parser refuses with the whole text.
        if (error.id != 406 || overflowed == nullptr) {
            why = without_exception_id(error.what());
            return false;
        }
    } catch (const json::exception& error) {
        why = without_exception_id(error.what());
        return false;
    }
    std::map<std::size_t, std::string> literals;
    const std::string replaced = replace_overflowing_numbers(text, literals);
    json parsed;
    OverflowedNumbers found;
    OverflowingDocument document{parsed, std::move(literals), found};
    if (!json::sax_parse(replaced.begin(), replaced.end(), &document, json::input_format_t::json, false)) {
        why = document.why;
        return false;
    }
    out = std::move(parsed);
    *overflowed = std::move(found);
    return true;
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

std::string parse_json_text(std::string_view text, json& out, OverflowedNumbers* overflowed) {
    if (text.empty()) {
        return "is empty";
    }
    if (platform::json_nests_deeper_than(text)) {
        return std::string{platform::json_too_deep_problem};
    }
    if (overflowed != nullptr) {
        overflowed->clear();
    }
    std::string why;
    if (parse_first_value(text, out, why, overflowed)) {
        return {};
    }
    // Texts that are not UTF-8 are read as U+FFFD. The reason shown is the one of the file's own
    // bytes, which a reader of the log can find in the file.
    if (const std::string replaced = replace_invalid_utf8(text); replaced != text) {
        std::string ignored;
        if (parse_first_value(replaced, out, ignored, overflowed)) {
            return {};
        }
    }
    return "is not valid JSON (" + platform::log_text(why) + ")";
}

bool read_json_file(const std::filesystem::path& path, std::string_view tag, std::string_view otherwise,
                    const JsonShapeCheck& shape, json& out, OverflowedNumbers* overflowed) {
    // The check parses; the document of the copy that passed is the last one it kept.
    std::optional<json> document;
    const CheckedFile read = read_checked_file(
        path, {.tag = tag, .otherwise = otherwise, .max_size = max_json_file_size, .check = [&](std::string_view text) {
                   document.reset();
                   json parsed;
                   std::string problem = parse_json_text(text, parsed, overflowed);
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

namespace {

// The literal of a number read as an infinity for it, when `value` at `at` is one.
const std::string* overflowed_literal(const json& value, const OverflowedNumbers* literals,
                                      const json::json_pointer& at) {
    if (literals == nullptr || !value.is_number_float() || std::isfinite(value.get<double>())) {
        return nullptr;
    }
    const auto found = literals->find(at.to_string());
    return found == literals->end() ? nullptr : &found->second;
}

// Appends `value`, which lies at `at` in its document, until `out` holds more than `longest`
// bytes; false from then on. Each level adds a bracket, so the recursion ends within `longest`
// levels however deep the value. A number read as an infinity for its literal shows the literal.
bool append_excerpt(const json& value, std::string& out, std::size_t longest, const OverflowedNumbers* literals,
                    json::json_pointer& at) {
    const auto append_string = [&](std::string_view text) {
        // A cut through a character is written as U+FFFD, and cut again below.
        const std::size_t room = longest - std::min(longest, out.size()) + 1;
        out += json(std::string{text.substr(0, room)}).dump(-1, ' ', true, json::error_handler_t::replace);
    };
    if (out.size() > longest) {
        return false;
    }
    if (value.is_string()) {
        append_string(value.get_ref<const json::string_t&>());
    } else if (value.is_object() || value.is_array()) {
        const bool object = value.is_object();
        out += object ? '{' : '[';
        std::size_t index = 0;
        for (auto member = value.begin(); member != value.end(); ++member, ++index) {
            if (index > 0) out += ',';
            if (object) {
                append_string(member.key());
                out += ':';
            }
            // Places are followed only where a literal may lie.
            if (literals != nullptr) at /= object ? member.key() : std::to_string(index);
            const bool room = append_excerpt(*member, out, longest, literals, at);
            if (literals != nullptr) at.pop_back();
            if (!room) {
                return false;
            }
        }
        out += object ? '}' : ']';
    } else if (const std::string* literal = overflowed_literal(value, literals, at)) {
        out += *literal;
    } else {
        out += value.dump(-1, ' ', true, json::error_handler_t::replace);
    }
    return out.size() <= longest;
}

}  // namespace

std::string json_excerpt(const json& value, std::size_t longest, const OverflowedNumbers* literals,
                         std::string_view at) {
    std::string out;
    json::json_pointer place{literals != nullptr ? std::string{at} : std::string{}};
    if (!append_excerpt(value, out, longest, literals, place)) {
        out.resize(longest);
        out += "...";
    }
    return out;
}

bool write_json_file(const std::filesystem::path& path, const json& document) {
    const std::string text = document.dump(4, ' ', false, json::error_handler_t::replace);
    if (const FileWrite written = write_output_file(path, [&text](std::ostream& stream) { stream << text; });
        !written) {
        std::fprintf(stderr, "Failed to write %s: %s; the change is not saved\n", platform::path_text(path).c_str(),
                     written.problem.c_str());
        return false;
    }
    return true;
}

}  // namespace vantor
