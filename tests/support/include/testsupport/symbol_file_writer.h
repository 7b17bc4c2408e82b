#pragma once

// Mod symbol files ("N64VSYMS", version 1) for tests, built from their records. Names go into
// the string data in the order the tables hold them, each padded to four bytes; counts come from
// the lists. Tests that need a file the records cannot describe (a lying count, a name past the
// string data, bytes after the end) change words of the written bytes with `put_u32le`.
//
//   testsupport::SymbolFile file;
//   file.sections.push_back({.flags = 0, .rom_offset = 0, .vram = 0x80000000, .size = 8,
//                            .functions = {{0, 8}}});
//   file.exports.push_back({0, "entry"});
//   const std::vector<std::uint8_t> bytes = file.bytes();

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct SymbolFunction {
    std::uint32_t offset = 0;  // within its section
    std::uint32_t size = 0;
};

struct SymbolRelocation {
    std::uint32_t offset = 0;  // within its section
    std::uint32_t type = 0;
    std::uint32_t target = 0;          // offset in the target section, or an import or event index
    std::uint32_t target_section = 0;  // game section ROM address, 0x80000000 + own section, or 0xFFFFFFFE/D
};

struct SymbolSection {
    std::uint32_t flags = 0;
    std::uint32_t rom_offset = 0;
    std::uint32_t vram = 0;
    std::uint32_t size = 0;
    std::uint32_t bss_size = 0;
    std::vector<SymbolFunction> functions;
    std::vector<SymbolRelocation> relocations;
};

struct SymbolImport {
    std::string name;
    std::uint32_t dependency = 0;
};

struct SymbolDependencyEvent {
    std::string name;
    std::uint32_t dependency = 0;
};

// A replacement or a hook.
struct SymbolGameFunction {
    std::uint32_t function = 0;
    std::uint32_t section_rom = 0;
    std::uint32_t vram = 0;
    std::uint32_t flags = 0;
};

struct SymbolExport {
    std::uint32_t function = 0;
    std::string name;
};

struct SymbolCallback {
    std::uint32_t dependency_event = 0;
    std::uint32_t function = 0;
};

struct SymbolFile {
    // Header words.
    static constexpr std::size_t version_offset = 8;
    static constexpr std::size_t string_data_size_offset = 48;
    static constexpr std::size_t header_size = 52;

    std::uint32_t version = 1;
    std::vector<SymbolSection> sections;
    std::vector<std::string> dependencies;
    std::vector<SymbolImport> imports;
    std::vector<SymbolDependencyEvent> dependency_events;
    std::vector<SymbolGameFunction> replacements;
    std::vector<SymbolExport> exports;
    std::vector<SymbolCallback> callbacks;
    std::vector<std::string> events;
    std::vector<SymbolGameFunction> hooks;

    std::vector<std::uint8_t> bytes() const;
};

void put_u32le(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value);

}  // namespace testsupport
