/*
 * Formats the device-removed records as log text, using no Direct3D types.
 * formatDeviceRemovedReport writes a headline, then lets appendBreadcrumbs and appendPageFault add
 * their sections to the same string when the record is present. Both sections cap their line
 * counts, so the report stays short however much was recorded.
 */
#include "d3d12_device_removed_report.h"

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>

#include <platform/printf_format.h>

namespace brell {

namespace {

PLATFORM_PRINTF_FORMAT(2, 3) void appendf(std::string& out, const char* format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    // vsnprintf returns the length the full text would have had, so a 600-character line is cut to
    // the 511 the buffer holds; a negative result adds nothing.
    if (length > 0) out.append(line, std::min<size_t>(size_t(length), sizeof(line) - 1));
}

void appendBreadcrumbs(std::string& out, const std::vector<BreadcrumbListRecord>& lists) {
    uint32_t printed = 0;
    for (const BreadcrumbListRecord& list : lists) {
        if (printed == maxReportedCommandLists) break;
        // A list that had not started, or had finished, says nothing about the failure.
        if (!list.lastBreadcrumb || *list.lastBreadcrumb == 0 || *list.lastBreadcrumb >= list.breadcrumbCount) {
            continue;
        }
        const uint32_t last = *list.lastBreadcrumb;
        appendf(out, "[d3d12]   list \"%s\" queue \"%s\": %u of %u commands done\n", list.commandListName.c_str(),
                list.commandQueueName.c_str(), last, list.breadcrumbCount);
        // Shows up to twelve operations before the first unfinished one and three after it: with
        // last = 20 of 30 this prints 8 to 23 and marks 20. With last = 5 it starts at 0, since
        // the subtraction would wrap.
        const uint32_t first = last > 12 ? last - 12 : 0;
        const uint32_t end = std::min({last + 4, list.breadcrumbCount, uint32_t(list.operations.size())});
        for (uint32_t i = first; i < end; ++i) {
            appendf(out, "[d3d12]     %s#%u op %d\n", i == last ? "> " : "  ", i, list.operations[i]);
        }
        ++printed;
    }
    if (printed == 0) out += "[d3d12]   no command list was part way through\n";
}

// Both loops share one line count: existing objects take at most 16 lines, so at least 16 of the
// 32 remain for freed ones.
void appendPageFault(std::string& out, const PageFaultRecord& fault) {
    appendf(out, "[d3d12]   page fault address 0x%" PRIX64 "\n", fault.pageFaultAddress);
    uint32_t lines = 0;
    for (const AllocationRecord& allocation : fault.existing) {
        if (lines == maxReportedExistingAllocations) break;
        appendf(out, "[d3d12]     existing \"%s\" type %d\n", allocation.objectName.c_str(), allocation.allocationType);
        ++lines;
    }
    for (const AllocationRecord& allocation : fault.recentlyFreed) {
        if (lines == maxReportedAllocations) break;
        appendf(out, "[d3d12]     freed \"%s\" type %d\n", allocation.objectName.c_str(), allocation.allocationType);
        ++lines;
    }
}

}  // namespace

std::string formatDeviceRemovedReport(const DeviceRemovedRecords& records) {
    std::string out;
    appendf(out, "[d3d12] %s failed with 0x%X: device removed reason 0x%X\n", records.operation.c_str(), records.result,
            records.removedReason);
    if (records.breadcrumbs) appendBreadcrumbs(out, *records.breadcrumbs);
    if (records.pageFault) appendPageFault(out, *records.pageFault);
    return out;
}

}  // namespace brell
