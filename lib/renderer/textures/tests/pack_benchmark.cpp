// Texture packs: loads of 4 MiB entries of a mapped pack, each beside the bare library call on the
// same bytes; a directory pack of 50,000 files; a database of 20,000 entries, resolved to the
// files of that pack and loaded with it into a texture cache, which blocks frames meanwhile.

#include <benchmark/benchmark.h>
#include <zlib.h>
#include <zstd.h>

#include <cstring>

#include "testsupport/temp_dir.h"
#include "zip_writer.h"
#include "zorv/file_system_directory.h"
#include "zorv/file_system_zip.h"
#include "benchmark_cache.h"
#include "zorv/replacement_database.h"

namespace Zorv {
namespace {

using ziptest::Member;

// 4,194,304 bytes, which is 1024 * 1024 texels of 4 bytes; texturePixels relies on that match for
// its rows and columns.
constexpr std::size_t entrySize = 4 << 20;

// A 1024 x 1024 RGBA picture: gradients with a little noise, about as compressible as a texture.
std::string texturePixels() {
    std::string pixels(entrySize, '\0');
    // A fixed seed gives the same picture in every run, so compressed sizes and timings can be
    // compared. The multiplication below wraps at 32 bits, which is the modulus of the generator.
    std::uint32_t noise = 1;
    for (std::size_t i = 0; i < entrySize; i += 4) {
        noise = noise * 1664525u + 1013904223u;
        const std::size_t x = (i / 4) % 1024;
        const std::size_t y = (i / 4) / 1024;
        // The top two bits of the noise add 0 to 3. At the right edge x / 4 is already 255, so the
        // sum can pass 255 and wraps in the cast; the next line does the same with two other bits.
        pixels[i] = static_cast<char>(x / 4 + (noise >> 30));
        pixels[i + 1] = static_cast<char>(y / 4 + ((noise >> 28) & 3));
        pixels[i + 2] = static_cast<char>((x + y) / 8);
        pixels[i + 3] = static_cast<char>(0xFF);
    }
    return pixels;
}

// Holds the same pixels three ways inside one archive, and the packed bytes of the compressed
// members on their own, so that a load through the file system and a bare library call work on
// equal input.
struct ZipPack {
    ZipPack() {
        const std::string pixels = texturePixels();
        const std::vector<Member> members = {
            Member("stored.png", pixels),
            Member("deflate.png", pixels, zip::method_deflate),
            Member("zstd.png", pixels, zip::method_zstd),
        };
        // These indexes follow the order of the list above: 1 is the deflate member and 2 the zstd
        // one. Reordering the members would hand a library the wrong stream.
        deflated = ziptest::packed(members[1]);
        zstd = ziptest::packed(members[2]);
        stored = pixels;
        const std::filesystem::path path =
            dir.write_file("pack.zvk", ziptest::as_text(ziptest::write_archive(members)));
        fileSystem = FileSystemZip::create(path, "");
    }

