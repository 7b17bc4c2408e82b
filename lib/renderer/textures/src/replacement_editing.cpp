// Editing the one directory pack in use: new replacement files, operations and shifts, the
// database saved back to the directory; and the pool's statistics.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <system_error>

#include "pack_files.h"
#include "platform/output_file.h"
#include "zorv/render_worker.h"
#include "zorv/texture_cache.h"

namespace Zorv {

bool TextureCache::addReplacement(uint64_t hash, const std::string& relativePath, ReplacementShift shift) {
    // Nothing in flight may deliver a file of this directory while the entry changes.
    waitForStreamWorkers();
    waitForUploadQueue();
    std::lock_guard lock(replacementMutex);
    ReplacementMap& replacements = map.replacementMap;
    if (!replacements.singleDirectory || replacements.fileSystems.empty()) return false;
    const std::string path = forwardSlashes(relativePath);
    const FileSystem& fileSystem = *replacements.fileSystems[0];
    PackFileBytes bytes;
    if (!readPackFile(fileSystem, path, MaxImageFileBytes, bytes)) return false;

    std::unique_ptr<Texture> texture;
    const bool pooled = replacements.getFromPool(0, path) != nullptr;
    if (!pooled) {
        std::unique_ptr<brell::RenderBuffer> uploadBuffer;
        commandList->begin();
        texture = makePackImage(*copyWorker->device, *commandList, fileSystem, path, bytes.bytes(), uploadBuffer);
        commandList->end();
        if (texture == nullptr) return false;
        executeCommandList();
    }

    ReplacementTexture entry;
    entry.path = ReplacementDatabase::removeKnownExtension(path);
    entry.hashes.zorv = ReplacementDatabase::hashToString(hash);
    entry.shift = shift;
    replacements.database.addReplacement(entry);
    // The filters see the path without its extension here, and the file's path on the next load.
    const ReplacementResolvedPath resolved{0,
                                           hash,
                                           path,
                                           replacements.database.resolveOperation(entry.path, entry.operation),
                                           entry.operation,
                                           replacements.database.resolveShift(entry.path, shift),
                                           shift};
    replacements.resolvedPaths[0][hash] = resolved;
    {
        std::lock_guard uploadLock(uploadMutex);
        if (pooled) {
            pendingRequests.push_back({resolved, hash});
        } else {
            // Handed over like a streamed file, so that the upload thread attaches it.
            streamResults.push_back({std::move(texture), 0, path, false, replacements.load.load()});
            replacements.waitingRequests[0].emplace(path, ReplacementRequest{resolved, hash});
        }
    }
    uploadWorkCondition.notify_all();
    return true;
}

namespace {

// A copy of the hash's entry with the change, or none when the hash has no entry.
template <typename Change>
std::optional<ReplacementTexture> changedEntry(const ReplacementMap& replacements, uint64_t hash, Change change) {
    if (!replacements.singleDirectory) return std::nullopt;
    ReplacementTexture entry = replacements.database.getReplacement(hash);
    if (entry.hashes.zorv.empty()) return std::nullopt;
    change(entry);
    return entry;
}

}  // namespace

void TextureCache::setReplacementShift(uint64_t hash, ReplacementShift shift) {
    std::lock_guard lock(replacementMutex);
    const auto entry = changedEntry(map.replacementMap, hash, [shift](ReplacementTexture& e) { e.shift = shift; });
    if (entry) updateReplacement(hash, *entry);
}

void TextureCache::setReplacementOperation(uint64_t hash, ReplacementOperation operation) {
    std::lock_guard lock(replacementMutex);
    const auto entry =
        changedEntry(map.replacementMap, hash, [operation](ReplacementTexture& e) { e.operation = operation; });
    if (entry) updateReplacement(hash, *entry);
}

void TextureCache::updateReplacement(uint64_t hash, const ReplacementTexture& entry) {
    ReplacementMap& replacements = map.replacementMap;
    replacements.database.addReplacement(entry);
    const auto found = replacements.resolvedPaths[0].find(hash);
    if (found == replacements.resolvedPaths[0].end()) return;
    ReplacementResolvedPath& resolved = found->second;
    resolved.databaseOperation = entry.operation;
    resolved.databaseShift = entry.shift;
    resolved.operation = replacements.database.resolveOperation(resolved.relativePath, entry.operation);
    resolved.shift = replacements.database.resolveShift(resolved.relativePath, entry.shift);
    refreshReplacements(false, hash);
}

template <typename Change>
void TextureCache::changeDefaults(Change change) {
    std::lock_guard lock(replacementMutex);
    ReplacementMap& replacements = map.replacementMap;
    if (!replacements.singleDirectory) return;
    change(replacements.database, replacements.resolvedPaths[0]);
    refreshReplacements(false, 0);
}

void TextureCache::setReplacementDefaultShift(ReplacementShift shift) {
    changeDefaults([shift](ReplacementDatabase& database, ReplacementResolvedPaths& resolved) {
        database.configuration.defaultShift = shift;
        database.resolveShifts(resolved);
    });
}

void TextureCache::setReplacementDefaultOperation(ReplacementOperation operation) {
    changeDefaults([operation](ReplacementDatabase& database, ReplacementResolvedPaths& resolved) {
        database.configuration.defaultOperation = operation;
        database.resolveOperations(resolved);
    });
}

void TextureCache::removeUnusedEntriesFromDatabase() {
    std::lock_guard lock(replacementMutex);
    ReplacementMap& replacements = map.replacementMap;
    if (!replacements.singleDirectory) return;
    replacements.database.removeUnusedEntries(replacements.resolvedPaths[0]);
}

bool TextureCache::saveReplacementDatabase() {
    std::lock_guard lock(replacementMutex);
    const ReplacementMap& replacements = map.replacementMap;
    if (!replacements.singleDirectory) return false;
    namespace fs = std::filesystem;
    const fs::path file = replacements.directories[0].path / DatabaseFileName;
    fs::path newFile = file;
    newFile += ".new";
    fs::path oldFile = file;
    oldFile += ".old";

    const auto fail = [](const std::error_code& error) {
        std::fprintf(stderr, "%s\n", error.message().c_str());
        return false;
    };
    // Each file is written new, in place of whatever lies at its name (never through a link there).
    std::ostringstream stream;
    if (!writeReplacementDatabase(stream)) return false;
    const std::string text = stream.str();
    if (const std::error_code error = platform::write_new_file(newFile, text.data(), text.size())) return fail(error);
    std::error_code error;
    const fs::file_status status = fs::status(file, error);
    if (error && status.type() != fs::file_type::not_found) return fail(error);
    if (fs::is_regular_file(status)) {
        // The previous database stays under its own name until the new one has taken it, so that a
        // failure anywhere leaves "zorv.json" whole; the ".old" is a copy of its own, which no
        // later change of the file in place takes with it.
        std::ifstream in(file, std::ios::binary);
        const std::string previous{std::istreambuf_iterator<char>(in), {}};
        if (in.bad()) return fail(std::make_error_code(std::errc::io_error));
        error = platform::write_new_file(oldFile, previous.data(), previous.size());
        if (error) return fail(error);
    }
    fs::rename(newFile, file, error);
    if (error) return fail(error);
    return true;
}

bool TextureCache::writeReplacementDatabase(std::ostream& stream) {
    try {
        stream << replacementDatabaseText(map.replacementMap.database);
        stream.flush();
        return !stream.bad();
    } catch (const nlohmann::json::exception& error) {
        std::fprintf(stderr, "JSON writing error: %s\n", error.what());
        return false;
    }
}

void TextureCache::getReplacementPoolStats(uint64_t& usedBytes, uint64_t& cachedBytes, uint64_t& limitBytes) {
    std::lock_guard lock(replacementMutex);
    const ReplacementMap& replacements = map.replacementMap;
    usedBytes = replacements.usedBytes;
    cachedBytes = replacements.cachedBytes;
    limitBytes = replacements.limitBytes;
}

}  // namespace Zorv
