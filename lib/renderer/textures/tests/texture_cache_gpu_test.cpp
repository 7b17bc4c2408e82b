// The texture cache on lavapipe under the validation layer: uploads decoded into the texture map,
// the lock count's deferred deletion, replacements loaded by the upload thread and by the stream
// workers from an in-memory pack, and the packs the cache has in use.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "test_images.h"
#include "testsupport/links.h"
#include "testsupport/temp_dir.h"
#include "testsupport/waiting.h"
#include "testsupport/zorv_gpu.h"
#include "zip/archive.h"
#include "zip_writer.h"
#include "zorv/render_worker.h"
#include "zorv/shader_library.h"
#include "zorv/texture_cache.h"
#include "zorv/texture_hash.h"

namespace Zorv {
namespace {

using std::chrono::milliseconds;

// A pack in memory that records the order of its loads and can hold one file's load until released.
class MemoryFileSystem final : public FileSystem {
public:
    // Both ends are null, so listing this pack yields no files. A test reaches a file by naming
    // its path, not by scanning.
    FileSystemIterator begin() const override { return nullptr; }
    FileSystemIterator end() const override { return nullptr; }
    // The path is recorded before the wait, so waitForLoad can return while this call is still
    // held. The wait gives up the mutex, which lets release() and the loads of other paths in. The
    // lookup in the files comes after the wait, under the mutex again.
    bool load(std::string_view path, std::span<uint8_t> destination, std::string* = nullptr) const override {
        std::unique_lock lock(mutex);
        loads.emplace_back(path);
        changed.notify_all();
        changed.wait(lock, [&] { return path != heldPath; });
        const auto file = files.find(std::string(path));
        // The destination must have exactly the size that getSize reported. A shorter or longer
        // buffer fails the load as a missing file does, instead of copying a part.
        if (file == files.end() || file->second.size() != destination.size()) return false;
        std::copy(file->second.begin(), file->second.end(), destination.begin());
        return true;
    }
    // A missing file and an empty one both give 0, and exists() is built on that, so a file of no
    // bytes counts as absent.
    uint64_t getSize(std::string_view path) const override {
        std::lock_guard lock(mutex);
        const auto file = files.find(std::string(path));
        return file == files.end() ? 0 : file->second.size();
    }
    bool exists(std::string_view path) const override { return getSize(path) != 0; }
    std::string makeCanonical(std::string_view path) const override { return std::string(path); }
    std::string describe(std::string_view path) const override { return "memory: " + std::string(path); }

    // Holds one path at a time, and a second call replaces the first. Call it before the upload
    // that asks for the file, or the load may already have passed the wait.
    void hold(const std::string& path) {
        std::lock_guard lock(mutex);
        heldPath = path;
    }
    // An empty heldPath means that nothing is held. The notification is needed because a held load
    // sleeps on the condition variable and would not see the change by itself.
    void release() {
        std::lock_guard lock(mutex);
        heldPath.clear();
        changed.notify_all();
    }
    // Blocks until the file has been asked for.
    void waitForLoad(const std::string& path) const {
        // The record of loads is never emptied, so a path loaded earlier returns at once.
        // Returning says that the load has begun, not that it has finished.
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return std::find(loads.begin(), loads.end(), path) != loads.end(); });
    }
    std::vector<std::string> loadOrder() const {
        std::lock_guard lock(mutex);
        return loads;
    }

    // Read under the mutex by the loading threads but filled by the tests without it, so put the
    // files in before the first upload that can ask for them.
    std::map<std::string, std::vector<uint8_t>> files;

private:
    // Mutable because the FileSystem methods that lock, wait and record are const.
    mutable std::mutex mutex;
    // Serves two kinds of waiter, the held load and the test in waitForLoad, which is why both
    // sides call notify_all and each waiter checks its own condition.
    mutable std::condition_variable changed;
    mutable std::vector<std::string> loads;
    std::string heldPath;
};

std::array<uint8_t, TMEMSize> filledTMEM(uint8_t value) {
    std::array<uint8_t, TMEMSize> tmem;
    tmem.fill(value);
    return tmem;
}

class TextureCacheGpu : public ::testing::Test {
protected:
    // The device comes first, since the library's shaders and the copy worker are both made from
    // it. The cache is left to makeCache, because the tests differ in the number of stream
    // workers.
    void SetUp() override {
        ASSERT_TRUE(gpu.open());
        library = std::make_unique<ShaderLibrary>(false, false);
        library->setupCommonShaders(gpu.renderInterface.get(), gpu.device.get());
        copyWorker =
            std::make_unique<RenderWorker>(gpu.device.get(), "Texture Copy", brell::RenderCommandListType::COPY);
        image = testing::readFixture("pillow_3x2.png");
    }

    // The order matters. The cache was given plain pointers to the copy worker and the library, so
    // it goes before them, and the textures and staging buffers have to be gone before the device
    // is closed.
    void TearDown() override {
        cache.reset();
        lowMipTextures.clear();
        stagings.clear();
        copyWorker.reset();
        library.reset();
        // Each message the validation layer collected becomes a failure of its own, so a test
        // whose expectations all hold still fails when it misused the GPU.
        for (const std::string& message : gpu.close()) ADD_FAILURE() << "validation: " << message;
    }

    void makeCache(uint32_t streamWorkers) {
        // The old cache is destroyed before the new one is built. With the assignment alone, both
        // would exist for a moment and share the same workers.
        cache.reset();
        cache = std::make_unique<TextureCache>(gpu.worker.get(), copyWorker.get(), streamWorkers, library.get());
    }

