#include "zorv/file_system_directory.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <exception>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

#include "ascii.h"
#include "pack_files.h"
#include "platform/folders.h"
#include "platform/utf.h"
#include "zorv/renderer_thread.h"

namespace Zorv {

namespace {

// A path's text as the pack's names are kept: the system's own bytes on Linux, UTF-8 on Windows,
// with '/' between names on both.
std::string pathText(const std::filesystem::path& path) {
    const std::u8string text = path.generic_u8string();
    return std::string(text.begin(), text.end());
}

// The root without a trailing separator, so that paths under it compare component by component.
std::filesystem::path normalRoot(const std::filesystem::path& path) {
    std::filesystem::path root = path.lexically_normal();
    if (root.has_relative_path() && !root.has_filename()) {
        root = root.parent_path();
    }
    return root;
}

// A link to a folder is not entered, or one that leads back up would make the walk endless. On
// Windows std::filesystem reports no link, a junction included, as one: the system is asked.
bool isLink(const std::filesystem::directory_entry& entry, std::error_code& error) {
#if defined(_WIN32)
    return platform::is_link(entry.path(), error);
#else
    return entry.is_symlink(error);  // known from the listing
#endif
}

// Reads a tree for FileSystemDirectoryIterator. A large pack spends most of its listing building
// paths, not in the kernel, so its folders are read on a few threads; the files are then put in
// the order that one walk of the tree would give, so that nothing depends on the threads. A pack
// is data of anyone's: an entry whose status cannot be read (a link that loops) or a subfolder
// that cannot be listed is skipped with one line in walk order, never the pack's end.
class TreeWalk {
public:
    explicit TreeWalk(const std::filesystem::path& root) : rootLength(pathText(root).size()) {
        // Every path is the root, a separator unless the root ends in one, and the names below it.
        const auto& native = root.native();
        if (rootLength > 0 && native.back() != '/' && native.back() != std::filesystem::path::preferred_separator) {
            rootLength++;
        }
        folders.push_back({root, {}, {}});
    }

    // Throws when the root itself cannot be listed, or memory runs out.
    std::vector<std::string> files() {
        const unsigned threadCount = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
        std::vector<std::jthread> helpers;
        for (unsigned i = 1; i < threadCount; i++) {
            helpers.emplace_back([this] {
                Thread::setCurrentThreadName("Zorv Pack Scan");
                readFolders();
            });
        }
        readFolders();
        helpers.clear();  // joins them
        std::vector<std::string> files;
        collect(folders.front(), files);
        return files;
    }

private:
    static constexpr std::size_t NoFolder = SIZE_MAX;
    static constexpr std::size_t Skipped = SIZE_MAX - 1;

    struct Entry {
        std::string path;    // relative to the root; for a skipped entry the line that says why
        std::size_t folder;  // the subfolder's index in folders, NoFolder for a file, or Skipped
    };
    struct Folder {
        std::filesystem::path path;
        std::vector<Entry> entries;  // a listing that fails ends with a skipped entry
        std::exception_ptr error;    // the pack's end: a root that cannot be listed, or no memory
    };

    // Takes folders to read until every folder is read.
    void readFolders() {
        std::unique_lock lock(mutex);
        for (;;) {
            folderQueued.wait(lock, [this] { return nextFolder < folders.size() || reading == 0; });
            if (nextFolder == folders.size()) return;
            const bool root = nextFolder == 0;
            Folder& folder = folders[nextFolder++];  // a deque: it stays where it is as folders grow
            reading++;
            lock.unlock();
            std::vector<std::filesystem::path> subfolders = read(folder, root);
            lock.lock();
            std::size_t subfolder = 0;
            for (Entry& entry : folder.entries) {
                if (entry.folder == NoFolder || entry.folder == Skipped) continue;
                entry.folder = folders.size();
                folders.push_back({std::move(subfolders[subfolder++]), {}, {}});
            }
            reading--;
            folderQueued.notify_all();
        }
    }

    static Entry skipped(const std::filesystem::path& path, const std::error_code& error) {
        return {"Skipping " + utf8Text(path) + " in a texture pack: " + platform::log_text(error.message()) + "\n",
                Skipped};
    }

