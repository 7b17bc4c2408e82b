/*
 * Holds what is known of the graphics microcodes: a compile-time list of descriptors, and two
 * tables that lead from the size and hash of a text or data segment to the descriptors it may
 * belong to. Rows refer to descriptors by pointer into that one list, so two rows name the same
 * microcode exactly when their pointers are equal. The search in gbi_manager.cpp hashes forwards
 * through a segment, so both tables must stay in ascending order of size, also when rows are added
 * at run time.
 */
#include "zorv/gbi_database.h"

#include <algorithm>
#include <initializer_list>

namespace Zorv {
namespace {

// Case matters here, which is why both spellings of the reject suffix are tested below.
constexpr bool contains(std::string_view name, std::string_view part) { return name.find(part) != name.npos; }

// The flags follow from the name: LX/LP, no near clipping, reject, and the two H versions of
// F3DEX2 whose G_SPECIAL_1 rebuilds the matrix.
constexpr GBIDescriptor gbi(std::string_view name, GBIFamily family) {
    // "F3DFLX" needs its own test, as it does not contain "F3DLX". The version 2 names match too:
    // "F3DLX2.fifo 2.05.Rej" gets both the lx and the rej flag.
    const bool lx = contains(name, "F3DLX") || contains(name, "F3DLP") || contains(name, "F3DFLX");
    const bool non = contains(name, ".NoN");
    // "F3DFLX2.fifo 2.03F.ReJ" is spelled so in the table the microcodes are known by.
    const bool rej = contains(name, ".Rej") || contains(name, ".ReJ");
    // The prefix keeps the F3DZEX2 names out. In the table this picks "F3DEX2.fifo 2.04H" and
    // "F3DEX2.NoN.fifo 2.08H".
    const bool h = name.starts_with("F3DEX2") && (contains(name, "2.04H") || contains(name, "2.08H"));
    // Whole names are compared, so plain "F3DEX2.fifo 2.08" does not get point lighting.
    const bool pointLighting =
        name == "F3DEX2.fifo 2.08 (POSLIGHT)" || name == "F3DZEX2.NoN.fifo 2.08I" || name == "F3DZEX2.NoN.fifo 2.08J";
    return {name, family, {lx, non, rej, h}, pointLighting};
}

using enum GBIFamily;

// Names must be unique, since both lookups stop at the first match. Entries of family None can be
// identified, but GBIManager::record installs nothing for them beyond the RDP commands.
constexpr std::array descriptorTable = {
    gbi("2.0D, 04-01-96 (F3D.NoN SDK Unknown)", None),
    gbi("F3DTEX/A 1.23", None),
    gbi("F3DFLX2.fifo 2.03F.ReJ", None),
    gbi("F3DAM2.fifo 2.05", None),
    gbi("F3DEX2.fifo 2.08 (Cruis'n Exotica)", None),
    gbi("F3DEX2.NoN.fifo 2.05 (Acclaim)", None),
    gbi("2.0H, 02-12-97 (S2D)", None),
    gbi("2.0H, 02-12-97 (S2D Variant)", None),
    gbi("2.0H, 02-12-97 (S2D.fifo)", None),
    gbi("2.0H, 02-12-97 (S2D.fifo Variant)", None),
    gbi("2.0D, 04-01-96 (L3D Blast Corps)", None),
    gbi("L3DEX 1.00", None),
    gbi("L3DEX 1.21", None),
    gbi("L3DEX 1.23 (Variant)", None),
    gbi("L3DEX 1.23", None),
    gbi("L3DEX2.fifo 2.05 (Acclaim)", None),
    gbi("ZSortp 0.33", None),

    gbi("2.0D, 04-01-96 (F3D SDK 2.0E)", F3D),
    gbi("2.0D, 04-01-96 (F3D SDK 2.0F)", F3D),
    gbi("2.0G, 09-30-96 (F3D SDK Unknown)", F3D),
    gbi("2.0H, 02-12-97 (F3D SDK Unknown)", F3D),
    gbi("2.0D, 04-01-96 (F3D.fifo SDK 2.0E)", F3D),
    gbi("2.0D, 04-01-96 (F3D.NoN SDK 2.0E)", F3D),
    gbi("2.0G, 09-30-96 (F3D.NoN SDK Unknown)", F3D),
    gbi("2.0D, 04-01-96 (F3D.NoN.fifo SDK 2.0E)", F3D),
    gbi("2.0D, 04-01-96 (F3D Blast Corps)", F3D),
    gbi("2.0D, 04-01-96 (F3D.fifo SM64)", F3D),
    gbi("2.0H, 02-12-97 (F3D.fifo SM64 SH/iQue)", F3D),
    gbi("2.0D, 04-01-96 (F3D.fifo SDK 2.0F)", F3D),
    gbi("2.0G, 09-30-96 (F3D Freaky Boy Proto)", F3D),
    gbi("2.0D, 04-01-96 (F3D WG 3D Hockey)", F3D),

    gbi("SW Version: 2.0G, 09-30-96 (GE007)", F3DGE007),
    gbi("SW Version: Unknown (PD)", F3DPD),
    gbi("SW Version: 2.0D, 04-01-96 (Wave Race)", F3DWaveRace),

    gbi("F3DEX 0.95", F3DEX),
    gbi("F3DLX 0.95", F3DEX),
    gbi("F3DEX 0.96", F3DEX),
    gbi("F3DEX 1.00", F3DEX),
    gbi("F3DLP 0.96.Rej", F3DEX),
    gbi("F3DEX 1.21", F3DEX),
    gbi("F3DEX 1.23 (Variant)", F3DEX),
    gbi("F3DEX 1.21 (Variant)", F3DEX),
    gbi("F3DLX 1.21", F3DEX),
    gbi("F3DLX 1.23 (Variant)", F3DEX),
    gbi("F3DLX 1.21.Rej", F3DEX),
    gbi("F3DLP 1.21.Rej", F3DEX),
    gbi("F3DLX 1.22", F3DEX),
    gbi("F3DEX 1.23", F3DEX),
    gbi("F3DLX 1.23", F3DEX),
    gbi("F3DLX 1.23.Rej", F3DEX),
    gbi("F3DLX 1.23.Rej (Variant)", F3DEX),
    gbi("F3DLP 1.23.Rej", F3DEX),
    gbi("F3DEX.NoN 0.96", F3DEX),
    gbi("F3DEX.NoN 1.00", F3DEX),
    gbi("F3DLX.NoN 1.00", F3DEX),
    gbi("F3DEX.NoN 1.21", F3DEX),
    gbi("F3DEX.NoN 1.22", F3DEX),
    gbi("F3DEX.NoN 1.23 (Variant)", F3DEX),
    gbi("F3DEX.NoN 1.21 (Variant)", F3DEX),
    gbi("F3DLX.NoN 1.21", F3DEX),
    gbi("F3DLX.NoN 1.23 (Variant)", F3DEX),
    gbi("F3DEX.NoN 1.22 (Variant)", F3DEX),
    gbi("F3DEX.NoN 1.23", F3DEX),
    gbi("F3DLX.NoN 1.23", F3DEX),

    gbi("F3DEX2.fifo 2.03", F3DEX2),
    gbi("F3DLX2.fifo 2.03.Rej", F3DEX2),
    gbi("F3DEX2.fifo 2.04", F3DEX2),
    gbi("F3DEX2.fifo 2.04H", F3DEX2),
    gbi("F3DEX2.fifo 2.05", F3DEX2),
    gbi("F3DEX2.fifo 2.05.Rej", F3DEX2),
    gbi("F3DEX2.fifo 2.06.Rej", F3DEX2),
    gbi("F3DLX2.fifo 2.05.Rej", F3DEX2),
    gbi("F3DLX2.fifo 2.06.Rej", F3DEX2),
    gbi("F3DEX2.fifo 2.06", F3DEX2),
    gbi("F3DEX2.fifo 2.07", F3DEX2),
    gbi("F3DEX2.fifo 2.08", F3DEX2),
    gbi("F3DEX2.fifo 2.08.Rej", F3DEX2),
    gbi("F3DLX2.fifo 2.08.Rej", F3DEX2),
    gbi("F3DEX2.fifo 2.08 (POSLIGHT)", F3DEX2),
    gbi("F3DEX2.xbus 2.05", F3DEX2),
    gbi("F3DEX2.xbus 2.07", F3DEX2),
    gbi("F3DLX2.xbus 2.07.Rej", F3DEX2),
    gbi("F3DEX2.xbus 2.08", F3DEX2),
    gbi("F3DLX2.xbus 2.08.Rej", F3DEX2),
    gbi("F3DEX2.NoN.fifo 2.03", F3DEX2),
    gbi("F3DEX2.NoN.fifo 2.04", F3DEX2),
    gbi("F3DEX2.NoN.fifo 2.05", F3DEX2),
    gbi("F3DEX2.NoN.fifo 2.06", F3DEX2),
    gbi("F3DEX2.NoN.fifo 2.07", F3DEX2),
    gbi("F3DEX2.NoN.fifo 2.08", F3DEX2),
    gbi("F3DEX2.NoN.fifo 2.08H", F3DEX2),
    gbi("F3DEX2.NoN.xbus 2.06", F3DEX2),
    gbi("F3DEX2.NoN.xbus 2.08", F3DEX2),

    gbi("F3DZEX2.NoN.fifo 2.06H", F3DZEX2),
    gbi("F3DZEX2.NoN.fifo 2.08I", F3DZEX2),
    gbi("F3DZEX2.NoN.fifo 2.08J", F3DZEX2),

    gbi("S2DEX 1.03", S2DEX),
    gbi("S2DEX 1.05", S2DEX),
    gbi("S2DEX 1.06", S2DEX),
    gbi("S2DEX 1.07", S2DEX),

    gbi("S2DEX2.fifo 2.04", S2DEX2),
    gbi("S2DEX2.fifo 2.05", S2DEX2),
    gbi("S2DEX2.fifo 2.06", S2DEX2),
    gbi("S2DEX2.fifo 2.07", S2DEX2),
    gbi("S2DEX2.fifo 2.05 [Safe]", S2DEX2),
    gbi("S2DEX2.fifo 2.08", S2DEX2),
    gbi("S2DEX2.xbus 2.06", S2DEX2),
    gbi("S2DEX2.xbus 2.08", S2DEX2),

    gbi("L3DEX2.fifo 2.05", L3DEX2),
    gbi("L3DEX2.fifo 2.08", L3DEX2),
};

// Has to be changed along with the table, so a line lost or doubled by accident stops the build.
static_assert(descriptorTable.size() == 110);

// A descriptor by name, checked when the program is compiled.
consteval const GBIDescriptor* named(std::string_view name) {
    // Returns the address of the table's own element, not of a copy: sharedDescriptor compares
    // these pointers.
    for (const GBIDescriptor& descriptor : descriptorTable) {
        if (descriptor.name == name) return &descriptor;
    }
    // A throw reached while a consteval function is evaluated is a compile error, so a misspelt
    // name in a row never gets into the program.
    throw "no microcode of that name";
}

// The list may hold no more descriptors than entry.gbis has room for. Their order in a text row
// matters: when a text and a data row share several, the last one in the text row wins.
GBIDatabaseEntry row(uint32_t size, uint64_t hash, std::initializer_list<const GBIDescriptor*> gbis) {
    GBIDatabaseEntry entry{size, hash};
    for (const GBIDescriptor* descriptor : gbis) entry.gbis[entry.gbiCount++] = descriptor;
    return entry;
}

}  // namespace

// The table has static storage, so the span and pointers into it stay valid for the whole run.
std::span<const GBIDescriptor> gbiDescriptors() { return descriptorTable; }

// The run-time counterpart of named(), for names known only then: an unknown name gives nullptr
// here and does not stop the build.
const GBIDescriptor* findGBIDescriptor(std::string_view name) {
    const auto found = std::find_if(descriptorTable.begin(), descriptorTable.end(),
                                    [name](const GBIDescriptor& descriptor) { return descriptor.name == name; });
    return found != descriptorTable.end() ? &*found : nullptr;
}

// Listed in size order, which the sort at the first manager keeps.
std::vector<GBIDatabaseEntry> gbiTextDatabase = {
    row(0x1390, 0xCF55FAE288BFE48D, {named("F3DEX2.fifo 2.08")}),
    row(0x1408, 0x9C0926F5E466BE70, {named("2.0D, 04-01-96 (F3D SDK 2.0E)")}),
    row(0x1430, 0xAC03DE5B7B1E710F, {named("F3DEX 1.23")}),
    row(0x1430, 0x9A7772037D709388, {named("F3DEX 1.21"), named("F3DEX 1.23 (Variant)")}),
    row(0x18C0, 0x9300F34F3B438634, {named("S2DEX2.fifo 2.08")}),
};

// One segment can belong to several microcodes, and the other segment then decides. The text row
// for "F3DEX 1.21" and "F3DEX 1.23 (Variant)" together with the data row for "F3DEX 1.21" and
// "F3DEX 1.21 (Variant)" leaves only "F3DEX 1.21". Rows of equal size may stand in any order among
// themselves, as their hashes tell them apart.
std::vector<GBIDatabaseEntry> gbiDataDatabase = {
    row(0x390, 0x50EF0DFBD3A8CD0F, {named("S2DEX2.fifo 2.08")}),
    row(0x420, 0x3D4CAB9C82AD3772, {named("F3DEX2.fifo 2.08")}),
    row(0x800, 0x3828B4F75B0A0E6A, {named("F3DEX 1.23")}),
    row(0x800, 0xEEB10D73400213B3, {named("2.0D, 04-01-96 (F3D SDK 2.0E)")}),
    row(0x800, 0x4B5FDED20C137EC1, {named("F3DEX 1.21"), named("F3DEX 1.21 (Variant)")}),
};

// The table must already be sorted by size, as the binary search relies on it.
void addGBIDatabaseEntry(std::vector<GBIDatabaseEntry>& table, const GBIDatabaseEntry& entry) {
    // upper_bound finds the place behind rows of the same size: a new text row of size 0x1430 goes
    // after the two already there and before 0x18C0.
    const auto position = std::upper_bound(table.begin(), table.end(), entry.size,
                                           [](uint32_t size, const GBIDatabaseEntry& row) { return size < row.size; });
    // Inserting may move the rows, so pointers to entries taken earlier must not be used
    // afterwards.
    table.insert(position, entry);
}

}  // namespace Zorv
