/*
 * Computes the constant blocks for crack filling, depth of field and motion blur from target size,
 * resolution scale and view values, with environment variables as overrides. Motion blur takes two
 * steps: computeMotionBlurReprojection compares the view with the caller's MotionBlurHistory and
 * fills a block, which motionBlurConstants then copies out. That copy ignores the block's enabled
 * flag, so the caller has to test it. The history must persist between calls.
 */
#include "zorv/post_effects.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "zorv/draw_data.h"

namespace Zorv {
namespace {

int32_t roundHalfAway(float value) { return static_cast<int32_t>(std::lround(value)); }

float number(const char* text, float fallback) {
    if (text == nullptr) return fallback;
    // The fallback serves unset variables only; text that does not start with a number gives 0.
    return std::strtof(text, nullptr);
}

Matrix4x4 rows(std::array<Vector4, 4> r) {
    Matrix4x4 m;
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) m.m[i][j] = r[i][j];
    }
    return m;
}

Vector4 row(const Matrix4x4& m, int r) { return {m.m[r][0], m.m[r][1], m.m[r][2], m.m[r][3]}; }

// How far the first three view rows turned: 1 − cos of each row's angle, summed.
double viewTurn(const Matrix4x4& current, const Matrix4x4& previous) {
    double turn = 0.0;
    for (int r = 0; r < 3; r++) {
        double dotProduct = 0.0, currentLength = 0.0, previousLength = 0.0;
        for (int c = 0; c < 3; c++) {
            dotProduct += double{current.m[r][c]} * previous.m[r][c];
            currentLength += double{current.m[r][c]} * current.m[r][c];
            previousLength += double{previous.m[r][c]} * previous.m[r][c];
        }
        currentLength = std::sqrt(currentLength);
        previousLength = std::sqrt(previousLength);
        // For a pure rotation by angle t the three rows add up to 2 * (1 - cos t), whatever the
        // axis. A zero-length row has no direction and adds nothing.
        if (currentLength > 0.0 && previousLength > 0.0) turn += 1.0 - dotProduct / (currentLength * previousLength);
    }
    return turn;
}

}  // namespace

PostEffectSwitches PostEffectSwitches::read(Lookup lookup) {
    PostEffectSwitches s;
    // Flags test for presence alone, so a variable set to "0" still switches its effect on.
    s.noCrackFill = lookup("VX_NO_CRACK_FILL") != nullptr;
    s.crackFillDebug = lookup("VX_CRACK_FILL_DEBUG") != nullptr;
    s.depthView = lookup("VX_DEPTH_VIEW") != nullptr;
    s.dofDebug = lookup("VX_DOF_DEBUG") != nullptr;
    s.dofRadius = number(lookup("VX_DOF_RADIUS"), s.dofRadius);
    s.motionBlurDebug = lookup("VX_MB_DEBUG") != nullptr;
    s.motionBlurShutter = number(lookup("VX_MB_SHUTTER"), s.motionBlurShutter);
    s.motionBlurMax = number(lookup("VX_MB_MAX"), s.motionBlurMax);
    s.motionBlurTurn = number(lookup("VX_MB_TURN"), s.motionBlurTurn);
    return s;
}

const PostEffectSwitches& PostEffectSwitches::process() {
    // Read once, on the first call; later changes to the environment have no effect.
    static const PostEffectSwitches switches = read([](const char* name) -> const char* { return std::getenv(name); });
    return switches;
}

// Never below one pixel: scale 2.5 gives 3, and 0.3 rounds to 0 and is raised to 1.
uint32_t crackFillRadius(float scale) { return static_cast<uint32_t>(std::max(roundHalfAway(scale), 1)); }

uint32_t crackFillWideRadius(float scale) { return static_cast<uint32_t>(std::max(roundHalfAway(3.0f * scale), 3)); }

float crackFillEpsilon(const PostEffectSwitches& switches) {
    // The sign and size of this one value also carry the mode, and the depth view wins when both
    // switches are set.
    if (switches.depthView) return -2.0f;
    if (switches.crackFillDebug) return -0.0001f;
    return 0.0001f;
}

CrackFillCB crackFillConstants(uint32_t width, uint32_t height, uint32_t radius, uint32_t wideRadius, bool holeFill,
                               const PostEffectSwitches& switches) {
    CrackFillCB cb{};
    cb.size[0] = static_cast<int32_t>(width);
    cb.size[1] = static_cast<int32_t>(height);
    cb.radius = static_cast<int32_t>(radius);
    cb.wideRadius = static_cast<int32_t>(wideRadius);
    cb.epsilon = crackFillEpsilon(switches);
    cb.clearDepth = 0.99999f;
    if (holeFill) {
        // Multiplying before dividing keeps precision: 1080 * 216 / 240 is 972, while 1080 / 240
        // would truncate to 4 and give 864. Without holeFill both fields stay 0.
        cb.holeStart = static_cast<int32_t>(height * 216 / 240);
        cb.holeSearch = static_cast<int32_t>(height * 48 / 240);
    }
    return cb;
}

// The indices have the meanings that depthOfFieldConstants assigns; that function does not repeat
// this test.
bool depthOfFieldApplies(const ViewValues& view) { return view[0] > 0.0f && view[2] < 0.0f && view[3] != 0.0f; }

DofCB depthOfFieldConstants(uint32_t width, uint32_t height, float scale, const ViewValues& view,
                            const PostEffectSwitches& switches) {
    DofCB cb{};
    cb.size[0] = static_cast<int32_t>(width);
    cb.size[1] = static_cast<int32_t>(height);
    cb.maxRadius = std::max(scale * switches.dofRadius, 1.0f);
    cb.start = view[0];
    cb.ramp = view[0];
    cb.m22 = view[1];
    cb.m32 = view[2];
    cb.vpScaleZ = view[3];
    cb.vpTranslateZ = view[4];
    cb.debug = switches.dofDebug ? 1 : 0;
    return cb;
}

