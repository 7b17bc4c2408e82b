/*
 * Turns raw gyro and accelerometer samples into a calibrated turn rate, a gravity direction and an
 * orientation. Each sample goes through process_motion, which first lets the stillness detector
 * refresh the gyro bias, then subtracts that bias and passes the result to the orientation filter.
 * The filter turns its gravity estimate with the gyro and pulls it towards the accelerometer.
 * gyro_output reads the calibrated rate and the gravity left in the state, so it reflects the last
 * processed sample. Angles are in degrees outside the quaternion helpers and time is in seconds.
 */
#include "vantorinput/motion.h"

#include <algorithm>
#include <cmath>

namespace vantorinput {
namespace {

constexpr float pi = 3.1415927f;

Vec3 operator+(const Vec3& a, const Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Vec3 operator-(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3 operator*(const Vec3& a, float s) { return {a[0] * s, a[1] * s, a[2] * s}; }
float dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
float length_squared(const Vec3& a) { return dot(a, a); }
float length(const Vec3& a) { return std::sqrt(length_squared(a)); }
Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
// A zero vector stays zero.
Vec3 normalized(const Vec3& a) {
    const float l = length(a);
    return l > 0.0f ? a * (1.0f / l) : Vec3{};
}

// Hamilton product. It is not commutative, so the operand order in the callers matters.
Quaternion operator*(const Quaternion& a, const Quaternion& b) {
    return {a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z, a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x, a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w};
}
// Equals the inverse only for unit quaternions, which is why update_orientation renormalizes at
// its end.
Quaternion conjugate(const Quaternion& q) { return {q.w, -q.x, -q.y, -q.z}; }
// Takes the angle in radians. A zero axis with angle 0 gives the identity, since cos 0 is 1.
Quaternion axis_angle(const Vec3& unit_axis, float angle) {
    const float s = std::sin(angle * 0.5f);
    return {std::cos(angle * 0.5f), unit_axis[0] * s, unit_axis[1] * s, unit_axis[2] * s};
}
// q* v q, with v as a pure quaternion.
Vec3 rotate_inverse(const Quaternion& q, const Vec3& v) {
    const Quaternion r = conjugate(q) * Quaternion{0.0f, v[0], v[1], v[2]} * q;
    return {r.x, r.y, r.z};
}

// Keeps extremes and running means without storing samples. A mean of 2 after one sample, followed
// by a 4, becomes 2 + (4 - 2) / 2 = 3. A sample_count of 0 marks an empty window, so the caller
// restarts one by resetting the count and the time; the other fields are overwritten by the next
// sample.
void add_to_window(StillnessWindow& window, const Vec3& gyro, const Vec3& accel, float dt) {
    if (window.sample_count == 0) {
        window.gyro_min = window.gyro_max = window.gyro_mean = gyro;
        window.accel_min = window.accel_max = window.accel_mean = window.start_accel = accel;
        window.sample_count = 1;
    } else {
        ++window.sample_count;
        const float count = static_cast<float>(window.sample_count);
        for (int k = 0; k < 3; ++k) {
            window.gyro_max[k] = std::max(window.gyro_max[k], gyro[k]);
            window.gyro_min[k] = std::min(window.gyro_min[k], gyro[k]);
            window.accel_max[k] = std::max(window.accel_max[k], accel[k]);
            window.accel_min[k] = std::min(window.accel_min[k], accel[k]);
            window.gyro_mean[k] += (gyro[k] - window.gyro_mean[k]) / count;
            window.accel_mean[k] += (accel[k] - window.accel_mean[k]) / count;
        }
    }
    window.time_sampled += dt;
}

// Decides whether the controller is at rest by comparing the spread of the current window with the
// smallest spread seen so far, and if so eases the bias towards the window's mean rate. The
// threshold climbs while no stillness is found, making detection more lenient, and drops when a
// steady period ends.
void calibrate_when_still(MotionState& state, const Vec3& gyro, const Vec3& accel, float dt) {
    const MotionSettings& s = state.settings;
    StillnessState& still = state.stillness;
    StillnessWindow& window = still.window;
    const auto climb_threshold = [&] {
        still.threshold = std::min(s.max_stillness_threshold, still.threshold + s.threshold_climb_rate * dt);
    };

    // Low confidence shortens the half time, so early corrections act faster. At confidence 0 it
    // is 0, lerp stays 0 and the bias jumps straight to its target.
    const float half_time = s.stillness_half_time * still.confidence;
    add_to_window(window, gyro, accel, dt);
    // The remembered minimum spreads grow a little with each sample, so one unusually quiet window
    // does not set the standard for good. At full confidence they stop growing.
    if (still.confidence < 1.0f) {
        for (int k = 0; k < 3; ++k) {
            still.min_gyro_delta[k] += s.delta_growth_rate * dt;
            still.min_accel_delta[k] += s.delta_growth_rate * dt;
        }
    }
    if (window.sample_count < s.min_window_samples || window.time_sampled < s.min_collection_time) {
        climb_threshold();
        return;
    }

    const Vec3 gyro_delta = window.gyro_max - window.gyro_min;
    const Vec3 accel_delta = window.accel_max - window.accel_min;
    bool moved = false;
    for (int k = 0; k < 3; ++k) {
        // The minimum takes in the current spread before the test below. With a minimum of 0.4 and
        // a threshold of 1.5, spreads up to 0.6 count as still.
        still.min_gyro_delta[k] = std::min(still.min_gyro_delta[k], gyro_delta[k]);
        still.min_accel_delta[k] = std::min(still.min_accel_delta[k], accel_delta[k]);
    }
    for (int k = 0; k < 3; ++k) {
        // Written as "not within" so that a NaN counts as movement.
        moved = moved || !(gyro_delta[k] <= still.min_gyro_delta[k] * still.threshold) ||
                !(accel_delta[k] <= still.min_accel_delta[k] * still.threshold);
    }
    if (moved) {
        // Only movement that ends a steady period tightens the threshold, and never below 1.
        // Further movement loosens it again.
        if (still.steady_time > 0.0f) {
            still.threshold = std::max(1.0f, still.threshold - s.threshold_drop_when_moved);
            still.steady_time = 0.0f;
        } else {
            climb_threshold();
        }
        window.sample_count = 0;
        window.time_sampled = 0.0f;
        still.steady = false;
        return;
    }
    if (window.time_sampled < s.min_correction_time) {
        climb_threshold();
        still.steady = false;
        return;
    }

    // Grows to the ease-in time and no further, so ease_in runs up to 1 and corrections start
    // gently after a movement.
    still.steady_time = std::min(s.stillness_ease_in_time, still.steady_time + dt);
    const Vec3 old_bias = state.bias.sums * (1.0f / static_cast<float>(std::max(1, state.bias.sample_count)));
    float lerp = 0.0f;
    if (half_time > 0.0f) {
        const float ease_in = still.steady_time / s.stillness_ease_in_time;
        // The share of the old bias that is kept. With ease_in at 1 and dt equal to half_time it
        // is 0.5, halfway to the target.
        lerp = std::exp2(-ease_in * dt / half_time);
    }
    Vec3 new_bias = window.gyro_mean + (old_bias - window.gyro_mean) * lerp;
    still.confidence = std::min(1.0f, still.confidence + dt * s.stillness_confidence_rate);

    // The rotation the accelerometer saw over the window is real motion, not bias, on the axes
    // that gravity does not pin down.
    const Vec3 start = normalized(window.start_accel);
    const Vec3 now = normalized(accel);
    Vec3 seen = cross(now, start);
    const float seen_squared = length_squared(seen);
    if (seen_squared > 0.0f) {
        // The cross product supplies only the axis. It is rescaled to degrees per second: a tilt
        // change of 2 degrees over a 0.5 second window gives 4.
        const float angle = std::acos(std::clamp(dot(now, start), -1.0f, 1.0f)) * 180.0f / pi;
        seen = seen * ((angle / window.time_sampled) / std::sqrt(seen_squared));
    }
    for (int k = 0; k < 3; ++k) {
        // With gravity along y, about (0, 1, 0), the x and z axes are corrected for the tilt seen,
        // while y keeps the plain window mean, because turning about gravity leaves the
        // accelerometer reading unchanged.
        if (std::fabs(now[k]) <= 0.7f) {
            const float target = window.gyro_mean[k] - seen[k];
            new_bias[k] = target + (old_bias[k] - target) * lerp;
        }
    }

    state.bias.sums = new_bias;
    state.bias.gravity_length_sum = length(window.accel_mean);
    // Stored as a sum over one sample, so dividing by the count gives the bias itself.
    state.bias.sample_count = 1;
    still.steady = true;
}

void update_orientation(MotionState& state, const Vec3& gyro, const Vec3& accel, float gravity_length, float dt) {
    const MotionSettings& s = state.settings;
    MotionOrientation& o = state.orientation;

    const float gyro_length = length(gyro);
    const float angle_speed = gyro_length * pi / 180.0f;
    const Quaternion step_rotation =
        gyro_length > 0.0f ? axis_angle(gyro * (1.0f / gyro_length), angle_speed * dt) : Quaternion{};
    // Multiplying on the right applies the step in the controller's own frame, where the gyro
    // measures.
    o.orientation = o.orientation * step_rotation;

    if (length_squared(accel) > 0.0f) {
        const Vec3 down = normalized(accel);
        // The controller turned by the step, so vectors held in its frame must turn the opposite
        // way before they are compared with the new sample.
        o.smoothed_acceleration = rotate_inverse(step_rotation, o.smoothed_acceleration);
        const float decay = std::exp2(-dt / o.smoothing_half_time);
        // Peak hold: a jolt raises shakiness at once, and it then halves every
        // smoothing_half_time.
        o.shakiness = std::max(o.shakiness * decay, length(accel - o.smoothed_acceleration));
        o.smoothed_acceleration = accel + (o.smoothed_acceleration - accel) * decay;
        o.gravity = rotate_inverse(step_rotation, o.gravity);

        // At rest the accelerometer reads the upward push against gravity, so (0, 1, 0) measured
        // means gravity of (0, -1, 0) times its length.
        const Vec3 measured_gravity = down * -gravity_length;
        const Vec3 gap = measured_gravity - o.gravity;
        const float shaky = std::clamp(
            (o.shakiness - s.shakiness_lower_threshold) / (s.shakiness_upper_threshold - s.shakiness_lower_threshold),
            0.0f, 1.0f);
        float speed = s.correction_speed_still + (s.correction_speed_shaky - s.correction_speed_still) * shaky;
        const float limit = std::max(s.min_correction_speed, angle_speed * s.gyro_factor);
        // Correction faster than the turn rate justifies would be visible as drift. The excess
        // over the limit is scaled by how large the gap is, so small errors are closed at the
        // limit and large ones at full speed.
        if (speed > limit) {
            const float closeness = std::clamp(
                (length(gap) - s.gap_lower_threshold) / (s.gap_upper_threshold - s.gap_lower_threshold), 0.0f, 1.0f);
            speed = limit + (speed - limit) * closeness;
        }
        const Vec3 step = normalized(gap) * (speed * dt);
        // A step as long as the gap or longer lands on the measurement instead of overshooting it.
        // A zero gap also ends here.
        o.gravity = length_squared(step) < length_squared(gap) ? o.gravity + step : measured_gravity;

        const Vec3 g = normalized(o.gravity);
        // Gravity seen through the orientation should be (0, -1, 0). The horizontal axis and the
        // angle to that direction give the rotation that removes the tilt error.
        const Quaternion d = conjugate(o.orientation) * Quaternion{0.0f, g[0], g[1], g[2]} * o.orientation;
        const float error_angle = std::acos(std::clamp(-d.y, -1.0f, 1.0f));
        const Vec3 axis = normalized(Vec3{-d.z, 0.0f, d.x});
        o.orientation = o.orientation * axis_angle(axis, error_angle);
        o.acceleration = accel + o.gravity;
    } else {
        o.gravity = rotate_inverse(step_rotation, o.gravity);
        // Same sum as above with a zero accelerometer reading.
        o.acceleration = o.gravity;
    }

    // Removes the rounding error that repeated products build up in the quaternion's length.
    const float norm = std::sqrt(o.orientation.w * o.orientation.w + o.orientation.x * o.orientation.x +
                                 o.orientation.y * o.orientation.y + o.orientation.z * o.orientation.z);
    if (norm > 0.0f) {
        o.orientation = {o.orientation.w / norm, o.orientation.x / norm, o.orientation.y / norm,
                         o.orientation.z / norm};
    }
}

}  // namespace

void process_motion(MotionState& state, float gyro_x, float gyro_y, float gyro_z, float accel_x, float accel_y,
                    float accel_z, float dt) {
    const Vec3 gyro{gyro_x, gyro_y, gyro_z};
    const Vec3 accel{accel_x, accel_y, accel_z};
    // A sample with all six values at zero is dropped whole, leaving the previous output in place.
    if (gyro == Vec3{} && accel == Vec3{}) {
        return;
    }
    // Runs before the bias is read, so a correction made by this sample already applies to it.
    calibrate_when_still(state, gyro, accel, dt);

    Vec3 offset{};
    float gravity_length = 1.0f;
    if (state.bias.sample_count > 0) {
        const float count = static_cast<float>(state.bias.sample_count);
        offset = state.bias.sums * (1.0f / count);
        gravity_length = state.bias.gravity_length_sum / count;
    }
    const Vec3 calibrated = gyro - offset;
    update_orientation(state, calibrated, accel, gravity_length, dt);
    state.calibrated_gyro = calibrated;
    state.raw_acceleration = accel;
}

// Returns the pitch rate unchanged and a yaw rate measured around gravity, so turning works
// however the controller is tilted about its x axis. With gravity (0, -1, 0) and gyro (0, 10, 0),
// yaw is 10 and the result is min(14.1, 10) = 10. The factor 1.41 keeps the full rate for axes up
// to about 45 degrees off gravity, and the sign comes from yaw.
std::array<float, 2> gyro_output(const MotionState& state) {
    const Vec3& gyro = state.calibrated_gyro;
    const Vec3& gravity = state.orientation.gravity;
    const float yaw = -(gravity[1] * gyro[1] + gravity[2] * gyro[2]);
    float y = std::min(1.41f * std::fabs(yaw), std::sqrt(gyro[1] * gyro[1] + gyro[2] * gyro[2]));
    if (yaw < 0.0f) {
        y = -y;
    }
    return {gyro[0], y};
}

}  // namespace vantorinput
