#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {

// Raised for text that is not valid in the encoding it claims.
class conversion_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Strict conversions: overlong forms, surrogate code points in UTF-8, values past U+10FFFF,
// truncated sequences and unpaired surrogates all throw `conversion_error`.
std::u16string utf8_to_utf16(std::string_view text);
std::string utf16_to_utf8(std::u16string_view text);

// Bytes from outside (a file's contents, values and keys read from one) made fit for a line of
// the log, so that it stays plain text whatever a file holds: printable ASCII as it is, every
// other byte (control characters, bytes of UTF-8 sequences and of anything that is not text) as
// \xNN.
std::string log_text(std::string_view bytes);

// A path from UTF-8 and back, for names that reach a system call: on Windows through UTF-16, the
// system's own form, with the strict conversions above (a narrow name there is read in the ANSI code
// page, which holds few of the characters UTF-8 can name); on POSIX the bytes as they are. Each
// undoes the other.
std::filesystem::path utf8_to_path(std::string_view text);
std::string path_to_utf8(const std::filesystem::path& path);

// A path as text for a message, which never throws: on POSIX its bytes as they are, on Windows its
// UTF-16 as UTF-8 with each unpaired surrogate (a name no conversion takes) as U+FFFD.
std::string path_text(const std::filesystem::path& path);

}  // namespace platform
