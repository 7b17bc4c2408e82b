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
#include "platform/folders.h"
#include "platform/output_file.h"
#include "platform/utf.h"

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

// A step the seam fails reports what a full disk or a failing device would.
std::error_code injected(FileStep step) {
    std::lock_guard lock{fault_mutex};
    if (!file_fault || !file_fault(step)) {
        return {};
    }
    return std::make_error_code(step == FileStep::create || step == FileStep::write ? std::errc::no_space_on_device
                                                                                    : std::errc::io_error);
}

std::string name_of(const fs::path& path) { return platform::path_text(path.filename()); }

// Each step of a write, through the fault seam.
std::error_code write_step(platform::OutputFile& file, const char* data, std::size_t size) {
    const std::error_code error = injected(FileStep::write);
    return error ? error : file.write(data, size);
}
std::error_code sync_step(platform::OutputFile& file) {
    const std::error_code error = injected(FileStep::sync);
    return error ? error : file.sync();
}
std::error_code rename_step(const fs::path& from, const fs::path& to) {
    std::error_code error = injected(FileStep::rename);
    if (!error) {
        fs::rename(from, to, error);
    }
    return error;
}

// Makes `path` a new, empty file of its own (platform::OutputFile::create); why not, naming it.
std::string create_step(platform::OutputFile& file, const fs::path& path) {
    std::error_code error = injected(FileStep::create);
    if (!error) {
        error = file.create(path);
    }
    if (error == std::errc::is_a_directory) {
        return name_of(path) + " is a folder";
    }
    return error ? name_of(path) + " cannot be created: " + error.message() : std::string{};
}

// An output stream's buffer over a platform file: the first failed write or seek fails the stream.
class FileStreamBuffer : public std::streambuf {
public:
    explicit FileStreamBuffer(platform::OutputFile& file)
        : file_(file), buffer_(std::make_unique_for_overwrite<char[]>(chunk_size)) {
        setp(buffer_.get(), buffer_.get() + chunk_size);
    }

    // The first write or seek the file refused.
    std::error_code error() const { return error_; }

    // After the file's close, the next byte fails the stream instead of waiting in the buffer.
    void closed() {
        setp(nullptr, nullptr);
        if (!error_) {
            error_ = std::make_error_code(std::errc::bad_file_descriptor);
        }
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
        if (!drain() || (error_ = write_step(file_, data, static_cast<std::size_t>(count)))) {
            return 0;
        }
        written_ += count;
        return count;
    }

    int sync() override { return drain() ? 0 : -1; }

    pos_type seekoff(off_type offset, std::ios::seekdir direction, std::ios::openmode which) override {
        const off_type here = written_ + (pptr() - pbase());
        if (direction == std::ios::cur && offset == 0) {
            return here;  // tellp
        }
        if (direction == std::ios::end) {
            return pos_type(off_type(-1));
        }
        return seekpos(direction == std::ios::cur ? here + offset : offset, which);
    }

    pos_type seekpos(pos_type position, std::ios::openmode) override {
        if (!drain() || position < 0) {
            return pos_type(off_type(-1));
        }
        if ((error_ = file_.seek(static_cast<std::uint64_t>(off_type(position))))) {
            return pos_type(off_type(-1));
        }
        written_ = position;
        return position;
    }

private:
    bool drain() {
        const auto pending = static_cast<std::size_t>(pptr() - pbase());
        if (pending > 0 && !error_) {
            error_ = write_step(file_, pbase(), pending);
            if (!error_) {
                written_ += static_cast<off_type>(pending);
            }
        }
        setp(buffer_.get(), buffer_.get() + chunk_size);
        return !error_;
    }

    platform::OutputFile& file_;
    std::unique_ptr<char[]> buffer_;
    std::error_code error_;
    // Where the buffer's first byte goes in the file.
    off_type written_ = 0;
};

// Writes a new file at `path` with what `write` gives, on the disk and closed before it returns;
// why not, naming it. A part written is of no use, and on a full disk its space is better freed.
std::string write_fresh(const fs::path& path, const std::function<void(std::ostream&)>& write) {
    OutputFileStream stream;
    if (std::string problem = stream.create(path); !problem.empty()) {
        return problem;
    }
    write(stream);
    std::error_code error = stream.sync();
    const std::error_code closed = stream.close();
    if (!error) {
        error = closed;
    }
    if (!error) {
        return {};
    }
    std::error_code ignored;
    fs::remove(path, ignored);
    return name_of(path) + " cannot be written: " + error.message();
}

