/*
 * Serves a texture pack straight from a memory-mapped zip archive. The constructor maps the file,
 * reads the archive's list of entries once and keeps the usable ones in a hash map under names
 * relative to the base directory. Lookups then go only to that map, and load extracts an entry
 * from the mapped bytes. The map is not changed after construction, which keeps the iterators
 * handed out valid for as long as the file system lives.
 */
#include "zorv/file_system_zip.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <unordered_map>

#include "pack_files.h"
#include "zip/archive.h"
#include "zorv/mapped_file.h"

namespace Zorv {

namespace {

// Where an entry's data lies in the pack and how it is packed.
using FileSystemZipEntry = zip::Contents;

// With is_transparent here and std::equal_to<> in the map, a string_view can be looked up without
// building a std::string for each call.
struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
};

using ZipEntries = std::unordered_map<std::string, FileSystemZipEntry, NameHash, std::equal_to<>>;

// Follows the entries map's own order.
class FileSystemZipIterator final : public FileSystemIteratorImplementation {
public:
    explicit FileSystemZipIterator(ZipEntries::const_iterator node) : node(node) {}

    const std::string& value() override { return node->first; }
    void increment() override { ++node; }
    // The cast makes an iterator of another file system compare unequal instead of being read as a
    // map node.
    bool equal(const FileSystemIteratorImplementation& other) const override {
        const auto* zip = dynamic_cast<const FileSystemZipIterator*>(&other);
        return zip != nullptr && zip->node == node;
    }

private:
    ZipEntries::const_iterator node;
};

}  // namespace

struct FileSystemZip::Implementation {
    ZipEntries entries;
    FileSystemIterator endIterator;
    std::filesystem::path path;
    MappedFile mappedFile;
    std::string basePrefix;  // the base directory and '/', or empty
    bool valid = false;

    const FileSystemZipEntry* find(std::string_view name) const {
        const auto found = entries.find(name);
        return found == entries.end() ? nullptr : &found->second;
    }
};

// The constructor reports failure only through `valid`, so this is where a pack that cannot be
// mapped or parsed becomes null.
std::unique_ptr<FileSystem> FileSystemZip::create(const std::filesystem::path& packPath,
                                                  std::string_view baseDirectory) {
    std::unique_ptr<FileSystemZip> fileSystem(new FileSystemZip(packPath, baseDirectory));
    if (!fileSystem->implementation->valid) {
        return nullptr;
    }
    return fileSystem;
}

FileSystemZip::FileSystemZip(const std::filesystem::path& packPath, std::string_view baseDirectory)
    : implementation(std::make_unique<Implementation>()) {
    Implementation& pack = *implementation;
    pack.path = packPath;
    // Leaves `valid` false and endIterator null; create then discards the object before anyone can
    // iterate it.
    if (!pack.mappedFile.open(packPath)) {
        return;
    }
    std::string error;
    const std::optional<zip::Archive> archive = zip::Archive::open(pack.mappedFile.bytes(), &error);
    pack.valid = archive.has_value();
    if (!pack.valid) {
        std::fprintf(stderr, "%s: %s\n", utf8Text(packPath).c_str(), error.c_str());
    }
    if (!baseDirectory.empty()) {
        // The slash keeps a base of "tex" from also matching "textures/a.dds". The base itself is
        // expected with '/' between names and none at its end.
        pack.basePrefix = std::string(baseDirectory) + '/';
    }
    if (pack.valid) {
        pack.entries.reserve(archive->entries().size());
        for (const zip::Entry& entry : archive->entries()) {
            if (entry.is_directory() || !entry.contents.is_supported()) {
                continue;
            }
            std::string name = entry.name;
            // Some archives store backslashes. They are replaced before the prefix test, so that
            // the base directory matches and lookups need only one spelling.
            std::replace(name.begin(), name.end(), '\\', '/');
            if (!name.starts_with(pack.basePrefix)) {
                continue;
            }
            name.erase(0, pack.basePrefix.size());
            // With base "tex", the entry "tex/a/b.dds" is kept as "a/b.dds". When two entries end
            // up with the same name, the later one wins.
            pack.entries.insert_or_assign(std::move(name), entry.contents);
        }
    }
    // Made last: filling the map may move its end.
    pack.endIterator = std::make_shared<FileSystemZipIterator>(pack.entries.end());
}

FileSystemZip::~FileSystemZip() = default;

FileSystemIterator FileSystemZip::begin() const {
    return std::make_shared<FileSystemZipIterator>(implementation->entries.begin());
}

FileSystemIterator FileSystemZip::end() const { return implementation->endIterator; }

bool FileSystemZip::load(std::string_view relativePath, std::span<std::uint8_t> destination,
                         std::string* error) const {
    const FileSystemZipEntry* entry = implementation->find(relativePath);
    if (entry == nullptr) {
        if (error != nullptr) *error = "no such file in the pack";
        return false;
    }
    return zip::extract(implementation->mappedFile.bytes(), *entry, destination, error);
}

// 0 stands for a missing entry as well as an empty one; exists tells them apart.
std::uint64_t FileSystemZip::getSize(std::string_view relativePath) const {
    const FileSystemZipEntry* entry = implementation->find(relativePath);
    return entry == nullptr ? 0 : entry->uncompressed_size;
}

bool FileSystemZip::exists(std::string_view relativePath) const { return implementation->find(relativePath) != nullptr; }

// Names match only byte for byte, letter case included, and this neither folds the case nor checks
// that the entry exists.
std::string FileSystemZip::makeCanonical(std::string_view relativePath) const { return std::string(relativePath); }

std::string FileSystemZip::describe(std::string_view relativePath) const {
    return utf8Text(implementation->path) + ": " + implementation->basePrefix + std::string(relativePath);
}

}  // namespace Zorv
