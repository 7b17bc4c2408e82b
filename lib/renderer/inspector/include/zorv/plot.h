#pragma once

// A line plot on Dear ImGui's draw lists, for the inspector's frame times: lines read from
// history rings (oldest sample first), a Y axis fitted to the visible lines, and a legend whose
// entries hide and show their line on a click. A plot keeps which lines are hidden in the
// window's state storage, so a line can start hidden the first time its plot is shown.

#include <atomic>
#include <cstdint>
#include <span>

namespace Zorv::Plot {

// A ring of samples whose oldest one sits at `offset`.
struct Ring {
    const std::atomic<double>* values = nullptr;
    uint32_t count = 0;
    uint32_t offset = 0;

    // The i-th sample, counted from the oldest.
    double operator[](uint32_t i) const {
        return values[(offset + i) % count].load(std::memory_order_relaxed);
    }
};

struct Line {
    const char* label = "";
    Ring samples;
    bool hiddenAtFirst = false;  // hidden until its legend entry is first clicked
};

struct Axis {
    const char* label = "";
    // The limits before any line has samples to fit.
    double min = 0.0;
    double max = 1.0;
};

// Draws the plot at the cursor, the window's full width and 300 pixels high. False, with
// nothing drawn, when the plot lies outside the visible part of the window (scrolled away or
// clipped).
bool lines(const char* title, const Axis& yAxis, std::span<const Line> lines);

// Whether a line of the plot of that title in the current window is hidden.
bool hidden(const char* title, const Line& line);

}  // namespace Zorv::Plot
