// The trackside cameras: the course divides its sections into ranges, and the camera of the range
// that holds the car's section places the eye and aims at the car, as a broadcast would.

#include "presentation_steps.h"

#include "game/matrices.h"
#include "game/race.h"

namespace {

using namespace game;
using namespace game::presentation;

struct PlanePoint {
    float x, z;
};

float squared_distance(PlanePoint a, PlanePoint b) { return (a.x - b.x) * (a.x - b.x) + (a.z - b.z) * (a.z - b.z); }
bool between(float value, float a, float b) { return (value >= a && value <= b) || (value >= b && value <= a); }

// An eye from a point of the plane and a height.
Vector3d eye_at(PlanePoint point, double height) {
    return {static_cast<double>(point.x), height, static_cast<double>(point.z)};
}
// The aim at the car, `lift` above it.
Vector3d aim_above(const Vector3d& car, double lift) { return {car.x, car.y + lift, car.z}; }

// Rules 1..32767: the eye stands 32 units aside, at its height, on the line from the camera point
// toward the car, at a share of the car's distance; the aim is lifted above the car.
void point_toward_car(std::uint8_t* rdram, vantor::RegisterContext* ctx, const RaceCamera& camera, PlanePoint point,
                      float height, std::int16_t rule, const Vector3d& car) {
    const double share = static_cast<double>(rule & 0x7F) / 100.0;
    const auto lift = static_cast<double>(rule & 0x7F00);
    const float dx = static_cast<float>(car.x) - point.x;
    const float dz = static_cast<float>(car.z) - point.z;
    const float direction = bearing(rdram, ctx, dx, dz);
    const float distance = call_f32(rdram, ctx, address::game_sqrtf, dx * dx + dz * dz);
    const float reach = distance == 0.0f ? 1.0f : static_cast<float>(share * static_cast<double>(distance));

    StackFrame frame{ctx, 0x20 + matrix_size + 0x10};
    const std::uint32_t rotation = frame.address(0x20);
    const std::uint32_t moved = rotation + matrix_size;
    call(rdram, ctx, address::make_rotate_matrix, rotation, direction, 0.0f, 1.0f, 0.0f);
    call(rdram, ctx, address::transform_point_fixed, rotation, 32.0f, height, reach, moved, moved + 4, moved + 8);
    camera.set_eye({static_cast<double>(point.x) + static_cast<double>(load<float>(rdram, moved)),
                    static_cast<double>(load<float>(rdram, moved + 4)),
                    static_cast<double>(point.z) + static_cast<double>(load<float>(rdram, moved + 8))});
    camera.set_target(aim_above(car, lift));
}

// Kind 2: the eye rides the rail from the camera point to the definition's point, at the car's
// projection on it led by the definition's lead, held at the nearer end outside the rail's box.
Vector3d rail_eye(std::uint8_t* rdram, vantor::RegisterContext* ctx, const CameraDefinition& definition,
                  PlanePoint start, float height, const Vector3d& car) {
    const PlanePoint end{2.0f * definition.half_x().get(), 2.0f * definition.half_z().get()};
    const PlanePoint rail{end.x - start.x, end.z - start.z};
    const PlanePoint to_car{static_cast<float>(car.x) - start.x, static_cast<float>(car.z) - start.z};
    const float along = (to_car.x * rail.x + to_car.z * rail.z) / (rail.x * rail.x + rail.z * rail.z);
    PlanePoint on_rail{start.x + along * rail.x, start.z + along * rail.z};
    if (const std::int16_t lead = definition.rail_lead().get(); lead != 0) {
        const float angle = radians(rdram, bearing(rdram, ctx, rail.x, rail.z), rail_radians_f64_800AACF8);
        on_rail.x += static_cast<float>(vantor::trunc_to_s32(lead * sine(rdram, ctx, angle)));
        on_rail.z += static_cast<float>(vantor::trunc_to_s32(lead * cosine(rdram, ctx, angle)));
    }
    PlanePoint eye = on_rail;
    if (!between(on_rail.x, start.x, end.x) || !between(on_rail.z, start.z, end.z)) {
        eye = squared_distance(end, on_rail) < squared_distance(start, on_rail) ? end : start;
    }
    return eye_at(eye, static_cast<double>(height) + car.y);
}

// An angle in degrees folded into -180..180.
std::int32_t folded(std::int32_t degrees) {
    if (degrees > 180) {
        return degrees - 360;
    }
    return degrees < -180 ? degrees + 360 : degrees;
}

// Kind 3: the eye circles the camera point at the definition's radius, at the car's bearing from
// the point (plus the definition's offset) while that lies on the arc, else at the arc's nearer end.
Vector3d arc_eye(std::uint8_t* rdram, vantor::RegisterContext* ctx, const CameraDefinition& definition,
                 PlanePoint centre, float height, const Vector3d& car) {
    const float radius = definition.radius().get();
    const PlanePoint to_car{static_cast<float>(car.x) - centre.x, static_cast<float>(car.z) - centre.z};
    const float phi = bearing(rdram, ctx, to_car.x, to_car.z) + definition.bearing_offset().get();
    const std::int32_t start = definition.arc_start().get();
    const std::int32_t span = definition.arc_span().get();
    const std::int32_t diff = folded(static_cast<std::int16_t>(vantor::trunc_to_s32(phi) - start));
    std::int32_t end = start + span;
    if (end < 0) {
        end += 360;
    } else if (end > 359) {
        end -= 360;
    }
    const bool inside = diff == 0 || diff == end || (span >= 0 ? diff >= 0 && diff <= span : diff >= span && diff <= 0);
    const auto on_circle = [&](float degrees, GlobalF64 factor) {
        const float angle = radians(rdram, degrees, factor);
        return PlanePoint{centre.x + radius * sine(rdram, ctx, angle), centre.z + radius * cosine(rdram, ctx, angle)};
    };
    float eye_angle = phi;
    if (!inside) {
        const PlanePoint car_point{static_cast<float>(car.x), static_cast<float>(car.z)};
        const PlanePoint first = on_circle(static_cast<float>(start), arc_start_radians_f64_800AAD00);
        const PlanePoint last = on_circle(static_cast<float>(end), arc_end_radians_f64_800AAD08);
        eye_angle = static_cast<float>(squared_distance(last, car_point) < squared_distance(first, car_point) ? end
                                                                                                              : start);
    }
    const float x = radius * sine(rdram, ctx, radians(rdram, eye_angle, arc_eye_sine_radians_f64_800AAD10));
    const float z = radius * cosine(rdram, ctx, radians(rdram, eye_angle, arc_eye_cosine_radians_f64_800AAD18));
    return {static_cast<double>(centre.x + x), static_cast<double>(height) + car.y, static_cast<double>(centre.z + z)};
}

}  // namespace

