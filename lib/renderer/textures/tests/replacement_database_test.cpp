/*
 * Checks how a replacement database is read from JSON, written back, and used to settle the
 * operation and shift of a texture. parseReplacementDatabase fills the entries, filters and
 * configuration and builds hashIndexMap, which leads from a hash to a position in textures;
 * replacementDatabaseText is the way back and leaves the index out. Bad input is expected to
 * surface as nlohmann's own exceptions. The filter tests cover the wildcard matcher and the order
 * in which entry, filters and defaults decide, and the entry tests check that positions and index
 * stay in step when entries are added or removed.
 */
#include "zorv/replacement_database.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <random>

// The C library's fnmatch is the oracle, where there is one (POSIX only).
#if __has_include(<fnmatch.h>)
#include <fnmatch.h>
// Defined only where the header was found; the comparison test further down skips itself without
// it.
#define HAVE_FNMATCH 1
#endif

namespace Zorv {
namespace {

using nlohmann::json;

// Leaves the rice hash empty and puts operation and shift on Auto unless told otherwise, so a test
// names only what it is about.
ReplacementTexture entry(std::string path, std::string zorv,
                         ReplacementOperation operation = ReplacementOperation::Auto,
                         ReplacementShift shift = ReplacementShift::Auto) {
    ReplacementTexture texture;
    texture.path = std::move(path);
    texture.hashes.zorv = std::move(zorv);
    texture.operation = operation;
    texture.shift = shift;
    return texture;
}

// Sets only the values that came from the database. The operation and shift in force keep their
// initial values, for resolveOperations and resolveShifts to fill in.
ReplacementResolvedPath resolved(uint64_t hash, std::string relativePath, ReplacementOperation operation,
                                 ReplacementShift shift) {
    ReplacementResolvedPath path;
    path.hash = hash;
    path.relativePath = std::move(relativePath);
    path.databaseOperation = operation;
    path.databaseShift = shift;
    return path;
}

TEST(ReplacementDatabaseReading, missing_keys_take_the_defaults_of_the_files_age) {
    // Text without a configuration counts as new: hash version 5 and a shift of half. A
    // configuration that is present but lacks keys counts as old: hash version 1, and no shift
    // unless its version is at least 3. Keys that are given win over both, as the last case shows.
    const struct {
        const char* text;
        uint32_t hashVersion;
        ReplacementShift defaultShift;
    } cases[] = {
        {"{}", 5, ReplacementShift::Half},
        {R"({"configuration": {}})", 1, ReplacementShift::None},
        {R"({"configuration": {"configurationVersion": 2}})", 1, ReplacementShift::None},
        {R"({"configuration": {"configurationVersion": 3}})", 1, ReplacementShift::Half},
        {R"({"configuration": {"configurationVersion": 1, "hashVersion": 4, "defaultShift": "half"}})", 4,
         ReplacementShift::Half},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.text);
        const ReplacementDatabase database = parseReplacementDatabase(test.text);
        EXPECT_EQ(database.configuration.hashVersion, test.hashVersion);
        EXPECT_EQ(database.configuration.defaultShift, test.defaultShift);
        // Reads as 3 whatever the file said. The version in the file only picks the defaults and
        // is not kept.
        EXPECT_EQ(database.configuration.configurationVersion, 3u);
        EXPECT_EQ(database.configuration.autoPath, ReplacementAutoPath::Zorv);
        EXPECT_EQ(database.configuration.defaultOperation, ReplacementOperation::Stream);
        EXPECT_TRUE(database.textures.empty());
    }
}

TEST(ReplacementDatabaseReading, entries_and_filters_read_with_their_defaults_and_older_keys) {
    const ReplacementDatabase database = parseReplacementDatabase(R"({
        "configuration": {"autoPath": "rice", "defaultOperation": "stall", "defaultShift": "auto"},
        "textures": [
            {},
            {"path": "cars/body", "hashes": {"zorvv1": "00000000000000aa", "rice": "1234abcd#0#2"}},
            {"hashes": {"zorv": "00000000000000bb", "zorvv1": "00000000000000cc"}, "operation": "sideways"},
            {"hashes": {"zorv": "00000000000000dd"}, "operation": 2, "shift": "none"}
        ],
        "operationFilters": [{"wildcard": "ui\\*"}, {"operation": "preload"}],
        "shiftFilters": [{"wildcard": "a\\b", "shift": "none"}, {}],
        "extraFiles": ["readme.txt", "zorv-low-mip-cache.bin"]
    })");
    EXPECT_EQ(database.configuration.autoPath, ReplacementAutoPath::Rice);
    EXPECT_EQ(database.configuration.defaultOperation, ReplacementOperation::Stall);
    EXPECT_EQ(database.configuration.defaultShift, ReplacementShift::Auto);

