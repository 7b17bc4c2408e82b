#include "vantor/file_io.h"

#include <ostream>
#include <system_error>

namespace vantor {

namespace fs = std::filesystem;

namespace {

fs::path with_suffix(const fs::path& path, const fs::path::value_type* suffix) {
    return fs::path{path.native() + suffix};
}

fs::path backup_path(const fs::path& path) { return with_suffix(path, ".bak"); }
fs::path temporary_path(const fs::path& path) { return with_suffix(path, ".temp"); }

}  // namespace

std::ifstream open_input_file(const fs::path& path, std::ios::openmode mode) {
    std::ifstream stream{path, mode | std::ios::in};
    if (stream.good()) {
        return stream;
    }
    return open_backup_input_file(path, mode);
}

std::ifstream open_backup_input_file(const fs::path& path, std::ios::openmode mode) {
    return std::ifstream{backup_path(path), mode | std::ios::in};
}

std::ofstream open_output_file(const fs::path& path, std::ios::openmode mode) {
    return std::ofstream{temporary_path(path), mode | std::ios::out | std::ios::trunc};
}

bool commit_output_file(const fs::path& path) {
    const fs::path backup = backup_path(path);
    const fs::path temporary = temporary_path(path);

    // Any failed status query counts as "no file yet": there is nothing to keep then.
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (!error && fs::exists(status)) {
        if (!fs::copy_file(path, backup, fs::copy_options::overwrite_existing, error) || error) {
            return false;
        }
    }

    if (!fs::copy_file(temporary, path, fs::copy_options::overwrite_existing, error) || error) {
        return false;
    }

    // The new contents are in place; a temporary file that cannot be removed is harmless.
    fs::remove(temporary, error);
    return true;
}

bool write_output_file(const fs::path& path, std::ios::openmode mode, const std::function<void(std::ostream&)>& write) {
    std::ofstream stream = open_output_file(path, mode);
    if (!stream.good()) {
        return false;
    }
    write(stream);
    stream.flush();
    if (!stream.good()) {
        return false;
    }
    // Closing writes what is still buffered, so a full disk may only show here.
    stream.close();
    if (stream.fail()) {
        return false;
    }
    return commit_output_file(path);
}

bool is_plain_file_name(std::string_view name) {
    if (name.empty() || name == "." || name == "..") {
        return false;
    }
    for (const char c : name) {
        if (c == '/' || c == '\\' || c == ':' || c == '\0') {
            return false;
        }
    }
    return true;
}

}  // namespace vantor