// Places the eye and aim of view record a1 by the trackside camera of car a0's section; v0 = the
// range's view parameter.
GAME_FUNCTION(place_trackside_camera) {
    const auto [car_address, camera_address] = arguments<std::uint32_t, std::uint32_t>(rdram, ctx);
    const CarObject car{rdram, car_address};
    const RaceCamera camera{rdram, camera_address};
    const CourseRecord course = course_record(rdram);
    const auto range = camera_range_of_section(rdram, course.camera_ranges().get(), car.track_position().get());
    if (!range) {
        set_result(ctx, camera.car_section().get());
        return;
    }
    const PlanePoint point{2.0f * range->half_x().get(), 2.0f * range->half_z().get()};
    const float height = range->height().get();
    const std::int16_t rule = range->rule().get();
    const Vector3d position{car.position().x().get(), car.position().y().get(), car.position().z().get()};
    if (rule == 0) {
        camera.set_eye(eye_at(point, height));
        camera.set_target(position);
    } else if (rule > 0) {
        point_toward_car(rdram, ctx, camera, point, height, rule, position);
    } else {
        const CameraDefinition definition{
            rdram, course.camera_definitions().get() + CameraDefinition::size * static_cast<std::uint16_t>(~rule)};
        const auto aim_height = static_cast<double>(definition.aim_height().get());
        switch (definition.kind().get()) {
            case CameraDefinition::fixed_aim:
                camera.set_eye(eye_at(point, height));
                camera.set_target(eye_at({2.0f * definition.half_x().get(), 2.0f * definition.half_z().get()},
                                         aim_height));
                break;
            case CameraDefinition::rail: {
                const Vector3d eye = rail_eye(rdram, ctx, definition, point, height, position);
                camera.set_eye(eye);
                camera.set_target(aim_above(position, aim_height));
                const GameObject owner = self<GameObject>(rdram);
                owner.position().x().set(eye.x);
                owner.position().y().set(eye.y);
                owner.position().z().set(eye.z);
                break;
            }
            case CameraDefinition::arc:
                camera.set_eye(arc_eye(rdram, ctx, definition, point, height, position));
                camera.set_target(aim_above(position, aim_height));
                break;
            default:
                // Another kind places nothing: the view keeps its eye and its aim.
                break;
        }
    }
    set_result(ctx, range->view_parameter().get());
}

// Places the current object's view by the trackside camera of car a0, keeps its view section and
// track resources, builds the view and sets its heading and elevation values.
GAME_FUNCTION(update_trackside_view) {
    const auto [car] = arguments<std::uint32_t>(rdram, ctx);
    const ViewOwner owner = self<ViewOwner>(rdram);
    const RaceCamera camera = owner.camera();
    camera.car_section().set(static_cast<std::uint16_t>(call(rdram, ctx, place_trackside_camera, car, camera.address())));
    const auto section = static_cast<std::int16_t>(call(rdram, ctx, locate_view_record_section, camera.address()));
    call(rdram, ctx, address::request_resource, section, owner.held_view_section().get());
    owner.held_view_section().set(section);
    camera.view_section().set(section);
    const ViewRecord view{rdram, call(rdram, ctx, address::build_object_view_matrix, camera.address())};
    owner.view_heading().set(
        static_cast<float>(static_cast<double>(view.heading()) + trackside_heading_offset_f64_800AAD20.get(rdram)));
    owner.view_elevation().set(
        static_cast<float>(trackside_elevation_base_f64_800AAD28.get(rdram) - static_cast<double>(view.pitch())));
}
