/*
 * Checks the text written after a device removal, built from plain records so that no device is
 * needed. Small helpers make the records and split the report into lines, and the tests then check
 * exact lines and counts. They cover the window of operations around the last breadcrumb, the
 * choice and limit of command lists, the limits on allocations near a page fault, and the claim
 * that succeeds only once.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "d3d12_device_removed_report.h"

namespace brell {
namespace {

// A final newline adds no empty entry, so the sizes compared below count real lines only.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

BreadcrumbListRecord list(std::optional<uint32_t> last, uint32_t count) {
    BreadcrumbListRecord record{"draw", "direct", last, count, {}};
    // Each operation is its index plus 100, so a report line shows at once whether index and
    // operation were mixed up.
    for (uint32_t i = 0; i < count; ++i) record.operations.push_back(int32_t(100 + i));
    return record;
}

DeviceRemovedRecords withLists(std::vector<BreadcrumbListRecord> lists) {
    return {"CreateResource", 0x887A0005, 0x887A0006, std::move(lists), std::nullopt};
}

// The window runs from 12 operations before the last breadcrumb to 3 after it, cut to the list.
// Breadcrumb 3 of 50 shows #0 to #6, 7 lines; breadcrumb 20 of 22 shows #8 to #21, 14 lines.
TEST(DeviceRemovedReport, shows_the_operations_around_the_last_breadcrumb) {
    const auto report = lines(formatDeviceRemovedReport(withLists({list(3, 50)})));
    ASSERT_EQ(report.size(), 2u + 7u);
    EXPECT_EQ(report[0], "[d3d12] CreateResource failed with 0x887A0005: device removed reason 0x887A0006");
    EXPECT_EQ(report[1], "[d3d12]   list \"draw\" queue \"direct\": 3 of 50 commands done");
    EXPECT_EQ(report[2], "[d3d12]       #0 op 100");
    EXPECT_EQ(report[5], "[d3d12]     > #3 op 103");
    EXPECT_EQ(report[8], "[d3d12]       #6 op 106");

    const auto nearEnd = lines(formatDeviceRemovedReport(withLists({list(20, 22)})));
    ASSERT_EQ(nearEnd.size(), 2u + 14u);
    EXPECT_EQ(nearEnd[2], "[d3d12]       #8 op 108");
    EXPECT_EQ(nearEnd.back(), "[d3d12]       #21 op 121");
}

TEST(DeviceRemovedReport, names_only_lists_part_way_through_and_at_most_24) {
    // None of these counts as part way through: one has finished all 5 commands, one has done 0 of
    // 9, and one has no breadcrumb value.
    const auto idle = lines(formatDeviceRemovedReport(withLists({list(5, 5), list(0, 9), list(std::nullopt, 9)})));
    ASSERT_EQ(idle.size(), 2u);
    EXPECT_EQ(idle[1], "[d3d12]   no command list was part way through");

    std::vector<BreadcrumbListRecord> many(30, list(1, 2));
    size_t listLines = 0;
    for (const std::string& line : lines(formatDeviceRemovedReport(withLists(many)))) {
        listLines += line.find("list \"") != std::string::npos;
    }
    EXPECT_EQ(listLines, 24u);

    DeviceRemovedRecords noData = withLists({});
    // Missing breadcrumb data differs from data without an interrupted list: the report is then
    // the failure line alone, with no remark about lists.
    noData.breadcrumbs.reset();
    EXPECT_EQ(lines(formatDeviceRemovedReport(noData)).size(), 1u);
}

TEST(DeviceRemovedReport, lists_at_most_16_existing_and_32_allocations_in_all) {
    const auto countLines = [](size_t existing, size_t freed) {
        // Without breadcrumbs the page fault follows the failure line directly, so its address is
        // expected at index 1.
        DeviceRemovedRecords records{"Map", 1, 2, std::nullopt, PageFaultRecord{0xABC, {}, {}}};
        records.pageFault->existing.assign(existing, {"texture", 3});
        records.pageFault->recentlyFreed.assign(freed, {"", 1});
        const auto report = lines(formatDeviceRemovedReport(records));
        EXPECT_EQ(report[1], "[d3d12]   page fault address 0xABC");
        std::pair<size_t, size_t> counts;
        for (const std::string& line : report) {
            counts.first += line.rfind("[d3d12]     existing \"texture\" type 3", 0) == 0;
            counts.second += line.rfind("[d3d12]     freed \"\" type 1", 0) == 0;
        }
        return counts;
    };
    // Existing allocations are taken first, up to 16, and freed ones fill what is left of 32: 20
    // and 40 give 16 and 32 - 16 = 16, while 0 and 40 give 0 and 32.
    EXPECT_EQ(countLines(20, 40), std::make_pair(size_t(16), size_t(16)));
    EXPECT_EQ(countLines(0, 40), std::make_pair(size_t(0), size_t(32)));
    EXPECT_EQ(countLines(3, 2), std::make_pair(size_t(3), size_t(2)));
}

TEST(DeviceRemovedReport, is_claimed_once) {
    ReportOnce once;
    EXPECT_TRUE(once.claim());
    EXPECT_FALSE(once.claim());
}

}  // namespace
}  // namespace brell
