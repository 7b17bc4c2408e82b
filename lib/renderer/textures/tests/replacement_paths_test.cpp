// Resolving a pack's database entries to its files, on directories made for each case.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <vector>

#include "testsupport/links.h"
#include "testsupport/temp_dir.h"
#include "zorv/file_system_directory.h"
#include "zorv/replacement_database.h"

namespace Zorv {
namespace {

// A resolved path as compared: on Windows, whose file system finds a name in any letter case itself,
// a path keeps the case the entry gave, so letter case is not compared there.
std::string comparablePath(std::string path) {
#if defined(_WIN32)
    // The lambda takes an unsigned char because std::tolower is undefined for negative values,
    // which a plain char may hold for non-ASCII bytes.
    std::transform(path.begin(), path.end(), path.begin(), [](unsigned char c) { return std::tolower(c); });
#endif
    return path;
}

// An empty path leaves only the hashes to find a file by. The operation stays Auto unless a test
// passes one, so that a filter or the configured default can decide it.
ReplacementTexture entry(std::string path, std::string zorv, std::string rice = {},
                         ReplacementOperation operation = ReplacementOperation::Auto) {
    ReplacementTexture texture;
    texture.path = std::move(path);
    texture.hashes = {std::move(zorv), std::move(rice)};
    texture.operation = operation;
    return texture;
}

// Each case fills a fresh folder, resolves its entries and looks up one hash, the number its zorv
// text spells: "00000000000000a1" is looked up as 0xa1. The rice cases are also looked up by their
// zorv hash, 0xb2, even when the file was matched by its rice name.
TEST(ReplacementPaths, entries_resolve_to_the_file_their_path_or_their_hash_names) {
    struct Case {
        const char* name;
        std::vector<const char*> files;
        ReplacementAutoPath autoPath;
        std::vector<ReplacementTexture> entries;
        uint64_t hash;
        const char* expected;  // null: unresolved
        bool linkedFolder = false;  // "linked" is a symbolic link to "textures"
    };
    // Letter case counts on the entry's side of a hash lookup: the same upper-case file is
    // expected for a lower-case zorv hash and not for an upper-case one. The linked case expects
    // the path under "textures", not the one through the link.
    const Case cases[] = {
        {"no extension takes the dds", {"textures/car.dds", "textures/car.png"}, ReplacementAutoPath::Zorv,
         {entry("textures/car", "00000000000000a1")}, 0xa1, "textures/car.dds"},
        {"no extension, png only", {"textures/car.png"}, ReplacementAutoPath::Zorv,
         {entry("textures/car", "00000000000000a1")}, 0xa1, "textures/car.png"},
        {"a png extension still tries dds first", {"textures/car.dds", "textures/car.png"},
         ReplacementAutoPath::Zorv, {entry("textures/car.PNG", "00000000000000a1")}, 0xa1, "textures/car.dds"},
        {"backslashes in the entry", {"textures/car.png"}, ReplacementAutoPath::Zorv,
         {entry("textures\\car", "00000000000000a1")}, 0xa1, "textures/car.png"},
        {"another letter case", {"textures/car.png"}, ReplacementAutoPath::Zorv,
         {entry("Textures/CAR", "00000000000000a1")}, 0xa1, "textures/car.png"},
        {"through a linked folder the scan does not enter", {"textures/car.png"}, ReplacementAutoPath::Zorv,
         {entry("linked/car", "00000000000000a1")}, 0xa1, "textures/car.png", true},
        {"missing file", {"textures/other.png"}, ReplacementAutoPath::Zorv,
         {entry("textures/car", "00000000000000a1")}, 0xa1, nullptr},
        {"by zorv hash", {"sub/0123456789ABCDEF.all.png"}, ReplacementAutoPath::Zorv,
         {entry("", "0123456789abcdef")}, 0x0123456789abcdef, "sub/0123456789ABCDEF.all.png"},
        {"by an upper-case zorv hash", {"sub/0123456789ABCDEF.all.png"}, ReplacementAutoPath::Zorv,
         {entry("", "0123456789ABCDEF")}, 0x0123456789abcdef, nullptr},
        {"by rice name", {"GAME#1234ABCD#0#2_all.png"}, ReplacementAutoPath::Rice,
         {entry("", "00000000000000b2", "1234abcd#0#2")}, 0xb2, "GAME#1234ABCD#0#2_all.png"},
        {"rice names ignored under zorv", {"GAME#1234ABCD#0#2_all.png"}, ReplacementAutoPath::Zorv,
         {entry("", "00000000000000b2", "1234abcd#0#2")}, 0xb2, nullptr},
        {"only image files", {"0123456789abcdef.txt"}, ReplacementAutoPath::Zorv,
         {entry("", "0123456789abcdef")}, 0x0123456789abcdef, nullptr},
        {"the first of two entries of one hash", {"first.png", "second.png"}, ReplacementAutoPath::Zorv,
         {entry("second", "00000000000000c3"), entry("first", "00000000000000c3")}, 0xc3, "second.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir folder;
        for (const char* file : c.files) folder.write_file(file, "image");
        // A case of a linked folder is left out where no links can be made.
        if (c.linkedFolder && !testsupport::make_directory_symlink("textures", folder / "linked")) continue;
        ReplacementDatabase database;
        database.configuration.autoPath = c.autoPath;
        database.textures = c.entries;
        database.buildHashMap();
        ReplacementResolvedPaths resolved;
        std::unordered_set<std::string> requested;
        // The index 3 is expected back in directoryIndex; being nonzero, it cannot be mistaken for
        // a zeroed field.
        database.resolvePaths(FileSystemDirectory({folder.path(), ""}), 3, resolved, requested);
        const auto found = resolved.find(c.hash);
        if (c.expected == nullptr) {
            EXPECT_EQ(found, resolved.end());
            continue;
        }
        // ASSERT_NE returns from the whole test, so found is not dereferenced at end(), but the
        // cases after a failing one do not run.
        ASSERT_NE(found, resolved.end());
        EXPECT_EQ(comparablePath(found->second.relativePath), comparablePath(c.expected));
        EXPECT_EQ(found->second.directoryIndex, 3u);
        // The entries are all Auto and no filter asks for a preload, so resolving a file must not
        // request it.
        EXPECT_TRUE(requested.empty());
    }
}

// Enough files that many names share slots of the scan's tables.
TEST(ReplacementPaths, every_entry_of_a_large_pack_finds_its_own_file) {
    testsupport::TempDir folder;
    ReplacementDatabase database;
    std::map<uint64_t, std::string> expected;  // entries by path, by another case, by their zorv name
    // Since 12 is a multiple of 3 and 4, i % 12 fixes both the extension and the kind of entry for
    // a folder: set1 holds png files named without extension, set2 png files named in upper case,
    // set0 dds files found by hash.
    for (uint64_t i = 0; i < 1200; i++) {
        // The multiplier is odd, so the products stay distinct modulo 2^64 and no two entries
        // share a hash.
        const std::string name = ReplacementDatabase::hashToString(i * 0x9E3779B97F4A7C15ull);
        const std::string file = "set" + std::to_string(i % 12) + "/" + name + (i % 3 == 0 ? ".dds" : ".png");
        folder.write_file(file, "image");
        // The path stays empty when i % 4 is 0, which leaves the file to be found by its hash
        // name.
        std::string path;
        // Both extensions are four characters long with their dot, so one length strips either.
        if (i % 4 == 1) path = file.substr(0, file.size() - 4);
        if (i % 4 == 2) std::transform(file.begin(), file.end(), std::back_inserter(path), ::toupper);
        // A name of a folder that was listed, and one of a folder that was not.
        if (i % 8 == 3) path = "set1/missing" + std::to_string(i);
        if (i % 8 == 7) path = "none/" + name;
        database.textures.push_back(entry(path, name));
        // Entries with i % 4 == 3 do have a file under their hash: i = 3 writes one to set3 but
        // asks for "set1/missing3". Leaving them out of expected checks that a path that finds
        // nothing does not fall back to the hash.
        if (i % 4 != 3) expected[ReplacementDatabase::stringToHash(name)] = file;
    }
    ReplacementResolvedPaths resolved;
    std::unordered_set<std::string> requested;
    database.resolvePaths(FileSystemDirectory({folder.path(), ""}), 0, resolved, requested);
    std::map<uint64_t, std::string> found;
    // Comparing whole maps reports entries resolved by mistake as well as missing ones; 900 of the
    // 1200 should be found.
    for (const auto& [hash, path] : resolved) found[hash] = comparablePath(path.relativePath);
    for (auto& [hash, path] : expected) path = comparablePath(path);
    EXPECT_EQ(found, expected);
}

TEST(ReplacementPaths, operations_and_shifts_resolve_by_the_files_path_and_preloads_are_requested) {
    testsupport::TempDir folder;
    for (const char* file : {"hud/a.png", "car/b.dds", "car/c.png"}) folder.write_file(file, "image");
    ReplacementDatabase database;
    database.configuration.defaultOperation = ReplacementOperation::Stream;
    database.operationFilters = {{"hud/*", ReplacementOperation::Preload}};
    // The entry says only "car/b", so this pattern can match only against the path of the file
    // found, "car/b.dds".
    database.shiftFilters = {{"*.dds", ReplacementShift::None}};
    database.textures = {entry("hud/a", "0000000000000001"), entry("car/b", "0000000000000002"),
                         entry("car/c", "0000000000000003", "", ReplacementOperation::Preload)};
    ReplacementResolvedPaths resolved;
    std::unordered_set<std::string> requested;
    database.resolvePaths(FileSystemDirectory({folder.path(), ""}), 0, resolved, requested);
    // The count is checked first because indexing a map with a missing hash would add a default
    // entry.
    ASSERT_EQ(resolved.size(), 3u);
    EXPECT_EQ(resolved[1].operation, ReplacementOperation::Preload);
    EXPECT_EQ(resolved[1].databaseOperation, ReplacementOperation::Auto);
    EXPECT_EQ(resolved[2].operation, ReplacementOperation::Stream);
    EXPECT_EQ(resolved[2].shift, ReplacementShift::None);
    EXPECT_EQ(resolved[3].shift, ReplacementShift::Half);
    // "hud/a.png" is requested through the filter and "car/c.png" through its entry's own Preload,
    // which wins over the Stream default; "car/b.dds" takes that default and is left out.
    EXPECT_EQ(requested, (std::unordered_set<std::string>{"hud/a.png", "car/c.png"}));
}

}  // namespace
}  // namespace Zorv
