/*
 * Writes one text report to standard error when a Direct3D 12 device is lost. reportDeviceRemoved
 * takes the removal reason and the extended data from the device, the helpers copy the runtime's
 * linked lists into plain records, and formatDeviceRemovedReport turns those records into text.
 * The process-wide processReport lets a single call through, however many calls fail and on
 * whatever thread.
 */
#include <cstdio>

#include "d3d12_device.h"
#include "d3d12_device_removed_report.h"

namespace brell {

namespace {

ReportOnce processReport;

std::vector<BreadcrumbListRecord> breadcrumbRecords(const D3D12_AUTO_BREADCRUMB_NODE1* node) {
    std::vector<BreadcrumbListRecord> lists;
    for (; node != nullptr; node = node->pNext) {
        BreadcrumbListRecord& list = lists.emplace_back();
        list.commandListName = toUtf8(node->pCommandListDebugNameW);
        list.commandQueueName = toUtf8(node->pCommandQueueDebugNameW);
        if (node->pLastBreadcrumbValue != nullptr) list.lastBreadcrumb = *node->pLastBreadcrumbValue;
        list.breadcrumbCount = node->BreadcrumbCount;
        if (node->pCommandHistory != nullptr) {
            list.operations.assign(node->pCommandHistory, node->pCommandHistory + node->BreadcrumbCount);
        }
    }
    return lists;
}

// Stops after maxReportedAllocations nodes, because the formatter never prints more than that from
// both lists together.
std::vector<AllocationRecord> allocationRecords(const D3D12_DRED_ALLOCATION_NODE1* node) {
    std::vector<AllocationRecord> allocations;
    for (; node != nullptr && allocations.size() < maxReportedAllocations; node = node->pNext) {
        allocations.push_back({toUtf8(node->ObjectNameW), static_cast<int32_t>(node->AllocationType)});
    }
    return allocations;
}

}  // namespace

void reportDeviceRemoved(const D3D12Device* device, const char* operation, uint32_t result) {
    // claim() is tested last, so a call without a usable device does not use up the process's one
    // report.
    if (device == nullptr || !device->d3d || !processReport.claim()) return;

    DeviceRemovedRecords records;
    records.operation = operation;
    records.result = result;
    records.removedReason = static_cast<uint32_t>(device->d3d->GetDeviceRemovedReason());

    ComRef<ID3D12DeviceRemovedExtendedData1> data;
    // Each failed query leaves its optional empty and the formatter drops that section; the
    // operation, result and removal reason are still printed.
    if (SUCCEEDED(device->d3d->QueryInterface(IID_ID3D12DeviceRemovedExtendedData1, data.out()))) {
        D3D12_DRED_AUTO_BREADCRUMBS_OUTPUT1 breadcrumbs{};
        if (SUCCEEDED(data->GetAutoBreadcrumbsOutput1(&breadcrumbs))) {
            records.breadcrumbs = breadcrumbRecords(breadcrumbs.pHeadAutoBreadcrumbNode);
        }
        D3D12_DRED_PAGE_FAULT_OUTPUT1 pageFault{};
        if (SUCCEEDED(data->GetPageFaultAllocationOutput1(&pageFault))) {
            records.pageFault = PageFaultRecord{pageFault.PageFaultVA, allocationRecords(pageFault.pHeadExistingAllocationNode),
                                                allocationRecords(pageFault.pHeadRecentFreedAllocationNode)};
        }
    }
    std::fputs(formatDeviceRemovedReport(records).c_str(), stderr);
    std::fflush(stderr);
}

}  // namespace brell
