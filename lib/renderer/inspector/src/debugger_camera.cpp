// The debugger's free camera: started from the matrices the renderer estimated for one of the
// game's perspective projections, then steered with the middle mouse button.

#include <imgui.h>

#include "zorv/debugger_panel.h"
#include "zorv/inspector.h"
#include "zorv/renderer_math.h"

namespace Zorv {

// Sets up a free camera from a workload's recorded matrices and then moves it with the middle
// mouse drag. The start function copies the view and projection transforms of one projection and
// derives the near plane, far plane and field of view from them. The update function runs on later
// input, takes its travel speed from those planes, and edits either the view or its inverse, then
// recomputes the other, so the two matrices stay a pair.
float Debugger::startFreeCamera(const Workload& workload, uint32_t pairIndex, uint32_t projectionIndex) {
    camera.enabled = 1;
    camera.targetIndex = 0;
    const uint32_t t = workload.framebufferPairs[pairIndex].projections[projectionIndex].transformIndex;
    const DrawData& data = workload.drawData;
    if (t < data.viewTransforms.size()) {
        camera.view = data.viewTransforms[t];
        camera.inverseView = inverse(camera.view);
    }
    if (t < data.projTransforms.size()) camera.projection = data.projTransforms[t];
    camera.nearPlane = Math::projectionNearPlane(camera.projection);
    camera.farPlane = Math::projectionFarPlane(camera.projection);
    camera.fovY = Math::projectionFovY(camera.projection);
    return camera.fovY;
}

void Debugger::updateCamera(int32_t previous[2], Camera& camera, const int32_t current[2], const int32_t size[2]) {
    const ImGuiIO& io = ImGui::GetIO();
    const bool middleDown = ImGui::IsMouseDown(ImGuiMouseButton_Middle);
    // Besides gating the drag, the two size checks keep the divisions below from dividing by zero.
    if (camera.enabled != 0 && !io.WantCaptureMouse && middleDown && size[0] > 0 && size[1] > 0) {
        // A fifth of the near-to-far distance per full display width or height.
        const float d = (camera.farPlane - camera.nearPlane) / 5.0f;
        // A 192 pixel move on a 1920 wide display gives 0.1; with planes at 100 and 10100, d is
        // 2000 and the pan is 200 units.
        const float ex = static_cast<float>(current[0] - previous[0]) / static_cast<float>(size[0]);
        const float ey = static_cast<float>(current[1] - previous[1]) / static_cast<float>(size[1]);
        // Ctrl before Alt.
        const bool ctrl = io.KeyCtrl;
        const bool alt = io.KeyAlt;
        if (!ctrl && alt) {
            const Matrix3x3 ry = Math::rotationMatrixY(5.0f * ex);
            const Matrix3x3 rx = Math::rotationMatrixX(5.0f * ey);
            // Only the upper 3x3 is replaced, so the camera turns in place and keeps its position.
            const Matrix3x3 m = Math::upperLeft3x3(camera.inverseView);
            Matrix3x3 n;
            for (int r = 0; r < 3; r++) {
                for (int c = 0; c < 3; c++) {
                    float sum = 0.0f;
                    for (int k = 0; k < 3; k++) {
                        float rxm = 0.0f;
                        for (int q = 0; q < 3; q++) rxm += rx[r][q] * m[q][k];
                        sum += rxm * ry[k][c];
                    }
                    n[r][c] = sum;
                }
            }
            for (int r = 0; r < 3; r++) {
                for (int c = 0; c < 3; c++) camera.inverseView[r][c] = n[r][c];
            }
            camera.view = inverse(camera.inverseView);
        } else {
            const Vector3 move = ctrl ? Vector3{0.0f, 0.0f, d * (ex + ey)} : Vector3{d * ex, -d * ey, 0.0f};
            // In the camera's own space.
            camera.view = camera.view * Math::translationMatrix(move);
            camera.inverseView = inverse(camera.view);
        }
    }
    // Stored even when nothing moved, so a new drag starts from the latest position and doesn't
    // jump.
    previous[0] = current[0];
    previous[1] = current[1];
}

}  // namespace Zorv
