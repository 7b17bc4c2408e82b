// The "Debugger" tab: the pause switch and view settings, the frame's statistics and tints, the
// VI registers, warnings, S2D commands and RSP records, and the tree of framebuffer pairs,
// projections and draw calls of the workload the renderer state is about to submit.

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <fstream>

#include "debugger_internal.h"
#include "zorv/framebuffer_manager.h"
#include "zorv/inspector.h"
#include "zorv/renderer_math.h"
#include "zorv/vi.h"

namespace Zorv {
namespace {

// Halves round up here, so that the half-transparent tints carry alpha 0x80.
uint32_t tint(float r, float g, float b) {
    // Clamping comes before scaling, so an input outside 0 to 1 cannot spill into a neighbouring
    // channel's byte once shifted. Worked values: 0.25 gives 63.75 and so 64 (0x40), 0.75 gives
    // 191.25 and so 191 (0xBF).
    const auto channel = [](float value) {
        return static_cast<uint32_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
    };
    // Red lands in the top byte and the fixed half alpha in the lowest: tint(1, 0, 1) packs to
    // 0xFF00FF80.
    return channel(r) << 24 | channel(g) << 16 | channel(b) << 8 | channel(0.5f);
}

// The colours, built once.
struct TintColors {
    uint32_t hovered = tint(1.0f, 0.0f, 1.0f);
    uint32_t allNative = tint(0.25f, 0.75f, 0.25f);
    uint32_t someNative = tint(0.25f, 0.25f, 0.75f);
    uint32_t noneNative = tint(0.75f, 0.25f, 0.25f);
    uint32_t grey = tint(0.25f, 0.25f, 0.25f);
};

const TintColors& tints() {
    // A function-local static is built at the first call, so nothing depends on the order in which
    // globals are initialised.
    static const TintColors colors;
    return colors;
}

// Takes `count` bits starting at bit `first`, counted from the least significant. `count` must
// stay below 32, or the shift that builds the mask is undefined. With value 0x006C02EC,
// bits(value, 16, 10) is 0x6C = 108 and bits(value, 0, 10) is 0x2EC = 748.
uint32_t bits(uint32_t value, uint32_t first, uint32_t count) { return (value >> first) & ((1u << count) - 1u); }

// Writes the hover colour into a run of one projection's calls. The pair and projection are
// checked against the workload's counts and the run is cut at the projection's last call, so a
// range that reaches too far tints what exists and a bad index tints nothing.
void hoverAll(Workload& workload, uint32_t pairIndex, uint32_t projectionIndex, uint32_t first, uint32_t count) {
    if (pairIndex >= workload.framebufferPairCount) return;
    FramebufferPair& pair = workload.framebufferPairs[pairIndex];
    if (projectionIndex >= pair.projectionCount) return;
    Projection& projection = pair.projections[projectionIndex];
    const uint32_t end = std::min(first + count, projection.drawCallCount);
    for (uint32_t c = first; c < end; c++) projection.drawCalls[c].highlightColor = tints().hovered;
}

void hoverProjection(Workload& workload, uint32_t pairIndex, uint32_t projectionIndex) {
    // With `first` at 0 the sum in hoverAll cannot wrap, so the largest count simply becomes the
    // projection's own call count.
    hoverAll(workload, pairIndex, projectionIndex, 0, UINT32_MAX);
}

void hoverPair(Workload& workload, uint32_t pairIndex) {
    // Unlike hoverAll, this indexes the pair without a check, so `pairIndex` has to be below
    // framebufferPairCount.
    for (uint32_t j = 0; j < workload.framebufferPairs[pairIndex].projectionCount; j++) {
        hoverProjection(workload, pairIndex, j);
    }
}

uint32_t nativeSamplerTint(const Workload& workload, const DrawCall& call) {
    uint32_t native = 0;
    for (uint32_t t = 0; t < call.tileCount; t++) {
        // A tile with no record counts as not native but is still part of tileCount, so it keeps
        // the call from getting the all-native colour. Two tiles with one native sampler give the
        // mixed colour.
        const RDPTile* tile = elementAt(workload.drawData.rdpTiles, call.tileIndex + t);
        if (tile != nullptr && tile->nativeSampler != 0) native++;
    }
    return DebuggerTint::nativeSamplers(call.tileCount, native);
}

void drawVI(const VI& vi) {
    // Runs `lines` between a matching Indent and Unindent, so the groups below cannot leave the
    // indentation shifted for what follows them.
    const auto group = [](const char* title, auto&& lines) {
        ImGui::TextUnformatted(title);
        ImGui::Indent();
        lines();
        ImGui::Unindent();
    };
    // Shared by the burst and vBurst registers, which are shown with the same four fields.
    const auto burst = [](uint32_t value) {
        ImGui::Text("H Sync Width: %u", bits(value, 0, 8));
        ImGui::Text("Color Width: %u", bits(value, 8, 8));
        ImGui::Text("V Sync Width: %u", bits(value, 16, 4));
        ImGui::Text("Color Start: %u", bits(value, 20, 10));
    };
    // Both name tables have four entries because each is indexed by a two-bit field, so every
    // value the field can hold has a name and no range check is needed.
    static constexpr const char* types[] = {"BLANK", "RESERVED", "16_BIT", "TYPE_32_BIT"};
    static constexpr const char* aaModes[] = {"RESAMP_ALWAYS_FETCH", "RESAMP_FETCH_IF_NEEDED", "RESAMP_ONLY",
                                              "Unknown"};
    ImGui::Indent();
    group("Status:", [&] {
        ImGui::TextUnformatted("Type:");
        ImGui::SameLine();
        ImGui::TextUnformatted(types[bits(vi.status, 0, 2)]);
        ImGui::Text("Gamma Dither Enable: %u", bits(vi.status, 2, 1));
        ImGui::Text("Gamma Correction Enable: %u", bits(vi.status, 3, 1));
        ImGui::Text("Divot Enable: %u", bits(vi.status, 4, 1));
        ImGui::Text("V Bus Clock Enable: %u", bits(vi.status, 5, 1));
        ImGui::Text("Serrate: %u", bits(vi.status, 6, 1));
        ImGui::Text("Test Mode: %u", bits(vi.status, 7, 1));
        ImGui::TextUnformatted("Anti-Aliasing Mode:");
        ImGui::SameLine();
        ImGui::TextUnformatted(aaModes[bits(vi.status, 8, 2)]);
        ImGui::Text("Reserved: %u", bits(vi.status, 10, 1));
        ImGui::Text("Diagnostics: %u", bits(vi.status, 11, 1));
        ImGui::Text("Pixel Advance: %u", bits(vi.status, 12, 4));
        ImGui::Text("Dither Filter: %u", bits(vi.status, 16, 1));
    });
    ImGui::Text("Origin: %u / 0x%X", vi.origin, vi.origin);
    ImGui::Text("Width: %u", vi.width);
    ImGui::Text("Intr: %u", vi.intr);
    ImGui::Text("V Current Line: %u", vi.current);
    group("Burst:", [&] { burst(vi.burst); });
    ImGui::Text("V Sync: %u", vi.vSync);
    group("H Sync:", [&] {
        ImGui::Text("H Sync: %u", bits(vi.hSync, 0, 12));
        ImGui::Text("Leap: %u", bits(vi.hSync, 16, 5));
    });
    group("Leap:", [&] {
        ImGui::Text("Leap A: %u", bits(vi.leap, 16, 12));
        ImGui::Text("Leap B: %u", bits(vi.leap, 0, 12));
    });
    group("H Region:", [&] {
        ImGui::Text("H Start: %u", bits(vi.hStart, 16, 10));
        ImGui::Text("H End: %u", bits(vi.hStart, 0, 10));
    });
    group("V Region:", [&] {
        ImGui::Text("V Start: %u", bits(vi.vStart, 16, 10));
        ImGui::Text("V End: %u", bits(vi.vStart, 0, 10));
    });
    group("V Burst:", [&] { burst(vi.vBurst); });
    group("X Transform:", [&] {
        ImGui::Text("X Scale: %f", vi.xScaleFactor());
        ImGui::Text("X Offset: %f", vi.xSubpixelOffset());
    });
    group("Y Transform:", [&] {
        ImGui::Text("Y Scale: %f", vi.yScaleFactor());
        ImGui::Text("Y Offset: %f", vi.ySubpixelOffset());
    });
    ImGui::Unindent();
}

// Selects every call whose range of loads or tiles holds `index`; the last match stays.
template <typename Range>
void selectByRange(Debugger& debugger, const Workload& workload, int32_t index, Range&& range, int32_t& selectedIndex) {
    // Walks the whole workload without stopping at a match, which is what makes the last matching
    // call win. With no match, the selection, the index and the pending flag stay as they were.
    for (uint32_t p = 0; p < workload.framebufferPairCount; p++) {
        const FramebufferPair& pair = workload.framebufferPairs[p];
        for (uint32_t j = 0; j < pair.projectionCount; j++) {
            const Projection& projection = pair.projections[j];
            for (uint32_t c = 0; c < projection.drawCallCount; c++) {
                const auto [start, count] = range(projection.drawCalls[c]);
                // The range is half open: a start of 4 and a count of 3 hold 4, 5 and 6, and a
                // count of 0 holds nothing. The sign is tested before the casts, because -1 as
                // unsigned would become 4294967295.
                if (index < 0 || static_cast<uint32_t>(index) < start ||
                    static_cast<uint32_t>(index) >= start + count) {
                    continue;
                }
                debugger.selected = {p, j, c};
                selectedIndex = index;
                debugger.selectionPending = true;
            }
        }
    }
}

void drawWarnings(Debugger& debugger, const Workload& workload) {
    // The header is submitted only when there are warnings, so a frame without any shows no empty
    // section.
    if (workload.warnings.empty() || !ImGui::CollapsingHeader("Warnings")) return;
    ImGui::Indent();
    for (size_t w = 0; w < workload.warnings.size(); w++) {
        // Dear ImGui derives a control's identity from its label, so two warnings with the same
        // message would clash without the index on the ID stack.
        ImGui::PushID(static_cast<int>(w));
        if (ImGui::Selectable(workload.warnings[w].message.c_str())) {
            selectWarning(debugger, workload, workload.warnings[w]);
        }
        ImGui::PopID();
    }
    ImGui::Unindent();
}

void drawS2DCommands(Workload& workload, Debugger::ReplaceContext& context) {
    if (workload.s2dCommands.empty()) return;
    // The open state is kept in a variable because IsItemHovered speaks of the last item
    // submitted: the hover has to be asked right after the header, and it should work while the
    // header is closed too.
    const bool open = ImGui::CollapsingHeader("S2D Commands");
    if (ImGui::IsItemHovered()) {
        // Hovering the section's header lights up the calls of every command at once; hovering one
        // command's header below lights up its own calls alone.
        for (const S2DCommand& command : workload.s2dCommands) {
            hoverAll(workload, command.pairIndex, command.projectionIndex, command.firstDrawCall,
                     command.drawCallCount);
        }
    }
    if (!open) return;
    ImGui::Indent();
    for (size_t i = 0; i < workload.s2dCommands.size(); i++) {
        const S2DCommand& command = workload.s2dCommands[i];
        // Keeps the controls inside one command apart from the same controls inside the next.
        ImGui::PushID(static_cast<int>(i));
        const std::string label = "Command #" + std::to_string(i);
        const bool commandOpen = ImGui::CollapsingHeader(label.c_str());
        if (ImGui::IsItemHovered()) {
            hoverAll(workload, command.pairIndex, command.projectionIndex, command.firstDrawCall,
                     command.drawCallCount);
        }
        if (commandOpen) Debugger::drawTextureReplacement(context, command.key, 2);
        ImGui::PopID();
    }
    ImGui::Unindent();
}

void drawRSPRecords(const Workload& workload) {
    const DrawData& data = workload.drawData;
    if (!data.rspFog.empty() && ImGui::CollapsingHeader("Fog")) {
        for (size_t i = 0; i < data.rspFog.size(); i++) {
            ImGui::Text("Fog #%zu: Mul %f Offset %f", i, data.rspFog[i].mul, data.rspFog[i].offset);
        }
    }
    if (!data.rspLights.empty() && ImGui::CollapsingHeader("Lights")) {
        for (size_t i = 0; i < data.rspLights.size(); i++) {
            const RSPLight& l = data.rspLights[i];
            ImGui::Text("Light #%zu: DirPos %f %f %f COL %f %f %f COLC %f %f %f KC %u KL %u KQ %u", i, l.posDir[0],
                        l.posDir[1], l.posDir[2], l.col[0], l.col[1], l.col[2], l.colc[0], l.colc[1], l.colc[2], l.kc,
                        l.kl, l.kq);
        }
    }
    if (!data.rspLookAt.empty() && ImGui::CollapsingHeader("LookAt")) {
        for (size_t i = 0; i < data.rspLookAt.size(); i++) {
            const RSPLookAt& l = data.rspLookAt[i];
            ImGui::Text("LookAt #%zu: X %f %f %f Y %f %f %f", i, l.x[0], l.x[1], l.x[2], l.y[0], l.y[1], l.y[2]);
        }
    }
    // The records are pairs of words: the first holds the vertex index above a low bit that picks
    // Z or XY, the second the raw value. A first word of 13 reads as "Modify Z" for #6, a first
    // word of 12 as "Modify XY" for #6.
    if (data.modifyRecords.size() >= 2 && ImGui::CollapsingHeader("Modify")) {
        // Testing i + 1 rather than i leaves out a last word that has no partner.
        for (size_t i = 0; i + 1 < data.modifyRecords.size(); i += 2) {
            const uint32_t word = data.modifyRecords[i];
            ImGui::TextUnformatted((word & 1u) != 0 ? "Modify Z" : "Modify XY");
            ImGui::SameLine();
            ImGui::Text("#%u: %u (Raw value)", word >> 1, data.modifyRecords[i + 1]);
        }
    }
}

const char* flushReasonText(uint32_t reason) {
    switch (reason) {
        case flushReasonSamplesColor:
            return "The next framebuffer pair samples from this color image.";
        case flushReasonSamplesDepth:
            return "The next framebuffer pair samples from this depth image.";
        case flushReasonColorImageChanged:
            return "The color image was changed.";
        case flushReasonDepthImageChanged:
            return "The depth image was changed.";
        case flushReasonEndOfFrame:
            return "All display lists were processed.";
        default:
            return "No valid reason provided.";
    }
}

// The type decides which of the operation's members is read; a type without a case prints
// "Unknown" and touches none of them.
void drawOperation(const FramebufferOperation& operation) {
    switch (operation.type) {
        case FramebufferOperationType::WriteChanges:
            ImGui::TextUnformatted("WriteChanges");
            ImGui::Text("Address: 0x%08X", operation.writeChanges.address);
            // The cast makes the argument match %llu on platforms where the 64-bit integer type is
            // `unsigned long` instead.
            ImGui::Text("Tile ID: %llu", static_cast<unsigned long long>(operation.writeChanges.id));
            break;
        case FramebufferOperationType::CreateTileCopy: {
            const FramebufferOperation::CreateTileCopy& copy = operation.createTileCopy;
            ImGui::TextUnformatted("CreateTileCopy");
            ImGui::Text("Address (Operation): 0x%08X", copy.address);
            ImGui::Text("Tile ID: %llu", static_cast<unsigned long long>(copy.id));
            ImGui::Text("Address (Tile): 0x%08X", copy.tile.address);
            ImGui::Text("Left: %u", copy.tile.left);
            ImGui::Text("Top: %u", copy.tile.top);
            ImGui::Text("Right: %u", copy.tile.right);
            ImGui::Text("Bottom: %u", copy.tile.bottom);
            DebuggerText::pixelSize("Pixel Size:", copy.tile.siz);
            DebuggerText::colorFormat("Pixel Format:", copy.tile.fmt);
            break;
        }
        case FramebufferOperationType::ReinterpretTile: {
            const FramebufferOperation::ReinterpretTile& r = operation.reinterpretTile;
            ImGui::TextUnformatted("ReinterpretTile");
            ImGui::Text("Source Tile ID: %llu", static_cast<unsigned long long>(r.srcId));
            DebuggerText::pixelSize("Source Pixel Size:", r.srcSiz);
            DebuggerText::colorFormat("Source Pixel Format:", r.srcFmt);
            ImGui::Text("Destination Tile ID: %llu", static_cast<unsigned long long>(r.dstId));
            DebuggerText::pixelSize("Destination Pixel Size:", r.dstSiz);
            DebuggerText::colorFormat("Destination Pixel Format:", r.dstFmt);
            ImGui::Text("UL Scale S: %d", r.ulScaleS);
            ImGui::Text("UL Scale T: %d", r.ulScaleT);
            ImGui::Text("Texel Shift: %u %u", r.texelShiftS, r.texelShiftT);
            ImGui::Text("Texel Mask: 0x%X 0x%X", r.texelMaskS, r.texelMaskT);
            ImGui::Text("TLUT Hash: 0x%016llx", static_cast<unsigned long long>(r.tlutHash));
            break;
        }
        default:
            ImGui::TextUnformatted("Unknown");
            break;
    }
}

void drawOperations(const std::vector<FramebufferOperation>& operations, const char* label) {
    // TreeNode pushes onto Dear ImGui's stack only when it returns true, so the early return needs
    // no TreePop, while the open path must end with one.
    if (operations.empty() || !ImGui::TreeNode(label)) return;
    for (size_t i = 0; i < operations.size(); i++) {
        const std::string name = "Operation #" + std::to_string(i);
        if (ImGui::TreeNode(name.c_str())) {
            drawOperation(operations[i]);
            ImGui::TreePop();
        }
    }
    ImGui::TreePop();
}

void drawPairDetails(const FramebufferPair& pair) {
    ImGui::Text("Display List Address: 0x%08X", pair.displayListAddress);
    ImGui::Text("Display List Counter: %llu", static_cast<unsigned long long>(pair.displayListCounter));
    ImGui::TextUnformatted("Flush Reason:");
    ImGui::SameLine();
    ImGui::TextUnformatted(flushReasonText(pair.flushReason));
    ImGui::Separator();
    ImGui::TextUnformatted("Color:");
    ImGui::Indent();
    ImGui::Text("Address: %u / 0x%X", pair.colorAddress, pair.colorAddress);
    DebuggerText::colorFormat("Color format:", pair.colorFormat);
    DebuggerText::pixelSize("Pixel size:", pair.colorSiz);
    ImGui::Text("Width: %u", pair.colorWidth);
    ImGui::Unindent();
    ImGui::TextUnformatted("Depth:");
    ImGui::Indent();
    ImGui::Text("Address: %u / 0x%X", pair.depthAddress, pair.depthAddress);
    ImGui::Text("Read: %d", pair.depthRead);
    ImGui::Text("Write: %d", pair.depthWrite);
    ImGui::Unindent();
    const FixedRect& color = pair.drawColorArea;
    const FixedRect& depth = pair.drawDepthArea;
    ImGui::Text("Draw Color Area: %d %d %d %d", color.ulx, color.uly, color.lrx, color.lry);
    ImGui::Text("Draw Depth Area: %d %d %d %d", depth.ulx, depth.uly, depth.lrx, depth.lry);
    ImGui::Separator();
    // The two labels have to differ: they are also the tree nodes' identities, and equal ones
    // would make both lists open and close together.
    drawOperations(pair.startOperations, "Framebuffer Operations(Start)");
    drawOperations(pair.endOperations, "Framebuffer Operations(End)");
}

// Shows what the transform behind a projection holds; the panel calls it just for projections that
// use a viewport. A transform without a viewport record or without all its clip ratios shows
// nothing.
void drawViewport(const Workload& workload, const Projection& projection) {
    const DrawData& data = workload.drawData;
    const uint32_t t = projection.transformIndex;
    const RSPViewport* viewport = elementAt(data.rspViewports, t);
    // Each transform owns four clip ratios in a row, so transform 2 uses elements 8 to 11 and
    // needs at least 12 in the vector. Widening to size_t first keeps the multiplication from
    // wrapping at 32 bits.
    if (viewport == nullptr || data.clipRatios.size() < size_t{t} * 4 + 4) return;
    const int16_t* c = &data.clipRatios[size_t{t} * 4];
    const float* s = viewport->scale;
    const float* tr = viewport->translate;
    // An edge lies at translate - ratio * scale, in pixels, and the factor 4 turns it into quarter
    // pixels. With translate 160, scale 160 and ratios 1 and -1 the horizontal edges come out as 0
    // and 1280, which is 320 pixels wide.
    const int32_t x0 = quarterPixels((tr[0] - c[0] * s[0]) * 4.0f);
    const int32_t y0 = quarterPixels((tr[1] - c[1] * s[1]) * 4.0f);
    const int32_t x1 = quarterPixels((tr[0] - c[2] * s[0]) * 4.0f);
    const int32_t y1 = quarterPixels((tr[1] - c[3] * s[1]) * 4.0f);
    ImGui::Separator();
    ImGui::Text("Viewport Scale: %f %f %f", s[0], s[1], s[2]);
    ImGui::Text("Viewport Translate: %f %f %f", tr[0], tr[1], tr[2]);
    ImGui::Text("Viewport Clip Ratios: %d %d %d %d", c[0], c[1], c[2], c[3]);
    // The signs of the ratios and the scale decide which edge comes out smaller, so each axis is
    // sorted to print as left, top, right, bottom.
    ImGui::Text("Viewport Rect: %d %d %d %d", std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1));
    ImGui::Separator();
    ImGui::TextUnformatted("Matrix group:");
    if (const TransformGroup* group = groupOf(workload, data.projectionGroupIndices, t)) {
        DebuggerText::transformGroup(*group);
    }
    // The list holds pointers to the vectors, so drawing the three titles copies no matrices. A
    // transform missing from one of them leaves just its title.
    for (const auto& [title, matrices] : {std::pair{"View (estimate):", &data.viewTransforms},
                                          std::pair{"Projection (estimate):", &data.projTransforms},
                                          std::pair{"Merged projection (RSP):", &data.viewProjTransforms}}) {
        ImGui::Separator();
        ImGui::TextUnformatted(title);
        if (const Matrix4x4* m = elementAt(*matrices, t)) DebuggerText::matrix(*m);
    }
    ImGui::Separator();
}

}  // namespace

