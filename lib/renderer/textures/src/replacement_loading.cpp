// Loading texture packs into the cache: opening each source, resolving its database to its
// files, its low-mip cache, its preloads, and clearing all of it again.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <future>
#include <set>
#include <system_error>

#include "pack_files.h"
#include "platform/folders.h"
#include "platform/json_depth.h"
#include "platform/utf.h"
#include "zorv/file_system_directory.h"
#include "zorv/file_system_zip.h"
#include "zorv/render_worker.h"
#include "zorv/renderer_thread.h"
#include "zorv/texture_cache.h"

#include <nlohmann/json.hpp>

namespace Zorv {

namespace {

constexpr uint32_t NewestHashVersion = 5;

// A source opened as the kind its path is; null, with the reason printed, when it is neither.
// Symbolic links (and Windows' junctions) are refused whatever they point to. Linux has no
// mount-point reparse points to tell apart: a mounted folder opens as any folder.
std::unique_ptr<FileSystem> openReplacementDirectory(const ReplacementDirectory& directory) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::symlink_status(directory.path, error);
    if (error && status.type() != std::filesystem::file_type::not_found) {
        throw std::filesystem::filesystem_error("status", directory.path, error);
    }
    switch (status.type()) {
        case std::filesystem::file_type::regular: {
            std::unique_ptr<FileSystem> pack = FileSystemZip::create(directory.path, directory.baseDirectory);
            if (pack == nullptr) std::fprintf(stderr, "Failed to load file system as a pack for replacements.\n");
            return pack;
        }
        case std::filesystem::file_type::directory:
            // Windows' junctions and links read as the folder they lead to.
            if (platform::is_link(directory.path, error)) {
                std::fprintf(stderr, "Failed to identify what type of filesystem the path is.\n");
                return nullptr;
            }
            return std::make_unique<FileSystemDirectory>(directory);
        default:
            std::fprintf(stderr, "Failed to identify what type of filesystem the path is.\n");
            return nullptr;
    }
}

// Everything of the packs in use, which ReplacementMap::clear leaves for the next load to replace.
void forgetPacks(ReplacementMap& replacements, std::vector<Texture*>& deferredDeletion) {
    replacements.clear(deferredDeletion);
    replacements.fileSystems.clear();
    replacements.resolvedPaths.clear();
    replacements.directoryHashVersions.clear();
    replacements.requestedPaths.clear();
}

}  // namespace

bool TextureCache::loadReplacementDirectories(const std::vector<ReplacementDirectory>& list) {
    clearReplacements();
    std::lock_guard lock(replacementMutex);
    ReplacementMap& replacements = map.replacementMap;
    // A pack without a readable database must not save the entries of the one before.
    replacements.database = ReplacementDatabase{};
    bool loaded = false;
    try {
        loaded = loadSources(list);
    } catch (const std::exception& error) {
        // A pack folder that cannot be listed, or memory running out for a pack's listing: no
        // pack of the list is used. (Entries inside that cannot be read are skipped.)
        std::fprintf(stderr, "%s\n", error.what());
    }
    if (!loaded) {
        forgetPacks(replacements, map.deferredDeletion);
        replacements.database = ReplacementDatabase{};
        return false;
    }
    waitForStreamWorkers();
    adoptPreloads();
    refreshReplacements(true, 0);
    return true;
}