    ASSERT_EQ(database.textures.size(), 4u);
    const ReplacementTexture& empty = database.textures[0];
    EXPECT_EQ(empty.path, "");
    EXPECT_EQ(empty.hashes.zorv, "");
    EXPECT_EQ(empty.hashes.rice, "");
    EXPECT_EQ(empty.operation, ReplacementOperation::Auto);
    EXPECT_EQ(empty.shift, ReplacementShift::Auto);
    // The older key zorvv1 fills the hash when zorv is missing. The next entry has both, and there
    // zorv wins with bb over cc.
    EXPECT_EQ(database.textures[1].hashes.zorv, "00000000000000aa");
    EXPECT_EQ(database.textures[1].hashes.rice, "1234abcd#0#2");
    EXPECT_EQ(database.textures[2].hashes.zorv, "00000000000000bb");
    // Strings of no value, and numbers, read as the first value.
    EXPECT_EQ(database.textures[2].operation, ReplacementOperation::Preload);
    EXPECT_EQ(database.textures[3].operation, ReplacementOperation::Preload);
    EXPECT_EQ(database.textures[3].shift, ReplacementShift::None);

    ASSERT_EQ(database.operationFilters.size(), 2u);
    // In the raw string the JSON text has two backslashes, which stand for one; the reader turns
    // it into a slash, so patterns use the same separator as paths.
    EXPECT_EQ(database.operationFilters[0].wildcard, "ui/*");
    // A filter without an operation means Stream, and one without a shift means Half. An entry
    // without them stays on Auto instead, as checked above.
    EXPECT_EQ(database.operationFilters[0].operation, ReplacementOperation::Stream);
    EXPECT_EQ(database.operationFilters[1].wildcard, "");
    EXPECT_EQ(database.operationFilters[1].operation, ReplacementOperation::Preload);
    ASSERT_EQ(database.shiftFilters.size(), 2u);
    EXPECT_EQ(database.shiftFilters[0].wildcard, "a/b");
    EXPECT_EQ(database.shiftFilters[0].shift, ReplacementShift::None);
    EXPECT_EQ(database.shiftFilters[1].shift, ReplacementShift::Half);
    EXPECT_EQ(database.extraFiles, (std::vector<std::string>{"readme.txt", "zorv-low-mip-cache.bin"}));

    // The index holds positions in textures. The first entry has no hash and so no place in it,
    // yet it still takes up position 0.
    EXPECT_EQ(database.hashIndexMap, (std::unordered_map<uint64_t, uint32_t>{{0xaa, 1}, {0xbb, 2}, {0xdd, 3}}));
}

TEST(ReplacementDatabaseReading, values_of_the_wrong_json_type_fail_with_nlohmanns_type_error) {
    // Each text is well-formed JSON, so parsing succeeds and the error comes from the conversion.
    // A key set to null or to another type is an error, unlike a missing key, which takes its
    // default.
    for (const char* text : {
             "[]",
             R"({"configuration": []})",
             R"({"configuration": {"hashVersion": "5"}})",
             R"({"textures": {}})",
             R"({"textures": [5]})",
             R"({"textures": [{"path": 5}]})",
             R"({"textures": [{"hashes": "0123"}]})",
             R"({"textures": [{"hashes": {"zorv": 1}}]})",
             R"({"operationFilters": [{"wildcard": null}]})",
             R"({"extraFiles": [1]})",
         }) {
        EXPECT_THROW(parseReplacementDatabase(text), json::type_error) << text;
    }
}

