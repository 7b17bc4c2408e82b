#pragma once

// Safe file writing. New contents go to "<path>.temp", made new (platform::OutputFile::create:
// whatever lies at that name, a file, a pipe or a link, is removed and never written through) and
// flushed to the disk. The old file is kept as "<path>.bak": a copy of its own, written under a
// staging name made new alike ("<path>.bak.temp") and renamed over the previous backup, so a
// failed backup leaves that one whole, and no kill leaves the file and its backup as one file.
// Then the temporary file is renamed over the file and the folder is synced. The old file itself
// is never moved, so the file exists throughout a commit and holds, at every instant, the old or
// the new contents, never a part of either: also when the process is killed or the disk fills up.
// A failure leaves the old file in place and says why.
//
// Readers check what they read and fall back to the backup. A file that exists but fails its
// check is kept aside under a new name, so that no later commit can make it the backup in place
// of a good one.

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <system_error>

namespace vantor {

// Whether a commit keeps the previous contents as "<path>.bak".
enum class Backup { keep, none };

// Opens the file for reading; when that fails, returns the backup's stream instead (opened or not).
std::ifstream open_input_file(const std::filesystem::path& path, std::ios::openmode mode = std::ios::in);
std::ifstream open_backup_input_file(const std::filesystem::path& path, std::ios::openmode mode = std::ios::in);

// A stream that writes a file of its own making, byte for byte (no line ends are changed on any
// system): the file is made new (platform::OutputFile::create) and written through what was
// created, never opened again by its name. The first write the disk refuses fails the stream.
// Seeks move within the file.
class OutputFileStream : public std::ostream {
public:
    OutputFileStream();
    ~OutputFileStream() override;
    OutputFileStream(OutputFileStream&& other) noexcept;
    OutputFileStream& operator=(OutputFileStream&&) = delete;

    // Makes `path` a new, empty file and writes to it from now on; why not, naming the file
    // ("general.json.temp is a folder"), and the stream stays bad.
    std::string create(const std::filesystem::path& path);
    bool is_open() const;
    // Writes what is buffered and waits until the file is on the device.
    std::error_code sync();
    // Writes what is buffered and closes the file, which can report a write the system deferred.
    // An error fails the stream.
    std::error_code close();

private:
    struct File;
    std::unique_ptr<File> file_;
};

// Opens "<path>.temp" for writing, made new in place of whatever lay at that name.
OutputFileStream open_output_file(const std::filesystem::path& path);

// Flushes the finished temporary file to the disk and puts it in place of the file, keeping the
// old contents in the backup unless told not to.
bool commit_output_file(const std::filesystem::path& path, Backup backup = Backup::keep);

// What became of a save.
struct FileWrite {
    bool saved = false;
    // Why not, naming the file of the step that failed, for the caller's line ("general.json.temp
    // is a folder", "general.json.temp cannot be written: No space left on device").
    std::string problem;

    explicit operator bool() const { return saved; }
};

// The writer sequence every saver uses: lets `write` fill the temporary file and commits only when
// every write, the flush to the disk and the close succeeded. An exception from `write` propagates,
// also without a commit. Nothing is printed: reporting a failure is the caller's.
FileWrite write_output_file(const std::filesystem::path& path, const std::function<void(std::ostream&)>& write,
                            Backup backup = Backup::keep);

// How reading a whole file went. `broken_link`: a link at the path leads to no file (its end is
// missing, or it leads back to itself).
enum class FileRead { read, missing, not_a_regular_file, broken_link, too_large, unreadable };

// Reads the regular file at `path` into `contents` (a byte string or vector), a chunk at a time, at
// most `limit` bytes of it. A file of more than `max_size` bytes, by the size it reports or by what
// it gave while read (it may grow meanwhile), is `too_large`, and `contents` is left empty, as after
// any failure. Nothing but a regular file is opened, so a folder or a pipe cannot stall the caller.
template <typename Bytes>
FileRead read_file_within(const std::filesystem::path& path, std::size_t max_size, Bytes& contents,
                          std::size_t limit = std::numeric_limits<std::size_t>::max());

// Why a file that did not read cannot be used, as the end of a sentence about it ("is not a regular
// file", "is a link that leads to no file", "is larger than the <max_size> bytes <whose>", "cannot
// be read").
std::string file_read_problem(FileRead result, std::size_t max_size, std::string_view whose = "such a file may have");

// Why a reader cannot use `contents`, as the end of a sentence about the file ("is empty", "has
// 100 bytes instead of 512"); an empty text when it can.
using ContentCheck = std::function<std::string(std::string_view contents)>;

// Passes contents of exactly `size` bytes. Read with a limit of `size` + 1 to tell a longer file
// from one of the right size, or of `size` to accept a longer one by its first bytes.
ContentCheck check_size(std::size_t size);

struct FileReader {
    std::string_view tag;        // starts the log line, e.g. "[config]"
    std::string_view otherwise;  // what the caller does when neither copy passes, e.g. "using the defaults"
    std::size_t limit = std::numeric_limits<std::size_t>::max();  // bytes read at most
    // A larger file fails unread ("is larger than the <max_size> bytes such a file may have"), so
    // that no size a file has costs more than this in memory or time.
    std::size_t max_size = std::numeric_limits<std::size_t>::max();
    ContentCheck check;
};

struct CheckedFile {
    enum class Source { file, backup, none };
    Source source = Source::none;
    // The contents that passed. With `none`: what the file itself held, when it could be read, for
    // a caller that can still make use of part of it.
    std::string contents;
};

// Reads the file, else its backup, and keeps the first whose contents pass the check. Each copy
// that exists but fails is kept aside as "<its name>.broken<n>". Whenever the file itself is not
// used, one line on standard error says why and what was read instead. A backup that is the file
// itself under a second name is first made a copy of its own.
CheckedFile read_checked_file(const std::filesystem::path& path, const FileReader& reader);

// True when `name` names an entry directly inside a folder: not empty, not "." or "..", and free
// of path separators, drive colons and NUL. Names that come from outside (mods) and are joined to
// a folder must pass this, so they cannot lead out of it.
bool is_plain_file_name(std::string_view name);

}  // namespace vantor