// Replaces the backup with a copy of the file's current contents, written under a staging name
// and renamed over the previous backup: a failure leaves that one whole, and no step, wherever a
// kill stops it, leaves the file and its backup as one file. A name that holds no regular file
// has nothing to keep.
std::string keep_backup(const fs::path& path) {
    // A pipe, a folder or a link that leads nowhere holds no contents to keep.
    std::error_code error;
    if (!fs::is_regular_file(fs::status(path, error))) {
        return {};
    }
    const std::string unreadable = name_of(path) + " cannot be read for its backup";
    const fs::path staged = staged_backup_path(path);
    {
        // Closed before the rename: Windows keeps a name of an open file, the backup's when it is a
        // second name of the file, from being replaced.
        std::ifstream in{path, std::ios::binary};
        if (!in) {
            return unreadable;
        }
        bool read = true;
        std::string problem = write_fresh(staged, [&](std::ostream& stream) {
            const auto chunk = std::make_unique_for_overwrite<char[]>(chunk_size);
            while (in && stream) {
                in.read(chunk.get(), static_cast<std::streamsize>(chunk_size));
                stream.write(chunk.get(), in.gcount());
            }
            read = !in.bad();
            if (!read) {
                stream.setstate(std::ios::badbit);  // the copy is of no use
            }
        });
        if (!problem.empty()) {
            return read ? problem : unreadable;
        }
    }
    const fs::path backup = backup_path(path);
    if ((error = rename_step(staged, backup))) {
        std::error_code ignored;
        fs::remove(staged, ignored);
        return name_of(backup) + " cannot be replaced: " + error.message();
    }
    return {};
}

// The commit proper, once the temporary file is on the disk; why it failed, naming the file.
std::string put_in_place(const fs::path& path, Backup backup) {
    if (backup == Backup::keep) {
        if (std::string problem = keep_backup(path); !problem.empty()) {
            return problem;
        }
    }
    if (const std::error_code error = rename_step(temporary_path(path), path)) {
        return name_of(path) + " cannot be replaced: " + error.message();
    }
    // The rename was the commit; syncing the folder makes it last through a power loss. Some file
    // systems refuse to sync a folder, which changes nothing about what is in place.
    platform::sync_folder(path.parent_path());
    return {};
}

// A file and its backup that are one file (two names of it, as a save killed between its renames
// left them in earlier versions, or a link) are made two again before either is read: a change of
// the file in place would take the backup with it.
void separate_from_backup(const fs::path& path) {
    if (platform::is_same_file(path, backup_path(path))) {
        keep_backup(path);
    }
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

struct OutputFileStream::File {
    platform::OutputFile file;
    FileStreamBuffer buffer{file};
};

namespace {

// What a flushed stream's writes came to: the first the file refused, else the stream's own
// failure (a writer that gave up).
std::error_code written_error(const FileStreamBuffer& buffer, const std::ostream& stream) {
    if (const std::error_code error = buffer.error()) {
        return error;
    }
    return stream.good() ? std::error_code{} : std::make_error_code(std::errc::io_error);
}

}  // namespace

OutputFileStream::OutputFileStream() : std::ostream(nullptr) {}

OutputFileStream::~OutputFileStream() { close(); }

OutputFileStream::OutputFileStream(OutputFileStream&& other) noexcept
    : std::ostream(std::move(other)), file_(std::move(other.file_)) {
    set_rdbuf(file_ ? &file_->buffer : nullptr);
    other.set_rdbuf(nullptr);
    other.setstate(std::ios::badbit);
}

std::string OutputFileStream::create(const fs::path& path) {
    close();
    auto made = std::make_unique<File>();
    if (std::string problem = create_step(made->file, path); !problem.empty()) {
        setstate(std::ios::badbit);
        return problem;
    }
    file_ = std::move(made);
    set_rdbuf(&file_->buffer);
    clear();
    return {};
}

bool OutputFileStream::is_open() const { return file_ && file_->file.is_open(); }

std::error_code OutputFileStream::sync() {
    if (!is_open()) {
        return std::make_error_code(std::errc::bad_file_descriptor);
    }
    flush();
    const std::error_code error = written_error(file_->buffer, *this);
    return error ? error : sync_step(file_->file);
}

std::error_code OutputFileStream::close() {
    if (!is_open()) {
        return {};
    }
    flush();
    std::error_code error = written_error(file_->buffer, *this);
    const std::error_code closed = file_->file.close();
    if (!error) {
        error = closed;
    }
    // The buffer stays, over a closed file: a write after the close fails the stream.
    file_->buffer.closed();
    if (error) {
        setstate(std::ios::badbit);
    }
    return error;
}

OutputFileStream open_output_file(const fs::path& path) {
    OutputFileStream stream;
    stream.create(temporary_path(path));
    return stream;
}

bool commit_output_file(const fs::path& path, Backup backup) {
    if (injected(FileStep::sync) || platform::sync_file(temporary_path(path))) {
        return false;
    }
    return put_in_place(path, backup).empty();
}

FileWrite write_output_file(const fs::path& path, const std::function<void(std::ostream&)>& write, Backup backup) {
    std::string problem = write_fresh(temporary_path(path), write);
    if (problem.empty()) {
        problem = put_in_place(path, backup);
    }
    return {problem.empty(), std::move(problem)};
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
    separate_from_backup(path);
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
