#pragma once

// Gyro and accelerometer fusion of one controller: a stillness calibration that estimates the
// gyro's bias whenever the controller lies still, and an orientation tracker that keeps a gravity
// estimate in the controller's frame.

#include <array>
#include <cstdint>

namespace vantorinput {

using Vec3 = std::array<float, 3>;

struct Quaternion {
    float w = 1.0f;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    friend bool operator==(const Quaternion&, const Quaternion&) = default;
};

struct MotionSettings {
    int min_window_samples = 10;
    float min_collection_time = 0.5f;
    float min_correction_time = 2.0f;
    float max_stillness_threshold = 2.0f;
    float delta_growth_rate = 0.2f;
    float threshold_climb_rate = 0.1f;
    float threshold_drop_when_moved = 0.1f;
    float stillness_ease_in_time = 3.0f;
    float stillness_half_time = 0.1f;
    float stillness_confidence_rate = 1.0f;
    float shakiness_upper_threshold = 0.4f;
    float shakiness_lower_threshold = 0.01f;
    float correction_speed_still = 1.0f;
    float correction_speed_shaky = 0.1f;
    float gyro_factor = 0.1f;
    float gap_lower_threshold = 0.05f;
    float gap_upper_threshold = 0.25f;
    float min_correction_speed = 0.01f;

    friend bool operator==(const MotionSettings&, const MotionSettings&) = default;
};

struct MotionOrientation {
    Quaternion orientation;
    Vec3 acceleration{};  // measured acceleration plus gravity
    Vec3 gravity{};       // in g, controller frame
    Vec3 smoothed_acceleration{};
    float shakiness = 0.0f;
    float smoothing_half_time = 0.25f;

    friend bool operator==(const MotionOrientation&, const MotionOrientation&) = default;
};

// With a count of 1 the sums hold the bias itself, which is how the calibration writes it.
struct GyroBias {
    Vec3 sums{};
    float gravity_length_sum = 0.0f;
    int32_t sample_count = 0;

    friend bool operator==(const GyroBias&, const GyroBias&) = default;
};

struct StillnessWindow {
    Vec3 gyro_min{};
    Vec3 gyro_max{};
    Vec3 gyro_mean{};
    Vec3 accel_min{};
    Vec3 accel_max{};
    Vec3 accel_mean{};
    Vec3 start_accel{};
    int sample_count = 0;
    float time_sampled = 0.0f;

    friend bool operator==(const StillnessWindow&, const StillnessWindow&) = default;
};

struct StillnessState {
    StillnessWindow window;
    float confidence = 0.0f;
    Vec3 min_gyro_delta{1.0f, 1.0f, 1.0f};
    Vec3 min_accel_delta{0.25f, 0.25f, 0.25f};
    float threshold = 1.0f;
    float steady_time = 0.0f;
    bool steady = false;

    friend bool operator==(const StillnessState&, const StillnessState&) = default;
};

struct MotionState {
    MotionSettings settings;
    Vec3 calibrated_gyro{};   // deg/s, output of the last update
    Vec3 raw_acceleration{};  // g
    MotionOrientation orientation;
    GyroBias bias;
    StillnessState stillness;

    friend bool operator==(const MotionState&, const MotionState&) = default;
};

// One sample: gyro in degrees per second, acceleration in g, time step in seconds. A sample whose
// six values are all exactly 0 (a sensor that has not reported yet) changes nothing.
void process_motion(MotionState& state, float gyro_x, float gyro_y, float gyro_z, float accel_x, float accel_y,
                    float accel_z, float dt);

// The two-axis gyro value of the last update, in degrees per second: the pitch rate, and the yaw
// rate taken about the gravity estimate.
std::array<float, 2> gyro_output(const MotionState& state);

}  // namespace vantorinput
