#include "main/startup_log.h"

#include <chrono>
#include <cstdio>

namespace vantor {

namespace {

constexpr std::size_t max_path_length = 260;

// The characters of UTF-8 text as Windows counts a path's (MAX_PATH): UTF-16 units, one for each
// character of up to three bytes, two for one of four (past U+FFFF).
std::size_t utf16_length(std::string_view text) {
    std::size_t length = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        length += (byte & 0xC0) != 0x80;  // continuation bytes add nothing
        length += (byte & 0xF8) == 0xF0;  // a four-byte sequence is a surrogate pair
    }
    return length;
}

}  // namespace

void log_startup_time(const char* step) {
    using clock = std::chrono::steady_clock;
    static const clock::time_point origin = clock::now();  // thread-safe: the first call sets it
    const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(clock::now() - origin).count();
    std::fprintf(stderr, "[startup %5lld ms] %s\n", static_cast<long long>(elapsed / 1'000'000), step);
}

std::optional<std::string> log_file_path_for(std::string_view executable_path, std::string_view file_name) {
    if (executable_path.empty() || utf16_length(executable_path) >= max_path_length) {
        return std::nullopt;
    }
    const std::size_t separator = executable_path.find_last_of("\\/");
    std::string path{separator == std::string_view::npos ? std::string_view{}
                                                         : executable_path.substr(0, separator + 1)};
    path += file_name;
    return path;
}

std::optional<std::filesystem::path> working_folder_for(const std::filesystem::path& executable_path) {
    // The same count as the log's, so that a program that keeps its log also finds its assets.
#ifdef _WIN32
    const std::size_t length = executable_path.native().size();
#else
    const std::size_t length = utf16_length(executable_path.native());
#endif
    if (length == 0 || length >= max_path_length) {
        return std::nullopt;
    }
    return executable_path.parent_path();
}

}  // namespace vantor
