/*
 * Reads a mod's symbol file into a CodeContext and takes the words of its functions from a
 * separate code image. read_mod_symbols checks the magic and the version, then SymbolFileReader
 * goes through the file once: header, string data, then the tables, with position_ marking how far
 * it has come. Later tables name functions, dependencies and dependency events by index, so the
 * read order is both the file's order and the one the lookups need. Relocations come before the
 * imports and events they name and are checked against the header's counts instead. A result other
 * than Ok leaves the context empty.
 */
#include "vantor/mods/symbol_file.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace N64Vantor {

namespace {

// Eight bytes without a terminator; the version word follows at byte 8.
constexpr std::string_view file_magic = "N64VSYMS";
constexpr std::uint32_t file_version = 1;
constexpr std::size_t magic_and_version_size = 12;
// The 12 bytes of magic and version plus ten words: 12 + 10 * 4 = 52.
constexpr std::size_t header_size = 52;

// Bytes of one entry of each table.
constexpr std::size_t section_header_size = 28;
// Two words: the offset within the section and the size in bytes.
constexpr std::size_t function_entry_size = 8;
// Four words: the offset within the section, the type, the target and the target section.
constexpr std::size_t relocation_entry_size = 16;
// Three words, of which the reader uses the last two, the name's start and size.
constexpr std::size_t dependency_entry_size = 12;
// The name's start and size, then the position of its dependency in the dependency table.
// Dependency events have the same layout.
constexpr std::size_t import_entry_size = 12;
constexpr std::size_t dependency_event_entry_size = 12;
// Four words, as in a hook entry, which lets read_game_function_entries read both tables.
constexpr std::size_t replacement_entry_size = 16;
// The function's index, then the name's start and size.
constexpr std::size_t export_entry_size = 12;
constexpr std::size_t callback_entry_size = 8;
constexpr std::size_t event_entry_size = 8;
constexpr std::size_t hook_entry_size = 16;

// read_sections accepts this bit and the next one together or not at all: of the values 0 to 3 in
// these bits, 0 and 3 pass while 1 and 2 are refused.
constexpr std::uint32_t section_fixed_address = 1u << 0;
constexpr std::uint32_t section_globally_loaded = 1u << 1;

// A relocation's target-section word.
constexpr std::uint32_t import_target = 0xFFFFFFFEu;
constexpr std::uint32_t event_target = 0xFFFFFFFDu;
// The import and event values have this bit set too, so they must be tested before it. The section
// number is in the low 16 bits: 0x80000003 means the mod's section 3.
constexpr std::uint32_t own_section_target = 1u << 31;

// Sections are numbered in 16 bits, and the translator gives the numbers from here on meanings
// of their own, so a mod's sections must stay below it.
constexpr std::size_t max_sections = 65500;

// Putting the bytes together one by one reads little-endian on every host and needs no alignment.
// The casts come before the shifts so that the top byte is shifted as an unsigned value.
std::uint32_t load_u32(const std::uint8_t* bytes) {
    return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
           std::uint32_t{bytes[3]} << 24;
}

// Reads up to byte 51 without a check, so the caller must first make sure that the file holds
// header_size bytes. The first 12 bytes are skipped because read_mod_symbols has already tested
// them.
struct Header {
    explicit Header(const std::uint8_t* file)
        : sections(load_u32(file + 12)),
          dependencies(load_u32(file + 16)),
          imports(load_u32(file + 20)),
          dependency_events(load_u32(file + 24)),
          replacements(load_u32(file + 28)),
          exports(load_u32(file + 32)),
          callbacks(load_u32(file + 36)),
          events(load_u32(file + 40)),
          hooks(load_u32(file + 44)),
          string_data_size(load_u32(file + 48)) {}

