#pragma once

// The parameters of the port's three full-screen passes over a framebuffer pair: crack fill (a
// repair of the colour target guided by the depth, right after a pair's draws), depth of field and
// camera motion blur (once per sequence of pairs drawing into one colour target). Their tuning
// comes from "VX_" environment switches, read once per process; the motion blur reprojects each
// pixel into the blended earlier frame from the camera's history.

#include <array>
#include <cstdint>

#include "zorv/matrix.h"
#include "zorv/shader_constants.h"

namespace Zorv {

struct RSPViewport;

struct PostEffectSwitches {
    bool noCrackFill = false;     // "VX_NO_CRACK_FILL"
    bool crackFillDebug = false;  // "VX_CRACK_FILL_DEBUG"
    bool depthView = false;       // "VX_DEPTH_VIEW"
    bool dofDebug = false;        // "VX_DOF_DEBUG"
    float dofRadius = 3.0f;       // "VX_DOF_RADIUS"
    bool motionBlurDebug = false; // "VX_MB_DEBUG"
    float motionBlurShutter = 0.5f;  // "VX_MB_SHUTTER"
    float motionBlurMax = 16.0f;     // "VX_MB_MAX"
    float motionBlurTurn = 0.5f;     // "VX_MB_TURN"

    // A switch is set when its variable exists, whatever its value; numbers are decimal, and a
    // text that is none gives 0.
    using Lookup = const char* (*)(const char* name);
    static PostEffectSwitches read(Lookup lookup);
    // The process's switches, read from the environment on first use.
    static const PostEffectSwitches& process();
};

// The crack-fill radii of a resolution scale: round(scale) at least 1, round(3 × scale) at least 3.
uint32_t crackFillRadius(float scale);
uint32_t crackFillWideRadius(float scale);
// 0.0001, or the debug views' −0.0001 and (taking precedence) −2.0.
float crackFillEpsilon(const PostEffectSwitches& switches);
// `holeFill` also searches the bottom band of the screen: from 216/240 of the height over 48/240.
CrackFillCB crackFillConstants(uint32_t width, uint32_t height, uint32_t radius, uint32_t wideRadius, bool holeFill,
                               const PostEffectSwitches& switches);

// The depth-of-field inputs a pair captured: start, m22, m32, vpScaleZ, vpTranslateZ.
using ViewValues = std::array<float, 5>;
inline constexpr ViewValues defaultViewValues = {0.0f, 0.0f, 0.0f, 0.5f, 0.5f};
// The pass runs for these values only.
bool depthOfFieldApplies(const ViewValues& view);
DofCB depthOfFieldConstants(uint32_t width, uint32_t height, float scale, const ViewValues& view,
                            const PostEffectSwitches& switches);

// What the motion-blur pass needs of a pair: for a pixel p = (x, y, depth, 1), its place in the
// blended earlier frame is (p × reproject) / (p · wColumn) + offset, divided by its w.
struct MotionBlurBlock {
    bool enabled = false;
    Matrix4x4 reproject;
    Vector4 wColumn;
    Vector4 offset;
    float depthMax = 1.0f;
};

MotionBlurCB motionBlurConstants(const MotionBlurBlock& block, uint32_t width, uint32_t height, float scale,
                                 const PostEffectSwitches& switches);

// The last two distinct camera positions with their view-projection (A) and view (B) transforms.
// Frames that repeat a game frame bring the same camera again and keep the history.
struct MotionBlurHistory {
    bool hasCurrent = false;
    Matrix4x4 currentA, currentB;
    std::array<double, 3> currentCamera{};
    bool previousValid = false;
    Matrix4x4 previousA, previousB;
    std::array<double, 3> previousCamera{};
};

struct MotionBlurView {
    const Matrix4x4* viewProj = nullptr;  // A
    const Matrix4x4* view = nullptr;      // B
    const RSPViewport* viewport = nullptr;
    std::array<double, 3> camera{};
    float resolutionScale = 1.0f;  // the pair's y scale
    int32_t nativeWidth = 0;
    uint32_t targetWidth = 0;  // of the colour target
};

// Moves the history on and gives the block of the pair; disabled without a previous frame, across
// a camera cut (a move of more than 1000 units or a turn of the view rows above 0.05), for a
// degenerate viewport or when the reprojection fails its own check.
MotionBlurBlock computeMotionBlurReprojection(MotionBlurHistory& history, const MotionBlurView& view,
                                              const PostEffectSwitches& switches);

}  // namespace Zorv