TEST(ReplacementDatabaseReading, text_that_is_not_plain_json_fails_to_parse) {
    // Comments are not accepted as an extension, and an array left open is refused. Both give
    // parse_error, so a caller can tell broken text from text of the wrong shape.
    EXPECT_THROW(parseReplacementDatabase("// a comment\n{}"), json::parse_error);
    EXPECT_THROW(parseReplacementDatabase(R"({"textures": [})"), json::parse_error);
}

// nlohmann's cast of such numbers is undefined; they read as a version too new to know.
TEST(ReplacementDatabaseReading, a_fractional_version_outside_a_count_reads_as_the_largest) {
    // Fractions inside the range are cut toward zero: 2.5 reads as 2 and -0.5 as 0. 4294967296.0
    // is one more than a uint32_t can hold and reads as the largest. The configuration version is
    // not kept, so 3e37 and -1.5 can only be seen through the default shift, which must be that of
    // version 3 or later.
    const struct {
        const char* text;
        uint32_t hashVersion;
    } cases[] = {
        {R"({"configuration": {"configurationVersion": 3e37, "hashVersion": 2.5}})", 2},
        {R"({"configuration": {"configurationVersion": -1.5, "hashVersion": 4294967296.0}})", UINT32_MAX},
        {R"({"configuration": {"configurationVersion": 4294967295.5, "hashVersion": -0.5}})", 0},
    };
    for (const auto& test : cases) {
        const ReplacementDatabase database = parseReplacementDatabase(test.text);
        EXPECT_EQ(database.configuration.hashVersion, test.hashVersion) << test.text;
        // A configuration version that large is at least 3, which halves by default.
        EXPECT_EQ(database.configuration.defaultShift, ReplacementShift::Half) << test.text;
    }
}

// Brackets alone could make the document many times its text; no database nests that deep, so
// the deep values are not kept, and what is left is no database.
TEST(ReplacementDatabaseReading, text_nested_far_deeper_than_a_database_fails_as_a_type_error) {
    // The test also shows that the reader survives this depth; one that recursed for each bracket
    // could run out of stack.
    const std::size_t depth = 1'000'000;
    for (const char* top : {"[", "{\"textures\": ["}) {
        // Every bracket is closed, and the first character of the opening decides how it ends. The
        // text is therefore valid JSON, and the failure has to come from its shape rather than
        // from parsing.
        const std::string text = top + std::string(depth, '[') + std::string(depth, ']') + (top[0] == '[' ? "]" : "]}");
        EXPECT_THROW(parseReplacementDatabase(text), json::type_error) << top;
    }
}