    std::uint32_t sections;
    std::uint32_t dependencies;
    std::uint32_t imports;
    std::uint32_t dependency_events;
    std::uint32_t replacements;
    std::uint32_t exports;
    std::uint32_t callbacks;
    std::uint32_t events;
    std::uint32_t hooks;
    // In bytes, unlike the numbers of entries above.
    std::uint32_t string_data_size;
};

// A table of the file, known to lie wholly inside it.
struct Table {
    // Points into the file's bytes and does not own them, so a table is usable only while they
    // exist.
    const std::uint8_t* data = nullptr;
    std::size_t entry_size = 0;
    std::uint32_t count = 0;

    // Does no range check: `entry` must be below `count` and the word must lie within the entry.
    // Word 1 of entry 2 in a table of 12-byte entries is at byte 2 * 12 + 4 = 28.
    std::uint32_t word(std::size_t entry, std::size_t index) const {
        return load_u32(data + entry * entry_size + index * 4);
    }
};

// One pass over the tables after the header, in file order, filling the context as it goes.
class SymbolFileReader {
public:
    // Keeps views and references, not copies, so the arguments must outlive the reader.
    SymbolFileReader(std::span<const std::uint8_t> file, std::span<const std::uint8_t> code_image,
                     const vantor::SectionRomMap& game_sections, CodeContext& context)
        : file_(file), code_image_(code_image), game_sections_(game_sections), context_(context) {}

    bool read_tables();
    // Found while reading the functions, but reported only once the whole file has read well.
    bool code_outside_image() const { return code_outside_image_; }

private:
    // The next `count` entries, or none when they do not all fit in the file.
    std::optional<Table> take(std::uint32_t count, std::size_t entry_size);
    // At most `count`: what the rest of the file can hold, so a lying count reserves nothing.
    std::size_t room_for(std::uint32_t count, std::size_t entry_size) const;
    // `take`, reporting a table that does not fit by its name.
    std::optional<Table> take_table(std::uint32_t count, std::size_t entry_size, const char* table_name);
    // A name of the string data; `format` reports one that reaches past it.
    std::optional<std::string_view> name(const char* format, std::size_t entry, std::uint32_t start,
                                         std::uint32_t size) const;
    // `use`(entry, name) for each entry, whose name range starts at word `start_word`, until a
    // name reaches past the string data or `use` gives false.
    template <typename Use>
    bool for_each_name(const Table& table, std::size_t start_word, const char* format, Use use) const;
    void reserve_lists();
    bool read_sections();
    bool read_functions(std::size_t section_index, const Table& table);
    bool read_relocations(std::size_t section_index, const Table& table);
    bool read_dependencies();
    bool read_imports();
    bool read_dependency_events();
    bool read_game_function_entries(std::uint32_t count, std::size_t entry_size, const char* table_name,
                                    const char* kind, std::vector<GameFunctionEntry>& out);
    bool read_exports();
    bool read_callbacks();
    bool read_events();