    // Puts the in-memory pack in place of a loaded one: each hash resolves to its file.
    void usePack(std::map<uint64_t, std::pair<std::string, ReplacementOperation>> entries, uint32_t hashVersion = 5) {
        // Held to the end of the function, so that the upload thread and the stream workers never
        // see paths of one pack beside the file system of another.
        auto lock = cache->lockTextureMap();
        ReplacementMap& replacements = cache->textureMap().replacementMap;
        // The pack becomes file system 0. The lists below that are indexed by file system
        // therefore get exactly one element, and the leading 0 in each resolved path refers to
        // this one.
        replacements.fileSystems = {pack};
        replacements.resolvedPaths.assign(1, {});
        for (const auto& [hash, entry] : entries) {
            replacements.resolvedPaths[0][hash] = {
                0, hash, entry.first, entry.second, entry.second, ReplacementShift::Half, ReplacementShift::Half};
        }
        // The version tells the cache how the pack's hashes were computed. With 4 here, a texture
        // keyed by its version 5 hash can match only through its version 4 hash.
        replacements.directoryHashVersions = {hashVersion};
        replacements.hashVersions = {hashVersion};
        replacements.requestedPaths.assign(1, {});
        replacements.waitingRequests.assign(1, {});
        // Moving hands the textures over without changing their addresses, so a pointer taken
        // before this call can still be compared with what the cache returns.
        for (auto& [path, lowMip] : lowMipTextures) replacements.lowMipTextures[path] = std::move(lowMip);
        // What stays behind is moved-from. Left in place, it would overwrite the low-mip images of
        // the map on the next call.
        lowMipTextures.clear();
    }

    // A texture known by its hash alone, entered in the map.
    void upload(uint64_t hash) {
        // No bytes are passed and decoding is off, so the entry has nothing to sample except a
        // replacement. The wait covers the upload thread only: a file for the stream workers may
        // still be loading when this returns.
        cache->queueGPUUploadTMEM(hash, 0, nullptr, 0, 3, 2, 0, LoadTile{}, false);
        cache->waitForUploadQueue();
    }

    // Null stands both for a hash that the cache does not know and for a texture without a
    // replacement. The pointer is used after the lock is gone, so it is good only while the cache
    // keeps that texture.
    Texture* replacementOf(uint64_t hash) {
        TextureUse use;
        if (!cache->useTexture(hash, 0, use)) return nullptr;
        auto lock = cache->lockTextureMap();
        // The replacements run parallel to the cached textures, so the index that useTexture found
        // for the hash selects the replacement too.
        return cache->textureMap().replacements[use.index];
    }

    // Waits for the condition that the stream workers bring about.
    static bool eventually(const std::function<bool()>& condition) { return testsupport::wait_until(condition); }

    // Declared first and so destroyed last, after the members made from its device.
    testsupport::ZorvGpu gpu;
    std::unique_ptr<ShaderLibrary> library;
    std::unique_ptr<RenderWorker> copyWorker;
    std::unique_ptr<TextureCache> cache;
    // Shared with the replacement map, which keeps its own reference. A test can therefore put a
    // new pack here while the cache still holds the old one.
    std::shared_ptr<MemoryFileSystem> pack = std::make_shared<MemoryFileSystem>();
    LowMipTextureMap lowMipTextures;
    // Staging buffers of the low-mip uploads, kept until TearDown so that they outlive the copy
    // commands that read them.
    std::vector<std::unique_ptr<brell::RenderBuffer>> stagings;
    std::vector<uint8_t> image;
};

TEST_F(TextureCacheGpu, waiting_for_the_queue_returns_with_every_upload_decoded_in_the_map) {
    makeCache(1);
    const LoadTile rgba16{0, 2, 2, 0, 0};
    struct Upload {
        uint64_t hash;
        uint8_t fill;
        uint32_t texel;
    };
    // With a fill of 0xFF each 16-bit texel is 0xFFFF, which has all color bits and the alpha bit
    // set and decodes to 0xFFFFFFFF. A fill of 0x00 decodes to 0. The middle upload differs from
    // its neighbours, so bytes that end up under the wrong hash show in the texels.
    const Upload uploads[] = {{11, 0xFF, 0xFFFFFFFF}, {12, 0x00, 0x00000000}, {13, 0xFF, 0xFFFFFFFF}};
    for (const Upload& u : uploads) {
        // This array is gone at the end of each pass, before the queue is waited for, so the test
        // also relies on queueGPUUploadTMEM taking a copy of the bytes.
        const auto tmem = filledTMEM(u.fill);
        cache->queueGPUUploadTMEM(u.hash, 5, tmem.data(), TMEMSize, 8, 4, 0, rgba16, true);
    }
    cache->queueGPUUploadTMEM(14, 5, nullptr, 0, 8, 4, 0, rgba16, true);
    cache->waitForUploadQueue();
    for (const Upload& u : uploads) {
        uint32_t index = 0;
        ASSERT_TRUE(cache->useTextureIndex(u.hash, 6, index));
        Texture* texture = cache->getTexture(index);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->format, brell::RenderFormat::R8G8B8A8_UNORM);
        // 8 x 4 gives the 32 texels compared here, all of the one value that the fill decodes to.
        EXPECT_EQ(gpu.readTexels(texture->texture.get(), 8, 4), std::vector<uint32_t>(32, u.texel));
    }
    // Without bytes there is nothing to decode: one texel of TMEM and no texture to sample.
    uint32_t index = 0;
    ASSERT_TRUE(cache->useTextureIndex(14, 6, index));
    const Texture* bare = cache->getTexture(index);
    EXPECT_FALSE(bare->decoded);
    EXPECT_EQ(bare->texture, nullptr);
    EXPECT_EQ(bare->format, brell::RenderFormat::R8_UINT);
}

TEST_F(TextureCacheGpu, deferred_textures_go_only_when_the_lock_count_falls_from_1_to_0) {
    makeCache(1);
    upload(21);
    cache->incrementLock();
    cache->incrementLock();
    std::vector<uint64_t> evicted;
    // The count is 2 at this point, so the evicted texture is parked in deferredDeletion instead
    // of being destroyed. The first decrement, 2 to 1, must leave it there, and the second, 1 to
    // 0, must empty the list.
    ASSERT_TRUE(cache->evictTextures(100, evicted));
    // The map's lock lasts just for the reading of the size and is free again before decrementLock
    // is called.
    const auto deferred = [&] {
        auto lock = cache->lockTextureMap();
        return cache->textureMap().deferredDeletion.size();
    };
    cache->decrementLock();
    EXPECT_EQ(deferred(), 1u);
    cache->decrementLock();
    EXPECT_EQ(deferred(), 0u);
}

