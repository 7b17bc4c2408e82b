#pragma once

// The text of the device-removed report, made from the records Direct3D 12's device-removed extended
// data gives, and the once-per-process rule. Builds on every host.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brell {

struct BreadcrumbListRecord {
    std::string commandListName;  // UTF-8, empty when the list has none
    std::string commandQueueName;
    std::optional<uint32_t> lastBreadcrumb;  // none when the list gives no pointer
    uint32_t breadcrumbCount = 0;
    std::vector<int32_t> operations;  // D3D12_AUTO_BREADCRUMB_OP, as many as the list holds
};

struct AllocationRecord {
    std::string objectName;  // UTF-8
    int32_t allocationType = 0;
};

struct PageFaultRecord {
    uint64_t pageFaultAddress = 0;
    std::vector<AllocationRecord> existing;
    std::vector<AllocationRecord> recentlyFreed;
};

struct DeviceRemovedRecords {
    std::string operation;
    uint32_t result = 0;
    uint32_t removedReason = 0;
    // Each is absent when the device gave none (no extended data, or its query failed).
    std::optional<std::vector<BreadcrumbListRecord>> breadcrumbs;
    std::optional<PageFaultRecord> pageFault;
};

inline constexpr uint32_t maxReportedCommandLists = 24;
inline constexpr uint32_t maxReportedExistingAllocations = 16;
inline constexpr uint32_t maxReportedAllocations = 32;

std::string formatDeviceRemovedReport(const DeviceRemovedRecords& records);

// The first caller to claim it reports; everyone after, on any thread, stays quiet, so that a lost
// device failing every later call does not flood the log.
class ReportOnce {
public:
    bool claim() { return !claimed_.exchange(true); }

private:
    std::atomic<bool> claimed_{false};
};

}  // namespace brell