    std::span<const std::uint8_t> file_;
    std::span<const std::uint8_t> code_image_;
    const vantor::SectionRomMap& game_sections_;
    CodeContext& context_;
    // Empty until read_tables knows that the file is long enough for a header.
    std::optional<Header> header_;
    std::string_view strings_;
    // Never exceeds file_.size(), which keeps the subtractions in take and room_for from wrapping
    // around.
    std::size_t position_ = 0;
    bool code_outside_image_ = false;
    // By position in the file: the recorded dependency, and the recorded dependency event (none
    // when its dependency does not exist).
    std::vector<std::uint64_t> dependency_of_entry_;
    std::vector<std::optional<std::uint64_t>> dependency_event_of_entry_;
};

std::optional<Table> SymbolFileReader::take(std::uint32_t count, std::size_t entry_size) {
    // Multiplied in 64 bits, because a count from the file can overflow 32: 0x20000000 entries of
    // 8 bytes are 2^32 bytes, which would come out as 0. A count of zero succeeds with an empty
    // table.
    const std::uint64_t bytes = std::uint64_t{count} * entry_size;
    if (bytes > file_.size() - position_) {
        return std::nullopt;
    }
    const Table table{file_.data() + position_, entry_size, count};
    position_ += bytes;
    return table;
}

std::size_t SymbolFileReader::room_for(std::uint32_t count, std::size_t entry_size) const {
    // With 100 bytes left and entries of 28, a count of 1000000 reserves room for 3.
    return std::min<std::size_t>(count, (file_.size() - position_) / entry_size);
}

std::optional<std::string_view> SymbolFileReader::name(const char* format, std::size_t entry, std::uint32_t start,
                                                       std::uint32_t size) const {
    // The sum is made in 64 bits so that a start near the top of the 32-bit range cannot wrap to a
    // small number. A name may end exactly at the end of the string data.
    if (std::uint64_t{start} + size > strings_.size()) {
        // The format must take %zu, %u, %u and %zu in this order, which the compiler cannot check
        // through a parameter.
        std::printf(format, entry, start, size, strings_.size());
        return std::nullopt;
    }
    // A view into the file, to be copied by whoever keeps the name for longer.
    return strings_.substr(start, size);
}

std::optional<Table> SymbolFileReader::take_table(std::uint32_t count, std::size_t entry_size, const char* table_name) {
    std::optional<Table> table = take(count, entry_size);
    if (!table) {
        std::printf("Failed to read %s (count: %zu)\n", table_name, std::size_t{count});
    }
    return table;
}

// `use` gets the entry's index as well as its name, so that it can read further words of the same
// entry. Entries handled before a failure stay in the context until read_mod_symbols resets it.
template <typename Use>
bool SymbolFileReader::for_each_name(const Table& table, std::size_t start_word, const char* format, Use use) const {
    for (std::size_t i = 0; i < table.count; ++i) {
        const std::optional<std::string_view> entry_name =
            name(format, i, table.word(i, start_word), table.word(i, start_word + 1));
        if (!entry_name || !use(i, *entry_name)) {
            return false;
        }
    }
    return true;
}

bool SymbolFileReader::read_tables() {
    if (file_.size() < header_size) {
        return false;
    }
    header_.emplace(file_.data());
    if (header_->string_data_size % 4 != 0) {
        std::printf("String data size of %zu is not a multiple of 4\n", std::size_t{header_->string_data_size});
        return false;
    }
    // The size check above keeps this subtraction from wrapping.
    if (header_->string_data_size > file_.size() - header_size) {
        return false;
    }
    strings_ = {reinterpret_cast<const char*>(file_.data()) + header_size, header_->string_data_size};
    // The tables begin after the strings: with 16 bytes of string data, at byte 68.
    position_ = header_size + header_->string_data_size;

    // Has to wait for position_, since room_for measures what is left of the file from there.
    reserve_lists();
    // The chain stops at the first table that fails. The last condition refuses a file with bytes
    // left over after the hooks.
    return read_sections() && read_dependencies() && read_imports() && read_dependency_events() &&
           read_game_function_entries(header_->replacements, replacement_entry_size, "replacements", "Replacement",
                                      context_.replacements) &&
           read_exports() && read_callbacks() && read_events() &&
           read_game_function_entries(header_->hooks, hook_entry_size, "hooks", "Hook", context_.hooks) &&
           position_ == file_.size();
}

// Each list is limited by the whole rest of the file, not by its own share, so these are upper
// bounds. The functions get no reservation here, as their counts stand in the section headers and
// not in the file header.
void SymbolFileReader::reserve_lists() {
    context_.sections.reserve(room_for(header_->sections, section_header_size));
    context_.dependencies.reserve(room_for(header_->dependencies, dependency_entry_size));
    context_.dependencies_by_name.reserve(room_for(header_->dependencies, dependency_entry_size));
    context_.imports.reserve(room_for(header_->imports, import_entry_size));
    context_.dependency_events.reserve(room_for(header_->dependency_events, dependency_event_entry_size));
    context_.replacements.reserve(room_for(header_->replacements, replacement_entry_size));
    context_.exported_functions.reserve(room_for(header_->exports, export_entry_size));
    context_.callbacks.reserve(room_for(header_->callbacks, callback_entry_size));
    context_.events.reserve(room_for(header_->events, event_entry_size));
    context_.hooks.reserve(room_for(header_->hooks, hook_entry_size));
}

bool SymbolFileReader::read_sections() {
    if (header_->sections > max_sections) {
        std::printf("The symbol file has %u sections, but at most %zu are supported\n", header_->sections,
                    max_sections);
        return false;
    }
    // The headers do not form one table: each is followed by the functions and then the
    // relocations of its section, so they are taken one at a time. A section with 2 functions and
    // 1 relocation takes up 28 + 2 * 8 + 16 = 60 bytes.
    for (std::size_t i = 0; i < header_->sections; ++i) {
        const std::optional<Table> section_header = take(1, section_header_size);
        if (!section_header) {
            return false;
        }
        const std::uint32_t flags = section_header->word(0, 0);
        // Added before its functions and relocations are read, because those methods find the
        // section by its index. The reference holds until the next section is added.
        CodeSection& section = context_.sections.emplace_back();
        section.rom_offset = section_header->word(0, 1);
        section.vram = section_header->word(0, 2);
        section.size = section_header->word(0, 3);
        section.bss_size = section_header->word(0, 4);
        // The header gives no name, so one is made from the index, starting with "mod_section_0".
        section.name = "mod_section_" + std::to_string(i);
        section.relocatable = true;
        section.fixed_address = (flags & section_fixed_address) != 0;
        section.globally_loaded = (flags & section_globally_loaded) != 0;
        if (section.fixed_address && !section.globally_loaded) {
            std::puts("Fixed address sections that aren't globally loaded aren't currently supported");
            return false;
        }
        if (section.globally_loaded && !section.fixed_address) {
            std::puts("A globally loaded section must have a fixed address");
            return false;
        }

        const std::uint32_t function_count = section_header->word(0, 5);
        const std::uint32_t relocation_count = section_header->word(0, 6);
        const std::optional<Table> functions = take(function_count, function_entry_size);
        if (!functions) {
            std::printf("Failed to read funcs (count: %d)\n", static_cast<int>(function_count));
            return false;
        }
        // Taken before the functions are decoded, so a relocation table that does not fit fails
        // the section before a function of it is recorded.
        const std::optional<Table> relocations = take(relocation_count, relocation_entry_size);
        if (!relocations) {
            std::printf("Failed to read relocs (count: %d)\n", static_cast<int>(relocation_count));
            return false;
        }
        if (!read_functions(i, *functions) || !read_relocations(i, *relocations)) {
            return false;
        }
    }
    return true;
}

bool SymbolFileReader::read_functions(std::size_t section_index, const Table& table) {
    const CodeSection& section = context_.sections[section_index];
    for (std::size_t j = 0; j < table.count; ++j) {
        const std::uint32_t offset = table.word(j, 0);
        const std::uint32_t size = table.word(j, 1);
        // Both parts come from the file, so they are added in 64 bits and the test against the
        // image below sees the true sum. A section at 0x100 with a function at offset 8 gives
        // 0x108.
        const std::uint64_t image_offset = std::uint64_t{section.rom_offset} + offset;
        // The code is copied as 4-byte words, so both the start and the size must be multiples of
        // 4.
        if (image_offset % 4 != 0) {
            std::printf("Function %zu in section %zu file offset is not a multiple of 4\n", j, section_index);
            return false;
        }
        if (size % 4 != 0) {
            std::printf("Function %zu in section %zu size is not a multiple of 4\n", j, section_index);
            return false;
        }

        // The number counts through the whole mod and not per section: if section 0 has 3
        // functions, the first of section 1 is number 3. Exports, callbacks, replacements and
        // hooks use these numbers.
        const std::uint64_t number = context_.functions.size();
        CodeFunction& function = context_.functions.emplace_back();
        function.vram = section.vram + offset;
        function.rom_offset = static_cast<std::uint32_t>(image_offset);
        // Fits in 16 bits because read_sections refused more than max_sections.
        function.section = static_cast<std::uint16_t>(section_index);
        // Words are taken only from inside the image, so a size the image cannot back never
        // reserves memory.
        if (image_offset + size <= code_image_.size()) {
            function.words.resize(size / 4);
            // An empty function may have no storage to point to, and memcpy must not be given a
            // null pointer even for zero bytes. The bytes are copied unswapped, so the words keep
            // the image's byte order.
            if (size != 0) {
                std::memcpy(function.words.data(), code_image_.data() + image_offset, size);
            }
        } else {
            // The reading goes on with no words for this function, so a later error in the file is
            // still reported as Malformed.
            code_outside_image_ = true;
        }
        // Functions can share an address, so each address keeps a list of numbers.
        context_.functions_by_vram[function.vram].push_back(number);
    }
    return true;
}

bool SymbolFileReader::read_relocations(std::size_t section_index, const Table& table) {
    CodeSection& section = context_.sections[section_index];
    // The table is known to lie inside the file, so its count is backed by real bytes. Fields that
    // a branch below does not set keep their defaults.
    section.relocations.resize(table.count);
    for (std::size_t j = 0; j < table.count; ++j) {
        Relocation& relocation = section.relocations[j];
        relocation.vram = section.vram + table.word(j, 0);
        // Only the low byte of the type word is used.
        relocation.type = static_cast<std::uint8_t>(table.word(j, 1) & 0xFFu);
        const std::uint32_t target = table.word(j, 2);
        const std::uint32_t target_section = table.word(j, 3);

        if (target_section == event_target || target_section == import_target) {
            const bool event = target_section == event_target;
            // Neither table has been read yet, so the limit is the count that the header
            // announces. If the table later turns out not to fit, the whole file fails.
            const std::uint32_t count = event ? header_->events : header_->imports;
            if (target >= count) {
                std::printf("Reloc %zu in section %zu references %s %u, but only %zu %s were specified\n", j,
                            section_index, event ? "event" : "import", target, std::size_t{count},
                            event ? "events" : "imports");
                return false;
            }
            relocation.target_section = event ? event_section : import_section;
            // An import or event is named by its position in its table, so it gets a symbol index
            // and no target offset.
            relocation.symbol_index = target;
            relocation.targets_reference = true;
        } else if ((target_section & own_section_target) != 0) {
            // Bits 16 to 30 are dropped.
            const std::uint16_t own_section = static_cast<std::uint16_t>(target_section & 0xFFFFu);
            // Compared with the header's count and not with the sections read so far, since a
            // relocation may point into a later section.
            if (own_section >= header_->sections) {
                std::printf("Reloc %zu in section %zu references local section %u, but only %zu exist\n", j,
                            section_index, unsigned{own_section}, std::size_t{header_->sections});
                return false;
            }
            // targets_reference is not set here, which sets the mod's own sections apart from
            // imports, events and game sections.
            relocation.target_section = own_section;
            relocation.target_offset = target;
        } else {
            // With bit 31 clear, the word is the ROM address of a game section, and the map turns
            // it into that section's number.
            const auto game_section = game_sections_.find(target_section);
            if (game_section == game_sections_.end()) {
                std::printf(
                    "Reloc %zu in section %zu has a target section vrom (%08X) that doesn't match any original "
                    "section\n",
                    j, section_index, target_section);
                return false;
            }
            relocation.target_section = game_section->second;
            relocation.target_offset = target;
            relocation.targets_reference = true;
        }
    }
    return true;
}

bool SymbolFileReader::read_dependencies() {
    const std::optional<Table> table = take_table(header_->dependencies, dependency_entry_size, "dependencies");
    if (!table) {
        return false;
    }
    // Other tables name a dependency by its position in the file, which repeated ids make differ
    // from its record. If "a" and "b" are records 0 and 1, the entries "a", "b", "a" give {0, 1,
    // 0}.
    dependency_of_entry_.reserve(table->count);
    return for_each_name(*table, 1,
                         "Dependency %zu has a name start of %u and size of %u, which extend beyond the string data's "
                         "total size of %zu\n",
                         [this](std::size_t, std::string_view id) {
                             // A repeated id is recorded once; its entries all name that record.
                             context_.add_dependency(id);
                             dependency_of_entry_.push_back(context_.dependencies_by_name.find(id)->second);
                             return true;
                         });
}

bool SymbolFileReader::read_imports() {
    const std::optional<Table> table = take_table(header_->imports, import_entry_size, "imports");
    return table &&
           for_each_name(
               *table, 0,
               "Import %zu has a name start of %u and size of %u, which extend beyond the string data's total size of "
               "%zu\n",
               [this, &table](std::size_t i, std::string_view import_name) {
                   // A position in the dependency table, which dependency_of_entry_ turns into the
                   // recorded dependency below.
                   const std::uint32_t dependency = table->word(i, 2);
                   if (dependency >= dependency_of_entry_.size()) {
                       std::printf("Import %zu belongs to dependency %u, but only %zu dependencies were specified\n", i,
                                   dependency, dependency_of_entry_.size());
                       return false;
                   }
                   // Called once for each entry in file order, as relocations name imports by
                   // their position in this table.
                   context_.add_import(import_name, dependency_of_entry_[dependency]);
                   return true;
               });
}

bool SymbolFileReader::read_dependency_events() {
    const std::optional<Table> table =
        take_table(header_->dependency_events, dependency_event_entry_size, "dependency events");
    if (!table) {
        return false;
    }
    dependency_event_of_entry_.reserve(table->count);
    return for_each_name(*table, 0,
                         "Dependency event %zu has a name start of %u and size of %u, which extend beyond the string "
                         "data's total size of %zu\n",
                         [this, &table](std::size_t i, std::string_view event_name) {
                             // An event of a dependency that does not exist is skipped; only a callback on it fails.
                             const std::uint32_t dependency = table->word(i, 2);
                             std::uint64_t index = 0;
                             // The range test has to come first, since it guards the lookup in the
                             // call after it. The call reports success and writes the record's
                             // number to `index`.
                             if (dependency < dependency_of_entry_.size() &&
                                 context_.add_dependency_event(event_name, dependency_of_entry_[dependency], index)) {
                                 dependency_event_of_entry_.emplace_back(index);
                             } else {
                                 // The empty slot must be stored too, or the later entries would
                                 // move down and callbacks would reach the wrong event.
                                 dependency_event_of_entry_.emplace_back(std::nullopt);
                             }
                             return true;
                         });
}

bool SymbolFileReader::read_game_function_entries(std::uint32_t count, std::size_t entry_size, const char* table_name,
                                                  const char* kind, std::vector<GameFunctionEntry>& out) {
    const std::optional<Table> table = take_table(count, entry_size, table_name);
    if (!table) {
        return false;
    }
    for (std::size_t i = 0; i < table->count; ++i) {
        const GameFunctionEntry entry{table->word(i, 0), table->word(i, 1), table->word(i, 2), table->word(i, 3)};
        // The sections have all been read by now, so functions.size() is the final count. With 5
        // functions, index 4 passes and 5 fails.
        if (entry.func_index >= context_.functions.size()) {
            std::printf("%s %zu has a function index of %u, but the symbol file only has %zu functions\n", kind, i,
                        entry.func_index, context_.functions.size());
            return false;
        }
        out.push_back(entry);
    }
    return true;
}

bool SymbolFileReader::read_exports() {
    const std::optional<Table> table = take_table(header_->exports, export_entry_size, "exports");
    if (!table) {
        return false;
    }
    for (std::size_t i = 0; i < table->count; ++i) {
        const std::uint32_t function_index = table->word(i, 0);
        if (function_index >= context_.functions.size()) {
            std::printf("Export %zu has a function index of %u, but the symbol file only has %zu functions\n", i,
                        function_index, context_.functions.size());
            return false;
        }
        const std::optional<std::string_view> export_name = name(
            "Export %zu has a name start of %u and size of %u, which extend beyond the string data's total size "
            "of %zu\n",
            i, table->word(i, 1), table->word(i, 2));
        if (!export_name) {
            return false;
        }
        CodeFunction& function = context_.functions[function_index];
        // Functions are recorded without a name and get one here, so a name that is already set
        // means an earlier export of the same function.
        if (!function.name.empty()) {
            // The new name is a view without a terminator, so it is printed with an explicit
            // length.
            std::printf("Function %u is exported twice (%s and %.*s)\n", function_index, function.name.c_str(),
                        static_cast<int>(export_name->size()), export_name->data());
            return false;
        }
        // The list keeps the function's number, while the name is kept in the function itself.
        context_.exported_functions.push_back(function_index);
        function.name = *export_name;
    }
    return true;
}

bool SymbolFileReader::read_callbacks() {
    const std::optional<Table> table = take_table(header_->callbacks, callback_entry_size, "callbacks");
    if (!table) {
        return false;
    }
    for (std::size_t i = 0; i < table->count; ++i) {
        const std::uint32_t dependency_event = table->word(i, 0);
        const std::uint32_t function_index = table->word(i, 1);
        if (dependency_event >= dependency_event_of_entry_.size()) {
            std::printf(
                "Callback %zu is connected to dependency event %u, but only %zu dependency events were specified\n", i,
                dependency_event, dependency_event_of_entry_.size());
            return false;
        }
        if (function_index >= context_.functions.size()) {
            std::printf("Callback %zu uses function %u, but only %zu functions were specified\n", i, function_index,
                        context_.functions.size());
            return false;
        }
        // The position in the file leads to the recorded event. With slots {0, none, 1}, a
        // callback on entry 2 is connected to event 1, and one on entry 1 fails because its slot
        // is empty.
        const std::optional<std::uint64_t> recorded = dependency_event_of_entry_[dependency_event];
        if (!recorded) {
            std::printf("Callback %zu is connected to dependency event %u, whose dependency was not specified\n", i,
                        dependency_event);
            return false;
        }
        context_.add_callback(*recorded, function_index);
    }
    return true;
}

bool SymbolFileReader::read_events() {
    const std::optional<Table> table = take_table(header_->events, event_entry_size, "events");
    // take_table wants as many entries as the header announced, the same count that
    // read_relocations used as its limit for event targets.
    return table && for_each_name(*table, 0,
                                  "Event %zu has a name start of %u and size of %u, which extend beyond the string "
                                  "data's total size of %zu\n",
                                  [this](std::size_t, std::string_view event_name) {
                                      context_.add_event(event_name);
                                      return true;
                                  });
}

}  // namespace

