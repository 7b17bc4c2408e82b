/*
 * Lets tests run display lists against an emulated memory. Segments are filled with repeatable
 * pseudo-random words, and their hashes are entered in the microcode databases under a chosen
 * name, so that the made-up bytes are recognised as that microcode. The harness object joins the
 * interpreter state to its own queues and settings, then writes commands to memory and has the
 * processor work through them.
 */
#include "testsupport/display_list_harness.h"

#include <xxhash.h>

#include <stdexcept>
#include <string>

namespace testsupport {
namespace {

// A plain function can be handed over as the callback but carries no object, so the count lives in
// a static member.
void countInterruptCheck() { DisplayListHarness::interruptChecks++; }

}  // namespace

namespace {

void writeSegmentIn(Rdram& memory, std::uint32_t offset, std::uint32_t size, std::uint32_t seed) {
    // xorshift32 from a seed that is never 0.
    std::uint32_t x = seed * 2654435761u | 1u;
    // Whole words only: with a size of 10, 8 bytes are written and the last 2 keep their contents.
    for (std::uint32_t i = 0; i + 4 <= size; i += 4) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        memory.write_u32(kseg0_base + offset + i, x);
    }
}

Zorv::GBIDatabaseEntry databaseRowIn(Rdram& memory, std::uint32_t offset, std::uint32_t size,
                                     std::span<const std::string_view> names) {
    Zorv::GBIDatabaseEntry row;
    row.size = size;
    // The hash is taken from memory as it stands, so the segment has to be written before its row
    // is made. A row without names gets the measuring marker instead of a hash.
    row.hash = names.size() == 0 ? Zorv::GBIDatabaseEntry::measuringHash : XXH3_64bits(memory.base() + offset, size);
    for (const std::string_view name : names) {
        const Zorv::GBIDescriptor* descriptor = Zorv::findGBIDescriptor(name);
        if (descriptor == nullptr) throw std::invalid_argument("no microcode named " + std::string(name));
        row.gbis.at(row.gbiCount++) = descriptor;
    }
    return row;
}

}  // namespace

void writeSegment(PhysicalRdram& rdram, std::uint32_t offset, std::uint32_t size, std::uint32_t seed) {
    writeSegmentIn(rdram.memory(), offset, size, seed);
}

std::uint64_t prefixHash(PhysicalRdram& rdram, std::uint32_t offset, std::uint32_t size) {
    return XXH3_64bits(rdram.base() + offset, size);
}

Zorv::GBIDatabaseEntry databaseRow(PhysicalRdram& rdram, std::uint32_t offset, std::uint32_t size,
                                   std::span<const std::string_view> names) {
    return databaseRowIn(rdram.memory(), offset, size, names);
}

Microcode teachMicrocode(PhysicalRdram& rdram, std::string_view name, std::uint32_t textAddress,
                         std::uint32_t dataAddress, std::uint32_t textSize, std::uint32_t dataSize) {
    return teachMicrocode(rdram.memory(), name, textAddress, dataAddress, textSize, dataSize);
}

Microcode teachMicrocode(Rdram& memory, std::string_view name, std::uint32_t textAddress, std::uint32_t dataAddress,
                         std::uint32_t textSize, std::uint32_t dataSize) {
    // Every microcode taught in a process has segments of its own.
    static std::uint32_t taught = 0;
    // The counter gives each segment its own seed: the first microcode uses 2 and 3, the second 4
    // and 5. With equal contents two rows would have the same hash.
    taught++;
    writeSegmentIn(memory, textAddress, textSize, taught * 2);
    writeSegmentIn(memory, dataAddress, dataSize, taught * 2 + 1);
    const std::string_view names[] = {name};
    // Text and data are looked up in separate databases, so the name is entered in both.
    Zorv::addGBIDatabaseEntry(Zorv::gbiTextDatabase, databaseRowIn(memory, textAddress, textSize, names));
    Zorv::addGBIDatabaseEntry(Zorv::gbiDataDatabase, databaseRowIn(memory, dataAddress, dataSize, names));
    return {textAddress, dataAddress};
}

// The state keeps addresses of this object's own members, so a harness has to stay where it was
// built.
DisplayListHarness::DisplayListHarness() : state(rdram.base(), &miIntr, countInterruptCheck, rdram.size()) {
    // The count is shared by the whole process, so a new harness starts it again from 0.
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
    // The processor gets just an address, so the commands must be in memory first.
    rdram.writeCommands(address, commands);
    processor.processTask(address);
}

}  // namespace testsupport