bool TextureCache::loadSources(const std::vector<ReplacementDirectory>& list) {
    ReplacementMap& replacements = map.replacementMap;
    std::vector<std::shared_ptr<const FileSystem>> fileSystems;
    bool singleDirectory = false;
    for (const ReplacementDirectory& directory : list) {
        std::unique_ptr<FileSystem> fileSystem = openReplacementDirectory(directory);
        if (fileSystem == nullptr) return false;
        singleDirectory = list.size() == 1 && dynamic_cast<FileSystemDirectory*>(fileSystem.get()) != nullptr;
        fileSystems.push_back(std::move(fileSystem));
    }
    const size_t count = fileSystems.size();
    std::vector<ReplacementResolvedPaths> resolvedPaths(count);
    std::vector<uint32_t> directoryHashVersions(count, 0);
    std::vector<std::unordered_set<std::string>> requestedPaths(count);
    std::set<uint32_t> versions;
    std::vector<std::unique_ptr<brell::RenderBuffer>> uploadBuffers;
    uint64_t lowMipBytes = 0;
    PackFileBytes fileBytes;

    commandList->begin();
    bool listOpen = true;
    const auto endList = [&] {
        if (listOpen) commandList->end();
        listOpen = false;
    };
    try {
        // From the last pack to the first, so that a later pack's low-mip image of a path wins.
        for (size_t i = count; i-- > 0;) {
            const FileSystem& fileSystem = *fileSystems[i];
            if (readPackFile(fileSystem, DatabaseFileName, MaxDatabaseFileBytes, fileBytes)) {
                const std::span<const uint8_t> bytes = fileBytes.bytes();
                const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
                if (platform::json_nests_deeper_than(text)) {
                    printSkippedPackFile(fileSystem, DatabaseFileName,
                                         "it " + std::string(platform::json_too_deep_problem));
                } else {
                    // The pack's files are listed while its database is parsed; a listing that is not
                    // needed after all is waited for and dropped, with any error it met.
                    std::future<ReplacementPackListing> listing = std::async(std::launch::async, [&fileSystem] {
                        Thread::setCurrentThreadName("Zorv Pack Scan");
                        return ReplacementPackListing(fileSystem);
                    });
                    try {
                        ReplacementDatabase database = parseReplacementDatabase(text);
                        // Newer hash versions are unknown here, so their hashes would match nothing.
                        if (database.configuration.hashVersion <= NewestHashVersion) {
                            database.resolvePaths(fileSystem, listing.get(), uint32_t(i), resolvedPaths[i],
                                                  requestedPaths[i]);
                            directoryHashVersions[i] = database.configuration.hashVersion;
                            versions.insert(database.configuration.hashVersion);
                            if (singleDirectory) replacements.database = std::move(database);
                        }
                    } catch (const nlohmann::json::exception& error) {
                        // The library's message quotes the bytes it stopped at.
                        std::fprintf(stderr, "JSON parsing error: %s\n", platform::log_text(error.what()).c_str());
                    } catch (const std::bad_alloc&) {
                        printSkippedPackFile(fileSystem, DatabaseFileName, "no memory for what it holds");
                    }
                }
            }
            fileBytes.trim();
            if (readPackFile(fileSystem, LowMipCacheFileName, MaxLowMipCacheFileBytes, fileBytes)) {
                bool lowMipLoaded = false;
                try {
                    lowMipLoaded = loadLowMipCache(*copyWorker->device, *commandList, fileBytes.bytes(),
                                                   uploadBuffers.emplace_back(), replacements.lowMipTextures,
                                                   lowMipBytes);
                } catch (const std::bad_alloc&) {
                    printSkippedPackFile(fileSystem, LowMipCacheFileName, "no memory for what it holds");
                }
                if (!lowMipLoaded) std::fprintf(stderr, "Failed to load low mip cache.\n");
            }
            fileBytes.trim();
        }
    } catch (...) {
        endList();
        throw;
    }
    endList();
    if (!replacements.lowMipTextures.empty()) {
        executeCommandList();
        replacements.usedBytes += lowMipBytes;
        replacements.cachedBytes += lowMipBytes;
    }
    uploadBuffers.clear();

    replacements.directories = list;
    replacements.singleDirectory = singleDirectory;
    replacements.hashVersions.assign(versions.begin(), versions.end());
    replacements.fileSystems = std::move(fileSystems);
    replacements.resolvedPaths = std::move(resolvedPaths);
    replacements.directoryHashVersions = std::move(directoryHashVersions);
    replacements.requestedPaths = std::move(requestedPaths);
    replacements.waitingRequests.assign(count, {});

    bool pushed = false;
    {
        std::lock_guard streamLock(streamMutex);
        // Without workers nobody would read them; they load on first use like stalled files.
        for (size_t j = 0; j < count && !streamWorkers.empty(); j++) {
            for (const std::string& path : replacements.requestedPaths[j]) {
                streamQueue.push_back(
                    {int32_t(j), path, true, replacements.load.load(), replacements.fileSystems[j]});
                pushed = true;
            }
        }
    }
    if (pushed) streamCondition.notify_all();
    return true;
}