namespace DebuggerTint {

uint32_t hovered() { return tints().hovered; }

uint32_t nativeSamplers(uint32_t tileCount, uint32_t nativeCount) {
    // Has to come first: with no tiles both counts are 0, and the equality test below would call
    // the draw all native.
    if (tileCount == 0) return tints().grey;
    if (nativeCount == tileCount) return tints().allNative;
    return nativeCount > 0 ? tints().someNative : tints().noneNative;
}

uint32_t transformGroup(uint32_t groupId, uint32_t minWorldIndex) {
    // Returns before any seeding, so every call in group 0 has the same grey whatever its matrix
    // index.
    if (groupId == 0) return tints().grey;
    // The same seed gives the same two draws, so one group keeps its colour from frame to frame.
    uint32_t state = groupId == 0xFFFFFFFFu ? minWorldIndex : groupId;
    // The draws are separate statements because their order matters: as arguments of one call they
    // could be evaluated in either order, and the colours could differ between compilers.
    const float r1 = Math::nextRandomFloat(state);
    const float r2 = Math::nextRandomFloat(state);
    // For draws between 0 and 1, the default group stays without red and with blue from 0.25 up,
    // while the numbered groups below stay without blue and with red from 0.25 up. The two kinds
    // therefore never share a colour.
    if (groupId == 0xFFFFFFFFu) return tint(0.0f, 0.25f * r2, 0.25f + 0.75f * r1);
    return tint(0.25f + 0.75f * r2, 0.25f * r1, 0.0f);
}

}  // namespace DebuggerTint

