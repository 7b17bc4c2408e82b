#pragma once

// The microcodes the renderer knows, and the hashes that recognise them. A task names its
// microcode only by the RDRAM addresses of its text and data segments; a microcode is identified
// by the XXH3-64 of a prefix of each segment. Each table lists, per prefix size and hash, the
// microcodes whose segment starts that way; a microcode is the one named by both its text and its
// data entry.
//
// The tables hold the rows whose hashes are known. A row for another microcode is found by adding
// a measuring entry (hash all ones) of the right size: identification prints the digest it meets
// there.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "zorv/gbi.h"

namespace Zorv {

struct GBIDescriptor {
    std::string_view name;
    GBIFamily family = GBIFamily::None;
    std::array<uint8_t, 4> flags = {};  // the bytes of GBI::databaseFlags
    uint8_t pointLighting = 0;
};

struct GBIDatabaseEntry {
    static constexpr uint64_t measuringHash = ~uint64_t{0};

    uint32_t size = 0;  // bytes of the segment's prefix that are hashed
    uint64_t hash = 0;
    // The microcodes whose segment has this prefix.
    std::array<const GBIDescriptor*, 3> gbis = {};
    uint32_t gbiCount = 0;

    std::span<const GBIDescriptor* const> descriptors() const { return {gbis.data(), gbiCount}; }
};

// Every known microcode, with its family and the flags that follow from its name.
std::span<const GBIDescriptor> gbiDescriptors();
// The descriptor of that name, or null.
const GBIDescriptor* findGBIDescriptor(std::string_view name);

// Sorted by size, ascending, once the first GBI manager exists.
extern std::vector<GBIDatabaseEntry> gbiTextDatabase;
extern std::vector<GBIDatabaseEntry> gbiDataDatabase;

// Adds a row in size order, for a new microcode or a measuring entry. Only before any
// identification runs.
void addGBIDatabaseEntry(std::vector<GBIDatabaseEntry>& table, const GBIDatabaseEntry& entry);

}  // namespace Zorv