// The reader that fills the database while parsing must read every document as nlohmann's own
// reading of the whole document does, or fail with the same error.
TEST(ReplacementDatabaseReading, reads_as_the_document_reads_whatever_the_shape_of_the_file) {
    // The documents aim at places where filling while parsing could differ from reading a finished
    // document. Of repeated keys the later wins, and a second configuration replaces the first one
    // whole. Text after the document is an error. In the document with a string for hashVersion
    // and an unclosed array, the parse error must win over the type error, although the string
    // comes first.
    for (const char* text : {
             R"({"comment": {"a": [1, {"b": null}], "c": true}, "textures": [{"path": "a", "extra": [[]],
                 "hashes": {"zorv": "00000000000000a1", "note": 1.5}}], "version": -1})",
             R"({"textures": [{"hashes": {"zorvv1": "00000000000000b1", "rice": "x#1_y"}}]})",
             R"({"textures": [{"hashes": {"zorvv1": 5, "zorv": "00000000000000c1"}}]})",
             R"({"textures": [{"path": "first"}], "textures": [{"path": "second"}]})",
             R"({"textures": [{"path": "first", "path": "second"}]})",
             R"({"configuration": {"hashVersion": 2}, "configuration": {"configurationVersion": 3}})",
             R"({"configuration": {"hashVersion": 4294967301, "configurationVersion": true}})",
             R"({"configuration": {"hashVersion": 2.5, "autoPath": 1, "defaultShift": "none"}})",
             R"({"configuration": {"hashVersion": "5"}, "textures": [})",
             R"({"operationFilters": [{"wildcard": "a\b", "operation": "preload", "wildcard": "c"}]})",
             R"({"shiftFilters": [{"shift": ["none"]}], "extraFiles": ["a", "b"]})",
             R"({"extraFiles": [null]})",
             R"({"textures": [{"path": "a"}]} {})",
             R"([{"textures": []}])",
         }) {
        SCOPED_TRACE(text);
        std::string expected;
        try {
            // The reference: the whole text becomes a JSON value first and is converted
            // afterwards.
            const ReplacementDatabase database = json::parse(text).get<ReplacementDatabase>();
            // The written text does not contain the index, so the index is added to the string. No
            // document here gives more than one hash, so the order of the unordered map plays no
            // part.
            expected = replacementDatabaseText(database) + json(database.hashIndexMap).dump();
        } catch (const json::exception& error) {
            // The message carries the kind of error and, for a parse error, its position, so
            // comparing messages compares more than the fact of failure.
            expected = error.what();
        }
        std::string read;
        try {
            const ReplacementDatabase database = parseReplacementDatabase(text);
            read = replacementDatabaseText(database) + json(database.hashIndexMap).dump();
        } catch (const json::exception& error) {
            read = error.what();
        }
        // Success and failure share one string on each side, so a document that reads one way and
        // fails the other also shows up as a difference.
        EXPECT_EQ(read, expected);
    }
}

TEST(ReplacementDatabaseReading, of_two_entries_with_one_hash_the_index_gives_the_later) {
    // The two spellings differ only in the case of their letters. Hashes are compared as numbers,
    // so both entries have the same key and the second takes over the index.
    const ReplacementDatabase database = parseReplacementDatabase(R"({"textures": [
        {"path": "first", "hashes": {"zorv": "0123456789abcdef"}},
        {"path": "second", "hashes": {"zorv": "0123456789ABCDEF"}}
    ]})");
    EXPECT_EQ(database.getReplacement(0x0123456789abcdef).path, "second");
}

TEST(ReplacementDatabaseWriting, the_defaults_write_every_key_sorted_with_four_spaces_and_one_newline) {
    // Compares the text byte for byte. A change to the indentation, the key order or the defaults
    // shows up here, and so does a list that is left out when empty instead of written as [].
    EXPECT_EQ(replacementDatabaseText(ReplacementDatabase{}),
              "{\n"
              "    \"configuration\": {\n"
              "        \"autoPath\": \"zorv\",\n"
              "        \"configurationVersion\": 3,\n"
              "        \"defaultOperation\": \"stream\",\n"
              "        \"defaultShift\": \"half\",\n"
              "        \"hashVersion\": 5\n"
              "    },\n"
              "    \"extraFiles\": [],\n"
              "    \"operationFilters\": [],\n"
              "    \"shiftFilters\": [],\n"
              "    \"textures\": []\n"
              "}\n");
}

TEST(ReplacementDatabaseWriting, entries_omit_only_an_auto_operation_and_shift) {
    ReplacementDatabase database;
    // A version other than the current one, to show that the writer puts 3 whatever the field
    // holds, while hashVersion below is written as set.
    database.configuration.configurationVersion = 7;
    database.configuration.hashVersion = 2;
    database.textures = {entry("", ""), entry("cars/body", "00000000000000aa", ReplacementOperation::Stall,
                                              ReplacementShift::None)};
    database.textures[0].hashes.rice = "1234abcd#0#2";
    const json written = json::parse(replacementDatabaseText(database));
    EXPECT_EQ(written["configuration"]["configurationVersion"], 3);
    EXPECT_EQ(written["configuration"]["hashVersion"], 2);
    // JSON numbers compare equal across types, so 2.0 would pass the line above; this makes sure a
    // plain whole number was written.
    EXPECT_TRUE(written["configuration"]["hashVersion"].is_number_unsigned());
    // The comparison ignores the order of keys. An empty path and empty hashes are written as
    // empty strings, and only operation and shift disappear when they are Auto.
    EXPECT_EQ(written["textures"], json::parse(R"([
        {"path": "", "hashes": {"rice": "1234abcd#0#2", "zorv": ""}},
        {"path": "cars/body", "hashes": {"rice": "", "zorv": "00000000000000aa"}, "operation": "stall", "shift": "none"}
    ])"));
}

