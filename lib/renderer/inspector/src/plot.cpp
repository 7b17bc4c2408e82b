/*
 * Draws a line plot into the current Dear ImGui window through its draw list: a frame with title,
 * a grid with tick numbers, a curve for each visible line and a legend. Whether a line is hidden
 * is kept in the window's state storage, under an id made from the plot's title and the line's
 * label, and the range, the curves and the legend all read that flag. The Y range is fitted first,
 * since ticks and samples are both placed by it. The legend handles clicks after the curves are
 * drawn, so a click changes them from the next frame on.
 */
#include "zorv/plot.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <vector>

namespace Zorv::Plot {
namespace {

constexpr float plotHeight = 300.0f;
// Must be at least 2, since the tick spacing divides by tickCount - 1.
constexpr int tickCount = 5;
// Chosen by a line's position in the span, so hiding one line leaves the colours of the others
// alone. The index wraps: the eleventh line takes the first colour again.
constexpr ImU32 palette[] = {IM_COL32(0, 114, 189, 255),  IM_COL32(217, 83, 25, 255),  IM_COL32(237, 177, 32, 255),
                             IM_COL32(126, 47, 142, 255), IM_COL32(119, 172, 48, 255), IM_COL32(77, 190, 238, 255),
                             IM_COL32(162, 20, 47, 255),  IM_COL32(255, 255, 255, 255), IM_COL32(255, 128, 192, 255),
                             IM_COL32(128, 128, 128, 255)};

// The title goes on the ID stack so that equal labels in two plots give different ids. The rest of
// the stack counts too, so the same line has the same id only when asked for from the same place.
ImGuiID hiddenId(const char* title, const Line& line) {
    ImGui::PushID(title);
    const ImGuiID id = ImGui::GetID(line.label);
    ImGui::PopID();
    return id;
}

// The storage creates the flag on first use, and hiddenAtFirst matters only then. The reference
// points into the storage and is valid only until another entry is added.
bool& hiddenRef(const char* title, const Line& line) {
    return *ImGui::GetStateStorage()->GetBoolRef(hiddenId(title, line), line.hiddenAtFirst);
}

// The Y range that shows every sample of the visible lines; the axis's own before any sample.
void fitRange(std::span<const Line> lines, const char* title, const Axis& axis, double& low, double& high) {
    // Starting inside out makes the first sample set both ends. If low is still above high after
    // the loop, no visible line had a sample.
    low = DBL_MAX;
    high = -DBL_MAX;
    for (const Line& line : lines) {
        if (hiddenRef(title, line)) continue;
        for (uint32_t i = 0; i < line.samples.count; i++) {
            low = std::min(low, line.samples[i]);
            high = std::max(high, line.samples[i]);
        }
    }
    if (low > high) {
        low = axis.min;
        high = axis.max;
        return;
    }
    // Five percent on either side: samples from 0 to 20 give -1 to 21. The floor of 0.001 keeps
    // the range of a constant line above zero, as toY divides by it.
    const double margin = std::max((high - low) * 0.05, 1e-3);
    low -= margin;
    high += margin;
}

}  // namespace

// Returns false when the window skips its items or the plot is clipped; nothing is drawn and no
// click is handled then.
bool lines(const char* title, const Axis& yAxis, std::span<const Line> plotLines) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return false;
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec2 position = window->DC.CursorPos;
    const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    const ImRect frame(position, ImVec2(position.x + width, position.y + plotHeight));
    // The space is claimed before the clipping test, so the window's scroll height is the same
    // whether or not the plot is visible.
    ImGui::ItemSize(frame);
    // No id: the plot takes no focus, so nothing keeps it from being clipped.
    if (!ImGui::ItemAdd(frame, 0)) return false;

    ImDrawList* draw = window->DrawList;
    const float lineHeight = ImGui::GetTextLineHeight();
    draw->AddRectFilled(frame.Min, frame.Max, ImGui::GetColorU32(ImGuiCol_FrameBg), style.FrameRounding);
    const ImVec2 titleSize = ImGui::CalcTextSize(title);
    draw->AddText(ImVec2(frame.Min.x + (width - titleSize.x) * 0.5f, frame.Min.y + style.FramePadding.y),
                  ImGui::GetColorU32(ImGuiCol_Text), title);

