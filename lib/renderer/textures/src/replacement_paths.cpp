#include <xxhash.h>

#include <algorithm>
#include <bit>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "ascii.h"
#include "pack_files.h"
#include "zorv/file_system.h"
#include "zorv/replacement_database.h"

namespace Zorv {

namespace {

bool hasImageExtension(std::string_view foldedPath) {
    return foldedPath.ends_with(".dds") || foldedPath.ends_with(".png");
}

std::string_view parentOf(std::string_view path) {
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

// The key a file is found by when its entry gives no path, a part of its folded name; empty for
// none.
std::string_view autoPathKey(ReplacementAutoPath autoPath, std::string_view foldedName) {
    switch (autoPath) {
        case ReplacementAutoPath::Zorv:
            return foldedName.substr(0, foldedName.find('.'));
        case ReplacementAutoPath::Rice: {
            const size_t hash = foldedName.find('#');
            const size_t underscore = foldedName.rfind('_');
            if (hash == std::string_view::npos || underscore == std::string_view::npos || underscore < hash) return {};
            return foldedName.substr(hash + 1, underscore - hash - 1);
        }
    }
    return {};
}

// Names of a listing to file indices in one open-addressed table: a pack of many files is
// indexed with one probe of a small array per name instead of a node allocated per name.
class NameIndex {
public:
    explicit NameIndex(size_t capacity) : slots(std::bit_ceil(std::max<size_t>(capacity * 2, 16))) {
        names.reserve(capacity);
    }

    // The file of the name, or none.
    std::optional<uint32_t> find(std::string_view name) const {
        const uint64_t hash = XXH3_64bits(name.data(), name.size());
        for (size_t i = hash & (slots.size() - 1);; i = (i + 1) & (slots.size() - 1)) {
            const Slot slot = slots[i];
            if (slot.entry == 0) return std::nullopt;
            const Entry& entry = names[slot.entry - 1];
            if (slot.hashHigh == uint32_t(hash >> 32) && entry.name == name) return entry.file;
        }
    }

    // Adds the name; a name already present keeps its file unless `replace`.
    void insert(std::string_view name, uint32_t file, bool replace) {
        const uint64_t hash = XXH3_64bits(name.data(), name.size());
        for (size_t i = hash & (slots.size() - 1);; i = (i + 1) & (slots.size() - 1)) {
            Slot& slot = slots[i];
            if (slot.entry == 0) {
                names.push_back({name, file});
                slot = {uint32_t(hash >> 32), uint32_t(names.size())};
                return;
            }
            Entry& entry = names[slot.entry - 1];
            if (slot.hashHigh == uint32_t(hash >> 32) && entry.name == name) {
                if (replace) entry.file = file;
                return;
            }
        }
    }

private:
    struct Slot {
        uint32_t hashHigh = 0;
        uint32_t entry = 0;  // position in names + 1; 0 while free
    };
    struct Entry {
        std::string_view name;
        uint32_t file;
    };

    std::vector<Slot> slots;  // a power of two, at most half full
    std::vector<Entry> names;
};

// What one scan of a pack saw, so that most entries of a large pack on disk need no look-up of
// their own: the image files by their folded path, the files the autoPath scheme names, and, in
// lower case, every folder the scan went through (not those behind symbolic links).
class PackScan {
public:
    PackScan(const ReplacementPackListing& listing, ReplacementAutoPath autoPath)
        : listing(listing), byFoldedPath(listing.files.size()), byKey(listing.files.size()) {
        std::string_view lastFolder;
        folders.insert(lastFolder);
        for (uint32_t index = 0; index < listing.files.size(); index++) {
            const std::string_view path = listing.foldedPath(index);
            // The files of a folder come one after another.
            if (parentOf(path) != lastFolder) {
                lastFolder = parentOf(path);
                folders.insert(lastFolder);
            }
            if (!hasImageExtension(path)) continue;
            // Of two files of one key the later is found, of two of one folded path the first.
            const std::string_view key = autoPathKey(autoPath, path.substr(path.rfind('/') + 1));
            if (!key.empty()) byKey.insert(key, index, true);
            byFoldedPath.insert(path, index, false);
        }
    }

    // The listed path of the image file that the autoPath scheme names by `key`, empty for none.
    std::string_view fileOfKey(std::string_view key) const {
        const std::optional<uint32_t> file = byKey.find(key);
        return file ? listing.path(*file) : std::string_view();
    }

    // Exactly: the scan saw the image file spelled so. Absent: it saw the file's folder and no
    // file of that name in any letter case. Unknown: only the file system can tell.
    enum class Seen { Exactly, Absent, Unknown };
    Seen lookUp(std::string_view path) const {
        const std::string folded = toLowerAscii(path);
        const std::optional<uint32_t> file = byFoldedPath.find(folded);
        if (file) return listing.path(*file) == path ? Seen::Exactly : Seen::Unknown;
        return folders.contains(parentOf(folded)) ? Seen::Absent : Seen::Unknown;
    }

private:
    const ReplacementPackListing& listing;
    NameIndex byFoldedPath;  // image files
    NameIndex byKey;         // image files
    std::unordered_set<std::string_view> folders;
};

}  // namespace

ReplacementPackListing::ReplacementPackListing(const FileSystem& fileSystem) {
    for (FileSystemIterator it = fileSystem.begin(), end = fileSystem.end(); !it->equal(*end); it->increment()) {
        const std::string& path = it->value();
        files.push_back({uint32_t(paths.size()), uint32_t(path.size())});
        paths += path;
    }
    std::replace(paths.begin(), paths.end(), '\\', '/');
    foldedPaths = toLowerAscii(paths);
}

void ReplacementDatabase::resolvePaths(const FileSystem& fileSystem, uint32_t directoryIndex,
                                       ReplacementResolvedPaths& resolvedPaths,
                                       std::unordered_set<std::string>& requestedPaths) const {
    resolvePaths(fileSystem, ReplacementPackListing(fileSystem), directoryIndex, resolvedPaths, requestedPaths);
}

void ReplacementDatabase::resolvePaths(const FileSystem& fileSystem, const ReplacementPackListing& listing,
                                       uint32_t directoryIndex, ReplacementResolvedPaths& resolvedPaths,
                                       std::unordered_set<std::string>& requestedPaths) const {
    const PackScan scan(listing, configuration.autoPath);
    // The file's spelling in the pack, empty when there is none.
    const auto existingFile = [&](const std::string& path) {
        switch (scan.lookUp(path)) {
            case PackScan::Seen::Exactly:
                return path;
            case PackScan::Seen::Absent:
                return std::string();
            case PackScan::Seen::Unknown:
                break;
        }
        const std::string canonical = fileSystem.makeCanonical(path);
        return !canonical.empty() && fileSystem.exists(canonical) ? forwardSlashes(canonical) : std::string();
    };

    resolvedPaths.reserve(resolvedPaths.size() + textures.size());
    const auto resolve = [&](const ReplacementTexture& texture, uint64_t hash, std::string path) {
        if (resolvedPaths.contains(hash)) return;
        const ReplacementOperation operation = resolveOperation(path, texture.operation);
        const ReplacementShift shift = resolveShift(path, texture.shift);
        if (operation == ReplacementOperation::Preload) requestedPaths.insert(path);
        resolvedPaths.emplace(hash, ReplacementResolvedPath{directoryIndex, hash, std::move(path), operation,
                                                            texture.operation, shift, texture.shift});
    };

    for (const ReplacementTexture& texture : textures) {
        if (!texture.path.empty()) {
            const std::string base = removeKnownExtension(forwardSlashes(texture.path));
            for (const char* extension : {".dds", ".png"}) {
                std::string file = existingFile(base + extension);
                if (!file.empty()) {
                    resolve(texture, stringToHash(texture.hashes.zorv), std::move(file));
                    break;
                }
            }
            continue;
        }
        const std::string* key = configuration.autoPath == ReplacementAutoPath::Zorv   ? &texture.hashes.zorv
                                 : configuration.autoPath == ReplacementAutoPath::Rice ? &texture.hashes.rice
                                                                                       : nullptr;
        if (key == nullptr || key->empty()) continue;
        // Exact: a hash written in upper case finds no file.
        const std::string_view file = scan.fileOfKey(*key);
        if (!file.empty()) resolve(texture, stringToHash(texture.hashes.zorv), std::string(file));
    }
}

}  // namespace Zorv
