// Reading a mod's symbol file and code image into a code context: the header, sections with their
// functions and relocations, the link tables, the messages of bad files, and the empty context
// after any failure.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "testsupport/symbol_file_writer.h"
#include "vantor/mods/symbol_file.h"

namespace {

using N64Vantor::CodeContext;
using N64Vantor::SymbolFileStatus;
using testsupport::put_u32le;
using testsupport::SymbolFile;
using testsupport::SymbolFunction;
using testsupport::SymbolRelocation;
using testsupport::SymbolSection;
using enum SymbolFileStatus;

// Symbol files are built in memory with `SymbolFile`, and where a test needs a count, size or
// magic that lies, the finished bytes are overwritten. `read` hands them to `read_mod_symbols`
// together with a small code image and two known game sections, and returns the status, the filled
// context and the text printed on stdout. Most tests walk a table of such files, compare status
// and exact message, and use `expect_empty` to see that a refusal leaves nothing behind. This
// constant is the ROM address of game section 1.
constexpr std::uint32_t game_section_rom = 0x40000;
// The top bit marks a section of the mod itself and the rest is its number, so `own_section + 1`
// is the mod's section 1.
constexpr std::uint32_t own_section = 0x80000000u;
// This value and `event_target` have the top bit of `own_section` set as well, so a reader has to
// recognise them before it treats the word as a local section number.
constexpr std::uint32_t import_target = 0xFFFFFFFEu;
constexpr std::uint32_t event_target = 0xFFFFFFFDu;

// 64 bytes, every one different, so copied words show where they came from.
std::vector<std::uint8_t> code_image(std::size_t size = 64) {
    std::vector<std::uint8_t> image(size);
    for (std::size_t i = 0; i < size; ++i) {
        // Byte i holds i + 1, so the word at offset 20 is 21, 22, 23, 24. The cast wraps, so
        // values would repeat in an image longer than 256 bytes.
        image[i] = static_cast<std::uint8_t>(i + 1);
    }
    return image;
}

struct Read {
    SymbolFileStatus status;
    CodeContext context;
    std::string printed;
};

Read read(const std::vector<std::uint8_t>& file, const std::vector<std::uint8_t>& image = code_image()) {
    // Game sections are looked up by ROM address: 0x1000 is section 0 and 0x40000 is section 1.
    // Any other address, such as 0x2000, is unknown.
    const vantor::SectionRomMap game_sections{{0x1000, 0}, {game_section_rom, 1}};
    Read result{Ok, {}, {}};
    // An entry from earlier use. The reader must drop it on failure, which `expect_empty` checks,
    // and on success too: otherwise the file's own events would not be numbered from 0.
    result.context.add_event("left over");
    // Googletest allows one stdout capture at a time, so this has to be matched by
    // `GetCapturedStdout` before the next read.
    testing::internal::CaptureStdout();
    result.status = N64Vantor::read_mod_symbols(file, image, game_sections, result.context);
    result.printed = testing::internal::GetCapturedStdout();
    return result;
}

void expect_empty(const CodeContext& context) {
    EXPECT_TRUE(context.sections.empty());
    EXPECT_TRUE(context.functions.empty());
    EXPECT_TRUE(context.functions_by_vram.empty());
    EXPECT_TRUE(context.symbols_by_name.empty());
    EXPECT_TRUE(context.dependencies.empty());
    EXPECT_TRUE(context.dependencies_by_name.empty());
    EXPECT_TRUE(context.imports.empty());
    EXPECT_TRUE(context.imports_by_name.empty());
    EXPECT_TRUE(context.dependency_events.empty());
    EXPECT_TRUE(context.dependency_events_by_name.empty());
    EXPECT_TRUE(context.replacements.empty());
    EXPECT_TRUE(context.exported_functions.empty());
    EXPECT_TRUE(context.callbacks.empty());
    EXPECT_TRUE(context.events.empty());
    EXPECT_TRUE(context.hooks.empty());
    // The flag's value in an emptied context is true, not false, so clearing the context must not
    // simply zero it.
    EXPECT_TRUE(context.allow_call_addends);
}

// One section at 0x80000000 of the whole code image, with one function per 16 bytes.
SymbolSection section_of_image(std::uint32_t flags = 0) {
    // In order: flags, offset in the code image, VRAM, size, bss size, functions, relocations.
    SymbolSection section{flags, 0, 0x80000000u, 64, 16, {}, {}};
    // Four functions result, numbered 0 to 3, at offsets 0, 16, 32 and 48. Tests that need an
    // index just past the table therefore use 4.
    for (std::uint32_t offset = 0; offset < 64; offset += 16) {
        section.functions.push_back({offset, 16});
    }
    return section;
}

TEST(ModSymbolFile, header_faults_give_their_status_and_message_and_an_empty_context) {
    const std::vector<std::uint8_t> empty = SymbolFile{}.bytes();
    // The header alone: 12 bytes of magic and version, nine table counts at offsets 12 to 44, and
    // the string data size in the last word.
    ASSERT_EQ(empty.size(), 52u);
    struct Case {
        const char* what;
        std::vector<std::uint8_t> file;
        SymbolFileStatus status;
        std::string printed;
    };
    // With 11 bytes the magic and version are not complete and the file counts as `WrongMagic`;
    // with 12 they are, and the missing counts make it `Malformed`. Several entries start as plain
    // copies of `empty` and get their fault below.
    std::vector<Case> cases{
        {"all counts zero", empty, Ok, ""},
        {"one byte more", empty, Malformed, ""},
        {"version 2", empty, WrongVersion, ""},
        {"11 bytes", {empty.begin(), empty.begin() + 11}, WrongMagic, ""},
        {"12 bytes", {empty.begin(), empty.begin() + 12}, Malformed, ""},
        {"other magic", empty, WrongMagic, ""},
        {"string data size 6", empty, Malformed, "String data size of 6 is not a multiple of 4\n"},
        {"string data past the end", empty, Malformed, ""},
        {"empty", {}, WrongMagic, ""},
    };
    // The numbers 1, 2, 5, 6 and 7 are positions in the list above, so inserting or moving a case
    // there means changing them here. Case 7 claims 4 bytes of string data in a file that ends
    // with its header.
    cases[1].file.push_back(0);
    put_u32le(cases[2].file, SymbolFile::version_offset, 2);
    cases[5].file[7] = 'Z';
    put_u32le(cases[6].file, SymbolFile::string_data_size_offset, 6);
    put_u32le(cases[7].file, SymbolFile::string_data_size_offset, 4);

    for (const Case& c : cases) {
        const Read result = read(c.file);
        EXPECT_EQ(result.status, c.status) << c.what;
        EXPECT_EQ(result.printed, c.printed) << c.what;
        expect_empty(result.context);
    }
}

// Function numbers run on across sections: section 0 holds 0 and 1, section 1 holds 2 and 3. The
// export of function 3 and the callback to function 2 rely on that count.
TEST(ModSymbolFile, sections_and_functions_are_numbered_in_file_order_with_their_words_as_stored) {
    SymbolFile file;
    file.sections.push_back({7, 0, 0x80000000u, 16, 32, {{0, 8}, {8, 8}}, {}});
    // This section starts at offset 16 of the image, so its second function, at 4 with 44 bytes,
    // lies at 16 + 4 = 20 and has 44 / 4 = 11 words.
    file.sections.push_back({0, 16, 0x80000000u, 48, 0, {{0, 4}, {4, 44}}, {}});
    file.exports.push_back({3, "last"});
    file.dependencies.push_back("lib");
    file.dependency_events.push_back({"ready", 0});
    file.callbacks.push_back({0, 2});
    const Read result = read(file.bytes());
    ASSERT_EQ(result.status, Ok) << result.printed;
    EXPECT_EQ(result.printed, "");
    const CodeContext& context = result.context;

    ASSERT_EQ(context.sections.size(), 2u);
    const N64Vantor::CodeSection& first = context.sections[0];
    EXPECT_EQ(first.name, "mod_section_0");
    EXPECT_EQ(context.sections[1].name, "mod_section_1");
    EXPECT_EQ(first.bss_size, 32u);
    EXPECT_TRUE(first.relocatable);
    EXPECT_TRUE(first.fixed_address);
    EXPECT_TRUE(first.globally_loaded);
    EXPECT_EQ(first.bss_section, N64Vantor::no_section);
    EXPECT_FALSE(context.sections[1].fixed_address);
    EXPECT_EQ(context.sections[1].rom_offset, 16u);

    ASSERT_EQ(context.functions.size(), 4u);
    const N64Vantor::CodeFunction& last = context.functions[3];
    EXPECT_EQ(last.vram, 0x80000004u);
    EXPECT_EQ(last.rom_offset, 20u);
    EXPECT_EQ(last.section, 1u);
    EXPECT_EQ(last.name, "last");
    ASSERT_EQ(last.words.size(), 11u);
    // Looking at the words as bytes makes the check independent of the host's byte order: the
    // reader must keep the image's bytes as they lie and not swap them.
    const std::uint8_t* word = reinterpret_cast<const std::uint8_t*>(last.words.data());
    EXPECT_EQ((std::vector<std::uint8_t>{word, word + 4}), (std::vector<std::uint8_t>{21, 22, 23, 24}));
    // Names come from exports, so a function that is not exported has none.
    EXPECT_TRUE(context.functions[0].name.empty());

    // Two functions of different sections at one VRAM, in reading order.
    EXPECT_EQ(context.functions_by_vram.at(0x80000000u), (std::vector<std::uint64_t>{0, 2}));
    EXPECT_EQ(context.exported_functions, (std::vector<std::uint64_t>{3}));
    ASSERT_EQ(context.callbacks.size(), 1u);
    EXPECT_EQ(context.callbacks[0].function_index, 2u);
    EXPECT_EQ(context.code_image.size(), 0u);  // the loader copies the image in
}

TEST(ModSymbolFile, the_two_section_flags_must_agree) {
    // Bit 0 is the fixed address and bit 1 is global loading. Both clear (0) or both set (3, and 7
    // with a further bit) are accepted; 1 and 2 have one without the other and each has its own
    // message.
    const struct {
        std::uint32_t flags;
        std::string printed;
    } cases[] = {
        {0, ""},
        {3, ""},
        {7, ""},
        {1, "Fixed address sections that aren't globally loaded aren't currently supported\n"},
        {2, "A globally loaded section must have a fixed address\n"},
    };
    for (const auto& c : cases) {
        SymbolFile file;
        file.sections.push_back(section_of_image(c.flags));
        const Read result = read(file.bytes());
        // An empty expected message doubles as the mark of a valid file.
        EXPECT_EQ(result.status, c.printed.empty() ? Ok : Malformed) << c.flags;
        EXPECT_EQ(result.printed, c.printed) << c.flags;
    }
}

TEST(ModSymbolFile, relocation_targets_are_the_mod_its_imports_and_events_or_a_game_section) {
    SymbolFile file;
    file.sections.push_back(section_of_image());
    // This section has no code or functions. It is there so that `own_section + 1` names a section
    // that exists.
    file.sections.push_back({0, 0, 0x80100000u, 0, 0, {}, {}});
    // In order: offset in the section, type, target, target section. The target is an offset for
    // the mod's and the game's sections, but an index for imports and events. Type 0x1204 is
    // expected back as 4: just the low byte is kept.
    file.sections[0].relocations = {
        {0x10, 0x1204, 0x20, own_section + 1},
        {0x14, 5, 3, import_target},
        {0x18, 6, 1, event_target},
        {0x1C, 2, 0x44, game_section_rom},
    };
    file.dependencies.push_back("*");
    // Four imports, so that index 3 in the second relocation is the last valid one.
    for (const char* name : {"a", "b", "c", "d"}) {
        file.imports.push_back({name, 0});
    }
    file.events = {"e0", "e1"};
    const Read result = read(file.bytes());
    ASSERT_EQ(result.status, Ok) << result.printed;

    const std::vector<N64Vantor::Relocation>& relocations = result.context.sections[0].relocations;
    ASSERT_EQ(relocations.size(), 4u);
    // The VRAM is the section's address plus the offset, 0x80000000 + 0x10 for the first. The
    // first and last entries both end up with target section 1, one the mod's and one the game's,
    // and `reference` is what keeps them apart.
    const struct {
        std::uint32_t vram;
        std::uint8_t type;
        std::uint16_t section;
        std::uint32_t offset;
        std::uint32_t symbol;
        bool reference;
    } expected[] = {
        {0x80000010u, 4, 1, 0x20, 0, false},
        {0x80000014u, 5, N64Vantor::import_section, 0, 3, true},
        {0x80000018u, 6, N64Vantor::event_section, 0, 1, true},
        {0x8000001Cu, 2, 1, 0x44, 0, true},
    };
    for (std::size_t i = 0; i < relocations.size(); ++i) {
        EXPECT_EQ(relocations[i].vram, expected[i].vram) << i;
        EXPECT_EQ(relocations[i].type, expected[i].type) << i;
        EXPECT_EQ(relocations[i].target_section, expected[i].section) << i;
        EXPECT_EQ(relocations[i].target_offset, expected[i].offset) << i;
        EXPECT_EQ(relocations[i].symbol_index, expected[i].symbol) << i;
        EXPECT_EQ(relocations[i].targets_reference, expected[i].reference) << i;
    }
    EXPECT_EQ(result.context.symbols_by_name.at("e1").index, 1u);
}

TEST(ModSymbolFile, a_relocation_to_a_target_that_does_not_exist_is_refused) {
    // Each index is the first one that does not exist: section 1 of one, import 1 of one, event 2
    // of two. 0x2000 is missing from the map in `read`.
    const struct {
        std::uint32_t target;
        std::uint32_t target_section;
        std::string printed;
    } cases[] = {
        {0, own_section + 1, "Reloc 1 in section 0 references local section 1, but only 1 exist\n"},
        {0, 0x2000,
         "Reloc 1 in section 0 has a target section vrom (00002000) that doesn't match any original "
         "section\n"},
        {1, import_target, "Reloc 1 in section 0 references import 1, but only 1 imports were specified\n"},
        {2, event_target, "Reloc 1 in section 0 references event 2, but only 2 events were specified\n"},
    };
    for (const auto& c : cases) {
        SymbolFile file;
        file.sections.push_back(section_of_image());
        // The first relocation is valid, so the messages must count to the second and say "Reloc
        // 1".
        file.sections[0].relocations = {{0, 4, 0, own_section}, {4, 4, c.target, c.target_section}};
        file.dependencies.push_back("*");
        file.imports.push_back({"f", 0});
        file.events = {"e0", "e1"};
        const Read result = read(file.bytes());
        EXPECT_EQ(result.status, Malformed) << c.printed;
        EXPECT_EQ(result.printed, c.printed);
        expect_empty(result.context);
    }
}

TEST(ModSymbolFile, functions_must_start_and_end_on_a_word) {
    // What must be a multiple of 4 is the sum of the section's and the function's offset: 2 + 2 =
    // 4 passes although neither part is aligned, while 2 + 0 = 2 is refused. The size is checked
    // by itself.
    const struct {
        std::uint32_t section_rom_offset;
        SymbolFunction function;
        std::string printed;
    } cases[] = {
        {2, {2, 8}, ""},
        {2, {0, 8}, "Function 0 in section 0 file offset is not a multiple of 4\n"},
        {0, {4, 6}, "Function 0 in section 0 size is not a multiple of 4\n"},
    };
    for (const auto& c : cases) {
        SymbolFile file;
        file.sections.push_back({0, c.section_rom_offset, 0x80000000u, 32, 0, {c.function}, {}});
        const Read result = read(file.bytes());
        EXPECT_EQ(result.status, c.printed.empty() ? Ok : Malformed) << c.printed;
        EXPECT_EQ(result.printed, c.printed);
    }
}

// Every table checked against the file before it is read: a count that lies names its table.
TEST(ModSymbolFile, a_table_reaching_past_the_end_of_the_file_is_refused_with_its_count) {
    SymbolFile file;
    file.sections.push_back(section_of_image());
    const std::vector<std::uint8_t> valid = file.bytes();
    const std::size_t section_header = SymbolFile::header_size;
    // The first two rows lie in the section's own header, at its function and relocation counts;
    // the rest are counts in the file header. With 2 sections claimed, the file ends after the
    // first one's tables and no second header fits, which is refused without a message. The
    // section limit of 65500 is reported before any section is read.
    const struct {
        std::size_t count_offset;
        std::uint32_t count;
        std::string printed;
    } cases[] = {
        {section_header + 20, 1000, "Failed to read funcs (count: 1000)\n"},
        {section_header + 24, 1000, "Failed to read relocs (count: 1000)\n"},
        {12, 2, ""},
        {12, 0xFFFFFFFFu, "The symbol file has 4294967295 sections, but at most 65500 are supported\n"},
        {16, 1000, "Failed to read dependencies (count: 1000)\n"},
        {20, 1000, "Failed to read imports (count: 1000)\n"},
        {24, 1000, "Failed to read dependency events (count: 1000)\n"},
        {28, 1000, "Failed to read replacements (count: 1000)\n"},
        {32, 1000, "Failed to read exports (count: 1000)\n"},
        {36, 0xFFFFFFFFu, "Failed to read callbacks (count: 4294967295)\n"},
        {40, 1000, "Failed to read events (count: 1000)\n"},
        {44, 1000, "Failed to read hooks (count: 1000)\n"},
    };
    for (const auto& c : cases) {
        // Each case starts from the valid bytes again, so the one overwritten count is the sole
        // fault.
        std::vector<std::uint8_t> bytes = valid;
        put_u32le(bytes, c.count_offset, c.count);
        const Read result = read(bytes);
        EXPECT_EQ(result.status, Malformed) << c.printed;
        EXPECT_EQ(result.printed, c.printed);
        expect_empty(result.context);
    }
}

TEST(ModSymbolFile, a_name_reaching_past_the_string_data_is_refused_with_its_table) {
    SymbolFile file;
    file.sections.push_back({0, 0, 0x80000000u, 8, 0, {{0, 8}}, {}});  // 36 bytes of tables
    file.dependencies.push_back("dep");                                // at 36, size word at 44
    file.imports.push_back({"imp", 0});                                // at 48, size word at 52
    file.dependency_events.push_back({"dev", 0});                      // at 60, size word at 64
    file.exports.push_back({0, "exp"});                                // at 72, size word at 80
    file.events.push_back("evt");                                      // at 84, size word at 88
    const std::vector<std::uint8_t> valid = file.bytes();
    // The unchanged file must read cleanly, or the refusals below would say nothing about the
    // sizes that were changed.
    ASSERT_EQ(read(valid).status, Ok);
    // The string data lies between the header and the tables: five names of three letters, each
    // padded to 4 bytes, make the 20. The offsets noted above count from here.
    const std::size_t tables = SymbolFile::header_size + 20;
    // The names start 4 bytes apart; each size below ends one byte past the 20 bytes of string data.
    const struct {
        // Where the size word lies, counted from `tables`.
        std::size_t size_offset;
        std::uint32_t size;
        std::string printed;
    } cases[] = {
        {44, 21,
         "Dependency 0 has a name start of 0 and size of 21, which extend beyond the string data's total size of "
         "20\n"},
        {52, 17,
         "Import 0 has a name start of 4 and size of 17, which extend beyond the string data's total size of "
         "20\n"},
        {64, 13,
         "Dependency event 0 has a name start of 8 and size of 13, which extend beyond the string data's total "
         "size of 20\n"},
        {80, 9,
         "Export 0 has a name start of 12 and size of 9, which extend beyond the string data's total size of "
         "20\n"},
        {88, 5,
         "Event 0 has a name start of 16 and size of 5, which extend beyond the string data's total size of "
         "20\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> bytes = valid;
        put_u32le(bytes, tables + c.size_offset, c.size);
        const Read result = read(bytes);
        EXPECT_EQ(result.status, Malformed) << c.printed;
        EXPECT_EQ(result.printed, c.printed);
    }

    // A start near 4 GiB does not wrap around.
    std::vector<std::uint8_t> bytes = valid;
    // In 32 bits 0xFFFFFFFF + 2 is 1, which would look as if it ended within the 20 bytes. The sum
    // has to be made in a wider type or the check arranged without it.
    put_u32le(bytes, tables + 84, 0xFFFFFFFFu);
    put_u32le(bytes, tables + 88, 2);
    EXPECT_EQ(read(bytes).printed,
              "Event 0 has a name start of 4294967295 and size of 2, which extend beyond the string data's total size "
              "of 20\n");
}

TEST(ModSymbolFile, repeated_dependencies_and_events_are_recorded_once_and_entries_name_the_record) {
    SymbolFile file;
    file.sections.push_back(section_of_image());
    // The file's dependencies 0 and 1 are both "a" and become record 0; its dependency 2, "b",
    // becomes record 1. What refers to them must be translated through this mapping, so import
    // "g", given as 2, ends up at 1.
    file.dependencies = {"a", "a", "b"};
    file.imports = {{"f", 1}, {"g", 2}};
    // Both "e" entries belong to "a" once the dependencies are merged, so they become one record
    // and "x" becomes record 1. "lost" names a dependency that does not exist; it is left out and
    // the read still succeeds.
    file.dependency_events = {{"e", 0}, {"e", 1}, {"x", 2}, {"lost", 9}};
    file.callbacks = {{1, 0}, {2, 1}};
    const Read result = read(file.bytes());
    ASSERT_EQ(result.status, Ok) << result.printed;
    const CodeContext& context = result.context;

    EXPECT_EQ(context.dependencies, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(context.imports_by_name.size(), 2u);
    EXPECT_EQ(context.dependency_events_by_name.size(), 2u);
    ASSERT_EQ(context.imports.size(), 2u);
    EXPECT_EQ(context.imports[0].dependency, 0u);
    EXPECT_EQ(context.imports[1].dependency, 1u);
    // The outer index is the recorded dependency; the value found by name is the position in
    // `imports`.
    EXPECT_EQ(context.imports_by_name[1].at("g"), 1u);

    ASSERT_EQ(context.dependency_events.size(), 2u);
    EXPECT_EQ(context.dependency_events[1].event_name, "x");
    EXPECT_EQ(context.dependency_events[1].dependency, 1u);
    // Callbacks name the recorded event, not the file's position of it.
    ASSERT_EQ(context.callbacks.size(), 2u);
    EXPECT_EQ(context.callbacks[0].dependency_event, 0u);
    EXPECT_EQ(context.callbacks[1].dependency_event, 1u);

    // The skipped event cannot be listened to.
    file.callbacks.push_back({3, 0});
    // The same file with one more callback now fails as a whole. The message gives the file's own
    // numbers, callback 2 and event 3, not those of the records.
    const Read refused = read(file.bytes());
    EXPECT_EQ(refused.status, Malformed);
    EXPECT_EQ(refused.printed, "Callback 2 is connected to dependency event 3, whose dependency was not specified\n");
}

TEST(ModSymbolFile, exports_name_each_function_once) {
    SymbolFile file;
    file.sections.push_back(section_of_image());
    // Two functions may share the name "f", and each keeps it. What is refused is the reverse,
    // below: one function under two names.
    file.exports = {{0, "f"}, {1, "f"}, {2, "g"}};
    const Read result = read(file.bytes());
    ASSERT_EQ(result.status, Ok) << result.printed;
    EXPECT_EQ(result.context.functions[1].name, "f");
    EXPECT_EQ(result.context.exported_functions, (std::vector<std::uint64_t>{0, 1, 2}));

    file.exports = {{0, "f"}, {0, "g"}};
    EXPECT_EQ(read(file.bytes()).printed, "Function 0 is exported twice (f and g)\n");
}

TEST(ModSymbolFile, indices_past_their_tables_are_refused) {
    using Change = void (*)(SymbolFile&);
    const struct {
        // Adds one entry with a bad index to a file that is valid otherwise. The lambdas capture
        // nothing, so they convert to a plain function pointer.
        Change change;
        std::string printed;
    } cases[] = {
        {[](SymbolFile& f) {
             f.exports.push_back({4, "f"});
         },
         "Export 0 has a function index of 4, but the symbol file only has 4 functions\n"},
        {[](SymbolFile& f) {
             f.hooks.push_back({5, 0x1000, 0x80001000u, 1});
         },
         "Hook 0 has a function index of 5, but the symbol file only has 4 functions\n"},
        {[](SymbolFile& f) {
             f.replacements.push_back({4, 0x1000, 0x80001000u, 0});
         },
         "Replacement 0 has a function index of 4, but the symbol file only has 4 functions\n"},
        {[](SymbolFile& f) {
             f.imports.push_back({"f", 1});
         },
         "Import 0 belongs to dependency 1, but only 1 dependencies were specified\n"},
        {[](SymbolFile& f) {
             f.callbacks.push_back({1, 0});
         },
         "Callback 0 is connected to dependency event 1, but only 1 dependency events were specified\n"},
        {[](SymbolFile& f) {
             f.callbacks.push_back({0, 4});
         },
         "Callback 0 uses function 4, but only 4 functions were specified\n"},
    };
    for (const auto& c : cases) {
        SymbolFile file;
        // This gives 4 functions, and the next two lines one dependency and one event, which are
        // the totals quoted in the messages.
        file.sections.push_back(section_of_image());
        file.dependencies.push_back("lib");
        file.dependency_events.push_back({"e", 0});
        c.change(file);
        const Read result = read(file.bytes());
        EXPECT_EQ(result.status, Malformed) << c.printed;
        EXPECT_EQ(result.printed, c.printed);
        expect_empty(result.context);
    }
}

// Unlike a relocation's target, the game section's ROM address is not turned into a section number
// here; it stays as the file has it. Only the function index is limited by the file's tables, as
// the test before shows.
TEST(ModSymbolFile, replacements_and_hooks_are_kept_as_the_file_gives_them) {
    SymbolFile file;
    file.sections.push_back(section_of_image());
    file.replacements.push_back({3, 0x1000, 0x80001234u, 0xFFFFFFFFu});
    file.hooks.push_back({1, game_section_rom, 0x80400000u, 1});
    file.hooks.push_back({2, 0x1000, 0x80001234u, 0});
    const Read result = read(file.bytes());
    ASSERT_EQ(result.status, Ok) << result.printed;
    ASSERT_EQ(result.context.replacements.size(), 1u);
    const N64Vantor::ReplacementEntry& replacement = result.context.replacements[0];
    EXPECT_EQ(replacement.func_index, 3u);
    EXPECT_EQ(replacement.game_section_rom, 0x1000u);
    EXPECT_EQ(replacement.game_vram, 0x80001234u);
    EXPECT_EQ(replacement.flags, 0xFFFFFFFFu);
    ASSERT_EQ(result.context.hooks.size(), 2u);
    EXPECT_EQ(result.context.hooks[0].game_section_rom, game_section_rom);
    EXPECT_EQ(result.context.hooks[1].func_index, 2u);
}

TEST(ModSymbolFile, every_function_must_lie_inside_the_code_image) {
    // The image is 64 bytes long: 32 + 16 + 16 ends at 64 and passes, 32 + 16 + 20 ends at 68 and
    // does not.
    const struct {
        std::uint32_t section_rom_offset;
        std::uint32_t function_offset;
        std::uint32_t size;
        SymbolFileStatus status;
    } cases[] = {
        {32, 16, 16, Ok},                          // ends exactly at the end
        {32, 16, 20, CodeOutsideImage},            // one word more
        {0, 64, 0, Ok},                            // empty, at the end
        {0xFFFFFFF0u, 0x20, 8, CodeOutsideImage},  // the offset does not wrap to 0x10
        {0, 0, 0xFFFFFFFCu, CodeOutsideImage},     // a size no image backs
    };
    for (const auto& c : cases) {
        SymbolFile file;
        // The section's own size is 0 throughout, even in the accepted cases, so functions are
        // measured against the image and not against their section.
        file.sections.push_back({0, c.section_rom_offset, 0x80000000u, 0, 0, {{c.function_offset, c.size}}, {}});
        const Read result = read(file.bytes());
        EXPECT_EQ(result.status, c.status) << c.section_rom_offset << " " << c.function_offset << " " << c.size;
        // `CodeOutsideImage` is reported through the status alone, with nothing printed.
        EXPECT_EQ(result.printed, "");
        if (c.status != Ok) {
            expect_empty(result.context);
        }
    }

    // Outside the image but malformed later: the file's fault is the one reported.
    SymbolFile file;
    // 68 bytes do not fit the 64 of the image, and the double export is found in a later table. So
    // a function outside the image must not end the read at once; its status is returned only if
    // the remaining tables are valid.
    file.sections.push_back({0, 0, 0x80000000u, 0, 0, {{0, 68}}, {}});
    file.exports = {{0, "f"}, {0, "g"}};
    EXPECT_EQ(read(file.bytes()).status, Malformed);
}

}  // namespace
