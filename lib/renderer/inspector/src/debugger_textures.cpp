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

    bool singleDirectory() override { return cache.replacementEditing().singleDirectory; }

    uint32_t hashVersion() override { return cache.replacementEditing().configuration.hashVersion; }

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

    // The cache reads and attaches the image itself; it takes its own locks.
    void addReplacement(uint64_t hash, const std::string& relativePath, int32_t shift) override {
        cache.addReplacement(hash, relativePath, static_cast<ReplacementShift>(shift));
    }

    void setReplacementShift(uint64_t hash, uint32_t shift) override {
        cache.setReplacementShift(hash, static_cast<ReplacementShift>(shift));
    }

    void setReplacementOperation(uint64_t hash, uint32_t operation) override {
        cache.setReplacementOperation(hash, static_cast<ReplacementOperation>(operation));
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

    TextureCache& cache;
};

}  // namespace

std::unique_ptr<DebuggerTextures> makeDebuggerTextures(TextureCache& cache) {
    return std::make_unique<TextureCacheAccess>(cache);
}

}  // namespace Zorv