// Turns a warning into a selection that the panel's tree follows. The load and tile cases share
// selectByRange and differ in the range they read from a call and in the index they set; an
// unknown kind changes nothing.
void selectWarning(Debugger& debugger, const Workload& workload, const DrawWarning& warning) {
    switch (warning.kind) {
        case DrawWarning::kindLoadOperation:
            selectByRange(
                debugger, workload, warning.index,
                [](const DrawCall& call) {
                    return std::pair{call.loadIndex, call.loadCount};
                },
                debugger.selectedLoadIndex);
            break;
        case DrawWarning::kindTextureTile:
            selectByRange(
                debugger, workload, warning.index,
                [](const DrawCall& call) {
                    return std::pair{call.tileIndex, call.tileCount};
                },
                debugger.selectedTileIndex);
            break;
        case DrawWarning::kindDrawCall:
            debugger.selected = {warning.pairIndex, warning.projectionIndex, warning.drawCallIndex};
            // A warning about a call names no load or tile, so -1 drops the ones left from an
            // earlier selection.
            debugger.selectedLoadIndex = -1;
            debugger.selectedTileIndex = -1;
            debugger.selectionPending = true;
            break;
        default:
            break;
    }
}

void turnFreeCameraOn(Debugger& debugger, const Workload& workload) {
    // The camera counts as enabled even when the loop finds no perspective projection;
    // startFreeCamera is then never called.
    debugger.camera.enabled = 1;
    // A later pair overwrites an earlier one.
    for (uint32_t p = 0; p < workload.framebufferPairCount; p++) {
        const FramebufferPair& pair = workload.framebufferPairs[p];
        for (uint32_t j = 0; j < pair.projectionCount; j++) {
            if (pair.projections[j].type != projectionTypePerspective) continue;
            debugger.startFreeCamera(workload, p, j);
            // Leaves the projection loop only, so each pair offers its first perspective
            // projection and the search goes on. If the last pair has none, the one from the
            // nearest earlier pair stands.
            break;
        }
    }
}