SymbolFileStatus read_mod_symbols(std::span<const std::uint8_t> symbol_file, std::span<const std::uint8_t> code_image,
                                  const vantor::SectionRomMap& game_sections, CodeContext& context) {
    // Cleared first, so that the early returns below leave nothing from an earlier use of the
    // context.
    context = CodeContext{};
    // The size is tested first because the memcmp and the version read below need these 12 bytes.
    if (symbol_file.size() < magic_and_version_size ||
        std::memcmp(symbol_file.data(), file_magic.data(), file_magic.size()) != 0) {
        return SymbolFileStatus::WrongMagic;
    }
    if (load_u32(symbol_file.data() + file_magic.size()) != file_version) {
        return SymbolFileStatus::WrongVersion;
    }

    SymbolFileReader reader{symbol_file, code_image, game_sections, context};
    if (!reader.read_tables()) {
        // Drops what was recorded before the failure, as the tables are written straight into the
        // context.
        context = CodeContext{};
        return SymbolFileStatus::Malformed;
    }
    // Asked after read_tables has succeeded, so a file that is malformed and also has code outside
    // the image counts as Malformed.
    if (reader.code_outside_image()) {
        context = CodeContext{};
        return SymbolFileStatus::CodeOutsideImage;
    }
    return SymbolFileStatus::Ok;
}

}  // namespace N64Vantor