TEST_F(TextureCacheGpu, a_replacement_of_an_older_hash_version_attaches_to_the_cached_texture) {
    auto tmem = filledTMEM(0);
    // One row of eight 4-bit indices takes these four bytes. 0x10 holds the indices 1 and 0, and
    // 0x32 holds 3 and 2. The rest of TMEM stays zero.
    const uint8_t texels[] = {0x10, 0x32, 0x10, 0x32};
    std::copy(std::begin(texels), std::end(texels), tmem.begin());
    const LoadTile ci4{2, 0, 1, 0, 0};
    const uint64_t current = hashTMEM(tmem, ci4, 8, 1, 0x8000, 5);
    const uint64_t older = hashTMEM(tmem, ci4, 8, 1, 0x8000, 4);
    // If both versions gave the same hash, the lookup by the current one would succeed and the
    // test would say nothing about older packs.
    ASSERT_NE(current, older);
    pack->files["old.png"] = image;
    for (const ReplacementOperation operation : {ReplacementOperation::Stall, ReplacementOperation::Stream}) {
        SCOPED_TRACE(static_cast<int>(operation));
        makeCache(1);
        // The pack knows only the version 4 hash, while the upload below is keyed by the version 5
        // one. The match has to come from hashing the uploaded TMEM again as version 4, which is
        // why this test passes real bytes.
        usePack({{older, {"old.png", operation}}}, 4);
        cache->queueGPUUploadTMEM(current, 0, tmem.data(), TMEMSize, 8, 1, 0x8000, ci4, true);
        cache->waitForUploadQueue();
        TextureUse use;
        // The stream worker may attach the file after the upload queue is empty, so the condition
        // is polled. The same wait does for the stalling case.
        ASSERT_TRUE(eventually([&] { return cache->useTexture(current, 1, use) && use.hasReplacement; }));
        // 3 is the width of the replacement image, where the uploaded texture is 8 wide. The half
        // shift comes from the entry that usePack made.
        EXPECT_EQ(use.dimensions[0], 3.0f);
        EXPECT_TRUE(use.halfShift);
    }
}

TEST_F(TextureCacheGpu, one_stream_worker_serves_the_newest_request_first) {
    makeCache(1);
    for (const char* path : {"a.png", "b.png", "c.png", "d.png"}) pack->files[path] = image;
    usePack({{1, {"a.png", ReplacementOperation::Stream}},
             {2, {"b.png", ReplacementOperation::Stream}},
             {3, {"c.png", ReplacementOperation::Stream}},
             {4, {"d.png", ReplacementOperation::Stream}}});
    // Keeps the single worker busy with the first file while the other three queue up behind it.
    pack->hold("a.png");
    upload(1);
    // Without this wait the worker might not have taken a.png yet when the others arrive, and a
    // newer file could then come first.
    pack->waitForLoad("a.png");
    for (uint64_t hash : {2, 3, 4}) upload(hash);
    pack->release();
    // b.png is the oldest request left, so it is loaded last: after a.png the worker takes d, c
    // and then b. Once its replacement is there, the load order is complete and the other three
    // are attached.
    EXPECT_TRUE(eventually([&] { return replacementOf(2) != nullptr; }));
    EXPECT_EQ(pack->loadOrder(), (std::vector<std::string>{"a.png", "d.png", "c.png", "b.png"}));
    for (uint64_t hash : {1, 3, 4}) EXPECT_NE(replacementOf(hash), nullptr) << hash;
}

TEST_F(TextureCacheGpu, textures_waiting_for_one_file_queue_it_once_and_all_attach_with_one_or_two_workers) {
    for (const uint32_t workers : {1u, 2u}) {
        SCOPED_TRACE(workers);
        // A new pack for each round starts with an empty record, so the loads of the first round
        // do not count in the second.
        pack = std::make_shared<MemoryFileSystem>();
        pack->files["shared.png"] = image;
        makeCache(workers);
        usePack({{5, {"shared.png", ReplacementOperation::Stream}}, {6, {"shared.png", ReplacementOperation::Stream}}});
        // The file is held so that the second texture asks for it while the first request is still
        // open. With two workers one of them is idle then, and would load the file again if it
        // were queued twice.
        pack->hold("shared.png");
        upload(5);
        upload(6);
        pack->release();
        ASSERT_TRUE(eventually([&] { return replacementOf(5) != nullptr && replacementOf(6) != nullptr; }));
        // The same pointer for both: the textures share one replacement and do not each get a
        // copy.
        EXPECT_EQ(replacementOf(5), replacementOf(6));
        EXPECT_EQ(pack->loadOrder(), std::vector<std::string>{"shared.png"});
    }
}

TEST_F(TextureCacheGpu, a_low_mip_image_stands_in_until_the_streamed_file_arrives) {
    for (const uint32_t workers : {1u, 2u}) {
        SCOPED_TRACE(workers);
        pack = std::make_shared<MemoryFileSystem>();
        pack->files["car.png"] = image;
        makeCache(workers);
        {
            RenderWorkerExecution execution(copyWorker.get());
            std::unique_ptr<brell::RenderBuffer> staging;
            lowMipTextures["car.png"].texture = TextureCache::loadTextureFromBytes(
                *gpu.device, *copyWorker->commandList, testing::readFixture("pillow_rgba.png"), staging);
            ASSERT_NE(lowMipTextures["car.png"].texture, nullptr);
            // The local pointer would be destroyed before the execution, which was declared
            // earlier. Moving the buffer out keeps it alive while the recorded copy still needs
            // it.
            stagings.push_back(std::move(staging));
        }
        // Taken before usePack moves the entry away. After the file arrives it is only compared,
        // never read through, so it does not matter whether the cache still keeps that texture.
        const Texture* lowMip = lowMipTextures["car.png"].texture.get();
        usePack({{7, {"car.png", ReplacementOperation::Stream}}});
        pack->hold("car.png");
        upload(7);
        // The real file is still held here, so the low-mip image is the one thing that can be
        // attached.
        EXPECT_EQ(replacementOf(7), lowMip);
        pack->release();
        EXPECT_TRUE(eventually([&] { return replacementOf(7) != lowMip; }));
        EXPECT_EQ(replacementOf(7)->width, 3u);
    }
}

