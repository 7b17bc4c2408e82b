/*
 * Turns HLSL programs into DXIL at start and keeps the results in a cache file for the next start.
 * build reads the file, hashes each program to find which ones it lacks, compiles those on several
 * threads, and then files the code under the program names. The file is written again when
 * something was compiled. code looks a module up by name and returns a view into the stored bytes,
 * which the next build invalidates.
 */
#include "zorv/dxil_shaders.h"

#include <xxhash.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>
#include <thread>

#include "platform/output_file.h"

namespace Zorv {
namespace {

// The cache file: "ZDXL", the format version, the compiler's version text, the entries (key, size,
// DXIL), and the XXH3-64 of everything before it, so that a file cut short or damaged is ignored.
constexpr char cacheMagic[4] = {'Z', 'D', 'X', 'L'};
constexpr uint32_t cacheFormat = 1;
// Far above what the shaders take; a size beyond it is a damaged file, not one to read.
constexpr std::uintmax_t maxCacheBytes = 256ull * 1024 * 1024;

using Entries = std::unordered_map<uint64_t, std::vector<uint8_t>>;

// Appends the low `bytes` bytes of the value, lowest first, whatever the byte order of the
// machine: 0x0102 in four bytes becomes 02 01 00 00. Reader::word is its inverse.
void putWord(std::vector<uint8_t>& out, uint64_t value, size_t bytes) {
    for (size_t i = 0; i < bytes; i++) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A cursor over bytes it does not own. `offset` stays within the size, and a read that would pass
// the end returns false and leaves the cursor where it was.
class Reader {
public:
    explicit Reader(std::span<const uint8_t> bytes) : bytes(bytes) {}
    bool word(uint64_t& value, size_t size) {
        // Subtracting on this side cannot wrap, as `offset` is at most the size. Adding `size` to
        // `offset` could, for a size taken from a damaged file.
        if (bytes.size() - offset < size) return false;
        value = 0;
        for (size_t i = 0; i < size; i++) value |= uint64_t{bytes[offset + i]} << (8 * i);
        offset += size;
        return true;
    }
    // Hands out a view, not a copy: the caller must copy what it wants to keep longer than the
    // underlying buffer.
    bool take(size_t size, std::span<const uint8_t>& out) {
        if (bytes.size() - offset < size) return false;
        out = bytes.subspan(offset, size);
        offset += size;
        return true;
    }
    bool done() const { return offset == bytes.size(); }

private:
    std::span<const uint8_t> bytes;
    size_t offset = 0;
};

// The entries of a file written by `compilerVersion`; none for a missing file, with a line on
// standard error for one that cannot be used.
Entries readCache(const std::filesystem::path& path, std::string_view compilerVersion) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    // A missing file is the normal case of a first start, so it gives no message.
    if (error) return {};
    const auto ignored = [&](const char* why) {
        std::fprintf(stderr, "[zorv] ignoring the D3D12 shader cache %s: %s\n", path.string().c_str(), why);
        return Entries{};
    };
    if (size > maxCacheBytes) return ignored("too large");
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    std::ifstream stream(path, std::ios::binary);
    if (!stream.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
        return ignored("unreadable");
    }
    // The smallest length accepted is 12 bytes, the magic and the digest. This keeps `body` at 4
    // or more, which the subspan calls below rely on.
    if (bytes.size() < sizeof(cacheMagic) + 8 || std::memcmp(bytes.data(), cacheMagic, sizeof(cacheMagic)) != 0) {
        return ignored("not a cache file");
    }
    const size_t body = bytes.size() - 8;
    uint64_t digest = 0;
    const std::span<const uint8_t> all(bytes);
    Reader tail{all.subspan(body)};
    tail.word(digest, 8);
    // Checked before anything is parsed, so the counts and sizes read below come from a file that
    // matches its digest. They are still bounds-checked one by one.
    if (digest != XXH3_64bits(bytes.data(), body)) return ignored("damaged");

    Reader reader{all.first(body).subspan(sizeof(cacheMagic))};
    uint64_t format = 0, versionSize = 0, count = 0;
    std::span<const uint8_t> version;
    if (!reader.word(format, 4) || format != cacheFormat || !reader.word(versionSize, 4) ||
        !reader.take(versionSize, version)) {
        return ignored("of another format");
    }
    // Another compiler makes other code: the file is left to be replaced.
    if (std::string_view(reinterpret_cast<const char*>(version.data()), version.size()) != compilerVersion) return {};
    Entries entries;
    if (!reader.word(count, 4)) return ignored("damaged");
    for (uint64_t i = 0; i < count; i++) {
        uint64_t key = 0, dxilSize = 0;
        std::span<const uint8_t> dxil;
        if (!reader.word(key, 8) || !reader.word(dxilSize, 4) || !reader.take(dxilSize, dxil)) return ignored("damaged");
        // Copied because `bytes` ends with this function. If a key occurs twice, the later entry
        // wins.
        entries[key].assign(dxil.begin(), dxil.end());
    }
    if (!reader.done()) return ignored("damaged");
    return entries;
}

// Written beside the old file as a new file and then moved over it, so that a start that ends half
// way leaves the old file or none.
void writeCache(const std::filesystem::path& path, std::string_view compilerVersion, const Entries& entries) {
    // The order and widths of the fields must match what readCache expects; a change to either
    // needs a new cacheFormat, so that older files are turned away.
    std::vector<uint8_t> bytes(std::begin(cacheMagic), std::end(cacheMagic));
    putWord(bytes, cacheFormat, 4);
    putWord(bytes, compilerVersion.size(), 4);
    bytes.insert(bytes.end(), compilerVersion.begin(), compilerVersion.end());
    putWord(bytes, entries.size(), 4);
    for (const auto& [key, dxil] : entries) {
        putWord(bytes, key, 8);
        putWord(bytes, dxil.size(), 4);
        bytes.insert(bytes.end(), dxil.begin(), dxil.end());
    }
    putWord(bytes, XXH3_64bits(bytes.data(), bytes.size()), 8);

    // A true result means failure. It costs no more than compiling again at the next start, since
    // the code is already in memory.
    if (platform::replace_file(path, bytes.data(), bytes.size())) {
        std::fprintf(stderr, "[zorv] could not write the D3D12 shader cache %s\n", path.string().c_str());
    }
}

}  // namespace

// Hashes the text, entry point and profile, but not the name, so programs that differ in name
// alone share one cache entry. The zero byte after each part keeps the boundaries distinct: "ab"
// with "c" and "a" with "bc" give different input. The compiler's version is not in the key;
// readCache compares it for the whole file.
uint64_t dxilCacheKey(const HlslProgram& program) {
    XXH3_state_t* state = XXH3_createState();
    XXH3_64bits_reset(state);
    const auto add = [&](const void* data, size_t size) {
        XXH3_64bits_update(state, data, size);
        const char separator = 0;
        XXH3_64bits_update(state, &separator, 1);
    };
    add(program.text.data(), program.text.size());
    add(program.entryPoint.data(), program.entryPoint.size() * sizeof(wchar_t));
    add(program.profile.data(), program.profile.size() * sizeof(wchar_t));
    const uint64_t key = XXH3_64bits_digest(state);
    XXH3_freeState(state);
    return key;
}

bool DxilShaders::build(std::span<const HlslProgram> programs, const Compile& compile,
                        std::string_view compilerVersion, const std::filesystem::path& cacheFile, uint32_t threads) {
    shaders.clear();
    compiled = 0;
    cached = 0;
    // Without a version text there is no way to tell whether cached code came from this compiler,
    // so the file is neither read nor written.
    const bool useCache = !compilerVersion.empty() && !cacheFile.empty();
    Entries entries = useCache ? readCache(cacheFile, compilerVersion) : Entries{};

    std::vector<uint64_t> keys(programs.size());
    std::vector<size_t> missing;
    for (size_t i = 0; i < programs.size(); i++) {
        keys[i] = dxilCacheKey(programs[i]);
        if (entries.count(keys[i]) == 0) missing.push_back(i);
    }

    // Each worker takes the next program; the compiler is made to be called from several threads.
    std::vector<std::vector<uint8_t>> results(missing.size());
    // Both vectors have their full size before a thread starts, and a job writes to its own
    // elements alone, so the workers need no lock.
    std::vector<std::string> errors(missing.size());
    std::atomic<size_t> next{0};
    const auto work = [&] {
        for (size_t job; (job = next.fetch_add(1)) < missing.size();) {
            errors[job] = compile(programs[missing[job]], results[job]);
            // No code and no message counts as a failure too, because an empty span from code
            // means that the module is absent.
            if (errors[job].empty() && results[job].empty()) errors[job] = "the compiler gave no code";
        }
    };
    std::vector<std::thread> workers;
    // The calling thread is one of the workers. With 8 threads allowed and 3 programs missing the
    // count is 3, so two threads are started; with nothing missing none is, and work returns at
    // once.
    const size_t workerCount = std::min<size_t>(std::max(threads, 1u), missing.size());
    for (size_t i = 1; i < workerCount; i++) workers.emplace_back(work);
    work();
    for (std::thread& worker : workers) worker.join();

    bool complete = true;
    for (size_t job = 0; job < missing.size(); job++) {
        const HlslProgram& program = programs[missing[job]];
        if (!errors[job].empty()) {
            std::fprintf(stderr, "Compiling the D3D12 shader %s failed: %s\n", program.name.c_str(),
                         errors[job].c_str());
            complete = false;
            continue;
        }
        entries[keys[missing[job]]] = std::move(results[job]);
        compiled++;
    }
    // The file keeps the current programs only.
    Entries kept;
    for (size_t i = 0; i < programs.size(); i++) {
        const auto found = entries.find(keys[i]);
        if (found == entries.end()) continue;
        shaders[programs[i].name] = found->second;
        kept.emplace(found->first, found->second);
    }
    // Programs that failed are not in `shaders`, so the rest came from the file: 40 stored and 3
    // compiled leave 37. This counts on the program names being distinct.
    cached = static_cast<uint32_t>(shaders.size()) - compiled;
    // Also done when some programs failed: those that succeeded are kept, and the next start
    // compiles just the others.
    if (useCache && compiled > 0) writeCache(cacheFile, compilerVersion, kept);
    return complete;
}

std::span<const uint8_t> DxilShaders::code(std::string_view name) const {
    const auto found = shaders.find(std::string(name));
    return found == shaders.end() ? std::span<const uint8_t>{} : std::span<const uint8_t>(found->second);
}

}  // namespace Zorv