std::string framebufferPairName(uint32_t pairIndex) { return "Framebuffers #" + std::to_string(pairIndex); }

// Neither index is checked here, so both must exist in the workload. The type is checked: one past
// the table reads as "Unknown", while type 1 at index 2 gives "Perspective #2".
std::string projectionName(const Workload& workload, uint32_t pairIndex, uint32_t projectionIndex) {
    static constexpr const char* names[] = {"Unknown", "Perspective", "Orthographic", "Rectangle", "Triangle"};
    const uint32_t type = workload.framebufferPairs[pairIndex].projections[projectionIndex].type;
    return std::string(type < 5 ? names[type] : names[0]) + " #" + std::to_string(projectionIndex);
}

// Only rounds; the caller has already multiplied by 4. 2.5 becomes 3 and -2.5 becomes -3.
int32_t quarterPixels(float value) { return static_cast<int32_t>(std::lround(value)); }

// Two lookups: `index` picks an entry of `groupIndices`, and that entry picks the transform group.
// The result may be null, so callers test it before use.
const TransformGroup* groupOf(const Workload& workload, const std::vector<uint32_t>& groupIndices, size_t index) {
    const uint32_t* group = elementAt(groupIndices, index);
    return group != nullptr ? elementAt(workload.drawData.transformGroups, *group) : nullptr;
}