TEST_F(TextureCacheGpu, clearing_the_stream_queue_waits_for_the_file_being_read) {
    makeCache(1);
    pack->files["slow.png"] = image;
    usePack({{8, {"slow.png", ReplacementOperation::Stream}}});
    pack->hold("slow.png");
    upload(8);
    // The worker must already be inside the load. Otherwise the request could still be in the
    // queue, and clearing would drop it instead of waiting for it.
    pack->waitForLoad("slow.png");
    // Atomic because the clearing thread writes it while the test reads it.
    std::atomic<bool> cleared{false};
    std::thread clearing([&] {
        cache->clearStreamQueue();
        cleared = true;
    });
    // Gives the thread time to reach its wait. If it is slower than that, the flag is still false,
    // so a slow machine cannot make this check fail.
    std::this_thread::sleep_for(milliseconds(20));
    EXPECT_FALSE(cleared);
    pack->release();
    clearing.join();
    // Clearing drops what is queued, not what is being read: the file in progress still gets
    // attached.
    EXPECT_TRUE(eventually([&] { return replacementOf(8) != nullptr; }));
}

TEST_F(TextureCacheGpu, a_file_that_makes_no_texture_drops_the_textures_waiting_for_it) {
    makeCache(1);
    // The load itself succeeds, as the size matches, and it is the decoding of these four bytes
    // that fails.
    pack->files["broken.png"] = {1, 2, 3, 4};
    // Hash 10 has an entry with an empty path. The load order checked at the end shows that the
    // pack is never asked for it.
    usePack({{9, {"broken.png", ReplacementOperation::Stream}}, {10, {"", ReplacementOperation::Stream}}});
    upload(9);
    upload(10);
    EXPECT_TRUE(eventually([&] {
        // The list of waiting textures is keyed by path within each file system. The key has to
        // disappear on failure too, or the textures would wait for a file that is never loaded
        // again.
        auto lock = cache->lockTextureMap();
        return cache->textureMap().replacementMap.waitingRequests[0].count("broken.png") == 0;
    }));
    EXPECT_EQ(replacementOf(9), nullptr);
    EXPECT_EQ(pack->loadOrder(), std::vector<std::string>{"broken.png"});
}

// ---- The packs in use ----

class TextureCachePacks : public TextureCacheGpu {
protected:
    void SetUp() override {
        TextureCacheGpu::SetUp();
        folder.write_file("directory/zorv.json", "{}");
        // The database lies below "pack/" inside the archive, so this pack needs the base
        // directory "pack" to be read as intended.
        const std::vector<uint8_t> archive = ziptest::write_archive({{"pack/zorv.json", "{}"}});
        folder.write_file("pack.zvk", ziptest::as_text(archive));
        folder.write_file("not-a-zip.zvk", "text");
        makeCache(2);
    }

    // Outlives the cache, which TearDown destroys, so the files are deleted when no pack is using
    // them any more.
    testsupport::TempDir folder;
};

TEST_F(TextureCachePacks, a_folder_and_a_zip_pack_file_load_together) {
    const std::vector<ReplacementDirectory> list{{folder / "directory", ""}, {folder / "pack.zvk", "pack"}};
    EXPECT_TRUE(cache->loadReplacementDirectories(list));
    const std::vector<ReplacementDirectory> loaded = cache->replacementDirectories();
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[1].path, folder / "pack.zvk");
    EXPECT_EQ(loaded[1].baseDirectory, "pack");
    cache->clearReplacements();
    EXPECT_TRUE(cache->replacementDirectories().empty());
}

TEST_F(TextureCachePacks, a_source_that_does_not_open_leaves_no_pack_in_use) {
    // A pack is in use before each bad load can be tried, and the bad list itself begins with a
    // good source. The empty list expected afterwards therefore shows that neither the old pack
    // nor the good source survives a failure.
    ASSERT_TRUE(cache->loadReplacementDirectories({{folder / "directory", ""}}));
    struct Case {
        const char* name;
        const char* message;
    };
    for (const Case& c : {Case{"missing", "Failed to identify what type of filesystem the path is.\n"},
                          Case{"not-a-zip.zvk", "Failed to load file system as a pack for replacements.\n"}}) {
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(cache->loadReplacementDirectories({{folder / "directory", ""}, {folder / c.name, ""}}));
        EXPECT_NE(::testing::internal::GetCapturedStderr().find(c.message), std::string::npos) << c.name;
        EXPECT_TRUE(cache->replacementDirectories().empty()) << c.name;
    }
}

TEST_F(TextureCachePacks, keeps_the_replacement_memory_limit) {
    // Larger than 32 bits can hold: 0x2AAAAAAAA is 11453246122, and cut to 32 bits it would come
    // back as 0xAAAAAAAA.
    cache->setReplacementPoolLimit(0x2AAAAAAAA);
    EXPECT_EQ(cache->replacementPoolLimit(), 0x2AAAAAAAAu);
    EXPECT_EQ(cache->streamWorkerCount(), 2u);
}

// ---- Loading packs from disk ----

// "zorv.json" with one entry per (path, hash, operation); an empty operation stays auto.
std::string databaseText(std::vector<std::array<std::string, 3>> entries, const std::string& configuration = "") {
    nlohmann::json textures = nlohmann::json::array();
    for (const auto& [path, zorv, operation] : entries) {
        // A braced list of pairs that start with a string becomes a JSON object, so "hashes" is an
        // object with the one key "zorv".
        nlohmann::json entry = {{"path", path}, {"hashes", {{"zorv", zorv}}}};
        if (!operation.empty()) entry["operation"] = operation;
        textures.push_back(entry);
    }
    nlohmann::json database = {{"textures", textures}};
    // The key is left out when no configuration is given, so the loader has to fall back on its
    // defaults.
    if (!configuration.empty()) database["configuration"] = nlohmann::json::parse(configuration);
    return database.dump();
}

