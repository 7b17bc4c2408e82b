#pragma once

// What the track and model tasks of a view share: the rotating task records and how their lists
// begin and end, the bound segments, the game's fixed-point matrix routines and its direction
// routine (all called by game address, so patches and fakes apply).

#include <bit>
#include <cstdint>

#include "game/call.h"
#include "game/graphics.h"

namespace game::view_tasks {

// A game-owned KSEG0 address as the RSP reads it (matrices, viewports).
constexpr std::uint32_t physical(std::uint32_t address) { return address & 0x1FFFFFFF; }

inline std::uint32_t bits(float value) { return std::bit_cast<std::uint32_t>(value); }

// Binds RSP segment `id` to `base`, converted by the console's virtual-to-physical call.
void write_segment(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t id, std::uint32_t base);

// Takes the next of the eight rotating task records and begins its list at the display-list
// pointer: the 3D state, every bound segment of the segment table and the drawn view's set-up.
GraphicsTaskRecord begin_task(std::uint8_t* rdram, vantor::RegisterContext* ctx);
// Ends the list of a task begun so, pads it to 16 bytes and submits it.
void submit_task(std::uint8_t* rdram, vantor::RegisterContext* ctx, const GraphicsTaskRecord& task,
                 std::uint32_t microcode);

// The fixed-point matrix routines; `product` = first x second, which may be either of them.
void translation(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t matrix, const Vector3f& by);
void rotation(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t matrix, float degrees,
              const Vector3f& axis);
void roll_pitch_yaw(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t matrix, const Vector3f& angles);
void concat(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t first, std::uint32_t second,
            std::uint32_t product);
// `point` turned by `matrix` (a row vector times it), through three singles at `result`.
Vector3f transform(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t matrix, const Vector3f& point,
                   std::uint32_t result);
// R = rotation(z degrees about (0, 0, z_axis)) x rotation(x about (1, 0, 0)) x rotation(y about
// (0, 1, 0)), built in `scratch` (64 bytes) and stored in `matrix`.
void rotation_zxy(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t matrix, std::uint32_t scratch,
                  const Vector3f& degrees, float z_axis);

// `atan2_degrees`: the direction of (a, b) in degrees, 0 along +b and 90 along +a.
float direction(std::uint8_t* rdram, vantor::RegisterContext* ctx, double a, double b);

// An angle in degrees brought into 0..limit: `turn` is added below 0, `limit` taken off above it.
float wrap_angle(float angle, double turn, double limit);

}  // namespace game::view_tasks
