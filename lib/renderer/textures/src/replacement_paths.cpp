#include <algorithm>
#include <string>
#include <unordered_map>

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
    for (FileSystemIterator it = fileSystem.begin(), end = fileSystem.end(); !it->equal(*end); it->increment()) {
        const std::string& relativePath = it->value();
        if (!hasImageExtension(relativePath)) continue;
        const size_t slash = relativePath.find_last_of("/\\");
        const std::string_view fileName =
            std::string_view(relativePath).substr(slash == std::string::npos ? 0 : slash + 1);
        std::string key = autoPathKey(configuration.autoPath, fileName);
        if (!key.empty()) autoPaths[std::move(key)] = forwardSlashes(relativePath);
    }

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
                const std::string candidate = fileSystem.makeCanonical(base + extension);
                if (!candidate.empty() && fileSystem.exists(candidate)) {
                    resolve(texture, stringToHash(texture.hashes.zorv), forwardSlashes(candidate));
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