// A low-mip cache of one 1 x 1 RGBA record for the path.
std::string lowMipFile(const std::string& path) {
    // The nine header values take 36 bytes, written here as 28 + 8, and the path follows them. For
    // "h.png" that makes 41 bytes.
    std::vector<uint8_t> file(28 + 8 + path.size());
    const uint32_t header[] = {0x434D4F4C, 3, 1, 1, 28, 1, uint32_t(path.size()), 256, 256};
    for (size_t i = 0; i < std::size(header); i++) testing::putU32(file, 4 * i, header[i]);
    std::copy(path.begin(), path.end(), file.begin() + 36);
    // Grows the file to 768 bytes. Everything after the path becomes 0xFF, both the gap up to 512
    // and the 256 bytes from there on.
    file.resize(512 + 256, 0xFF);
    return ziptest::as_text(file);
}

class TextureCacheLoading : public TextureCachePacks {
protected:
    void SetUp() override {
        TextureCachePacks::SetUp();
        small = ziptest::as_text(image);
        large = ziptest::as_text(testing::readFixture("pillow_rgba.png"));
    }

    // The width of the replacement attached to the cached hash, 0 for none.
    uint32_t replacementWidth(uint64_t hash) {
        const Texture* replacement = replacementOf(hash);
        return replacement == nullptr ? 0 : replacement->width;
    }

    // Returns by value, so the result does not refer into the map after the lock is released. The
    // function runs with the lock held and should just read or copy what it needs.
    template <typename Function>
    auto underLock(Function function) {
        auto lock = cache->lockTextureMap();
        return function(cache->textureMap().replacementMap);
    }

    std::string small;  // 3 x 2
    std::string large;  // 7 x 5
};

TEST_F(TextureCacheLoading, the_later_of_two_packs_that_replace_a_hash_wins_for_textures_cached_before) {
    // The entry names "h" without an extension, while the file in both packs is h.png. The hash is
    // written as 16 hexadecimal digits.
    const std::string database = databaseText({{"h", "00000000000000aa", "stall"}});
    folder.write_file("a/zorv.json", database);
    folder.write_file("a/h.png", small);
    folder.write_file("b.zvk", ziptest::as_text(ziptest::write_archive({{"zorv.json", database}, {"h.png", large}})));
    // Cached before any pack is loaded, so the replacement has to reach a texture that is already
    // in the map.
    upload(0xAA);
    const ReplacementDirectory a{folder / "a", ""};
    const ReplacementDirectory b{folder / "b.zvk", ""};
    ASSERT_TRUE(cache->loadReplacementDirectories({a, b}));
    EXPECT_TRUE(cache->hasReplacementHash(0xAA));
    EXPECT_TRUE(eventually([&] { return replacementWidth(0xAA) == 7; }));
    // The same two packs in the other order. Pack a, now last, wins with its 3 wide image, where b
    // won before with 7.
    ASSERT_TRUE(cache->loadReplacementDirectories({b, a}));
    EXPECT_TRUE(eventually([&] { return replacementWidth(0xAA) == 3; }));
}

TEST_F(TextureCacheLoading, each_source_loads_by_its_kind_and_database_or_fails_with_its_message) {
    const std::string entry = databaseText({{"h", "00000000000000bb", ""}});
    folder.write_file("newer/zorv.json", databaseText({{"h", "00000000000000bb", ""}}, R"({"hashVersion": 6})"));
    folder.write_file("newer/h.png", small);
    folder.write_file("broken/zorv.json", "{\"textures\": [");
    folder.write_file("broken/zorv-low-mip-cache.bin", lowMipFile("h.png"));
    std::string deep = entry;
    // Position 1 is just after the opening brace, so the text stays well-formed JSON. The depth of
    // 100000 brackets is then the one reason to refuse it.
    deep.insert(1, "\"notes\": " + std::string(100'000, '[') + std::string(100'000, ']') + ", ");
    folder.write_file("deep/zorv.json", deep);
    folder.write_file("deep/h.png", small);
    // A folder with a pack file's name, and below it a zip with an unrelated one. What a source is
    // must be told from what is on disk, not from its extension.
    folder.write_file("x.zvk/zorv.json", entry);
    folder.write_file("x.zvk/h.png", small);
    folder.write_file("x.bin", ziptest::as_text(ziptest::write_archive({{"zorv.json", entry}, {"h.png", small}})));
    folder.write_file("looped/zorv.json", entry);
    folder.write_file("looped/h.png", small);
    // Without symbolic links (Wine) the two cases of links are left out.
    const bool links = testsupport::make_symlink("loop", folder / "looped/loop") &&
                       testsupport::make_symlink(folder / "x.zvk", folder / "linked");

    // `message` has to occur somewhere in what was printed. An empty one is found in any text, so
    // those cases make no claim about the output. `replaced` and `singleDirectory` describe the
    // state after the load.
    struct Case {
        const char* name;
        std::vector<std::string> sources;
        bool loads;
        const char* message;
        bool replaced;
        bool singleDirectory;
        bool needsLinks = false;
    };
    const Case cases[] = {
        {"a newer hash version", {"newer"}, true, "", false, true},
        {"malformed JSON", {"broken"}, true, "JSON parsing error: ", false, true},
        {"a database nested deeper than a file may be", {"deep"}, true,
         "zorv.json: it is nested deeper than the 64 levels such a file may have\n", false, true},
        {"a folder named like a pack", {"x.zvk"}, true, "", true, true},
        {"a pack named anything", {"x.bin"}, true, "", true, false},
        {"two folders", {"x.zvk", "newer"}, true, "", true, false},
        {"a missing path", {"x.zvk", "missing"}, false, "Failed to identify what type of filesystem the path is.\n",
         false, false},
        {"a symbolic link", {"linked"}, false, "Failed to identify what type of filesystem the path is.\n", false,
         false, true},
        // Costs only its own entry, with a line.
        {"a link to itself inside", {"looped"}, true, "Skipping ", true, true, true},
        {"nothing", {}, true, "", false, false},
    };
    for (const Case& c : cases) {
        if (c.needsLinks && !links) continue;
        SCOPED_TRACE(c.name);
        // Each case starts with a pack that does replace 0xBB. Where no replacement is expected,
        // the test thus also shows that the previous pack was dropped.
        ASSERT_TRUE(cache->loadReplacementDirectory({folder / "x.zvk", ""}));
        std::vector<ReplacementDirectory> list;
        for (const std::string& source : c.sources) list.push_back({folder / source, ""});
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(cache->loadReplacementDirectories(list), c.loads);
        const std::string printed = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(printed.find(c.message), std::string::npos) << printed;
        EXPECT_EQ(cache->hasReplacementHash(0xBB), c.replaced);
        EXPECT_EQ(underLock([](const ReplacementMap& map) { return map.singleDirectory; }), c.singleDirectory);
        // A list that loads is in use in full. One that fails leaves nothing, even when its first
        // source was good.
        EXPECT_EQ(cache->replacementDirectories().size(), c.loads ? list.size() : 0u);
    }
    // A broken database still leaves its low-mip images.
    ASSERT_TRUE(cache->loadReplacementDirectory({folder / "broken", ""}));
    EXPECT_TRUE(underLock([](const ReplacementMap& map) { return map.lowMipTextures.contains("h.png"); }));
}

// A pack file with its member's data changed: the bit at `offset` in the data is flipped.
std::string flippedInData(std::string archive, const std::string& member, size_t offset) {
    // A view of the string that is changed at the end. The archive is read through it first, so
    // every offset comes from the undamaged bytes.
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(archive.data()), archive.size());
    const std::optional<zip::Archive> opened = zip::Archive::open(bytes);
    // The member must be in the archive, as the result is used without a check.
    const zip::Entry* entry = opened->find(member);
    const size_t header = entry->contents.local_header_offset;
    // A zip local header has 30 fixed bytes, with the length of the name at 26 and of the extra
    // field at 28, both little endian. The data follows those two. A header at 100 with a 5 byte
    // name and no extra field puts the data at 135.
    const size_t data = header + 30 + (bytes[header + 26] | bytes[header + 27] << 8) +
                        (bytes[header + 28] | bytes[header + 29] << 8);
    // Changes one bit and no length, so the other members keep their places and the archive still
    // opens. The damage shows only when this member is read.
    archive[data + offset] ^= 0x10;
    return archive;
}

