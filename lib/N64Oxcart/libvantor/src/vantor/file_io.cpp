#include "vantor/file_io.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "file_faults.h"
#include "platform/output_file.h"

namespace vantor {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t chunk_size = 64 * 1024;

fs::path with_suffix(fs::path path, std::string_view suffix) {
    path += suffix;
    return path;
}

fs::path backup_path(const fs::path& path) { return with_suffix(path, ".bak"); }
fs::path temporary_path(const fs::path& path) { return with_suffix(path, ".temp"); }
// Where the new backup is made before it replaces the previous one.
fs::path staged_backup_path(const fs::path& path) { return with_suffix(path, ".bak.temp"); }

std::mutex fault_mutex;
std::function<bool(FileStep)> file_fault;

bool injected(FileStep step) {
    std::lock_guard lock{fault_mutex};
    return file_fault && file_fault(step);
}

// Each step of a write, through the fault seam; true when it failed.
bool failed_write(platform::OutputFile& file, const char* data, std::size_t size) {
    return injected(FileStep::write) || file.write(data, size);
}
bool failed_sync(platform::OutputFile& file) { return injected(FileStep::sync) || file.sync(); }
bool failed_rename(const fs::path& from, const fs::path& to) {
    std::error_code error;
    if (!injected(FileStep::rename)) {
        fs::rename(from, to, error);
        return bool(error);
    }
    return true;
}

// An output stream's buffer over a platform file: the first failed write fails the stream.
class FileStreamBuffer : public std::streambuf {
public:
    explicit FileStreamBuffer(platform::OutputFile& file)
        : file_(file), buffer_(std::make_unique_for_overwrite<char[]>(chunk_size)) {
        setp(buffer_.get(), buffer_.get() + chunk_size);
    }

protected:
    int_type overflow(int_type ch) override {
        if (!drain()) {
            return traits_type::eof();
        }
        if (!traits_type::eq_int_type(ch, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(ch);
            pbump(1);
        }
        return traits_type::not_eof(ch);
    }

    // Large blocks (a ROM image) go to the file without a copy into the buffer.
    std::streamsize xsputn(const char* data, std::streamsize count) override {
        if (count < static_cast<std::streamsize>(chunk_size / 2)) {
            return std::streambuf::xsputn(data, count);
        }
        if (!drain() || (failed_ = failed_write(file_, data, static_cast<std::size_t>(count)))) {
            return 0;
        }
        return count;
    }

    int sync() override { return drain() ? 0 : -1; }

private:
    bool drain() {
        const auto pending = static_cast<std::size_t>(pptr() - pbase());
        if (pending > 0 && !failed_) {
            failed_ = failed_write(file_, pbase(), pending);
        }
        setp(buffer_.get(), buffer_.get() + chunk_size);
        return !failed_;
    }

    platform::OutputFile& file_;
    std::unique_ptr<char[]> buffer_;
    bool failed_ = false;
};

// A complete copy that is on the disk before it is used.
bool copy_durably(const fs::path& from, const fs::path& to) {
    std::ifstream in{from, std::ios::binary};
    platform::OutputFile out;
    if (!in || out.open(to)) {
        return false;
    }
    const auto chunk = std::make_unique_for_overwrite<char[]>(chunk_size);
    while (in) {
        in.read(chunk.get(), static_cast<std::streamsize>(chunk_size));
        const auto count = static_cast<std::size_t>(in.gcount());
        if (count > 0 && failed_write(out, chunk.get(), count)) {
            return false;
        }
    }
    return !in.bad() && !failed_sync(out) && !out.close();
}

// Replaces the backup with the file's current contents, or leaves the previous backup whole.
bool keep_backup(const fs::path& path) {
    const fs::path staged = staged_backup_path(path);
    std::error_code error;
    fs::remove(staged, error);  // a left-over of a commit that was killed
    bool staged_ok = false;
    if (!injected(FileStep::link)) {
        fs::create_hard_link(path, staged, error);
        staged_ok = !error;
    }
    // File systems without hard links get a copy.
    staged_ok = staged_ok || copy_durably(path, staged);
    if (!staged_ok || failed_rename(staged, backup_path(path))) {
        fs::remove(staged, error);
        return false;
    }
    return true;
}

// The commit proper, once the temporary file is on the disk.
bool put_in_place(const fs::path& path, Backup backup) {
    // A failed status query counts as "no file yet": there is nothing to keep then.
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (backup == Backup::keep && !error && fs::exists(status) && !keep_backup(path)) {
        return false;
    }
    if (failed_rename(temporary_path(path), path)) {
        return false;
    }
    // The rename was the commit; syncing the folder makes it last through a power loss. Some file
    // systems refuse to sync a folder, which changes nothing about what is in place.
    platform::sync_folder(path.parent_path());
    return true;
}

struct Attempt {
    bool exists = false;
    bool passed = false;
    std::string contents;
    std::string problem;
};

Attempt read_attempt(const fs::path& path, const FileReader& reader) {
    Attempt attempt;
    const FileRead read = read_file_within(path, reader.max_size, attempt.contents, reader.limit);
    attempt.exists = read != FileRead::missing;
    if (read != FileRead::read) {
        attempt.problem = attempt.exists ? file_read_problem(read, reader.max_size) : std::string{};
        return attempt;
    }
    attempt.problem = reader.check ? reader.check(attempt.contents) : std::string{};
    attempt.passed = attempt.problem.empty();
    return attempt;
}

// Moves an unusable file to "<path>.broken<n>" with the first n not taken; says where it went.
std::string keep_aside(const fs::path& path) {
    std::error_code error;
    for (int n = 1; n < 1000; ++n) {
        const fs::path aside = with_suffix(path, ".broken" + std::to_string(n));
        if (fs::exists(aside, error)) {
            continue;
        }
        fs::rename(path, aside, error);
        if (error) {
            return "could not keep it aside (" + error.message() + ")";
        }
        return "kept it as " + aside.filename().string();
    }
    return "could not keep it aside (999 copies are kept already)";
}

}  // namespace

template <typename Bytes>
FileRead read_file_within(const fs::path& path, std::size_t max_size, Bytes& contents, std::size_t limit) {
    contents.clear();
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (!fs::exists(status)) {
        // A link whose end is missing, or that leads back to itself, is there all the same.
        return fs::is_symlink(fs::symlink_status(path, error)) ? FileRead::broken_link : FileRead::missing;
    }
    if (!fs::is_regular_file(status)) {
        return FileRead::not_a_regular_file;
    }
    if (const std::uintmax_t size = fs::file_size(path, error); !error && size > max_size) {
        return FileRead::too_large;
    }
    std::ifstream in{path, std::ios::binary};
    // Straight into the contents up to the limit; one byte past the largest size shows a file that
    // grew since its size was asked.
    const std::size_t end = max_size < limit ? max_size + 1 : limit;
    while (in && contents.size() < end) {
        const std::size_t done = contents.size();
        const std::size_t wanted = std::min(chunk_size, end - done);
        contents.resize(done + wanted);
        in.read(reinterpret_cast<char*>(contents.data() + done), static_cast<std::streamsize>(wanted));
        contents.resize(done + static_cast<std::size_t>(in.gcount()));
    }
    if (!in.is_open() || in.bad()) {
        contents.clear();
        return FileRead::unreadable;
    }
    if (contents.size() > max_size) {
        contents.clear();
        return FileRead::too_large;
    }
    return FileRead::read;
}

template FileRead read_file_within(const fs::path&, std::size_t, std::string&, std::size_t);
template FileRead read_file_within(const fs::path&, std::size_t, std::vector<std::uint8_t>&, std::size_t);

std::string file_read_problem(FileRead result, std::size_t max_size, std::string_view whose) {
    switch (result) {
        case FileRead::read:
            return {};
        case FileRead::missing:
            return "is missing";
        case FileRead::not_a_regular_file:
            return "is not a regular file";
        case FileRead::broken_link:
            return "is a link that leads to no file";
        case FileRead::too_large:
            return "is larger than the " + std::to_string(max_size) + " bytes " + std::string{whose};
        case FileRead::unreadable:
            break;
    }
    return "cannot be read";
}

void set_file_fault(std::function<bool(FileStep)> fault) {
    std::lock_guard lock{fault_mutex};
    file_fault = std::move(fault);
}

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

bool commit_output_file(const fs::path& path, Backup backup) {
    if (injected(FileStep::sync) || platform::sync_file(temporary_path(path))) {
        return false;
    }
    return put_in_place(path, backup);
}

bool write_output_file(const fs::path& path, const std::function<void(std::ostream&)>& write, Backup backup) {
    const fs::path temporary = temporary_path(path);
    platform::OutputFile file;
    if (file.open(temporary)) {
        return false;
    }
    bool written = false;
    {
        FileStreamBuffer buffer{file};
        std::ostream stream{&buffer};
        write(stream);
        stream.flush();
        written = stream.good();
    }
    written = written && !failed_sync(file);
    // Closing can report a write the system had deferred.
    written = !file.close() && written;
    if (!written) {
        // A part of the new contents is of no use; on a full disk its space is better freed.
        std::error_code error;
        fs::remove(temporary, error);
        return false;
    }
    return put_in_place(path, backup);
}

ContentCheck check_size(std::size_t size) {
    return [size](std::string_view contents) -> std::string {
        if (contents.size() == size) {
            return {};
        }
        if (contents.empty()) {
            return "is empty";
        }
        if (contents.size() > size) {
            return "has more than " + std::to_string(size) + " bytes";
        }
        return "has " + std::to_string(contents.size()) + " bytes instead of " + std::to_string(size);
    };
}

CheckedFile read_checked_file(const fs::path& path, const FileReader& reader) {
    Attempt file = read_attempt(path, reader);
    if (file.passed) {
        return {CheckedFile::Source::file, std::move(file.contents)};
    }

    std::string line{reader.tag};
    line += ' ';
    line += path.string();
    if (file.exists) {
        line += ' ' + file.problem + "; " + keep_aside(path);
    } else {
        line += " is missing";
    }

    const fs::path backup = backup_path(path);
    Attempt second = read_attempt(backup, reader);
    CheckedFile result;
    if (second.passed) {
        line += "; read " + backup.filename().string() + " instead";
        result = {CheckedFile::Source::backup, std::move(second.contents)};
    } else {
        if (second.exists) {
            line += "; " + backup.filename().string() + ' ' + second.problem + "; " + keep_aside(backup);
        } else if (file.exists) {
            line += "; no backup";
        }
        line += "; ";
        line += reader.otherwise;
        result = {CheckedFile::Source::none, std::move(file.contents)};
    }
    // A fresh install, with neither copy, is nothing to report.
    if (file.exists || second.exists) {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
    return result;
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