TEST(ReplacementDatabaseWriting, a_written_database_reads_back_as_it_was) {
    ReplacementDatabase database;
    // The path kind, operation and shift differ from the defaults, so a value lost on the way
    // would come back as something else.
    database.configuration = {ReplacementAutoPath::Rice, ReplacementOperation::Preload, ReplacementShift::None, 3, 4};
    database.textures = {entry("a", "0000000000000001", ReplacementOperation::Stream, ReplacementShift::Half),
                         entry("", "0000000000000002")};
    database.operationFilters = {{"ui/*", ReplacementOperation::Stall}};
    // The second filter holds Auto. In a filter that is a value like the others, while in an entry
    // it is expressed by leaving the key out.
    database.shiftFilters = {{"*", ReplacementShift::None}, {"big/*", ReplacementShift::Auto}};
    database.extraFiles = {"notes.txt"};

    const std::string text = replacementDatabaseText(database);
    const ReplacementDatabase read = parseReplacementDatabase(text);
    // Equal texts alone would not show a value that is dropped both times, so a filter's shift and
    // the default shift are also checked directly.
    EXPECT_EQ(read.shiftFilters[0].shift, ReplacementShift::None);
    EXPECT_EQ(read.configuration.defaultShift, ReplacementShift::None);
    // The index is not part of the text; its two hashes show that it was rebuilt from the entries.
    EXPECT_EQ(read.hashIndexMap.size(), 2u);
    EXPECT_EQ(replacementDatabaseText(read), text);
}

TEST(ReplacementDatabaseWriting, text_that_is_not_utf8_fails_with_nlohmanns_type_error) {
    ReplacementDatabase database;
    // The byte 0xFF cannot occur in UTF-8. The dot ends the hex escape, as it is not a hex digit.
    // The error appears on writing, not when the string is stored.
    database.extraFiles = {"\xFF.png"};
    EXPECT_THROW(replacementDatabaseText(database), json::type_error);
}

TEST(ReplacementDatabaseFilters, the_last_matching_filter_gives_what_an_entry_leaves_on_auto) {
    ReplacementDatabase database;
    // Both patterns match ui/a.png and the later one decides, so general patterns belong before
    // special ones. For car/b.png only the star matches, and its Stream goes before the default
    // Stall.
    database.operationFilters = {{"*", ReplacementOperation::Stream}, {"ui/*", ReplacementOperation::Preload}};
    database.configuration.defaultOperation = ReplacementOperation::Stall;
    EXPECT_EQ(database.resolveOperation("ui/a.png", ReplacementOperation::Auto), ReplacementOperation::Preload);
    EXPECT_EQ(database.resolveOperation("car/b.png", ReplacementOperation::Auto), ReplacementOperation::Stream);
    EXPECT_EQ(database.resolveOperation("ui/a.png", ReplacementOperation::Stall), ReplacementOperation::Stall);

    database.shiftFilters = {{"big/*", ReplacementShift::None}};
    // With no match the default decides, and that may itself be Auto. A caller therefore has to
    // expect Auto as an answer for the shift.
    database.configuration.defaultShift = ReplacementShift::Auto;
    EXPECT_EQ(database.resolveShift("big/a.png", ReplacementShift::Auto), ReplacementShift::None);
    EXPECT_EQ(database.resolveShift("small/a.png", ReplacementShift::Auto), ReplacementShift::Auto);
    EXPECT_EQ(database.resolveShift("big/a.png", ReplacementShift::Half), ReplacementShift::Half);
}