// A pack that lies about its members is refused whole; one whose files are damaged or too large
// loads, and each of those files is skipped with one line, by the loader, the upload thread and
// the stream workers alike, which go on with the next file.
TEST_F(TextureCacheLoading, a_hostile_pack_is_refused_and_damaged_files_are_skipped_with_one_line_each) {
    // 13000 spaces deflate to 31 bytes, but the recorded size is 3 << 30, or 3221225472. Deflate
    // expands by at most about 1032 to 1, so 31 bytes can give roughly 32000, and the claim is
    // refused without unpacking anything.
    const std::filesystem::path lying = folder.write_file(
        "lying.zvk", ziptest::as_text(ziptest::write_archive(
                         {ziptest::recording_size({"zorv.json", std::string(13000, ' '), zip::method_deflate}, 3u << 30)})));
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(cache->loadReplacementDirectory({lying, ""}));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              lying.string() + ": damaged zip archive: \"zorv.json\" declares 3221225472 bytes, more than deflate can "
                               "give from its 31 compressed bytes\nFailed to load file system as a pack for replacements.\n");

    std::vector<uint8_t> wide = image;
    // The width is big endian at byte 16, after the 8 byte signature and the length and type of
    // the first chunk. 0x4E20 is 20000. The change is made before the archive is written, so the
    // zip checksum fits and the refusal has to come from the image loader.
    wide[16] = 0, wide[17] = 0, wide[18] = 0x4E, wide[19] = 0x20;  // IHDR width 20000
    // The operations spread the files over the readers: a, c and d stall and are read by the
    // upload thread, b goes to a stream worker, and the low-mip cache is read during the load.
    // d.png is the one file left intact.
    std::string archive = ziptest::as_text(ziptest::write_archive({
        {"zorv.json", databaseText({{"a", "00000000000000a1", "stall"},
                                    {"b", "00000000000000b1", "stream"},
                                    {"c", "00000000000000c1", "stall"},
                                    {"d", "00000000000000d1", "stall"}})},
        {"a.png", small},
        {"b.png", small, zip::method_deflate},
        {"c.png", ziptest::as_text(wide)},
        {"d.png", small, zip::method_zstd},
        {"zorv-low-mip-cache.bin", lowMipFile("d.png")},
    }));
    // For b.png the flipped bit lies in compressed data, where either unpacking or the checksum
    // may notice it, so the text expected for it below stops before the reason.
    archive = flippedInData(flippedInData(flippedInData(archive, "a.png", 40), "b.png", 20), "zorv-low-mip-cache.bin", 600);
    const std::filesystem::path damaged = folder.write_file("damaged.zvk", archive);

    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(cache->loadReplacementDirectory({damaged, ""}));
    // The intact texture comes last, after two files that the upload thread had to skip, and so
    // proves that the thread went on.
    for (const uint64_t hash : {0xA1, 0xB1, 0xC1, 0xD1}) upload(hash);
    // The uploads wait for the upload thread but not for the stream worker, so the capture stays
    // open until nothing waits for b.png.
    const bool streamed = eventually([&] {
        return underLock([](const ReplacementMap& map) { return map.waitingRequests[0].count("b.png") == 0; });
    });
    const std::string printed = ::testing::internal::GetCapturedStderr();
    // Checked after the capture has ended. An assertion that returned earlier would leave stderr
    // captured.
    ASSERT_TRUE(streamed);
    for (const std::string line : {
             ": zorv-low-mip-cache.bin: damaged zip entry: CRC-32 ",
             ": a.png: damaged zip entry: CRC-32 ",
             ": b.png: damaged zip entry: ",
             ": c.png: no PNG or DDS image that can be loaded\n",
         }) {
        const std::string expected = "Skipping " + damaged.string() + line;
        EXPECT_NE(printed.find(expected), std::string::npos) << expected << "\nin\n" << printed;
    }
    // Four skipped files and four lines: no file is reported twice, and nothing else is printed.
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 4) << printed;
    for (const uint64_t hash : {0xA1, 0xB1, 0xC1}) EXPECT_EQ(replacementWidth(hash), 0u) << hash;
    EXPECT_EQ(replacementWidth(0xD1), 3u);
}

