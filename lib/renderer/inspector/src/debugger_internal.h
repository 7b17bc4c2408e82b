#pragma once

// What the debugger's source files share: the decodings of RDP values into their names, the
// lines of matrices and transform groups, and the draw-call details under the panel's tree.

#include <cstdint>
#include <vector>

#include "zorv/debugger_panel.h"
#include "zorv/workload.h"

namespace Zorv {

class FramebufferManager;
struct DrawCallKey;

namespace DebuggerText {

// A title and, on the same line, the value's name.
void colorFormat(const char* title, uint32_t fmt);
void pixelSize(const char* title, uint32_t siz);
void addressing(const char* title, uint32_t cm);
// Four lines "%f %f %f %f".
void matrix(const Matrix4x4& m);
void transformGroup(const TransformGroup& group);
// Coordinates in quarter texels: the raw value and the value in texels.
void coordinate(const char* format, uint16_t value);

}  // namespace DebuggerText

// The element at `index`, or null past the end of a vector that a stale record outruns.
template <class T>
const T* elementAt(const std::vector<T>& items, size_t index) {
    return index < items.size() ? &items[index] : nullptr;
}

// The transform group of a world matrix or a projection's transform, by the group index vector.
const TransformGroup* groupOf(const Workload& workload, const std::vector<uint32_t>& groupIndices, size_t index);

struct DrawCallDetailsTarget {
    Debugger& debugger;
    Workload& workload;
    const FramebufferPair& pair;
    const Projection& projection;
    DrawCall& call;
};

// The three modal popups of the texture replacement controls, in the scope their ids were taken in.
void drawReplacementPopups(const Debugger::ReplaceContext& context);

// The contents of an open draw-call header.
void drawCallDetails(const DrawCallDetailsTarget& target, const FramebufferManager& framebuffers,
                     Debugger::ReplaceContext& context, DrawCallKey& key, bool& createMod);

}  // namespace Zorv
