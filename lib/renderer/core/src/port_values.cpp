/*
 * Gives the renderer a single place to read and publish the port's values, behind an interface
 * that can be swapped. Callers go through port(), which follows an atomic pointer to the bound
 * object. The default object forwards each call to the vantor functions and keeps no state of its
 * own, while bindPort puts another in its place.
 */
#include "zorv/port_values.h"

#include <atomic>

#include "enhancements/renderer_shared_state.h"

namespace Zorv {
namespace {

// The port's shared state, as the game hooks fill it.
class GamePortValues final : public PortValues {
public:
    bool get_view_flag() const override { return vantor::get_view_flag(); }
    bool get_race_flag() const override { return vantor::get_race_flag(); }
    bool get_card_box_flag() const override { return vantor::get_card_box_flag(); }
    double get_viewport_scale_x() const override { return vantor::get_viewport_scale_x(); }
    double get_viewport_scale_y() const override { return vantor::get_viewport_scale_y(); }
    int32_t map_x_to_viewport(int32_t x) const override { return vantor::map_x_to_viewport(x); }
    int32_t map_y_to_viewport(int32_t y) const override { return vantor::map_y_to_viewport(y); }
    float to_viewport_x(float x) const override { return vantor::to_viewport_x(x); }
    float to_viewport_y(float y) const override { return vantor::to_viewport_y(y); }
    float get_draw_distance_factor() const override { return vantor::get_draw_distance_factor(); }
    void publish_draw_distance_values(float m22, float m32) override { vantor::publish_draw_distance_values(m22, m32); }
    void publish_view_pair(float scaleZ, float translateZ) override { vantor::publish_view_pair(scaleZ, translateZ); }
    // The array only bundles the five outputs; their order is that of the arguments of the vantor
    // function.
    bool get_view_values(std::array<float, 5>& out) const override {
        return vantor::get_view_values(out[0], out[1], out[2], out[3], out[4]);
    }
    bool get_motion_blur_camera(std::array<double, 3>& out) const override {
        return vantor::get_motion_blur_camera(out[0], out[1], out[2]);
    }
    float get_blend_amount() const override { return vantor::get_blend_amount(); }
    bool original_frame_rate_only() const override { return vantor::get_original_frame_rate_only(); }
};

GamePortValues gamePortValues;
// Starts at the default object, so port() has something to return without any bindPort call.
std::atomic<PortValues*> boundPortValues{&gamePortValues};

}  // namespace

PortValues& port() { return *boundPortValues.load(std::memory_order_acquire); }

// Null brings the default back. The pointer is not owned: the object must live as long as it is
// bound or a caller still holds the reference from port(). The release store pairs with the
// acquire load there, so a reader sees the object fully set up.
void bindPort(PortValues* values) {
    boundPortValues.store(values != nullptr ? values : &gamePortValues, std::memory_order_release);
}

}  // namespace Zorv