// A pack is anyone's data: a link that loops inside it never fails the load, whatever its
// database. A pack with a database is listed while the database is read, and says that it
// skipped the link.
TEST_F(TextureCacheLoading, a_link_that_loops_inside_a_pack_costs_only_its_entry_with_a_line) {
    // `scans` says whether the folder is listed, which happens when there is a database, even a
    // malformed one. Without one the link is never met and no line is printed.
    const struct {
        const char* database;
        bool scans;
    } cases[] = {
        {nullptr, false},
        {R"({"configuration": {"hashVersion": 6}})", true},
        {"{\"textures\": [", true},
        {R"({"textures": []})", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.database == nullptr ? "no database" : c.database);
        // A folder of its own for each case, so that a database from one case is not found in the
        // next. It hides the in-memory pack of the fixture.
        testsupport::TempDir pack;
        pack.write_file("h.png", small);
        if (!testsupport::make_symlink("loop", pack / "loop")) GTEST_SKIP() << testsupport::no_symlinks;
        if (c.database != nullptr) pack.write_file("zorv.json", c.database);
        ::testing::internal::CaptureStderr();
        EXPECT_TRUE(cache->loadReplacementDirectory({pack.path(), ""}));
        const std::string printed = ::testing::internal::GetCapturedStderr();
        // The reason is taken from the standard library's error code because its wording differs
        // between platforms.
        const std::string line = "Skipping " + (pack / "loop").string() + " in a texture pack: " +
                                 std::make_error_code(std::errc::too_many_symbolic_link_levels).message() + "\n";
        // Compares both ways: the line must be there when the folder is listed and must be missing
        // when it is not.
        EXPECT_EQ(printed.find(line) != std::string::npos, c.scans) << printed;
        EXPECT_EQ(cache->replacementDirectories().size(), 1u);
    }
}

TEST_F(TextureCacheLoading, preload_files_are_in_the_pool_when_the_load_returns) {
    folder.write_file("p/zorv.json", databaseText({{"one", "0000000000000001", "preload"},
                                                   {"two", "0000000000000002", "preload"}}));
    folder.write_file("p/one.png", small);
    folder.write_file("p/two.png", large);
    for (const uint32_t workers : {1u, 2u}) {
        makeCache(workers);
        // Repeated because a load that returned before its preloads were done would show only in
        // some runs, depending on how the threads are scheduled.
        for (int run = 0; run < 20; run++) {
            SCOPED_TRACE(::testing::Message() << workers << " workers, run " << run);
            ASSERT_TRUE(cache->loadReplacementDirectory({folder / "p", ""}));
            // Looked up at once, without polling. The promise is that the files are pooled when
            // the load returns, and a wait here would hide a late one.
            EXPECT_TRUE(underLock([](const ReplacementMap& map) {
                return map.getFromPool(0, "one.png") != nullptr && map.getFromPool(0, "two.png") != nullptr;
            }));
        }
    }
    upload(2);
    EXPECT_TRUE(eventually([&] { return replacementWidth(2) == 7; }));
}

// ---- Editing the one directory in use ----

class TextureCacheEditing : public TextureCacheLoading {
protected:
    // The folder has images but no zorv.json, so a test starts from an empty database unless it
    // writes one itself.
    void SetUp() override {
        TextureCacheLoading::SetUp();
        folder.write_file("edit/textures/new.png", small);
        folder.write_file("edit/textures/other.png", large);
    }

    bool loadEdited() { return cache->loadReplacementDirectory({folder / "edit", ""}); }
    // Reads the file back from disk, so the checks see what was written and not the state the
    // cache holds in memory.
    nlohmann::json saved(const char* name = "zorv.json") {
        return nlohmann::json::parse(testsupport::read_file(folder / "edit" / name));
    }
};

TEST_F(TextureCacheEditing, a_new_file_becomes_an_entry_that_attaches_and_saves) {
    ASSERT_TRUE(loadEdited());
    upload(0xC1);
    upload(0xC2);
    // The backslash is on purpose. The saved entry below has a forward slash and no extension:
    // "textures\\new.png" becomes "textures/new".
    ASSERT_TRUE(cache->addReplacement(0xC1, "textures\\new.png", ReplacementShift::Half));
    EXPECT_TRUE(eventually([&] { return replacementWidth(0xC1) == 3; }));
    // Pooled now: the file is not decoded again, so what it holds meanwhile does not matter.
    folder.write_file("edit/textures/new.png", "not an image any more");
    ASSERT_TRUE(cache->addReplacement(0xC2, "textures/new.png", ReplacementShift::None));
    EXPECT_TRUE(eventually([&] { return replacementOf(0xC2) != nullptr; }));
    EXPECT_EQ(replacementOf(0xC2), replacementOf(0xC1));
    // A file that does not decode, or none, changes nothing.
    EXPECT_FALSE(cache->addReplacement(0xC3, "textures/broken.png", ReplacementShift::None));
    folder.write_file("edit/textures/broken.png", "not an image");
    EXPECT_FALSE(cache->addReplacement(0xC3, "textures/broken.png", ReplacementShift::None));

    ASSERT_TRUE(cache->saveReplacementDatabase());
    const nlohmann::json textures = saved()["textures"];
    ASSERT_EQ(textures.size(), 2u);
    // The operation was left at auto and does not appear in the file, whereas the "rice" hash is
    // written even though it is empty.
    EXPECT_EQ(textures[0], (nlohmann::json{{"path", "textures/new"},
                                           {"hashes", {{"zorv", "00000000000000c1"}, {"rice", ""}}},
                                           {"shift", "half"}}));
    EXPECT_EQ(textures[1]["shift"], "none");
    // There was no database before this save, so there is no previous file to keep.
    EXPECT_FALSE(std::filesystem::exists(folder / "edit/zorv.json.old"));
}