    // The folder's files and subfolders, without entering them; the subfolders' paths in order.
    std::vector<std::filesystem::path> read(Folder& folder, bool root) const {
        std::vector<std::filesystem::path> subfolders;
        try {
            std::error_code error;
            std::filesystem::directory_iterator it(folder.path, error), end;
            if (error && root) {
                throw std::filesystem::filesystem_error("directory_iterator::directory_iterator", folder.path, error);
            }
            for (; !error && it != end; it.increment(error)) {
                const std::filesystem::directory_entry& entry = *it;
                // A link that leads nowhere is no file, as for the walk of one thread.
                std::error_code entryError;
                const std::filesystem::file_status status = entry.status(entryError);
                const bool file = std::filesystem::is_regular_file(status);
                bool subfolder = false;
                if (!entryError && std::filesystem::is_directory(status)) {
                    subfolder = !isLink(entry, entryError);
                }
                if (entryError && status.type() != std::filesystem::file_type::not_found) {
                    folder.entries.push_back(skipped(entry.path(), entryError));
                    continue;
                }
                if (!file && !subfolder) continue;
                // A subfolder's index is given once it is queued.
                folder.entries.push_back({pathText(entry.path()).substr(rootLength), file ? NoFolder : 0});
                if (subfolder) subfolders.push_back(entry.path());
            }
            if (error) folder.entries.push_back(skipped(folder.path, error));
        } catch (...) {
            folder.error = std::current_exception();
        }
        return subfolders;
    }

    void collect(Folder& folder, std::vector<std::string>& files) {
        if (folder.error) std::rethrow_exception(folder.error);
        for (Entry& entry : folder.entries) {
            if (entry.folder == NoFolder) {
                files.push_back(std::move(entry.path));
            } else if (entry.folder == Skipped) {
                std::fputs(entry.path.c_str(), stderr);
            } else {
                collect(folders[entry.folder], files);
            }
        }
    }

    std::size_t rootLength;
    std::mutex mutex;  // guards folders' growth, nextFolder and reading
    std::condition_variable folderQueued;
    std::deque<Folder> folders;  // the root first
    std::size_t nextFolder = 0;  // the first folder no thread has taken
    std::size_t reading = 0;     // folders being read
};

}  // namespace

// The names of folders in ASCII lower case, for the lookups that ignore letter case. A folder is
// listed once and listed again when its modification time changes, so that resolving a whole
// database whose spelling differs from the files on disk reads each folder once, not once per
// entry.
class FileSystemDirectory::FoldedNames {
public:
    // The on-disk name in `folder` that folds to the same name as `name`; of several, the
    // smallest, so that the choice does not depend on the order the system lists them in.
    std::optional<std::string> find(const std::filesystem::path& folder, std::string_view name) {
        std::error_code error;
        const std::filesystem::file_time_type modified = std::filesystem::last_write_time(folder, error);
        if (error) {
            return std::nullopt;
        }
        std::shared_ptr<const Listing> listing;
        {
            std::lock_guard lock(mutex);
            const auto found = listings.find(pathText(folder));
            if (found != listings.end() && found->second->modified == modified) {
                listing = found->second;
            }
        }
        if (!listing) {
            listing = read(folder, modified);
            std::lock_guard lock(mutex);
            listings[pathText(folder)] = listing;
        }
        const auto found = listing->names.find(toLowerAscii(name));
        return found == listing->names.end() ? std::nullopt : std::optional(found->second);
    }

private:
    struct Listing {
        std::filesystem::file_time_type modified;
        std::unordered_map<std::string, std::string> names;  // folded name -> on-disk name
    };

    static std::shared_ptr<const Listing> read(const std::filesystem::path& folder,
                                               std::filesystem::file_time_type modified) {
        auto listing = std::make_shared<Listing>();
        listing->modified = modified;
        std::error_code error;
        for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
            std::string name = it->path().filename().string();
            const auto [slot, added] = listing->names.try_emplace(toLowerAscii(name), name);
            if (!added && name < slot->second) {
                slot->second = std::move(name);
            }
        }
        return listing;
    }

    std::mutex mutex;  // guards listings
    std::unordered_map<std::string, std::shared_ptr<const Listing>> listings;
};

FileSystemDirectory::FileSystemDirectory(const ReplacementDirectory& directory)
    : root(normalRoot(directory.path)),
      endIterator(std::make_shared<FileSystemDirectoryIterator>()),
      foldedNames(std::make_unique<FoldedNames>()) {
    std::error_code error;
    canonicalRoot = std::filesystem::weakly_canonical(root, error);
    if (error) {
        canonicalRoot = std::filesystem::absolute(root, error).lexically_normal();
    }
}