    // Declared before the file system and so destroyed after it, which keeps the directory in
    // place while the pack file in it may still be in use.
    testsupport::TempDir dir;
    std::string stored;
    std::string deflated;
    std::string zstd;
    std::unique_ptr<FileSystem> fileSystem;
    // Allocated once and shared by the benchmarks of this pack, so their loops do not time an
    // allocation. It has exactly the size of an unpacked entry.
    std::vector<std::uint8_t> destination = std::vector<std::uint8_t>(entrySize);
};

// The pack is built on the first call. The benchmarks call this before their loop, and timing
// starts with the loop, so the building is not measured.
ZipPack& zipPack() {
    static ZipPack pack;
    return pack;
}

void loadFromPack(benchmark::State& state, const char* path) {
    ZipPack& pack = zipPack();
    for (auto _ : state) {
        if (!pack.fileSystem->load(path, pack.destination)) {
            // SkipWithError marks the run as failed but does not leave a range-based loop, hence
            // the break.
            state.SkipWithError("load failed");
            break;
        }
        // Makes the written bytes count as used, so the compiler cannot drop the work that
        // produced them.
        benchmark::DoNotOptimize(pack.destination.data());
    }
    // Counts unpacked bytes for each method, so the rates of stored, deflate and zstd entries can
    // be set directly beside that of memcpy.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * entrySize));
}

void BM_PackStored(benchmark::State& state) { loadFromPack(state, "stored.png"); }
void BM_PackDeflate(benchmark::State& state) { loadFromPack(state, "deflate.png"); }
void BM_PackZstd(benchmark::State& state) { loadFromPack(state, "zstd.png"); }

// The floor for a stored entry: copying the same 4 MiB from memory, with no lookup by path and no
// checks around it.
void BM_Memcpy(benchmark::State& state) {
    ZipPack& pack = zipPack();
    for (auto _ : state) {
        std::memcpy(pack.destination.data(), pack.stored.data(), entrySize);
        benchmark::DoNotOptimize(pack.destination.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * entrySize));
}

void BM_ZlibInflate(benchmark::State& state) {
    ZipPack& pack = zipPack();
    for (auto _ : state) {
        z_stream stream{};
        // The negative window size selects a raw deflate stream without the zlib header and
        // checksum, which is how zip entries hold it. The stream was zeroed above, so zlib uses
        // its own allocator.
        inflateInit2(&stream, -MAX_WBITS);
        stream.next_in = reinterpret_cast<Bytef*>(pack.deflated.data());
        stream.avail_in = static_cast<uInt>(pack.deflated.size());
        stream.next_out = pack.destination.data();
        stream.avail_out = static_cast<uInt>(entrySize);
        // The output has room for the whole entry, so one call with Z_FINISH must reach the end of
        // the stream; another result means damaged or truncated input.
        if (inflate(&stream, Z_FINISH) != Z_STREAM_END) {
            state.SkipWithError("inflate failed");
        }
        // Setup and teardown of the stream lie inside the loop and are part of the time measured.
        inflateEnd(&stream);
        benchmark::DoNotOptimize(pack.destination.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * entrySize));
}

void BM_ZstdDecompress(benchmark::State& state) {
    ZipPack& pack = zipPack();
    for (auto _ : state) {
        // The function returns either the unpacked size or an error code, and one comparison with
        // the expected size catches both a failure and a short result.
        if (ZSTD_decompress(pack.destination.data(), entrySize, pack.zstd.data(), pack.zstd.size()) != entrySize) {
            state.SkipWithError("ZSTD_decompress failed");
        }
        benchmark::DoNotOptimize(pack.destination.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * entrySize));
}

// Each load from the pack is registered next to its bare call, so the two appear on neighbouring
// rows of the report.
BENCHMARK(BM_PackStored)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PackDeflate)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ZlibInflate)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PackZstd)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ZstdDecompress)->Unit(benchmark::kMicrosecond);

// 50,000 files in 100 folders, as a large pack lays them out.
struct DirectoryPack {
    // Files are named by a running number: folder 3, file 7 is 3 * 500 + 7 = 1507. The paths are
    // kept in the same order, so paths[n] is the file named by hash n, and packDatabase depends on
    // that. The files are empty, as only their names matter here.
    DirectoryPack() {
        for (int folder = 0; folder < 100; ++folder) {
            for (int file = 0; file < 500; ++file) {
                const std::string path =
                    "textures/set" + std::to_string(folder) + "/" + ReplacementDatabase::hashToString(folder * 500 + file) + ".png";
                dir.write_file(path, "");
                paths.push_back(path);
            }
        }
        fileSystem = std::make_unique<FileSystemDirectory>(ReplacementDirectory{dir.path(), ""});
    }

    testsupport::TempDir dir;
    std::vector<std::string> paths;
    std::unique_ptr<FileSystem> fileSystem;
};

DirectoryPack& directoryPack() {
    static DirectoryPack pack;
    return pack;
}

void BM_DirectoryListing(benchmark::State& state) {
    DirectoryPack& pack = directoryPack();
    for (auto _ : state) {
        std::size_t files = 0;
        // The end iterator is made once, outside the step. The count is checked after the walk, so
        // a listing that loses files cannot pass as a fast one.
        for (FileSystemIterator it = pack.fileSystem->begin(), end = pack.fileSystem->end(); !it->equal(*end);
             it->increment()) {
            benchmark::DoNotOptimize(it->value().data());
            ++files;
        }
        if (files != pack.paths.size()) {
            state.SkipWithError("files missing from the listing");
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * pack.paths.size()));
}

// makeCanonical of every file, spelled as on disk or in upper case (a pack made on Windows).
void canonicalOfEveryFile(benchmark::State& state, bool upperCase) {
    DirectoryPack& pack = directoryPack();
    std::vector<std::string> spelled = pack.paths;
    // The spelling is changed before the timed loop. Folder names and extensions change too, so no
    // component matches the disk byte for byte except where it has only digits.
    if (upperCase) {
        for (std::string& path : spelled) {
            for (char& c : path) {
                // toupper is undefined for negative values, which a plain char can hold, so the
                // character goes through unsigned char.
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            }
        }
    }
    for (auto _ : state) {
        for (const std::string& path : spelled) {
            if (pack.fileSystem->makeCanonical(path).empty()) {
                state.SkipWithError("a file did not resolve");
                return;
            }
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * spelled.size()));
}

void BM_DirectoryCanonical(benchmark::State& state) { canonicalOfEveryFile(state, false); }
void BM_DirectoryCanonicalOtherCase(benchmark::State& state) { canonicalOfEveryFile(state, true); }

