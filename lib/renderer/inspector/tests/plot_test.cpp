// The frame-time plot: ring order, lines hidden on first show, and nothing drawn out of view.

#include <gtest/gtest.h>
#include <imgui.h>

#include <array>
#include <atomic>
#include <vector>

#include "headless_imgui.h"
#include "zorv/plot.h"

namespace Zorv {
namespace {

// Needs no Dear ImGui context, as the ring only indexes the array it points to. Index 0 gives the
// value at the offset and later ones wrap past the end: with offset 3 of 4, the indices 0 to 3
// read places 3, 0, 1 and 2, giving 13, 10, 11, 12.
TEST(PlotRing, reads_samples_oldest_first_from_the_ring_offset) {
    const std::array<std::atomic<double>, 4> values = {10.0, 11.0, 12.0, 13.0};
    struct Case {
        uint32_t offset;
        std::vector<double> order;
    };
    for (const Case& c : {Case{0, {10, 11, 12, 13}}, Case{1, {11, 12, 13, 10}}, Case{3, {13, 10, 11, 12}}}) {
        const Plot::Ring ring{values.data(), 4, c.offset};
        std::vector<double> read;
        for (uint32_t i = 0; i < 4; i++) read.push_back(ring[i]);
        EXPECT_EQ(read, c.order) << "offset " << c.offset;
    }
}

using PlotFrames = HeadlessInspector;

TEST_F(PlotFrames, a_line_hidden_at_first_stays_hidden_until_its_legend_is_clicked) {
    const std::array<std::atomic<double>, 2> values = {1.0, 2.0};
    const std::array<Plot::Line, 2> lines = {Plot::Line{"Present", {values.data(), 2, 0}, false},
                                             Plot::Line{"Update Screen (API)", {values.data(), 2, 0}, true}};
    // The first frame applies each line's initial state; the second shows that it holds when
    // nothing is clicked.
    for (int i = 0; i < 2; i++) {
        frame([&] {
            EXPECT_TRUE(Plot::lines("Frametimes", {"ms", 0.0, 20.0}, lines));
            EXPECT_FALSE(Plot::hidden("Frametimes", lines[0]));
            EXPECT_TRUE(Plot::hidden("Frametimes", lines[1]));
        });
    }
}

TEST_F(PlotFrames, draws_nothing_and_says_so_while_scrolled_out_of_view) {
    frame([] {
        // The fixture's window is 200 high, so this spacer pushes the plot far below the visible
        // part.
        ImGui::Dummy(ImVec2(1.0f, 2000.0f));
        ImDrawList* draw = ImGui::GetWindowDrawList();
        // The window's own background and title are already in the list, so the count is compared
        // with this one and not with zero.
        const int vertices = draw->VtxBuffer.Size;
        EXPECT_FALSE(Plot::lines("Frametimes", {"ms", 0.0, 20.0}, {}));
        EXPECT_EQ(draw->VtxBuffer.Size, vertices);
    });
}

}  // namespace
}  // namespace Zorv