TEST(ReplacementDatabaseFilters, resolved_paths_are_resolved_again_from_their_database_values) {
    ReplacementDatabase database;
    database.operationFilters = {{"ui/*", ReplacementOperation::Preload}};
    database.shiftFilters = {{"ui/*", ReplacementShift::None}};
    // The three paths stand for the three sources: a filter, the defaults, and a value set in the
    // database. Each key repeats the hash inside its value.
    ReplacementResolvedPaths paths = {
        {1, resolved(1, "ui/a.png", ReplacementOperation::Auto, ReplacementShift::Auto)},
        {2, resolved(2, "car/b.png", ReplacementOperation::Auto, ReplacementShift::Auto)},
        {3, resolved(3, "ui/c.png", ReplacementOperation::Stall, ReplacementShift::Half)},
    };
    // Works in place from databaseOperation, which it leaves apart from the result. Changed
    // filters can thus be applied again without having lost which entries were on Auto.
    database.resolveOperations(paths);
    database.resolveShifts(paths);
    EXPECT_EQ(paths[1].operation, ReplacementOperation::Preload);
    EXPECT_EQ(paths[1].shift, ReplacementShift::None);
    // No filter fits car/b.png, so the configuration's own defaults, Stream and Half, apply.
    EXPECT_EQ(paths[2].operation, ReplacementOperation::Stream);
    EXPECT_EQ(paths[2].shift, ReplacementShift::Half);
    EXPECT_EQ(paths[3].operation, ReplacementOperation::Stall);
    EXPECT_EQ(paths[3].shift, ReplacementShift::Half);
}

TEST(ReplacementDatabaseFilters, wildcards_match_whole_paths) {
    const struct {
        const char* pattern;
        const char* text;
        bool matches;
    } cases[] = {
        {"a*c", "abc", true},        {"a*c", "ac", true},       {"a*c", "abd", false},   {"a*c", "abcbc", true},
        {"?", "", false},            {"?", "x", true},          {"?", "xy", false},      {"", "", true},
        {"", "a", false},            {"*", "", true},           {"**", "", true},        {"*", "ui/a.png", true},
        {"ui/*", "ui/a.png", true},  {"ui/*", "car/ui/a", false}, {"*.png", "A.PNG", false}, {"a*", "a*", true},
        {"a*b*c", "aXbYbZc", true}, {"*?", "", false},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(matchWildcard(test.pattern, test.text), test.matches) << test.pattern << " " << test.text;
    }
}

TEST(ReplacementDatabaseFilters, wildcards_agree_with_fnmatch_on_literals_question_marks_and_stars) {
#if !defined(HAVE_FNMATCH)
    GTEST_SKIP() << "the C library has no fnmatch";
#else
    // A fixed seed brings a failing pair back on the next run.
    std::mt19937 random(38);
    // Draws a length from 0 to the longest, then each character from the alphabet, so empty
    // patterns and empty texts come up too.
    const auto make = [&random](std::string_view alphabet, int longest) {
        std::string text(std::uniform_int_distribution<int>(0, longest)(random), ' ');
        for (char& c : text) {
            c = alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(random)];
        }
        return text;
    };
    for (int i = 0; i < 20000; ++i) {
        // The pattern alphabet leaves out brackets and backslashes, which fnmatch treats as
        // special. With so few letters many pairs match or nearly match, where long random strings
        // would almost always differ.
        const std::string pattern = make("ab/.?*", 7);
        const std::string text = make("ab/.", 9);
        // fnmatch returns 0 for a match. With flags of 0 its star and question mark also accept
        // slashes and leading dots, which is what makes the two comparable.
        ASSERT_EQ(matchWildcard(pattern, text), fnmatch(pattern.c_str(), text.c_str(), 0) == 0)
            << "pattern \"" << pattern << "\", text \"" << text << "\"";
    }
#endif
}

