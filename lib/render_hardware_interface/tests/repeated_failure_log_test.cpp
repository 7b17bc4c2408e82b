/*
 * Feeds sequences of results to RepeatedFailureLog and compares what it writes to standard error,
 * and which results it lets through, with what each case expects. A case is written as runs, which
 * expand flattens into single results, and the expected text is put together from the line helpers
 * below.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "vulkan_loader.h"

// The lines a call's failures leave on standard error, for sequences of results.

namespace brell {
namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// A sequence of results as runs of one result each.
struct ResultRun {
    uint32_t count;
    VkResult result;
};
// Order is kept, so neighbouring runs of the same result would join into one longer run.
std::vector<VkResult> expand(const std::vector<ResultRun>& runs) {
    std::vector<VkResult> results;
    for (const ResultRun& run : runs) results.insert(results.end(), run.count, run.result);
    return results;
}

// The log prints a result as its unsigned 32-bit pattern, so -1000000000 appears as 0xC4653600 and
// -1 as 0xFFFFFFFF.
constexpr VkResult surfaceLost = VK_ERROR_SURFACE_LOST_KHR;    // 0xC4653600
constexpr VkResult outOfMemory = VK_ERROR_OUT_OF_HOST_MEMORY;  // 0xFFFFFFFF

const std::string lostLine = "vkCreateSwapchainKHR failed with error code 0xC4653600.\n";
const std::string memoryLine = "vkCreateSwapchainKHR failed with error code 0xFFFFFFFF.\n";
// The run of lost surfaces told at a length.
std::string lostSoFar(int count) {
    return "vkCreateSwapchainKHR failed with error code 0xC4653600 " + std::to_string(count) +
           " times in a row so far.\n";
}
std::string lostInARow(int count) {
    // Closes a run that ends without a success, either by a different failure or by the end of the
    // log.
    return "vkCreateSwapchainKHR failed with error code 0xC4653600 " + std::to_string(count) + " times in a row.\n";
}
std::string succeededAfter(int count) {
    // Closes a run of several failures when a success ends it; a single failure followed by a
    // success gets no such line.
    return "vkCreateSwapchainKHR succeeded after failing " + std::to_string(count) + " times in a row.\n";
}

TEST(RepeatedFailureLog, tells_a_run_of_failures_once_then_its_length_at_each_power_of_ten_and_at_its_end) {
    // A closing line appears where it adds something. A run of one has none, and a run of ten cut
    // off by another failure or by the log's end has none either, because the line at 10 already
    // gave its length. A run of 1005 is told at 1, 10, 100 and 1000, and then its full length at
    // the success.
    const struct Case {
        const char* name;
        std::vector<ResultRun> runs;
        std::string lines;  // once the log is destroyed
    } cases[] = {
        {"successes", {{5, VK_SUCCESS}}, ""},
        {"one failure", {{1, surfaceLost}}, lostLine},
        {"one failure, then successes", {{1, surfaceLost}, {2, VK_SUCCESS}}, lostLine},
        {"three, then the log ends", {{3, surfaceLost}}, lostLine + lostInARow(3)},
        {"three, then a success", {{3, surfaceLost}, {2, VK_SUCCESS}}, lostLine + succeededAfter(3)},
        {"ten, then the log ends: the length was told", {{10, surfaceLost}}, lostLine + lostSoFar(10)},
        {"a thousand and five, then a success",
         {{1005, surfaceLost}, {1, VK_SUCCESS}},
         lostLine + lostSoFar(10) + lostSoFar(100) + lostSoFar(1000) + succeededAfter(1005)},
        {"three, then another failure", {{3, surfaceLost}, {1, outOfMemory}}, lostLine + lostInARow(3) + memoryLine},
        {"ten, then another failure", {{10, surfaceLost}, {1, outOfMemory}}, lostLine + lostSoFar(10) + memoryLine},
        {"alternating failures are runs of one each",
         {{1, surfaceLost}, {1, outOfMemory}, {1, surfaceLost}, {1, outOfMemory}},
         lostLine + memoryLine + lostLine + memoryLine},
        {"a success starts the count again",
         {{9, surfaceLost}, {1, VK_SUCCESS}, {9, surfaceLost}, {1, VK_SUCCESS}},
         lostLine + succeededAfter(9) + lostLine + succeededAfter(9)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CaptureStderr();
        const std::vector<VkResult> results = expand(c.runs);
        std::vector<VkResult> passed;
        {
            // The inner block ends the log's life before the captured text is read, because the
            // destructor may still write the length of an open run.
            RepeatedFailureLog log{"vkCreateSwapchainKHR"};
            for (const VkResult result : results) {
                if (log.check(result)) passed.push_back(result);
            }
        }
        EXPECT_EQ(GetCapturedStderr(), c.lines);
        EXPECT_EQ(passed, std::vector<VkResult>(std::count(results.begin(), results.end(), VK_SUCCESS), VK_SUCCESS))
            << "only a success passes the check";
    }
}

}  // namespace
}  // namespace brell
