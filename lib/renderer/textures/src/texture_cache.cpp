#include "zorv/texture_cache.h"

#include <cstdio>
#include <system_error>

#include "platform/thread.h"
#include "zorv/file_system_directory.h"
#include "zorv/file_system_zip.h"

namespace Zorv {

namespace {

// A source opened as the kind its path is; null, with the reason printed, when it is neither.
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
            return std::make_unique<FileSystemDirectory>(directory);
        default:
            std::fprintf(stderr, "Failed to identify what type of filesystem the path is.\n");
            return nullptr;
    }
}

}  // namespace

TextureCache::TextureCache(RenderWorker* directWorker, RenderWorker* copyWorker, uint32_t streamWorkerCount,
                           ShaderLibrary* shaderLibrary)
    : shaderLibrary(shaderLibrary), directWorker(directWorker), copyWorker(copyWorker) {
    uploadThread = std::thread([this] { uploadThreadLoop(); });
    for (uint32_t i = 0; i < streamWorkerCount; i++) streamWorkers.emplace_back([this] { streamThreadLoop(); });
}

TextureCache::~TextureCache() {
    {
        std::lock_guard lock(streamMutex);
        streamWorkersRunning = false;
    }
    streamCondition.notify_all();
    for (std::thread& worker : streamWorkers) worker.join();
    {
        std::lock_guard lock(uploadMutex);
        running = false;
    }
    uploadWorkCondition.notify_all();
    uploadThread.join();
}

void TextureCache::setReplacementPoolLimit(uint64_t bytes) {
    std::lock_guard lock(replacementMutex);
    poolLimit = bytes;
}

uint64_t TextureCache::replacementPoolLimit() const {
    std::lock_guard lock(replacementMutex);
    return poolLimit;
}

bool TextureCache::loadReplacementDirectories(const std::vector<ReplacementDirectory>& list) {
    clearReplacements();
    std::vector<std::unique_ptr<FileSystem>> opened;
    for (const ReplacementDirectory& directory : list) {
        std::unique_ptr<FileSystem> fileSystem = openReplacementDirectory(directory);
        if (fileSystem == nullptr) return false;
        opened.push_back(std::move(fileSystem));
    }
    std::lock_guard lock(replacementMutex);
    directories = list;
    fileSystems = std::move(opened);
    return true;
}

void TextureCache::clearReplacements() {
    std::lock_guard lock(replacementMutex);
    directories.clear();
    fileSystems.clear();
}

std::vector<ReplacementDirectory> TextureCache::replacementDirectories() const {
    std::lock_guard lock(replacementMutex);
    return directories;
}

void TextureCache::uploadThreadLoop() {
    platform::set_current_thread_name("Zorv Texture");
    std::unique_lock lock(uploadMutex);
    uploadWorkCondition.wait(lock, [this] { return !running; });
}

void TextureCache::streamThreadLoop() {
    platform::set_current_thread_name("Zorv Stream Worker");
    std::unique_lock lock(streamMutex);
    streamCondition.wait(lock, [this] { return !streamWorkersRunning; });
}

}  // namespace Zorv