FileSystemDirectory::~FileSystemDirectory() = default;

FileSystemIterator FileSystemDirectory::begin() const { return std::make_shared<FileSystemDirectoryIterator>(root); }

FileSystemIterator FileSystemDirectory::end() const { return endIterator; }

bool FileSystemDirectory::isInsideRoot(const std::filesystem::path& canonicalPath) const {
    return std::mismatch(canonicalRoot.begin(), canonicalRoot.end(), canonicalPath.begin(), canonicalPath.end())
               .first == canonicalRoot.end();
}

std::optional<std::filesystem::path> FileSystemDirectory::resolve(std::string_view relativePath) const {
    const std::filesystem::path relative(relativePath);
    if (relativePath.empty() || relative.has_root_path()) {
        return std::nullopt;
    }
    std::error_code error;
    std::filesystem::path file = std::filesystem::weakly_canonical(root / relative, error);
    if (error || !isInsideRoot(file)) {
        return std::nullopt;
    }
    return file;
}

bool FileSystemDirectory::load(std::string_view relativePath, std::span<std::uint8_t> destination,
                               std::string* error) const {
    const auto fail = [error](const char* reason) {
        if (error != nullptr) *error = reason;
        return false;
    };
    const std::optional<std::filesystem::path> file = resolve(relativePath);
    if (!file) {
        return fail("no such file in the pack");
    }
    std::ifstream stream(*file, std::ios::binary);
    if (!stream) {
        return fail("it cannot be opened");
    }
    stream.read(reinterpret_cast<char*>(destination.data()), static_cast<std::streamsize>(destination.size()));
    // A file shorter than the destination is a failure, not a partly filled buffer.
    return static_cast<std::uint64_t>(stream.gcount()) == destination.size() || fail("it ends before its size");
}

std::uint64_t FileSystemDirectory::getSize(std::string_view relativePath) const {
    const std::optional<std::filesystem::path> file = resolve(relativePath);
    if (!file) {
        return 0;
    }
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(*file, error);
    return error ? 0 : size;
}

bool FileSystemDirectory::exists(std::string_view relativePath) const {
    const std::optional<std::filesystem::path> file = resolve(relativePath);
    return file && std::filesystem::exists(*file);
}

std::string FileSystemDirectory::describe(std::string_view relativePath) const {
    return utf8Text(root / std::filesystem::path(std::u8string(relativePath.begin(), relativePath.end())));
}

std::string FileSystemDirectory::makeCanonical(std::string_view relativePath) const {
    const std::filesystem::path relative(relativePath);
    if (relativePath.empty() || relative.has_root_path()) {
        return {};
    }
    std::error_code error;
    std::filesystem::path file = std::filesystem::canonical(root / relative, error);
    if (error) {
        file = findIgnoringCase(relative);
    }
    if (file.empty() || !isInsideRoot(file)) {
        return {};
    }
    return file.lexically_relative(canonicalRoot).generic_string();
}

std::filesystem::path FileSystemDirectory::findIgnoringCase(const std::filesystem::path& relativePath) const {
    std::filesystem::path current = canonicalRoot;
    for (const std::filesystem::path& component : relativePath.lexically_normal()) {
        if (component.empty() || component == ".") {
            continue;
        }
        if (component == "..") {
            return {};  // only leading ones are left after normalising: they lead out of the root
        }
        std::error_code error;
        std::filesystem::path next = current / component;
        if (!std::filesystem::exists(next, error)) {
            const std::optional<std::string> name = foldedNames->find(current, pathText(component));
            if (!name) {
                return {};
            }
            next = current / *name;
        }
        current = std::move(next);
    }
    std::error_code error;
    std::filesystem::path file = std::filesystem::canonical(current, error);
    return error ? std::filesystem::path() : file;
}

FileSystemDirectoryIterator::FileSystemDirectoryIterator(const std::filesystem::path& root)
    : files(TreeWalk(root).files()) {}

const std::string& FileSystemDirectoryIterator::value() { return files[position]; }

void FileSystemDirectoryIterator::increment() {
    if (!atEnd()) position++;
}

bool FileSystemDirectoryIterator::equal(const FileSystemIteratorImplementation& other) const {
    const auto* directory = dynamic_cast<const FileSystemDirectoryIterator*>(&other);
    if (directory == nullptr) return false;
    if (atEnd() || directory->atEnd()) return atEnd() && directory->atEnd();
    return directory == this;
}

}  // namespace Zorv
