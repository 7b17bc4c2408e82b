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

bool hasImageExtension(std::string_view path) {
    if (path.size() < 4) return false;
    const std::string extension = toLowerAscii(path.substr(path.size() - 4));
    return extension == ".dds" || extension == ".png";
}

// The key a file is found by when its entry gives no path; empty for none.
std::string autoPathKey(ReplacementAutoPath autoPath, std::string_view fileName) {
    switch (autoPath) {
        case ReplacementAutoPath::Zorv:
            return toLowerAscii(fileName.substr(0, fileName.find('.')));
        case ReplacementAutoPath::Rice: {
            const size_t hash = fileName.find('#');
            const size_t underscore = fileName.rfind('_');
            if (hash == std::string_view::npos || underscore == std::string_view::npos || underscore < hash) return {};
            return toLowerAscii(fileName.substr(hash + 1, underscore - hash - 1));
        }
    }
    return {};
}

}  // namespace

void ReplacementDatabase::resolvePaths(const FileSystem& fileSystem, uint32_t directoryIndex,
                                       ReplacementResolvedPaths& resolvedPaths,
                                       std::unordered_set<std::string>& requestedPaths) const {
    std::unordered_map<std::string, std::string> autoPaths;
    // What the scan saw, so that most entries of a large pack on disk need no look-up of their
    // own: the image files in lower case with their spelling, and in lower case every folder the
    // scan went through (not those behind symbolic links).
    std::unordered_map<std::string, std::string> listed;
    std::unordered_set<std::string> folders{""};
    const auto parentOf = [](std::string_view path) {
        const size_t slash = path.rfind('/');
        return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
    };
    std::string lastFolder;
    for (FileSystemIterator it = fileSystem.begin(), end = fileSystem.end(); !it->equal(*end); it->increment()) {
        std::string path = forwardSlashes(it->value());
        std::string folded = toLowerAscii(path);
        // The files of a folder come one after another.
        if (parentOf(folded) != lastFolder) {
            lastFolder = parentOf(folded);
            folders.insert(lastFolder);
        }
        if (!hasImageExtension(path)) continue;
        const std::string_view fileName = std::string_view(path).substr(path.rfind('/') + 1);
        std::string key = autoPathKey(configuration.autoPath, fileName);
        if (!key.empty()) autoPaths[std::move(key)] = path;
        listed.emplace(std::move(folded), std::move(path));
    }
    // The file's spelling in the pack, empty when there is none.
    const auto existingFile = [&](const std::string& path) {
        const std::string folded = toLowerAscii(path);
        const auto found = listed.find(folded);
        if (found != listed.end() && found->second == path) return path;
        // A folder the scan listed whole holds no such file in any letter case.
        if (found == listed.end() && folders.contains(std::string(parentOf(folded)))) return std::string();
        const std::string canonical = fileSystem.makeCanonical(path);
        return !canonical.empty() && fileSystem.exists(canonical) ? forwardSlashes(canonical) : std::string();
    };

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
        const auto found = autoPaths.find(*key);
        if (found != autoPaths.end()) resolve(texture, stringToHash(texture.hashes.zorv), found->second);
    }
}

}  // namespace Zorv
