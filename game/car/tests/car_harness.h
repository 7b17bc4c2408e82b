#pragma once

// The stage for tests of the car simulation: every translated function of the program bound at
// its game address (the car code and the landed neighbours it calls: sine and cosine, matrices,
// objects), recording fakes of the sound, rumble, camera, sprite animation and model-drawing
// calls, a scriptable stand-in for race control's track-section tracking and one for the
// graphics code's atan2, every other routine not yet translated failing the test by name, the
// game's turn and angle constants (and the rotation builders' factor) planted with values a test
// can compute by hand, and builders that write only what a test asks for.

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "game/car.h"
#include "testsupport/game_harness.h"

namespace car_test {

// The planted constants: turns in degrees, and the factor that turns degrees divided by 180 into
// radians (the car code divides by 180, or by a planted half turn, before that factor).
inline constexpr double full_turn = 360.0;
inline constexpr double half_turn = 180.0;
inline constexpr double turn_reciprocal = 1.0 / 360.0;
inline constexpr double pi = std::numbers::pi;
// The rotation builders' degrees-to-radians factor (a single).
inline constexpr float rotation_factor = static_cast<float>(pi / 180.0);

// What the game's sine and cosine give for an angle the car code converts with `pi`.
float game_radians(float degrees);
double game_sine(float degrees);
double game_cosine(float degrees);
// What the graphics code's atan2_degrees gives for the vector (x, z): its direction in degrees
// from the z axis toward the x axis, 0 up to 360, in single precision.
float direction_degrees(double x, double z);

// A row of a table of calls to routines with a double result.
struct DoubleResult {
    const char* what;
    std::uint32_t function;
    std::vector<testsupport::Argument> args;
    double expected;
};

class CarTest : public testsupport::GameCodeTest {
protected:
    CarTest();
    ~CarTest() override;

    // Calls each row's routine (by address) and expects exactly its result.
    void expect_results(std::initializer_list<DoubleResult> cases);
    // Plants constants of the game's data: each double at its address.
    void plant(std::initializer_list<std::pair<game::GlobalF64, double>> constants);
    // The game's displacement of a radius along an angle (polar_to_plane's x and z).
    std::pair<double, double> polar(double radius, double angle);
    // A point through a fixed-point matrix, and a point turned by single rotations one after
    // another (degrees about an axis), with the game's matrix routines.
    using Point3 = std::array<float, 3>;
    Point3 transformed(std::uint32_t matrix, Point3 point);
    Point3 turned_in_order(Point3 point, std::initializer_list<std::pair<float, Point3>> rotations);

    // The names of the recorded calls, in order; `described` gives a call a longer name (its
    // arguments), or leaves it as it is with an empty text.
    std::vector<std::string> called(
        const std::function<std::string(const testsupport::RecordedCall&)>& described = {}) const;

    // The car object of a car: a record of its own holding only its car number, made the
    // current object.
    game::CarObject car_object(std::uint16_t car_number);
    // The car's record in the car table (nothing written).
    game::CarRecord car_record(std::uint16_t car_number);
    // Specification and parameter records from their tables, with the car's pointer to them.
    game::CarSpecification specification(const game::CarRecord& car, std::uint32_t car_index);
    game::CarParameters parameters(const game::CarRecord& car, std::uint32_t model_index);
    // The step states of four wheel part objects, the car pointing to them, each probe alone in
    // its probe set.
    std::array<game::WheelStepState, game::CarRecord::wheels> wheels(const game::CarRecord& car);
    // The body part's step state, the car pointing to it, its probe alone in its probe set.
    game::BodyTrackRecord body_track_record(const game::CarRecord& car);

    // Every call of the recording fakes, by the routine's name.
    testsupport::RecordingFakes fakes{rdram};
    // The wall angle that update_car_track_section reports for a probe, by the probe's address;
    // probes without one report -1.0 (no wall crossed).
    std::map<std::uint32_t, float> wall_angles;
    // The port's hooks that the car code calls (the host-call table's) are recorded into
    // `fakes.calls` among the other calls, by the hook's name with its word arguments in `a`; a
    // hook's action here then runs, as the port's hook would act.
    std::map<std::string, std::function<void(const testsupport::RecordedCall&)>> hook_actions;
    // The bits that the port's extend_car_collision_flags adds to a frame step's flags.
    std::uint32_t collision_flags_added = 0;

private:
    std::uint32_t new_object();
    void hook_called(std::string name, std::array<std::uint32_t, 4> args);

    // The test whose recorders the host-call table holds (one at a time).
    static inline CarTest* recording_ = nullptr;

    std::uint32_t objects_built_ = 0;
};

// A test of one car's frame: car 1's object (the current object) and record, with its
// specification (car index 0), its parameters (model 0) and its two axles.
class OneCarTest : public CarTest {
protected:
    const game::CarObject object = car_object(1);
    const game::CarRecord car = car_record(1);
    const game::CarSpecification spec = specification(car, 0);
    const game::CarParameters model = parameters(car, 0);
    const game::AxleState front = car.front_axle();
    const game::AxleState rear = car.rear_axle();
};

}  // namespace car_test
