// The renderer's texture cache as the debugger's texture controls use it: the pack's facts and
// database entries under the cache's replacement lock.

#include <mutex>

#include "zorv/debugger_panel.h"
#include "zorv/texture_cache.h"

namespace Zorv {
namespace {

class TextureCacheAccess final : public DebuggerTextures {
public:
    explicit TextureCacheAccess(TextureCache& cache) : cache(cache) {}

    bool singleDirectory() override {
        const auto lock = cache.lockTextureMap();
        return replacements().singleDirectory;
    }

    uint32_t hashVersion() override {
        const auto lock = cache.lockTextureMap();
        return replacements().database.configuration.hashVersion;
    }

    std::filesystem::path packDirectory() override {
        const auto lock = cache.lockTextureMap();
        const std::vector<ReplacementDirectory>& directories = replacements().directories;
        return directories.empty() ? std::filesystem::path() : directories.front().path;
    }

    std::optional<Entry> findEntry(uint64_t hash) override {
        const auto lock = cache.lockTextureMap();
        const std::vector<ReplacementResolvedPaths>& packs = replacements().resolvedPaths;
        for (auto pack = packs.rbegin(); pack != packs.rend(); ++pack) {
            const auto found = pack->find(hash);
            if (found == pack->end()) continue;
            const ReplacementResolvedPath& path = found->second;
            return Entry{path.relativePath, static_cast<uint32_t>(path.databaseOperation),
                         static_cast<uint32_t>(path.databaseShift)};
        }
        return std::nullopt;
    }

    // Records the file in the editable database and the pack's resolved paths; the image is
    // attached when the pack is loaded again.
    void addReplacement(uint64_t hash, const std::string& relativePath, int32_t shift) override {
        const auto lock = cache.lockTextureMap();
        ReplacementMap& map = replacements();
        if (!map.singleDirectory || map.resolvedPaths.empty()) return;
        ReplacementTexture texture;
        texture.path = ReplacementDatabase::removeKnownExtension(relativePath);
        texture.hashes.zorv = ReplacementDatabase::hashToString(hash);
        texture.shift = static_cast<ReplacementShift>(shift);
        map.database.addReplacement(texture);
        ReplacementResolvedPath& resolved = map.resolvedPaths.front()[hash];
        resolved.directoryIndex = 0;
        resolved.hash = hash;
        resolved.relativePath = relativePath;
        resolved.databaseOperation = texture.operation;
        resolved.databaseShift = texture.shift;
        resolved.operation = map.database.resolveOperation(relativePath, texture.operation);
        resolved.shift = map.database.resolveShift(relativePath, texture.shift);
    }

    void setReplacementShift(uint64_t hash, uint32_t shift) override {
        edit(hash, [&](ReplacementTexture& texture, ReplacementResolvedPath& resolved, const ReplacementDatabase& db) {
            texture.shift = resolved.databaseShift = static_cast<ReplacementShift>(shift);
            resolved.shift = db.resolveShift(resolved.relativePath, texture.shift);
        });
    }

    void setReplacementOperation(uint64_t hash, uint32_t operation) override {
        edit(hash, [&](ReplacementTexture& texture, ReplacementResolvedPath& resolved, const ReplacementDatabase& db) {
            texture.operation = resolved.databaseOperation = static_cast<ReplacementOperation>(operation);
            resolved.operation = db.resolveOperation(resolved.relativePath, texture.operation);
        });
    }

    std::optional<std::vector<uint8_t>> tmemBytes(uint64_t hash, uint64_t submissionFrame) override {
        uint32_t index = 0;
        if (!cache.useTextureIndex(hash, submissionFrame, index)) return std::nullopt;
        // Copied under the lock: the texture may leave the map as soon as it is released.
        const auto lock = cache.lockTextureMap();
        const std::vector<Texture*>& textures = cache.textureMap().textures;
        if (index >= textures.size() || textures[index] == nullptr) return std::nullopt;
        return textures[index]->bytes;
    }

private:
    ReplacementMap& replacements() { return cache.textureMap().replacementMap; }

    // A single directory's entry of that hash, changed in the database and its resolved path.
    template <typename Change>
    void edit(uint64_t hash, Change&& change) {
        const auto lock = cache.lockTextureMap();
        ReplacementMap& map = replacements();
        if (!map.singleDirectory || map.resolvedPaths.empty()) return;
        const auto index = map.database.hashIndexMap.find(hash);
        const auto resolved = map.resolvedPaths.front().find(hash);
        if (index == map.database.hashIndexMap.end() || resolved == map.resolvedPaths.front().end()) return;
        change(map.database.textures[index->second], resolved->second, map.database);
    }

    TextureCache& cache;
};

}  // namespace

std::unique_ptr<DebuggerTextures> makeDebuggerTextures(TextureCache& cache) {
    return std::make_unique<TextureCacheAccess>(cache);
}

}  // namespace Zorv
