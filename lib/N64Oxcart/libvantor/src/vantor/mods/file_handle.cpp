/*
 * Reads a mod's files by name, either from a zip archive or from a plain folder. The constructors
 * report through `error` whether the mod could be opened, and keep the system's or the archive's
 * message in open_error_ where there is one. read_entry() sets `found` only after the whole file
 * has been read within the caller's size limit. A missing file is therefore told apart from an
 * unreadable one by the error text, which only the latter fills in.
 */
#include "vantor/mods/file_handle.h"

#include <algorithm>
#include <fstream>
#include <system_error>
#include <utility>

#include "../ascii.h"
#include "platform/utf.h"

namespace vantor::mods {

namespace fs = std::filesystem;

namespace {

// The result is always false, so a check can return it directly. The text becomes the quoted name,
// a colon and the reason, as in "manifest.json": missing. A null `error` just drops it.
bool failed(std::string* error, std::string_view name, const std::string& reason) {
    if (error != nullptr) {
        *error = '"' + std::string{name} + "\": " + reason;
    }
    return false;
}

std::string too_large(std::uint64_t size, std::uint64_t size_limit) {
    return std::to_string(size) + " bytes, more than the " + std::to_string(size_limit) + " it may have";
}

}  // namespace

// A file that cannot be opened gives FileError, and one that opens but does not parse as an
// archive gives InvalidZip. The archive is opened over the bytes file_ holds, so file_ has to stay
// open beside it.
ZipModFileHandle::ZipModFileHandle(const fs::path& path, ModOpenError& error) {
    if (!file_.open(path)) {
        open_error_ = file_.error();
        error = ModOpenError::FileError;
        return;
    }
    archive_ = zip::Archive::open({file_.data(), file_.size()}, &open_error_);
    error = archive_ ? ModOpenError::Good : ModOpenError::InvalidZip;
}

// open_error_ is written while archive_ is being initialised, so the class has to declare it
// before archive_.
ZipModFileHandle::ZipModFileHandle(std::span<const std::uint8_t> bytes, ModOpenError& error)
    : archive_(zip::Archive::open(bytes, &open_error_)) {
    error = archive_ ? ModOpenError::Good : ModOpenError::InvalidZip;
}

// A failed archive, an unknown name and a directory all give null, so callers need a single test.
const zip::Entry* ZipModFileHandle::find_file(std::string_view name) const {
    const zip::Entry* entry = archive_ ? archive_->find(name) : nullptr;
    return entry != nullptr && !entry->is_directory() ? entry : nullptr;
}

// An empty file and a failure both return no bytes; `found` tells them apart.
std::vector<std::uint8_t> ZipModFileHandle::read_entry(std::string_view name, bool& found, std::uint64_t size_limit,
                                                       std::string* error) {
    found = false;
    const zip::Entry* entry = find_file(name);
    if (entry == nullptr) {
        return {};
    }
    // The size is the archive's word, so it is checked before the buffer is made, and the buffer
    // only reserved: its memory is taken as the bytes arrive.
    if (entry->contents.uncompressed_size > size_limit) {
        failed(error, name, too_large(entry->contents.uncompressed_size, size_limit));
        return {};
    }
    std::vector<std::uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(entry->contents.uncompressed_size));
    // Pieces are appended in the order they arrive and their offset is ignored, so extract_to()
    // has to deliver them from start to end.
    const bool read = archive_->extract_to(
        *entry,
        [&bytes](std::uint64_t, std::span<const std::uint8_t> piece) {
            bytes.insert(bytes.end(), piece.begin(), piece.end());
            return true;
        },
        error);
    // Bytes gathered before a failure are dropped, so a caller does not get half a file.
    if (!read) {
        return {};
    }
    found = true;
    return bytes;
}

bool ZipModFileHandle::check_entry(std::string_view name, std::string& error) {
    const zip::Entry* entry = find_file(name);
    if (entry == nullptr) {
        return failed(&error, name, "missing");
    }
    // The entry is unpacked in full and its pieces thrown away, which finds damage without holding
    // the contents in memory.
    return archive_->extract_to(
        *entry, [](std::uint64_t, std::span<const std::uint8_t>) { return true; }, &error);
}

bool ZipModFileHandle::has_entry(std::string_view name) { return find_file(name) != nullptr; }

// The archive's own lookup takes one exact name, so this walks the entries instead. Its cost grows
// with their number.
bool ZipModFileHandle::has_entry_ignoring_case(std::string_view name) const {
    return archive_ && std::ranges::any_of(archive_->entries(), [name](const zip::Entry& entry) {
               return !entry.is_directory() && ascii_equal_ignoring_case(entry.name, name);
           });
}

// A path whose status cannot be read gives FileError, while one that is no folder, such as a
// regular file, gives NotAFileOrFolder with no message.
LooseModFileHandle::LooseModFileHandle(fs::path root_path, ModOpenError& error) : root_path_(std::move(root_path)) {
    std::error_code status_error;
    const fs::file_status status = fs::status(root_path_, status_error);
    if (status_error) {
        error = ModOpenError::FileError;
        open_error_ = status_error.message();
        return;
    }
    if (!fs::is_directory(status)) {
        error = ModOpenError::NotAFileOrFolder;
        return;
    }
    // A folder we may not look into would read as one without a manifest.
    std::error_code list_error;
    // The listing itself is not used; opening it is the test.
    const fs::directory_iterator listing{root_path_, list_error};
    error = list_error ? ModOpenError::FileError : ModOpenError::Good;
    if (list_error) {
        open_error_ = list_error.message();
    }
}

// Names are UTF-8, as manifests hold them; on Windows one that is not names no file.
std::optional<fs::path> LooseModFileHandle::entry_path(std::string_view name) const {
    try {
        return root_path_ / platform::utf8_to_path(name);
    } catch (const platform::conversion_error&) {
        // Callers treat an empty result like a file that is not there.
        return std::nullopt;
    }
}

std::vector<std::uint8_t> LooseModFileHandle::read_entry(std::string_view name, bool& found, std::uint64_t size_limit,
                                                         std::string* error) {
    found = false;
    const std::optional<fs::path> path = entry_path(name);
    std::error_code status_error;
    // This covers a missing file, a folder and a name that makes no path. All of them leave
    // `found` false and `error` untouched.
    if (!path || !fs::is_regular_file(*path, status_error)) {
        return {};
    }
    std::ifstream in{*path, std::ios::binary};
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // tellg() gives -1 on failure, so the sign is checked along with the stream before the size is
    // converted to unsigned.
    if (!in || size < 0) {
        failed(error, name, "cannot be read");
        return {};
    }
    if (static_cast<std::uint64_t>(size) > size_limit) {
        failed(error, name, too_large(static_cast<std::uint64_t>(size), size_limit));
        return {};
    }
    in.seekg(0, std::ios::beg);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    // A file that shrank since it was measured ends the read early, and that counts as a failure.
    // An empty file reads zero bytes and is found.
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) {
        failed(error, name, "cannot be read");
        return {};
    }
    found = true;
    return bytes;
}

// A loose file has no stored checksum to compare with, so there is nothing to verify. Not even its
// presence is tested.
bool LooseModFileHandle::check_entry(std::string_view, std::string&) { return true; }

// An error while asking for the file's status counts as not having it.
bool LooseModFileHandle::has_entry(std::string_view name) {
    std::error_code error;
    const std::optional<fs::path> path = entry_path(name);
    return path && fs::is_regular_file(*path, error);
}

}  // namespace vantor::mods