MotionBlurCB motionBlurConstants(const MotionBlurBlock& block, uint32_t width, uint32_t height, float scale,
                                 const PostEffectSwitches& switches) {
    MotionBlurCB cb{};
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) cb.reproject[r][c] = block.reproject.m[r][c];
        cb.wColumn[r] = block.wColumn[r];
        cb.offset[r] = block.offset[r];
    }
    cb.depthMax = block.depthMax;
    cb.size[0] = static_cast<int32_t>(width);
    cb.size[1] = static_cast<int32_t>(height);
    cb.shutter = switches.motionBlurShutter;
    // Pixel lengths grow with the resolution scale, while the shutter is passed on unscaled.
    cb.maxLength = switches.motionBlurMax * scale;
    cb.debug = switches.motionBlurDebug ? 1 : 0;
    cb.gapRadius = std::max(roundHalfAway(3.0f * scale), 1);
    return cb;
}

MotionBlurBlock computeMotionBlurReprojection(MotionBlurHistory& history, const MotionBlurView& view,
                                              const PostEffectSwitches& switches) {
    MotionBlurBlock block;
    const std::array<double, 3>& c = view.camera;
    // A NaN compares unequal, so it counts as a move.
    const bool moved = !(c[0] == history.currentCamera[0] && c[1] == history.currentCamera[1] &&
                         c[2] == history.currentCamera[2]);
    if (!history.hasCurrent || moved) {
        // The pair shifts only on a change of position, so repeated calls from one camera position
        // keep comparing the same two views. The old values must be saved before they are
        // overwritten. The first call has none, which leaves previousValid false.
        history.previousValid = history.hasCurrent;
        history.previousA = history.currentA;
        history.previousB = history.currentB;
        history.previousCamera = history.currentCamera;
        history.currentA = *view.viewProj;
        history.currentB = *view.view;
        history.currentCamera = c;
        history.hasCurrent = true;
    }
    if (!history.previousValid) return block;

    const double dx = c[0] - history.previousCamera[0];
    const double dy = c[1] - history.previousCamera[1];
    const double dz = c[2] - history.previousCamera[2];
    // A jump this long gets no reprojection. The history has already moved on, so the next step
    // can qualify again.
    if (std::sqrt(dx * dx + dy * dy + dz * dz) > 1000.0) return block;
    // A limit of 0.05 corresponds to a turn of about 12.8 degrees.
    if (viewTurn(history.currentB, history.previousB) > 0.05) return block;

    const RSPViewport& vp = *view.viewport;
    const float s = view.resolutionScale;
    const float sxs = s * vp.scale[0];
    const float sys = s * vp.scale[1];
    if (sxs == 0.0f || sys == 0.0f || vp.scale[2] == 0.0f) return block;
    // Offsets from the native centre are scaled and placed around the target's centre: translate
    // 80, native width 320, scale 2 and target width 854 give -160 + 427 = 267.
    const float txs = (vp.translate[0] - float(view.nativeWidth) * 0.5f) * s + float(view.targetWidth) * 0.5f;
    const float tys = s * vp.translate[1];
    const float sz = vp.scale[2];
    const float tz = vp.translate[2];

    const Matrix4x4 viewportInverse = rows({Vector4{1.0f / sxs, 0, 0, 0}, Vector4{0, -1.0f / sys, 0, 0},
                                            Vector4{0, 0, 1.0f / sz, 0}, Vector4{-txs / sxs, tys / sys, -tz / sz, 1}});
    // Takes a target pixel with its depth back through the viewport and the current matrix; the
    // zero checks above protect its divisions.
    const Matrix4x4 U = viewportInverse * inverse(history.currentA);
    Matrix4x4 Q;
    for (int r = 0; r < 4; r++) {
        for (int k = 0; k < 4; k++) {
            // A motionBlurTurn of 0 keeps the current matrix, so apart from rounding only the
            // offset moves a pixel; 1 uses the previous matrix in full.
            Q.m[r][k] = history.currentA.m[r][k] +
                        (history.previousA.m[r][k] - history.currentA.m[r][k]) * switches.motionBlurTurn;
        }
    }
    const Matrix4x4 viewportMatrix =
        rows({Vector4{sxs, 0, 0, 0}, Vector4{0, -sys, 0, 0}, Vector4{0, 0, 1, 0}, Vector4{txs, tys, 0, 1}});
    const Matrix4x4 N = Q * viewportMatrix;

    block.reproject = U * N;
    // The fourth column of U yields the unprojected point's w, needed to divide before the offset
    // is added.
    block.wColumn = {U.m[0][3], U.m[1][3], U.m[2][3], U.m[3][3]};
    block.offset = (row(N, 0) * float(dx) + row(N, 1) * float(dy) + row(N, 2) * float(dz)) * -1.0f;
    block.depthMax = sz + tz - 0.000001f;

    // Tests one sample point, a quarter of the half height from the centre at the far depth limit.
    // Blur stays enabled if it moves less than a fifth of the viewport height: with sys 240, under
    // 96 pixels.
    const Vector4 p{txs, tys + 0.25f * sys, block.depthMax, 1.0f};
    const Vector4 q = (p * block.reproject) * (1.0f / dot(p, block.wColumn)) + block.offset;
    const float ex = q.x / q.w - txs;
    const float ey = q.y / q.w - (tys + 0.25f * sys);
    block.enabled = std::sqrt(ex * ex + ey * ey) / (2.0f * sys) < 0.2f && q.w > 0.0f;
    return block;
}

}  // namespace Zorv
