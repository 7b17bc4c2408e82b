// The details of one draw call under the debugger's tree: everything the renderer recorded for
// it, a draw-call preset key made from it, and its TMEM and shaders saved to files.

#include <imgui.h>

#include <string>

#include "debugger_internal.h"
#include "zorv/color.h"
#include "zorv/combiner_text.h"
#include "zorv/draw_call_finishing.h"
#include "zorv/framebuffer_manager.h"
#include "zorv/preset_library.h"
#include "zorv/presets.h"
#include "zorv/raster_shader.h"

namespace Zorv {
namespace {

// Draws the panel section for one recorded draw call, turning packed RDP state into readable
// lines. Control enters at drawCallDetails, which runs the section helpers in a fixed order; each
// of them reads the call and, where needed, the workload's shared vectors through index ranges
// stored in the call. Mode words are split with the bit helper here, which needs a count below 32,
// and small codes become names through tables indexed by the field. Nearly everything is read-only
// display; the buttons act through the replacement context, the preset key and the create flag
// passed in by the caller.
uint32_t bits(uint32_t value, uint32_t first, uint32_t count) { return (value >> first) & ((1u << count) - 1u); }

// The position in the list is the code, so gaps need a placeholder entry to keep later names
// aligned. A value past the end is printed as a number instead of being used as an index, which
// matters for callers that pass a whole field and not a masked one.
void named(const char* title, uint32_t value, std::initializer_list<const char*> names) {
    ImGui::TextUnformatted(title);
    ImGui::SameLine();
    if (value < names.size()) {
        ImGui::TextUnformatted(names.begin()[value]);
    } else {
        ImGui::Text("Unknown (%d)", static_cast<int>(value));
    }
}

// The format must hold exactly four floating point conversions, since four values are always
// passed and ImGui can't check a format it gets through a pointer.
void color4(const char* format, const float* c) { ImGui::Text(format, c[0], c[1], c[2], c[3]); }

// Rectangle corners are in quarter pixels, so a raw lrx of 1280 is also shown as 320.00. Texture
// steps have ten fraction bits: 512 reads as 0.500000, and a step of -1024 prints as 4294966272
// with -1.000000 beside it.
void drawRectangle(const DrawCall& call) {
    const FixedRect& r = call.rect;
    ImGui::Separator();
    ImGui::Text("Rect: %d %d %d %d (%0.2f %0.2f %0.2f %0.2f)", r.ulx, r.uly, r.lrx, r.lry, r.ulx * 0.25f, r.uly * 0.25f,
                r.lrx * 0.25f, r.lry * 0.25f);
    // The step as a sign-extended word shown unsigned, then in texels.
    ImGui::Text("Dsdx: %u (%0.6f)", static_cast<uint32_t>(static_cast<int32_t>(call.dsdx)), call.dsdx / 1024.0f);
    ImGui::Text("Dtdy: %u (%0.6f)", static_cast<uint32_t>(static_cast<int32_t>(call.dtdy)), call.dtdy / 1024.0f);
}

// One vertex line per face index, built only for the rows the list shows.
void drawVertexContents(const Workload& workload, const DrawCall& call) {
    const DrawData& d = workload.drawData;
    const uint32_t start = call.faceIndicesStart;
    // Three face indices make one triangle, so 12 triangles give 36 rows.
    const int count = static_cast<int>(call.triangleCount * 3);
    ImGuiListClipper clipper;
    // The clipper works out which rows are visible from a uniform row height, so each row must
    // submit exactly one line of text. That is why an index out of range still prints a line
    // before moving on.
    clipper.Begin(count);
    while (clipper.Step()) {
        for (int row = clipper.DisplayStart; row < clipper.DisplayEnd; row++) {
            const uint32_t m = start + static_cast<uint32_t>(row);
            const uint32_t* index = elementAt(d.faceIndices, m);
            // The null test must come first, as the later tests read through the pointer. Widening
            // to size_t before multiplying keeps a huge stale index from wrapping around in 32
            // bits and passing. Index 5 needs 24 floats in the four-component arrays.
            if (index == nullptr || *index >= d.worldIndices.size() ||
                size_t{*index} * 4 + 4 > d.screenPositions.size() || size_t{*index} * 4 + 4 > d.clipPositions.size()) {
                ImGui::Text("#%u: INDEX out of range", m);
                continue;
            }
            const size_t i = *index;
            // The attribute arrays are flat, each with its own stride: three floats for a
            // position, two for a texture coordinate, four for colors and transformed positions.
            // Vertex 5 thus starts at 15, 10 and 20.
            const float* pos = &d.positions[i * 3];
            const float* tc = &d.texcoords[i * 2];
            const uint8_t* col = &d.colors[i * 4];
            const float* tf = &d.clipPositions[i * 4];
            const float* scr = &d.screenPositions[i * 4];
            ImGui::Text(
                "#%u: INDEX %u POS %0.2f %0.2f %0.2f TC %0.2f %0.2f NORM/COL %u %u %u %u VIEWPROJ %u WORLD %u FOG %u "
                "LIGHT %u/%u LOOKAT %u POS_TF %0.2f %0.2f %0.2f %0.2f POS_SCR %0.2f %0.2f %0.4f",
                m, *index, pos[0], pos[1], pos[2], tc[0], tc[1], col[0], col[1], col[2], col[3], d.viewProjIndices[i],
                d.worldIndices[i], d.fogIndices[i], d.lightIndices[i], d.lightCounts[i], d.lookAtIndices[i], tf[0],
                tf[1], tf[2], tf[3], scr[0], scr[1], scr[2]);
        }
    }
}

// The same world matrix index is looked up in parallel vectors for addresses, group and transform.
// Each lookup is checked separately, so a short vector shows a zero address or a heading with
// nothing under it while the rest is still printed.
void drawModelMatrix(const Workload& workload, const char* prefix, uint32_t index) {
    const DrawData& d = workload.drawData;
    const uint32_t* segmented = elementAt(d.worldMatrixSegmentedAddresses, index);
    const uint32_t* physical = elementAt(d.worldMatrixPhysicalAddresses, index);
    ImGui::Text("%s matrix segmented address: 0x%08X", prefix, segmented != nullptr ? *segmented : 0);
    ImGui::Text("%s matrix physical address: 0x%08X", prefix, physical != nullptr ? *physical : 0);
    ImGui::Text("%s matrix group:", prefix);
    if (const TransformGroup* group = groupOf(workload, d.worldGroupIndices, index)) {
        ImGui::Indent();
        DebuggerText::transformGroup(*group);
        ImGui::Unindent();
    }
    ImGui::Text("%s matrix:", prefix);
    if (const Matrix4x4* m = elementAt(d.worldTransforms, index)) DebuggerText::matrix(*m);
}

// Projections that use a viewport have indexed vertices and world matrices, while the others have
// ready-made rectangle vertices stored in sequence. The first kind returns early, so a call shows
// one form or the other and not both.
void drawGeometry(const Workload& workload, const Projection& projection, const DrawCall& call) {
    const DrawData& d = workload.drawData;
    if (projection.usesViewport()) {
        ImGui::Text("Face Indices Start: %u", call.faceIndicesStart);
        if (ImGui::TreeNode("Vertex contents")) {
            drawVertexContents(workload, call);
            ImGui::TreePop();
        }
        // The first string is the node's id and the second its label. With a constant id the node
        // stays open when the selected call, and with it the two numbers in the label, changes.
        if (ImGui::TreeNode("Min/Max model matrix", "Min/Max model matrix: %u/%u", call.minWorldIndex,
                            call.maxWorldIndex)) {
            drawModelMatrix(workload, "Min", call.minWorldIndex);
            drawModelMatrix(workload, "Max", call.maxWorldIndex);
            ImGui::TreePop();
        }
        ImGui::Separator();
        return;
    }
    if (!ImGui::TreeNode("Triangle contents")) return;
    // These vertices have no index list: m addresses the rectangle arrays directly. A call
    // starting at 6 with two triangles covers vertices 6 to 11.
    for (uint32_t m = call.rectVertexStart; m < call.rectVertexStart + call.triangleCount * 3; m++) {
        // Since m only grows, the first vertex that doesn't fit ends the list. The loop breaks
        // instead of returning so that the tree node below is still popped.
        if (size_t{m} * 4 + 4 > d.rectPositions.size() || size_t{m} * 4 + 4 > d.rectColors.size() ||
            size_t{m} * 2 + 2 > d.rectTexcoords.size()) {
            break;
        }
        const float* p = &d.rectPositions[size_t{m} * 4];
        const float* t = &d.rectTexcoords[size_t{m} * 2];
        const float* c = &d.rectColors[size_t{m} * 4];
        ImGui::Text("#%u: POS %0.3f %0.3f %0.3f %0.3f TC %0.3f %0.3f COL %0.3f %0.3f %0.3f %0.3f", m, p[0], p[1], p[2],
                    p[3], t[0], t[1], c[0], c[1], c[2], c[3]);
    }
    ImGui::TreePop();
}

// The lines of a tile descriptor that loads and tiles share.
void drawTileState(const LoadTile& tile, bool withFormat) {
    // Corners go through the quarter texel helper, so a raw 124 is shown as 31.00. Masks, shifts,
    // line, TMEM and palette are printed as stored.
    DebuggerText::addressing("Addressing S", tile.cms);
    DebuggerText::addressing("Addressing T", tile.cmt);
    ImGui::Text("Mask S %u", tile.masks);
    ImGui::Text("Mask T %u", tile.maskt);
    ImGui::Text("Shift S %u", tile.shifts);
    ImGui::Text("Shift T %u", tile.shiftt);
    DebuggerText::coordinate("Upper left S %u (%0.2f)", tile.uls);
    DebuggerText::coordinate("Upper left T %u (%0.2f)", tile.ult);
    DebuggerText::coordinate("Lower right S %u (%0.2f)", tile.lrs);
    DebuggerText::coordinate("Lower right T %u (%0.2f)", tile.lrt);
    if (!withFormat) return;
    DebuggerText::colorFormat("Color format:", tile.fmt);
    DebuggerText::pixelSize("Pixel size:", tile.siz);
    ImGui::Text("Line %u", tile.line);
    ImGui::Text("TMEM %u", tile.tmem);
    ImGui::Text("Palette %u", tile.palette);
}

// A node of a load or tile; a pending selection opens the selected one, scrolled to, and closes
// the others.
bool selectionNode(const Debugger& debugger, uint32_t index, int32_t selectedIndex, const char* id, const char* format,
                   uint32_t k) {
    // The selection is compared with the index into the workload's vector, while k counts within
    // the call and serves only as the label. If a call's first tile is 40, its node #2 matches a
    // selection of 42.
    const bool selectedHere = debugger.selectionPending && static_cast<int32_t>(index) == selectedIndex;
    // The open state has to be set before the node is submitted. Without a pending selection it is
    // left alone, so nodes the user opened or closed by hand stay that way.
    if (debugger.selectionPending) ImGui::SetNextItemOpen(selectedHere);
    const bool open = ImGui::TreeNode(id, format, static_cast<int>(k));
    // Scrolling refers to the item just submitted, so it has to follow the node; 0.0 puts it at
    // the top of the window. The caller pops the tree only when this function returns true.
    if (selectedHere) ImGui::SetScrollHereY(0.0f);
    return open;
}

// Walks the call's slice of the workload's load operations and stops at the first index past the
// end.
void drawLoads(Debugger& debugger, const Workload& workload, const DrawCall& call) {
    for (uint32_t k = 0; k < call.loadCount; k++) {
        const uint32_t index = call.loadIndex + k;
        const LoadOperation* load = elementAt(workload.drawData.loadOperations, index);
        if (load == nullptr) break;
        // All the nodes share one id string, so the loop number is pushed to tell them apart. The
        // matching pop lies outside the open test because the id is pushed for closed nodes too,
        // and the break above comes before the push to keep the stack balanced.
        ImGui::PushID(static_cast<int>(k));
        if (selectionNode(debugger, index, debugger.selectedLoadIndex, "Load operation", "Load operation #%d:", k)) {
            ImGui::TextUnformatted("Texture");
            ImGui::Indent();
            ImGui::Text("Address: 0x%08X", load->texture.address);
            DebuggerText::colorFormat("Color format:", load->texture.fmt);
            DebuggerText::pixelSize("Pixel size:", load->texture.siz);
            ImGui::Text("Width: %u", load->texture.width);
            ImGui::Unindent();
            ImGui::TextUnformatted("Tile");
            ImGui::Indent();
            drawTileState(load->tile, true);
            ImGui::Unindent();
            ImGui::TextUnformatted("Operation");
            ImGui::Indent();
            ImGui::TextUnformatted("Type:");
            ImGui::SameLine();
            // Tile and palette loads read their four coordinates the same way and differ only in
            // the name shown.
            if (load->type == loadTypeTile || load->type == loadTypePalette) {
                ImGui::TextUnformatted(load->type == loadTypeTile ? "Tile" : "TLUT");
                ImGui::Text("Tile #%u", load->tileIndex);
                DebuggerText::coordinate("Upper left S %u (%0.2f)", load->uls);
                DebuggerText::coordinate("Upper left T %u (%0.2f)", load->ult);
                DebuggerText::coordinate("Lower right S %u (%0.2f)", load->lrs);
                DebuggerText::coordinate("Lower right T %u (%0.2f)", load->lrt);
            } else if (load->type == loadTypeBlock) {
                ImGui::TextUnformatted("Block");
                ImGui::Text("Tile #%u", load->tileIndex);
                DebuggerText::coordinate("Upper left S %u (%0.2f)", load->uls);
                DebuggerText::coordinate("Upper left T %u (%0.2f)", load->ult);
                DebuggerText::coordinate("Lower right S %u (%0.2f)", load->lrs);
                // In a block load this field carries the DXT value and not a lower right T, so it
                // is printed raw instead of being divided into texels.
                ImGui::Text("DXT %u", load->lrt);
            } else {
                // An unrecognized type prints no name. The line break ends the line that SameLine
                // left open after the title, so that following text doesn't land beside it.
                ImGui::NewLine();
            }
            ImGui::Unindent();
            ImGui::TreePop();
        }
        ImGui::PopID();
    }
}

// Walks the call's tiles like the loads, with the same id handling. The texture id of a tile has
// two meanings, chosen by its copy flag: the id of a framebuffer tile copy, or the id that the
// replacement controls work on.
void drawTiles(const DrawCallDetailsTarget& target, const FramebufferManager& framebuffers,
               Debugger::ReplaceContext& context) {
    const DrawCall& call = target.call;
    const Debugger& debugger = target.debugger;
    // Filtered sampling outside copy mode: a new replacement defaults to "Auto".
    const int32_t defaultShift = bits(call.omH, 12, 2) != 0 && bits(call.omH, 20, 2) != 2 ? 2 : 0;
    for (uint32_t k = 0; k < call.tileCount; k++) {
        const uint32_t index = call.tileIndex + k;
        const DrawCallTile* tile = elementAt(target.workload.drawData.callTiles, index);
        if (tile == nullptr) break;
        ImGui::PushID(static_cast<int>(k));
        if (selectionNode(debugger, index, debugger.selectedTileIndex, "Texture tile", "Texture tile #%d:", k)) {
            drawTileState(tile->tile, true);
            ImGui::Text("Sample Width %u", tile->sampleWidth);
            ImGui::Text("Sample Height %u", tile->sampleHeight);
            // An inverted range, with a maximum below its minimum on either axis, isn't printed.
            if (tile->maxS >= tile->minS && tile->maxT >= tile->minT) {
                ImGui::Text("Min Texcoord: %d %d", tile->minS, tile->minT);
                ImGui::Text("Max Texcoord: %d %d", tile->maxS, tile->maxT);
            }
            if (tile->tileCopy != 0) {
                const TileCopy* copy = framebuffers.findTileCopy(tile->textureId);
                // The pointer is tested before the node is submitted, so a copy that the
                // framebuffer manager can't find leaves no node at all.
                if (copy != nullptr && ImGui::TreeNode("Tile Copy", "Tile Copy ID %llu",
                                                       static_cast<unsigned long long>(tile->textureId))) {
                    ImGui::Text("Address %u / 0x%X", copy->address, copy->address);
                    ImGui::Text("Left %u", copy->left);
                    ImGui::Text("Top %u", copy->top);
                    ImGui::Text("Width %u", copy->width);
                    ImGui::Text("Height %u", copy->height);
                    ImGui::TreePop();
                }
            } else {
                // Replacement controls are offered only for ordinary textures, not for tile
                // copies. The shift passed here is 2 when the filter field is nonzero and the
                // cycle type isn't copy, otherwise 0.
                Debugger::drawTextureReplacement(context, tile->textureId, defaultShift);
            }
            // The submission frame goes along with the id because the texture cache takes both
            // when it looks up the bytes.
            if (ImGui::Button("Dump TMEM")) requestTMEMDump(context, tile->textureId, target.workload.submissionFrame);
            ImGui::TreePop();
        }
        ImGui::PopID();
    }
}

// Both cycles are decoded whatever the cycle type is, so in one-cycle mode the second block shows
// what the words contain and not an extra step that is run. The id is constant while the label
// carries the two words, which keeps the node open between calls.
void drawCombine(const DrawCall& call) {
    if (!ImGui::TreeNode("Combine", "Combine: %u %u", call.ccL, call.ccH)) return;
    const CombinerWords words{call.ccL, call.ccH};
    for (uint32_t cycle = 0; cycle < 2; cycle++) {
        ImGui::Text("Cycle #%u:", cycle);
        ImGui::Indent();
        ImGui::Text("Color: %s", colorCombinerText(words, cycle != 0).c_str());
        ImGui::Text("Alpha: %s", alphaCombinerText(words, cycle != 0).c_str());
        ImGui::Unindent();
    }
    ImGui::TreePop();
}

void drawOtherModeLow(const DrawCall& call) {
    const uint32_t l = call.omL;
    if (!ImGui::TreeNode("Other mode low", "Other mode low: %u", l)) return;
    // These tables are indexed without a range check. That holds because each has four entries and
    // each index is a two-bit field; a wider field would need the checked helper instead.
    static constexpr const char* alphaCompare[] = {"G_AC_NONE", "G_AC_THRESHOLD", "UNKNOWN", "G_AC_DITHER"};
    static constexpr const char* coverage[] = {"CVG_DST_CLAMP", "CVG_DST_WRAP", "CVG_DST_FULL", "CVG_DST_SAVE"};
    static constexpr const char* zModes[] = {"ZMODE_OPA", "ZMODE_INTER", "ZMODE_XLU", "ZMODE_DEC"};
    ImGui::Text("Alpha compare: %s", alphaCompare[bits(l, 0, 2)]);
    ImGui::Text("Coverage destination: %s", coverage[bits(l, 8, 2)]);
    ImGui::Text("Coverage multiply alpha: %d", bits(l, 12, 1));
    ImGui::Text("Alpha coverage select: %d", bits(l, 13, 1));
    ImGui::Text("Color on coverage: %d", bits(l, 7, 1));
    ImGui::Text("Anti-aliasing enabled: %d", bits(l, 3, 1));
    ImGui::TextUnformatted(bits(l, 2, 1) != 0 ? "Z source: G_ZS_PRIM" : "Z source: G_ZS_PIXEL");
    ImGui::Text("Z compare: %d", bits(l, 4, 1));
    ImGui::Text("Z update: %d", bits(l, 5, 1));
    ImGui::Text("Z mode: %s", zModes[bits(l, 10, 2)]);
    ImGui::Text("Force blender: %d", bits(l, 14, 1));

    // The high word is widened before the shift, as shifting a 32-bit value by 32 is undefined.
    // The shift binds tighter than the OR, so the low word fills the lower half.
    const BlenderAnalysis blender = BlenderAnalysis::analyze(uint64_t{call.omH} << 32 | l);
    const uint32_t cycleType = bits(call.omH, 20, 2);
    // Cycle type 1 uses two blender cycles, type 0 uses one, and copy and fill use none.
    const int used = cycleType == 1 ? 2 : cycleType == 0 ? 1 : 0;
    // Without the force blend bit one cycle fewer is counted, but not below zero: two-cycle mode
    // gives 2 used and 1 computed, one-cycle mode gives 1 and 0, and copy gives 0 and 0.
    const int computed = bits(l, 14, 1) != 0 ? used : std::max(used - 1, 0);
    ImGui::Text("Blender cycles used: %d", used);
    ImGui::Text("Blender cycles computed: %d", computed);
    ImGui::Text("Blender simple emulation: %d", blender.simpleEmulation);
    if (blender.simpleEmulation == 0) ImGui::Text("Blender approximation: %d", static_cast<int>(blender.approximation));
    // P and M select from the same color inputs and share this table. A and B have different
    // inputs, so each has its own.
    static constexpr const char* pm[] = {"CC_OR_BLENDER", "FRAMEBUFFER_COLOR", "BLEND_COLOR", "FOG_COLOR"};
    static constexpr const char* as[] = {"CC_ALPHA", "FOG_ALPHA", "SHADE_ALPHA", "ZERO"};
    static constexpr const char* bs[] = {"ONE_MINUS_A", "FRAMEBUFFER_ALPHA", "ONE", "ZERO"};
    for (int cycle = 0; cycle < 2; cycle++) {
        // The selectors of the second cycle sit two bits below those of the first: P is read from
        // bit 30 for cycle 0 and from bit 28 for cycle 1, and A, M and B follow the same pattern
        // from 26, 22 and 18.
        const uint32_t shift = cycle == 0 ? 0 : 2;
        const char* p = pm[bits(l, 30 - shift, 2)];
        const char* a = as[bits(l, 26 - shift, 2)];
        const char* m = pm[bits(l, 22 - shift, 2)];
        const char* b = bs[bits(l, 18 - shift, 2)];
        ImGui::Text("Cycle #%d:", cycle);
        ImGui::Indent();
        ImGui::Text("P: %s", p);
        ImGui::Text("M: %s", m);
        ImGui::Text("A: %s", a);
        ImGui::Text("B: %s", b);
        ImGui::Text("Color = (%s * %s + %s * %s)", p, a, m, b);
        // The divisor is added to one cycle at most. With a computed count of 0 the left side is
        // -1, which matches neither cycle.
        if (computed - 1 == cycle) {
            // Zero spacing joins the divisor to the formula so that both read as one expression.
            ImGui::SameLine(0.0f, 0.0f);
            ImGui::Text(" / (%s + %s)", a, b);
        }
        // The per-cycle analysis is shown only when the blender isn't handled by simple emulation,
        // the same condition as for the approximation line above.
        if (blender.simpleEmulation == 0) {
            const BlenderAnalysis::Cycle& c = blender.cycles[cycle];
            ImGui::Text("Passthrough: %d", c.passthrough);
            ImGui::Text("Numerator can overflow: %d", c.numeratorCanOverflow);
            ImGui::Text("Uses framebuffer color: %d", c.usesFramebufferColor);
        }
        ImGui::Unindent();
    }
    ImGui::TreePop();
}

// Each two-bit field is cut out and used as an index into its list of names. For example,
// 0x00100000 gives a cycle type of 1 and shows G_CYC_2CYCLE.
void drawOtherModeHigh(const DrawCall& call) {
    const uint32_t h = call.omH;
    if (!ImGui::TreeNode("Other mode high", "Other mode high: %u", h)) return;
    named("Cycle type:", bits(h, 20, 2), {"G_CYC_1CYCLE", "G_CYC_2CYCLE", "G_CYC_COPY", "G_CYC_FILL"});
    // Code 1 has no name here. Its placeholder keeps G_TF_BILERP at 2 and G_TF_AVERAGE at 3, and
    // the texture LUT list below does the same.
    named("Texture filtering:", bits(h, 12, 2), {"G_TF_POINT", "Unknown", "G_TF_BILERP", "G_TF_AVERAGE"});
    named("Texture detail:", bits(h, 17, 2),
          {"G_TD_CLAMP", "G_TD_SHARPEN", "G_TD_DETAIL", "G_TD_SHARPEN | G_TD_DETAIL"});
    named("Texture LUT:", bits(h, 14, 2), {"G_TT_NONE", "Unknown", "G_TT_RGBA16", "G_TT_IA16"});
    named("Alpha Dither:", bits(h, 4, 2), {"G_AD_PATTERN", "G_AD_NOTPATTERN", "G_AD_NOISE", "G_AD_DISABLE"});
    named("RGB Dither:", bits(h, 6, 2), {"G_CD_MAGICSQ", "G_CD_BAYER", "G_CD_NOISE", "G_CD_DISABLE"});
    ImGui::Text("Combiner key: %s", bits(h, 8, 1) != 0 ? "G_CK_KEY" : "G_CK_NONE");
    ImGui::Text("Texture LOD: %s", bits(h, 16, 1) != 0 ? "G_TL_LOD" : "G_TL_TILE");
    ImGui::Text("Texture perspective: %s", bits(h, 19, 1) != 0 ? "G_TP_PERSP" : "G_TP_NONE");
    ImGui::TreePop();
}

void drawGeometryMode(const DrawCall& call) {
    const uint32_t g = call.geometryMode;
    if (!ImGui::TreeNode("Geometry mode", "Geometry mode: %u", g)) return;
    ImGui::Text("Lighting: %d", bits(g, 17, 1));
    ImGui::Text("Point lighting: %d", bits(g, 22, 1));
    ImGui::Text("Texture gen: %d", bits(g, 18, 1));
    ImGui::Text("Texture gen linear: %d", bits(g, 19, 1));
    ImGui::Text("Fog: %d", bits(g, 16, 1));
    // The mask comes from the call, as the position of the cull bits isn't fixed here. The result
    // is the masked word, not shifted down, so a set flag shows its bit value and not 1. Smooth
    // shading also uses a mask from the call but is reduced to 0 or 1.
    ImGui::Text("Cull flags: %u", g & call.cullMask);
    ImGui::Text("Shading: %u", bits(g, 2, 1));
    ImGui::Text("Shading smooth: %u", (g & call.smoothShadingMask) != 0 ? 1u : 0u);
    ImGui::TreePop();
}

void drawColors(const FramebufferPair& pair, const DrawCall& call) {
    const RDPParams& r = call.rdpParams;
    color4("Prim color: %f %f %f %f", r.primColor);
    ImGui::Text("Prim LOD (Frac/Min): %f %f", r.primLOD[0], r.primLOD[1]);
    ImGui::Text("Prim depth (Z/DZ): %f %f", r.primDepth[0], r.primDepth[1]);
    color4("Env color: %f %f %f %f", r.envColor);
    color4("Fog color: %f %f %f %f", r.fogColor);
    // A 16-bit image repeats the word: even pixels take its high half, odd ones its low half.
    ImGui::Text("Fill word: 0x%08X", call.fillColor);
    // Size code 3 is the 32-bit format in the pixel size table, where the whole fill word is one
    // color. Other sizes are shown as two 16-bit colors.
    if (pair.colorSiz == 3) {
        const Vector4 fill = Color::unpackRGBA32(call.fillColor);
        ImGui::Text("Fill color: %f %f %f %f", fill.x, fill.y, fill.z, fill.w);
    } else {
        // With a fill word of 0xF80107C1, even pixels get 0xF801, an opaque red, and odd pixels
        // get 0x07C1, an opaque green.
        const Vector4 even = Color::unpackRGBA16(static_cast<uint16_t>(call.fillColor >> 16));
        const Vector4 odd = Color::unpackRGBA16(static_cast<uint16_t>(call.fillColor & 0xFFFFu));
        ImGui::Text("Fill color (even pixels): %f %f %f %f", even.x, even.y, even.z, even.w);
        ImGui::Text("Fill color (odd pixels): %f %f %f %f", odd.x, odd.y, odd.z, odd.w);
    }
    color4("Blend color: %f %f %f %f", r.blendColor);
    ImGui::Text("Convert K: %d %d %d %d %d %d", r.convertK[0], r.convertK[1], r.convertK[2], r.convertK[3],
                r.convertK[4], r.convertK[5]);
    ImGui::Text("Key center: %f %f %f", r.keyCenter[0], r.keyCenter[1], r.keyCenter[2]);
    ImGui::Text("Key scale: %f %f %f", r.keyScale[0], r.keyScale[1], r.keyScale[2]);
    const FixedRect& s = call.scissor;
    // These corners are printed raw, without the division by four that the rectangle lines add, so
    // compare them with the first four numbers there.
    ImGui::Text("Scissor: %d %d %d %d", s.ulx, s.uly, s.lrx, s.lry);
    ImGui::Text("Scissor Mode: %u", call.scissorMode);
}

}  // namespace

namespace DebuggerText {

// A switch and not the name list, so a code without a name shows its number: 1 prints as Unknown
// (1), as do codes above 4 with theirs.
void colorFormat(const char* title, uint32_t fmt) {
    ImGui::TextUnformatted(title);
    ImGui::SameLine();
    switch (fmt) {
        case 0:
            ImGui::TextUnformatted("G_IM_FMT_RGBA");
            break;
        case 2:
            ImGui::TextUnformatted("G_IM_FMT_CI");
            break;
        case 3:
            ImGui::TextUnformatted("G_IM_FMT_IA");
            break;
        case 4:
            ImGui::TextUnformatted("G_IM_FMT_I");
            break;
        default:
            ImGui::Text("Unknown (%d)", static_cast<int>(fmt));
            break;
    }
}

void pixelSize(const char* title, uint32_t siz) {
    named(title, siz, {"G_IM_SIZ_4b", "G_IM_SIZ_8b", "G_IM_SIZ_16b", "G_IM_SIZ_32b"});
}

// The code is a pair of flags, mirror as 1 and clamp as 2, so 3 is both together and 0 is plain
// wrapping.
void addressing(const char* title, uint32_t cm) {
    named(title, cm, {"G_TX_WRAP", "G_TX_MIRROR", "G_TX_CLAMP", "G_TX_MIRROR | G_TX_CLAMP"});
}

// One line for each first index of the matrix, in storage order and without transposing.
void matrix(const Matrix4x4& m) {
    for (int r = 0; r < 4; r++) ImGui::Text("%f %f %f %f", m[r][0], m[r][1], m[r][2], m[r][3]);
}

void transformGroup(const TransformGroup& g) {
    ImGui::Text(
        "0x%08X (POS %u ROT %u SCA %u SKEW %u PERSP %u VERT %u TC %u TILE %u LOOKAT %u ORDER %u ASPECT %u EDIT %u)",
        g.id, g.pos, g.rot, g.sca, g.skew, g.persp, g.vert, g.tc, g.tile, g.lookAt, g.order, g.aspect, g.edit);
}

// The format must take an unsigned integer and then a float, in that order; the value 6 prints as
// 6 and 1.50.
void coordinate(const char* format, uint16_t value) { ImGui::Text(format, value, value * 0.25f); }

}  // namespace DebuggerText

// Called while the call's header is open, and submits its widgets again on each run. Results leave
// through the references: the key and flag for a new preset, the context for replacements and file
// saves.
void drawCallDetails(const DrawCallDetailsTarget& target, const FramebufferManager& framebuffers,
                     Debugger::ReplaceContext& context, DrawCallKey& key, bool& createMod) {
    const DrawCall& call = target.call;
    if (ImGui::Button("Create draw call mod")) {
        // The key matching uses, so that a preset made from a call that samples a framebuffer
        // copy still matches that call.
        key = DrawCallKey::fromDrawCall(call, target.workload.drawData);
        // The flag is only ever set here, never cleared, so the caller has to reset it once the
        // request is handled. The key is written first and is meaningful only when the flag is
        // set.
        createMod = true;
    }
    if (call.changedAttributes.isAnySet()) {
        ImGui::TextUnformatted("Draw Attributes Changed");
        ImGui::Indent();
        // Attribute numbers run from 0 to 27; the bound has to grow with the set of attributes or
        // new ones won't be listed.
        for (uint32_t a = 0; a < 28; a++) {
            if (call.changedAttributes.isAttributeSet(a)) ImGui::TextUnformatted(drawAttributeName(a).c_str());
        }
        ImGui::Unindent();
    }
    if (target.projection.type == projectionTypeRectangle) drawRectangle(call);
    ImGui::Separator();
    ImGui::Text("Triangle count: %u", call.triangleCount);
    drawGeometry(target.workload, target.projection, call);
    drawLoads(target.debugger, target.workload, call);
    drawTiles(target, framebuffers, context);
    drawCombine(call);
    drawOtherModeLow(call);
    drawOtherModeHigh(call);
    drawGeometryMode(call);
    drawColors(target.pair, call);
    // Both buttons are submitted before either result is tested. Placing the calls directly in the
    // condition would skip the second button in the frame where the first is pressed.
    const bool pixel = ImGui::Button("Dump Pixel Shader");
    const bool vertex = ImGui::Button("Dump Vertex Shader");
    if (pixel || vertex) {
        // The shader text is generated only on a click, since this function runs while the header
        // is open. The result holds the vertex text first and the pixel text second, and the names
        // must keep that order.
        auto [vertexText, pixelText] = RasterShader::generateHLSL(call.shaderDescription);
        context.files->requestSave(pixel ? std::move(pixelText) : std::move(vertexText), false);
    }
}

}  // namespace Zorv