BENCHMARK(BM_DirectoryListing)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectoryCanonical)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectoryCanonicalOtherCase)->Unit(benchmark::kMillisecond);

// Spreads the entries over the cases of the filters: a quarter lie under ui/ and the rest under
// cars/, and one in three has an operation of its own while the others stay on Auto.
ReplacementDatabase largeDatabase() {
    ReplacementDatabase database;
    database.operationFilters = {{"*", ReplacementOperation::Stream}, {"ui/*", ReplacementOperation::Preload}};
    database.shiftFilters = {{"cars/*/body*", ReplacementShift::None}};
    for (std::uint64_t i = 0; i < 20000; ++i) {
        ReplacementTexture texture;
        texture.path = (i % 4 == 0 ? "ui/" : "cars/") + std::to_string(i % 50) + "/body" + std::to_string(i);
        // The multiplier is odd, so the products modulo 2^64 differ for different i and no two
        // entries share a hash.
        texture.hashes.zorv = ReplacementDatabase::hashToString(i * 0x9E3779B97F4A7C15ull);
        texture.operation = i % 3 == 0 ? ReplacementOperation::Stall : ReplacementOperation::Auto;
        database.textures.push_back(texture);
    }
    // The entries were pushed straight into the vector, so the index from hash to position has to
    // be built afterwards.
    database.buildHashMap();
    return database;
}

void BM_DatabaseRead(benchmark::State& state) {
    const std::string text = replacementDatabaseText(largeDatabase());
    for (auto _ : state) {
        // Using the size of the index keeps the parse from being optimised away. The text was
        // written before the loop and is not timed.
        benchmark::DoNotOptimize(parseReplacementDatabase(text).hashIndexMap.size());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * 20000));
}

void BM_DatabaseWrite(benchmark::State& state) {
    const ReplacementDatabase database = largeDatabase();
    for (auto _ : state) {
        benchmark::DoNotOptimize(replacementDatabaseText(database).size());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * 20000));
}

void BM_DatabaseResolve(benchmark::State& state) {
    const ReplacementDatabase database = largeDatabase();
    for (auto _ : state) {
        for (const ReplacementTexture& texture : database.textures) {
            benchmark::DoNotOptimize(database.resolveOperation(texture.path, texture.operation));
            benchmark::DoNotOptimize(database.resolveShift(texture.path, texture.shift));
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * 20000));
}

BENCHMARK(BM_DatabaseRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DatabaseWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DatabaseResolve)->Unit(benchmark::kMillisecond);

// 20,000 entries of the directory pack's files: every other one by path without extension (the
// ".dds" tried first is missing), the others by the zorv name of their file.
ReplacementDatabase packDatabase() {
    const DirectoryPack& pack = directoryPack();
    ReplacementDatabase database;
    for (std::size_t i = 0; i < 20000; ++i) {
        // Takes every second file, numbers 0 to 39,998, which lie in the first 80 folders. The
        // number is also the hash, so the name made below is that of this very file.
        const std::string& path = pack.paths[i * 2];
        ReplacementTexture texture;
        texture.hashes.zorv = ReplacementDatabase::hashToString(i * 2);
        if (i % 2 == 0) texture.path = ReplacementDatabase::removeKnownExtension(path);
        database.textures.push_back(texture);
    }
    database.buildHashMap();
    return database;
}

void BM_ResolvePaths(benchmark::State& state) {
    DirectoryPack& pack = directoryPack();
    const ReplacementDatabase database = packDatabase();
    for (auto _ : state) {
        // Both containers start empty in each pass, so every pass does the full work and the count
        // below speaks for that pass alone.
        ReplacementResolvedPaths resolved;
        std::unordered_set<std::string> requested;
        database.resolvePaths(*pack.fileSystem, 0, resolved, requested);
        if (resolved.size() != database.textures.size()) state.SkipWithError("an entry did not resolve");
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * 20000));
}
BENCHMARK(BM_ResolvePaths)->Unit(benchmark::kMillisecond);

// The whole load of the pack with its database, the time the replacement lock is held.
void BM_LoadPack(benchmark::State& state) {
    DirectoryPack& pack = directoryPack();
    // Adds a file to the directory shared with the other benchmarks. BM_DirectoryListing compares
    // its count with paths, which does not include this file, and it is registered earlier.
    pack.dir.write_file("zorv.json", replacementDatabaseText(packDatabase()));
    testing::withTextureCache(state, 2, [&](TextureCache& cache) {
        for (auto _ : state) {
            if (!cache.loadReplacementDirectory({pack.dir.path(), ""})) state.SkipWithError("the pack did not load");
        }
    });
}
// Wall-clock time also covers waiting for the disk and work done on other threads, which the CPU
// time of the calling thread would miss.
BENCHMARK(BM_LoadPack)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace Zorv