void TextureCache::waitForStreamWorkers() {
    for (;;) {
        {
            // Both read under the lock: a worker that was just woken has not yet counted itself
            // active, but its request is still in the queue.
            std::lock_guard lock(streamMutex);
            if ((streamQueue.empty() || streamWorkers.empty()) && activeStreamWorkers <= 0) return;
        }
        Thread::sleepMilliseconds(1);
    }
}

void TextureCache::adoptPreloads() {
    std::vector<StreamResult> preloads;
    {
        std::lock_guard lock(uploadMutex);
        preloads.swap(preloadResults);
    }
    ReplacementMap& replacements = map.replacementMap;
    std::vector<Texture*> arrived;
    for (StreamResult& result : preloads) {
        const auto directory = static_cast<uint32_t>(result.directoryIndex);
        if (result.texture == nullptr || result.load != replacements.load || directory >= replacements.fileSystems.size())
            continue;
        const uint64_t memorySize = result.texture->memorySize;
        Texture* texture = replacements.addLoadedTexture(result.texture, directory, result.relativePath, false);
        if (result.texture != nullptr) continue;  // a copy was already there
        replacements.usedBytes += memorySize;
        replacements.cachedBytes += memorySize;
        arrived.push_back(texture);
    }
    if (arrived.empty()) return;
    {
        std::lock_guard lock(uploadMutex);
        pendingTransitions.insert(pendingTransitions.end(), arrived.begin(), arrived.end());
    }
    uploadWorkCondition.notify_all();
}

void TextureCache::executeCommandList() {
    const brell::RenderCommandList* lists[] = {commandList.get()};
    copyWorker->commandQueue->executeCommandLists(lists, 1, nullptr, 0, nullptr, 0, commandFence.get());
    copyWorker->commandQueue->waitForCommandFence(commandFence.get());
}

void TextureCache::clearReplacements() {
    clearStreamQueue();
    {
        std::lock_guard lock(streamStatisticsMutex);
        streamLoadTimeTotal = 0;
        streamLoadCount = 0;
    }
    std::vector<StreamResult> dropped;
    {
        std::lock_guard lock(uploadMutex);
        dropped.swap(streamResults);
        std::move(preloadResults.begin(), preloadResults.end(), std::back_inserter(dropped));
        preloadResults.clear();
        // Requests name the directories of the packs that go; transitions their images.
        pendingRequests.clear();
        pendingTransitions.clear();
    }
    dropped.clear();
    std::lock_guard lock(replacementMutex);
    for (uint32_t index = 0; index < map.replacements.size(); index++) {
        if (map.replacements[index] == nullptr) continue;
        map.replacements[index] = nullptr;
        map.halfShifts[index] = false;
        map.holdsReferences[index] = false;
        map.scales[index] = {1.0f, 1.0f};
        map.versions[index]++;
    }
    map.changeCounter++;
    forgetPacks(map.replacementMap, map.deferredDeletion);
}

std::vector<ReplacementDirectory> TextureCache::replacementDirectories() {
    std::lock_guard lock(replacementMutex);
    return map.replacementMap.directories;
}

TextureCache::ReplacementEditing TextureCache::replacementEditing() {
    std::lock_guard lock(replacementMutex);
    const ReplacementMap& replacements = map.replacementMap;
    return {replacements.singleDirectory, replacements.database.configuration};
}

bool TextureCache::hasReplacementHash(uint64_t hash) {
    std::lock_guard lock(replacementMutex);
    const std::vector<ReplacementResolvedPaths>& resolved = map.replacementMap.resolvedPaths;
    return std::any_of(resolved.rbegin(), resolved.rend(),
                       [hash](const ReplacementResolvedPaths& paths) { return paths.contains(hash); });
}

void TextureCache::refreshReplacements(bool clearRequests, uint64_t onlyHash) {
    {
        std::lock_guard lock(uploadMutex);
        if (clearRequests) pendingRequests.clear();
        for (size_t index = 0; index < map.textures.size(); index++) {
            const Texture* texture = map.textures[index];
            if (texture == nullptr) continue;
            resolveReplacements(map.hashes[index], texture->width, texture->height, texture->tlut, texture->loadTile,
                                texture->bytes, texture->decoded, pendingRequests, onlyHash);
        }
    }
    uploadWorkCondition.notify_all();
}

}  // namespace Zorv