    // The axis label and tick numbers take the left margin.
    const float margin = ImGui::CalcTextSize("0000.0").x + lineHeight + style.ItemInnerSpacing.x;
    const ImRect area(ImVec2(frame.Min.x + margin, frame.Min.y + lineHeight + 2.0f * style.FramePadding.y),
                      ImVec2(frame.Max.x - style.FramePadding.x, frame.Max.y - style.FramePadding.y - lineHeight));
    double low = 0.0;
    double high = 0.0;
    fitRange(plotLines, title, yAxis, low, high);
    // Screen Y grows downwards, so low maps to the bottom edge of the area and high to the top.
    const auto toY = [&](double value) {
        return static_cast<float>(area.Max.y - (value - low) / (high - low) * (area.Max.y - area.Min.y));
    };
    const ImU32 grid = ImGui::GetColorU32(ImGuiCol_Border);
    char tick[32];
    for (int i = 0; i < tickCount; i++) {
        // Both ends get a tick: a range of -1 to 21 gives -1, 4.5, 10, 15.5 and 21.
        const double value = low + (high - low) * i / (tickCount - 1);
        const float y = toY(value);
        draw->AddLine(ImVec2(area.Min.x, y), ImVec2(area.Max.x, y), grid);
        std::snprintf(tick, sizeof(tick), "%.1f", value);
        const ImVec2 size = ImGui::CalcTextSize(tick);
        draw->AddText(ImVec2(area.Min.x - size.x - style.ItemInnerSpacing.x, y - size.y * 0.5f),
                      ImGui::GetColorU32(ImGuiCol_Text), tick);
    }
    draw->AddText(ImVec2(frame.Min.x + style.FramePadding.x, (area.Min.y + area.Max.y - lineHeight) * 0.5f),
                  ImGui::GetColorU32(ImGuiCol_Text), yAxis.label);

    // Reused to avoid an allocation per line and frame; AddPolyline turns the points into vertices
    // at once, so the next line may overwrite them.
    thread_local std::vector<ImVec2> points;
    draw->PushClipRect(area.Min, area.Max, true);
    for (size_t l = 0; l < plotLines.size(); l++) {
        const Line& line = plotLines[l];
        // With fewer than two samples there is no segment to draw, and the step below would divide
        // by zero or by a wrapped count.
        if (hiddenRef(title, line) || line.samples.count < 2) continue;
        points.clear();
        // Each line spans the whole width whatever its count, so lines of different lengths do not
        // share an X scale.
        const float step = (area.Max.x - area.Min.x) / static_cast<float>(line.samples.count - 1);
        for (uint32_t i = 0; i < line.samples.count; i++) {
            points.emplace_back(area.Min.x + step * static_cast<float>(i), toY(line.samples[i]));
        }
        draw->AddPolyline(points.data(), static_cast<int>(points.size()), palette[l % std::size(palette)], 0, 1.0f);
    }
    draw->PopClipRect();

    // The legend, in the plot's top right corner; a click on an entry hides or shows its line.
    const bool hovered = ImGui::IsWindowHovered();
    float y = area.Min.y + style.FramePadding.y;
    for (size_t l = 0; l < plotLines.size(); l++) {
        const Line& line = plotLines[l];
        bool& isHidden = hiddenRef(title, line);
        const ImVec2 labelSize = ImGui::CalcTextSize(line.label);
        const ImRect entry(ImVec2(area.Max.x - labelSize.x - lineHeight - 2.0f * style.FramePadding.x, y),
                           ImVec2(area.Max.x - style.FramePadding.x, y + lineHeight));
        // The entries are not Dear ImGui items, so the click is tested by hand, and only while the
        // window is hovered, so that a window on top does not pass its clicks through.
        if (hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Left) && entry.Contains(ImGui::GetIO().MousePos)) {
            isHidden = !isHidden;
        }
        const ImU32 colour = isHidden ? ImGui::GetColorU32(ImGuiCol_TextDisabled) : palette[l % std::size(palette)];
        draw->AddRectFilled(entry.Min, ImVec2(entry.Min.x + lineHeight * 0.8f, entry.Min.y + lineHeight * 0.8f),
                            colour);
        draw->AddText(ImVec2(entry.Min.x + lineHeight, y),
                      ImGui::GetColorU32(isHidden ? ImGuiCol_TextDisabled : ImGuiCol_Text), line.label);
        y += lineHeight;
    }
    return true;
}

// Answers for the plot only when called in the same window and under the same ID stack as lines.
bool hidden(const char* title, const Line& line) { return hiddenRef(title, line); }

}  // namespace Zorv::Plot
