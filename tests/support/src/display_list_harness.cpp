#include "testsupport/display_list_harness.h"

#include <xxhash.h>

#include <stdexcept>
#include <string>

namespace testsupport {
namespace {

void countInterruptCheck() { DisplayListHarness::interruptChecks++; }

}  // namespace

void writeSegment(PhysicalRdram& rdram, std::uint32_t offset, std::uint32_t size, std::uint32_t seed) {
    // xorshift32 from a seed that is never 0.
    std::uint32_t x = seed * 2654435761u | 1u;
    for (std::uint32_t i = 0; i + 4 <= size; i += 4) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        rdram.write32(offset + i, x);
    }
}

std::uint64_t prefixHash(PhysicalRdram& rdram, std::uint32_t offset, std::uint32_t size) {
    return XXH3_64bits(rdram.base() + offset, size);
}

Zorv::GBIDatabaseEntry databaseRow(PhysicalRdram& rdram, std::uint32_t offset, std::uint32_t size,
                                   std::span<const std::string_view> names) {
    Zorv::GBIDatabaseEntry row;
    row.size = size;
    row.hash = names.size() == 0 ? Zorv::GBIDatabaseEntry::measuringHash : prefixHash(rdram, offset, size);
    for (const std::string_view name : names) {
        const Zorv::GBIDescriptor* descriptor = Zorv::findGBIDescriptor(name);
        if (descriptor == nullptr) throw std::invalid_argument("no microcode named " + std::string(name));
        row.gbis.at(row.gbiCount++) = descriptor;
    }
    return row;
}

Microcode teachMicrocode(PhysicalRdram& rdram, std::string_view name, std::uint32_t textAddress,
                         std::uint32_t dataAddress, std::uint32_t textSize, std::uint32_t dataSize) {
    // Every microcode taught in a process has segments of its own.
    static std::uint32_t taught = 0;
    taught++;
    writeSegment(rdram, textAddress, textSize, taught * 2);
    writeSegment(rdram, dataAddress, dataSize, taught * 2 + 1);
    Zorv::addGBIDatabaseEntry(Zorv::gbiTextDatabase, databaseRow(rdram, textAddress, textSize, {name}));
    Zorv::addGBIDatabaseEntry(Zorv::gbiDataDatabase, databaseRow(rdram, dataAddress, dataSize, {name}));
    return {textAddress, dataAddress};
}

DisplayListHarness::DisplayListHarness() : state(rdram.base(), &miIntr, countInterruptCheck, rdram.size()) {
    interruptChecks = 0;
    processor.setState(&state);
    state.shared.workloadQueue = &workloadQueue;
    state.shared.emulatorConfig = &emulatorConfig;
    state.shared.userConfig = &userConfig;
    state.shared.presentQueue = &presentQueue;
    workload().begin(0);
}

DisplayListHarness::~DisplayListHarness() = default;

void DisplayListHarness::useFamily(Zorv::GBIFamily family) {
    processor.useGBI(&processor.gbiManager.record(family), true);
}

void DisplayListHarness::run(std::uint32_t address, std::span<const GBICommand> commands) {
    rdram.writeCommands(address, commands);
    processor.processTask(address);
}

}  // namespace testsupport