// Draws the whole panel for one frame and writes highlight colours into the workload on the way.
// Base tints are written first and hover colours later, so hovering wins within the same frame.
// `tools.files` and `tools.textures` must be set, since both are dereferenced at once;
// `tools.inspector` may be null.
void Debugger::draw(Workload& workload, const VI& vi, const FramebufferManager& framebuffers, Tools& tools,
                    DrawCallKey& key, bool& createMod) {
    // The popup names keep their defaults; the ids stay 0 until the child window is begun and they
    // can be computed in its scope.
    ReplaceContext context{tools.textures, tools.files};
    createMod = false;
    // Applied before anything is drawn, so this frame already works with the new replacement. A
    // failure is only remembered here, because its popup has to be opened inside the child window.
    const bool replacementApplied = tools.files->applyResult(*tools.textures);

    // Dear ImGui wants EndChild whatever BeginChild returns, so no path below may leave the
    // function early.
    ImGui::BeginChild("##debugger");
    // The popups live in the panel's scope so that every texture control opens the same ones.
    context.directoryOnlyId = ImGui::GetID(context.directoryOnlyPopup);
    context.outdatedId = ImGui::GetID(context.outdatedPopup);
    context.errorId = ImGui::GetID(context.errorPopup);
    if (!replacementApplied) ImGui::OpenPopup(context.errorId);

    // The button and the key toggle once between them.
    const bool pausePressed = ImGui::Button(paused ? "Resume (F4)" : "Pause (F4)");
    if (pausePressed || (tools.inspector != nullptr && tools.inspector->keyPressed(Inspector::Key::F4))) {
        paused = !paused;
    }

    const int32_t pairCount = static_cast<int32_t>(workload.framebufferPairCount);
    ImGui::SliderInt("View Framebuffer", &viewFramebufferIndex, -1, pairCount - 1, "%d");
    // The slider limits what the user drags, not a value kept from a frame with more pairs. Index
    // 5 in a frame of 3 pairs drops to 2, and in a frame without pairs to -1, which matches no
    // pair and disables the depth checkbox.
    viewFramebufferIndex = std::min(viewFramebufferIndex, pairCount - 1);
    ImGui::SameLine();
    ImGui::BeginDisabled(viewFramebufferIndex < 0);
    ImGui::Checkbox("View Depth Buffer", &viewDepthBuffer);
    ImGui::EndDisabled();
    const int32_t callTotal = static_cast<int32_t>(workload.drawCallCount);
    // The upper end is the total itself, not the last index as for framebuffers: 40 calls allow -1
    // to 40.
    ImGui::SliderInt("View Draw Call", &viewDrawCallIndex, -1, callTotal, "%d");
    viewDrawCallIndex = std::min(viewDrawCallIndex, callTotal);
    ImGui::SliderFloat("Interpolation Weight", &interpolationWeight, 0.0f, 1.0f, "%.3f");
    ImGui::Checkbox("View Transform Groups", &viewTransformGroups);
    ImGui::Checkbox("View Native Samplers", &viewNativeSamplers);
    ImGui::Separator();

    // The figures are gathered in the same walk that sets the base tints, so they cover all pairs,
    // including those whose headers are closed in the tree below.
    uint32_t drawCalls = 0;
    uint32_t triangles = 0;
    uint32_t synchronizations = 0;
    const DrawData& data = workload.drawData;
    for (uint32_t p = 0; p < workload.framebufferPairCount; p++) {
        FramebufferPair& pair = workload.framebufferPairs[p];
        // With the index at -1 no pair matches and the address keeps its previous value.
        if (static_cast<int32_t>(p) == viewFramebufferIndex) {
            viewFramebufferAddress = viewDepthBuffer ? pair.depthAddress : pair.colorAddress;
        }
        // The last pair counts whether or not its flag is set, and just once. Three pairs with
        // flags 0, 1, 0 make two synchronizations.
        if (pair.syncRequired != 0 || p + 1 == workload.framebufferPairCount) synchronizations++;
        for (uint32_t j = 0; j < pair.projectionCount; j++) {
            Projection& projection = pair.projections[j];
            drawCalls += projection.drawCallCount;
            for (uint32_t c = 0; c < projection.drawCallCount; c++) {
                DrawCall& call = projection.drawCalls[c];
                triangles += call.triangleCount;
                // Leaves the hovered call's colour alone. The test comes after the triangle count,
                // so the call is still part of the statistics.
                if (hovered == CallIndices{p, j, c}) continue;
                // With both views switched on, native samplers take precedence over transform
                // groups.
                if (viewNativeSamplers) {
                    call.highlightColor = nativeSamplerTint(workload, call);
                } else if (viewTransformGroups && projection.usesViewport()) {
                    const TransformGroup* group = groupOf(workload, data.worldGroupIndices, call.minWorldIndex);
                    call.highlightColor =
                        group != nullptr ? DebuggerTint::transformGroup(group->id, call.minWorldIndex) : 0;
                } else {
                    // Colours stay in the draw calls until overwritten, so without this a tint
                    // would outlive the hover or the view that set it.
                    call.highlightColor = 0;
                }
            }
        }
    }
    ImGui::TextUnformatted("Frame stats");
    ImGui::Text("Draw calls: %u", drawCalls);
    ImGui::Text("Triangles: %u", triangles);
    ImGui::Text("Framebuffer Pairs: %u", workload.framebufferPairCount);
    ImGui::Text("RDRAM Synchronizations: %u", synchronizations);
    ImGui::Separator();

    // `camera.enabled` is a number while the checkbox edits a bool, so a copy is edited and
    // written back when it is clicked.
    bool cameraEnabled = camera.enabled != 0;
    if (ImGui::Checkbox("Free Camera Enabled", &cameraEnabled)) {
        // Cleared for both directions: switching off ends here, and switching on leaves it to
        // turnFreeCameraOn to set it again.
        camera.enabled = 0;
        if (cameraEnabled) turnFreeCameraOn(*this, workload);
    }

    if (ImGui::CollapsingHeader("VI")) drawVI(vi);
    // Has to run before the tree: clicking a warning raises selectionPending, and the tree below
    // acts on it in this same frame and clears it at the end.
    drawWarnings(*this, workload);
    drawS2DCommands(workload, context);
    drawRSPRecords(workload);
    ImGui::Separator();

    for (uint32_t p = 0; p < workload.framebufferPairCount; p++) {
        FramebufferPair& pair = workload.framebufferPairs[p];
        // Names such as "Call #0" recur under every projection, so the pair, projection and call
        // indices are pushed to keep each header's open state its own.
        ImGui::PushID(static_cast<int>(p));
        const bool pairSelected = selectionPending && selected.framebufferPairIndex == p;
        // While a selection is pending every header is forced, open on the selected path and
        // closed elsewhere. Selecting {1, 0, 7} leaves open "Framebuffers #1", its projection 0
        // and "Call #7". In other frames the headers keep the state the user gave them.
        if (selectionPending) ImGui::SetNextItemOpen(pairSelected);
        const bool pairOpen = ImGui::CollapsingHeader(framebufferPairName(p).c_str());
        // Read straight after the header, before another item takes its place as the last one.
        const bool pairHovered = ImGui::IsItemHovered();
        if (!pairOpen) {
            // A closed pair never reaches the loop over its calls, so the hover is spread here. An
            // open one hands it down through projectionHovered instead.
            if (pairHovered) hoverPair(workload, p);
            // This early way out needs its own PopID, or the ID stack would stay one level too
            // deep for the following pairs.
            ImGui::PopID();
            continue;
        }
        ImGui::Indent();
        drawPairDetails(pair);
        for (uint32_t j = 0; j < pair.projectionCount; j++) {
            Projection& projection = pair.projections[j];
            ImGui::PushID(static_cast<int>(j));
            const bool projectionSelected = pairSelected && selected.projectionIndex == j;
            if (selectionPending) ImGui::SetNextItemOpen(projectionSelected);
            const bool projectionOpen = ImGui::CollapsingHeader(projectionName(workload, p, j).c_str());
            // Hovering an open pair's header counts as hovering each of its projections, and
            // through them each of their calls.
            const bool projectionHovered = pairHovered || ImGui::IsItemHovered();
            if (!projectionOpen) {
                if (projectionHovered) hoverProjection(workload, p, j);
                ImGui::PopID();
                continue;
            }
            ImGui::Indent();
            const FixedRect& scissor = projection.scissor;
            ImGui::Text("Scissor: %d %d %d %d", scissor.ulx, scissor.uly, scissor.lrx, scissor.lry);
            ImGui::Separator();
            if (projection.usesViewport()) drawViewport(workload, projection);
            for (uint32_t c = 0; c < projection.drawCallCount; c++) {
                DrawCall& call = projection.drawCalls[c];
                ImGui::PushID(static_cast<int>(c));
                const bool callSelected = projectionSelected && selected.callIndex == c;
                if (selectionPending) ImGui::SetNextItemOpen(callSelected);
                const std::string label = "Call #" + std::to_string(c);
                const bool callOpen = ImGui::CollapsingHeader(label.c_str());
                // Ratio 0 brings the selected call's header to the top of the panel. This submits
                // no item, so the hover test that follows still refers to the header.
                if (callSelected) ImGui::SetScrollHereY(0.0f);
                if (projectionHovered || ImGui::IsItemHovered()) call.highlightColor = tints().hovered;
                if (callOpen) {
                    ImGui::Indent();
                    // Details are drawn for open calls only. `key` and `createMod` are passed
                    // along from the caller of draw, with `createMod` already reset to false for
                    // this frame.
                    drawCallDetails({*this, workload, pair, projection, call}, framebuffers, context, key, createMod);
                    ImGui::Unindent();
                }
                ImGui::PopID();
            }
            ImGui::Unindent();
            ImGui::PopID();
        }
        ImGui::Unindent();
        ImGui::PopID();
    }

    // Every PushID has been popped by now, so the popups are drawn in the scope in which their ids
    // were computed. Inside the tree the same names would give other ids.
    drawReplacementPopups(context);
    ImGui::EndChild();
    // A selection steers the tree for one frame. Left set, it would force the headers back each
    // frame, and the user could neither open another one nor scroll away.
    selectionPending = false;
}

}  // namespace Zorv