TEST(ReplacementDatabaseEntries, adding_a_present_hash_replaces_its_entry_in_place) {
    ReplacementDatabase database;
    // The return value is the position of the entry in textures. The third call spells the hash as
    // AA, which is the same number as aa, so it returns 0 and the list stays at two.
    EXPECT_EQ(database.addReplacement(entry("a", "00000000000000aa")), 0u);
    EXPECT_EQ(database.addReplacement(entry("b", "00000000000000bb")), 1u);
    EXPECT_EQ(database.addReplacement(entry("new a", "00000000000000AA", ReplacementOperation::Stall)), 0u);
    ASSERT_EQ(database.textures.size(), 2u);
    EXPECT_EQ(database.textures[0].path, "new a");
    EXPECT_EQ(database.getReplacement(0xaa).operation, ReplacementOperation::Stall);

    // A hash that is not present gives an entry with the initial values rather than an error, so a
    // caller has to look at its fields to tell that nothing was found.
    const ReplacementTexture none = database.getReplacement(0xcc);
    EXPECT_EQ(none.path, "");
    EXPECT_EQ(none.hashes.zorv, "");
    EXPECT_EQ(none.operation, ReplacementOperation::Auto);
    EXPECT_EQ(none.shift, ReplacementShift::Auto);
}

TEST(ReplacementDatabaseEntries, unused_entries_are_those_without_a_path_that_no_file_resolved_by_name) {
    ReplacementDatabase database;
    database.textures = {
        entry("missing/file", "0000000000000001"),  // a path keeps an entry, found or not
        entry("", "0000000000000002"),              // resolved by name
        entry("", "0000000000000003"),              // not resolved
        entry("", "0000000000000004"),              // resolved, but to no file
        entry("", ""),
    };
    // Needed because the entries were assigned straight to the vector, without addReplacement.
    database.buildHashMap();
    // Hash 4 is listed but with an empty path, which counts as not resolved. Hash 1 is not listed
    // at all, and its entry survives through its own path.
    const ReplacementResolvedPaths paths = {
        {2, resolved(2, "0000000000000002.png", ReplacementOperation::Auto, ReplacementShift::Auto)},
        {4, resolved(4, "", ReplacementOperation::Auto, ReplacementShift::Auto)},
    };
    database.removeUnusedEntries(paths);
    ASSERT_EQ(database.textures.size(), 2u);
    EXPECT_EQ(database.textures[0].path, "missing/file");
    EXPECT_EQ(database.textures[1].hashes.zorv, "0000000000000002");
    // The index has to follow the shorter list. If the removed hash 3 stayed in it, it would lead
    // to position 2, past the end of the two entries left.
    EXPECT_EQ(database.hashIndexMap, (std::unordered_map<uint64_t, uint32_t>{{1, 0}, {2, 1}}));
}

TEST(ReplacementDatabaseEntries, paths_and_hashes_convert_as_pack_files_spell_them) {
    // Only .png and .dds are taken off, in any letter case, and only one of them: a.Dds.png keeps
    // its .Dds. Without a dot, png is a name and stays whole.
    const std::pair<const char*, const char*> extensions[] = {
        {"Cars/Body.PNG", "Cars/Body"}, {"body.jpg", "body.jpg"}, {"a.dds", "a"},
        {"a.Dds.png", "a.Dds"},         {".png", ""},             {"png", "png"},
    };
    for (const auto& [path, without] : extensions) {
        EXPECT_EQ(ReplacementDatabase::removeKnownExtension(path), without) << path;
    }
    // Written with sixteen digits in lower case and leading zeros, so that every hash gives a file
    // name of equal length and a single spelling.
    EXPECT_EQ(ReplacementDatabase::hashToString(0x1), "0000000000000001");
    EXPECT_EQ(ReplacementDatabase::hashToString(0xFEDCBA9876543210), "fedcba9876543210");
    EXPECT_EQ(ReplacementDatabase::stringToHash("0123456789ABCDEF"), 0x0123456789abcdefu);
    // Reading is looser than writing: upper case and an 0x prefix are accepted, and reading stops
    // at the first character that is no hex digit, so a file name can be passed with its
    // extension.
    EXPECT_EQ(ReplacementDatabase::stringToHash("0x1f.png"), 0x1fu);
    EXPECT_EQ(ReplacementDatabase::stringToHash(""), 0u);
}

}  // namespace
}  // namespace Zorv