TEST_F(TextureCacheEditing, defaults_and_entries_change_what_their_files_resolve_to) {
    // Four ways to get an operation: d1 has none of its own and follows the default, d2 is matched
    // by the filter, d3 names its own, and d4 points to a file that does not exist.
    folder.write_file("edit/zorv.json",
                      R"({"configuration": {"defaultOperation": "stream"},
                          "operationFilters": [{"wildcard": "*other*", "operation": "stream"}],
                          "textures": [{"path": "textures/new", "hashes": {"zorv": "00000000000000d1"}},
                                       {"path": "textures/other", "hashes": {"zorv": "00000000000000d2"}},
                                       {"path": "textures/new", "hashes": {"zorv": "00000000000000d3"},
                                        "operation": "stream"},
                                       {"path": "textures/gone", "hashes": {"zorv": "00000000000000d4"}}]})");
    ASSERT_TRUE(loadEdited());
    const auto operation = [&](uint64_t hash) {
        return underLock([hash](const ReplacementMap& map) { return map.resolvedPaths[0].at(hash).operation; });
    };
    // Only d1 follows the new default. The filter still decides for d2, and d3 keeps the operation
    // of its entry.
    cache->setReplacementDefaultOperation(ReplacementOperation::Stall);
    EXPECT_EQ(operation(0xD1), ReplacementOperation::Stall);
    EXPECT_EQ(operation(0xD2), ReplacementOperation::Stream);
    EXPECT_EQ(operation(0xD3), ReplacementOperation::Stream);

    // Back on auto, d3 falls through to the default, which is Stall by now. The filter does not
    // apply, since its path has no "other" in it.
    cache->setReplacementOperation(0xD3, ReplacementOperation::Auto);
    EXPECT_EQ(operation(0xD3), ReplacementOperation::Stall);
    cache->setReplacementShift(0xD1, ReplacementShift::None);
    EXPECT_EQ(underLock([](const ReplacementMap& map) { return map.resolvedPaths[0].at(0xD1).shift; }),
              ReplacementShift::None);
    // An entry whose file is missing changes in the database only.
    cache->setReplacementShift(0xD4, ReplacementShift::None);
    EXPECT_FALSE(cache->hasReplacementHash(0xD4));
    ASSERT_TRUE(cache->saveReplacementDatabase());
    const nlohmann::json database = saved();
    EXPECT_EQ(database["configuration"]["defaultOperation"], "stall");
    // The saved entries keep their order, so index 3 is d4, and index 2 is d3, whose operation is
    // left out now that it is auto.
    EXPECT_EQ(database["textures"][3]["shift"], "none");
    EXPECT_FALSE(database["textures"][2].contains("operation"));
}

TEST_F(TextureCacheEditing, saving_keeps_the_previous_file_and_fails_whole) {
    folder.write_file("edit/zorv.json", "{}");
    ASSERT_TRUE(loadEdited());
    cache->setReplacementDefaultShift(ReplacementShift::None);
    ASSERT_TRUE(cache->saveReplacementDatabase());
    const std::string first = testsupport::read_file(folder / "edit/zorv.json");
    // A link at the new file's name is replaced, never written through.
    const auto elsewhere = folder.write_file("elsewhere.json", "kept");
    // Where links cannot be made, the check of elsewhere.json holds anyway. `linked` is printed
    // with a failure to tell the two situations apart.
    const bool linked = testsupport::make_symlink(elsewhere, folder / "edit/zorv.json.new");
    // Changes the database so that the second save differs from the first, and the file kept as
    // "old" can be told from the new one.
    cache->setReplacementDefaultShift(ReplacementShift::Half);
    ASSERT_TRUE(cache->saveReplacementDatabase());
    EXPECT_EQ(testsupport::read_file(folder / "edit/zorv.json.old"), first);
    EXPECT_EQ(saved()["configuration"]["defaultShift"], "half");
    EXPECT_EQ(testsupport::read_file(elsewhere), "kept") << linked;

    // An "old" name that cannot be replaced stops the save before "zorv.json" is touched.
    std::filesystem::remove(folder / "edit/zorv.json.old");
    // Makes "zorv.json.old" a folder with a file in it, which a rename of a file cannot replace.
    folder.write_file("edit/zorv.json.old/keep", "");
    const std::string second = testsupport::read_file(folder / "edit/zorv.json");
    // An edit that would alter the file, so finding the old text afterwards proves that the save
    // stopped in time.
    cache->setReplacementDefaultShift(ReplacementShift::None);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(cache->saveReplacementDatabase());
    EXPECT_FALSE(::testing::internal::GetCapturedStderr().empty());
    EXPECT_EQ(testsupport::read_file(folder / "edit/zorv.json"), second);
}

TEST_F(TextureCacheEditing, only_a_single_directory_can_be_edited_and_a_new_load_forgets_the_edits) {
    ASSERT_TRUE(loadEdited());
    // This edit is never saved. The next load must discard it, or it would turn up in the database
    // written for "plain".
    ASSERT_TRUE(cache->addReplacement(0xE1, "textures/new.png", ReplacementShift::Auto));
    folder.write_file("plain/textures/new.png", small);
    ASSERT_TRUE(cache->loadReplacementDirectory({folder / "plain", ""}));
    ASSERT_TRUE(cache->saveReplacementDatabase());
    EXPECT_TRUE(nlohmann::json::parse(testsupport::read_file(folder / "plain/zorv.json"))["textures"].empty());

    // A zip pack cannot be written back, so the edits are refused: addReplacement and the save
    // return false, and the default stays at Stream although Stall was asked for.
    ASSERT_TRUE(cache->loadReplacementDirectory({folder / "pack.zvk", "pack"}));
    EXPECT_FALSE(cache->addReplacement(0xE2, "textures/new.png", ReplacementShift::Auto));
    cache->setReplacementDefaultOperation(ReplacementOperation::Stall);
    EXPECT_FALSE(cache->saveReplacementDatabase());
    EXPECT_EQ(underLock([](const ReplacementMap& map) { return map.database.configuration.defaultOperation; }),
              ReplacementOperation::Stream);
    // Starting from 1, a value that getReplacementPoolStats did not set would keep the sum from
    // being 0.
    uint64_t used = 1, cachedBytes = 1, limit = 1;
    cache->getReplacementPoolStats(used, cachedBytes, limit);
    EXPECT_EQ(used + cachedBytes + limit, 0u);
}

}  // namespace
}  // namespace Zorv
