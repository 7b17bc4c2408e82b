#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>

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

// What one scan of a pack saw, so that most entries of a large pack on disk need no look-up of
// their own: the image files by their folded path, the files the autoPath scheme names, and, in
// lower case, every folder the scan went through (not those behind symbolic links). All names
// are views of two buffers filled once, so a pack of many files costs few allocations.
class PackScan {
public:
    PackScan(const FileSystem& fileSystem, ReplacementAutoPath autoPath) {
        for (FileSystemIterator it = fileSystem.begin(), end = fileSystem.end(); !it->equal(*end); it->increment()) {
            const std::string& path = it->value();
            files.push_back({uint32_t(spelled.size()), uint32_t(path.size())});
            spelled += path;
        }
        std::replace(spelled.begin(), spelled.end(), '\\', '/');
        folded = toLowerAscii(spelled);

        byFoldedPath.reserve(files.size());
        byKey.reserve(files.size());
        std::string_view lastFolder;
        folders.insert(lastFolder);
        for (uint32_t index = 0; index < files.size(); index++) {
            const std::string_view path = foldedPath(index);
            // The files of a folder come one after another.
            if (parentOf(path) != lastFolder) {
                lastFolder = parentOf(path);
                folders.insert(lastFolder);
            }
            if (!hasImageExtension(path)) continue;
            const std::string_view key = autoPathKey(autoPath, path.substr(path.rfind('/') + 1));
            // Of two files of one key the later is found, of two of one folded path the first.
            if (!key.empty()) byKey.insert_or_assign(key, index);
            byFoldedPath.emplace(path, index);
        }
    }

    // The listed path of the image file that the autoPath scheme names by `key`, empty for none.
    std::string_view fileOfKey(std::string_view key) const {
        const auto found = byKey.find(key);
        return found == byKey.end() ? std::string_view() : spelledPath(found->second);
    }

    // Exactly: the scan saw the image file spelled so. Absent: it saw the file's folder and no
    // file of that name in any letter case. Unknown: only the file system can tell.
    enum class Seen { Exactly, Absent, Unknown };
    Seen lookUp(std::string_view path) const {
        const std::string foldedCandidate = toLowerAscii(path);
        const auto found = byFoldedPath.find(foldedCandidate);
        if (found != byFoldedPath.end()) return spelledPath(found->second) == path ? Seen::Exactly : Seen::Unknown;
        return folders.contains(parentOf(foldedCandidate)) ? Seen::Absent : Seen::Unknown;
    }

private:
    struct File {
        uint32_t offset;
        uint32_t length;
    };

    std::string_view spelledPath(uint32_t index) const {
        return std::string_view(spelled).substr(files[index].offset, files[index].length);
    }
    std::string_view foldedPath(uint32_t index) const {
        return std::string_view(folded).substr(files[index].offset, files[index].length);
    }

    std::vector<File> files;
    std::string spelled;  // every listed path with '/' separators, one after another
    std::string folded;   // the same in lower case
    std::unordered_map<std::string_view, uint32_t> byFoldedPath;  // image files
    std::unordered_map<std::string_view, uint32_t> byKey;         // image files
    std::unordered_set<std::string_view> folders;
};

}  // namespace

void ReplacementDatabase::resolvePaths(const FileSystem& fileSystem, uint32_t directoryIndex,
                                       ReplacementResolvedPaths& resolvedPaths,
                                       std::unordered_set<std::string>& requestedPaths) const {
    PackScan scan(fileSystem, configuration.autoPath);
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
