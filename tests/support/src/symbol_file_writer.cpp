/*
 * Serialises a SymbolFile into one byte image: an eight-byte magic, a version and counts, the
 * string data, then the tables. The tables are built first in their own Writer, because writing a
 * name there also grows the string data, whose final size the header must hold. Names appear in
 * the tables as an offset and length into that string data. Integers are 32-bit little-endian, and
 * table order follows the order of the counts in the header.
 */
#include "testsupport/symbol_file_writer.h"

#include <initializer_list>
#include <string_view>
#include <utility>

namespace testsupport {

namespace {

class Writer {
public:
    void word(std::uint32_t value) {
        bytes_.resize(bytes_.size() + 4);
        // put_u32le only overwrites bytes that exist, so the buffer must have grown by four first.
        put_u32le(bytes_, bytes_.size() - 4, value);
    }
    void words(std::initializer_list<std::uint32_t> values) {
        for (const std::uint32_t value : values) {
            word(value);
        }
    }
    // Puts the name into the string data and writes its range.
    void name(std::string_view text) {
        // The offset must be read before the text is appended. The length leaves out the zero
        // padding that keeps the next name on a four-byte boundary: "abc" then "de" give the
        // ranges (0, 3) and (4, 2), and eight bytes of string data.
        words({static_cast<std::uint32_t>(strings_.size()), static_cast<std::uint32_t>(text.size())});
        strings_.append(text);
        strings_.resize((strings_.size() + 3) & ~std::size_t{3});
    }
    std::vector<std::uint8_t>& bytes() { return bytes_; }
    const std::string& strings() const { return strings_; }

private:
    std::vector<std::uint8_t> bytes_;
    std::string strings_;
};

void write_game_functions(Writer& out, const std::vector<SymbolGameFunction>& entries) {
    for (const SymbolGameFunction& entry : entries) {
        out.words({entry.function, entry.section_rom, entry.vram, entry.flags});
    }
}

}  // namespace

void put_u32le(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) {
        // at() throws std::out_of_range when the four bytes don't fit, rather than growing the
        // vector.
        bytes.at(offset + i) = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

std::vector<std::uint8_t> SymbolFile::bytes() const {
    // The tables first, collecting the names; the header and string data go in front of them.
    Writer tables;
    for (const SymbolSection& section : sections) {
        // Function and relocation counts come before the entries, since each section's entries
        // follow its own record directly and vary in number.
        tables.words({section.flags, section.rom_offset, section.vram, section.size, section.bss_size,
                      static_cast<std::uint32_t>(section.functions.size()),
                      static_cast<std::uint32_t>(section.relocations.size())});
        for (const SymbolFunction& function : section.functions) {
            tables.words({function.offset, function.size});
        }
        for (const SymbolRelocation& relocation : section.relocations) {
            tables.words({relocation.offset, relocation.type, relocation.target, relocation.target_section});
        }
    }
    for (const std::string& dependency : dependencies) {
        tables.word(0);
        tables.name(dependency);
    }
    for (const SymbolImport& import : imports) {
        tables.name(import.name);
        tables.word(import.dependency);
    }
    for (const SymbolDependencyEvent& event : dependency_events) {
        tables.name(event.name);
        tables.word(event.dependency);
    }
    write_game_functions(tables, replacements);
    for (const SymbolExport& entry : exports) {
        // Exports put the function ahead of the name, while imports and dependency events put the
        // name first.
        tables.word(entry.function);
        tables.name(entry.name);
    }
    for (const SymbolCallback& callback : callbacks) {
        tables.words({callback.dependency_event, callback.function});
    }
    for (const std::string& event : events) {
        tables.name(event);
    }
    write_game_functions(tables, hooks);

    Writer file;
    file.bytes() = {'N', '6', '4', 'V', 'S', 'Y', 'M', 'S'};
    // The eleven words after the magic make a 52-byte header. With padded string data behind it,
    // the tables also start on a four-byte boundary.
    file.words({version, static_cast<std::uint32_t>(sections.size()), static_cast<std::uint32_t>(dependencies.size()),
                static_cast<std::uint32_t>(imports.size()), static_cast<std::uint32_t>(dependency_events.size()),
                static_cast<std::uint32_t>(replacements.size()), static_cast<std::uint32_t>(exports.size()),
                static_cast<std::uint32_t>(callbacks.size()), static_cast<std::uint32_t>(events.size()),
                static_cast<std::uint32_t>(hooks.size()), static_cast<std::uint32_t>(tables.strings().size())});
    std::vector<std::uint8_t> bytes = std::move(file.bytes());
    // Name offsets count from the start of the string data, not of the file, so they stay valid
    // with the header in front.
    bytes.insert(bytes.end(), tables.strings().begin(), tables.strings().end());
    bytes.insert(bytes.end(), tables.bytes().begin(), tables.bytes().end());
    return bytes;
}

}  // namespace testsupport
