#pragma once

// The draw attributes: what a command handler changed in the RSP or RDP state that a draw call
// carries. A set of them (one bit per attribute number) tells the draw-call state which fields of
// the pending draw call to take again, and is kept in each submitted draw call as the changes that
// ended its predecessor.

#include <cstdint>

namespace Zorv {

// The attribute numbers the handlers mark. The inspector names the first eleven and shows
// "Unknown" for the rest (and "Zero", "UID" and "Tris" for 0 to 2, which nothing marks).
namespace DrawAttribute {
inline constexpr uint32_t Scissor = 5;
inline constexpr uint32_t Combine = 7;
inline constexpr uint32_t Texture = 8;
inline constexpr uint32_t OtherMode = 9;
inline constexpr uint32_t GeometryMode = 11;
inline constexpr uint32_t PrimColor = 12;
inline constexpr uint32_t EnvColor = 13;
inline constexpr uint32_t FogColor = 14;
inline constexpr uint32_t FillColor = 15;
inline constexpr uint32_t BlendColor = 16;
inline constexpr uint32_t Lights = 18;
// No field of its own: rectangles and screen triangles mark it to end the pending draw call.
inline constexpr uint32_t Rectangle = 21;
inline constexpr uint32_t PrimDepth = 22;
inline constexpr uint32_t Convert = 23;
inline constexpr uint32_t Key = 24;
inline constexpr uint32_t ObjRenderMode = 25;
inline constexpr uint32_t Extended = 26;
inline constexpr uint32_t ExtendedFlags = 27;
// Bits 0 to 27: every attribute, as after the state's set-up.
inline constexpr uint32_t all = 0x0FFFFFFF;
}  // namespace DrawAttribute

class DrawAttributes {
public:
    constexpr DrawAttributes() = default;
    constexpr explicit DrawAttributes(uint32_t bits) : bits_(bits) {}

    constexpr void set(uint32_t attribute) { bits_ |= 1u << attribute; }
    constexpr void setAll() { bits_ = DrawAttribute::all; }
    constexpr void clear() { bits_ = 0; }
    constexpr void clearAll() { bits_ = 0; }
    // Numbers wrap at 32: 33 tests bit 1.
    constexpr bool isAttributeSet(uint32_t attribute) const { return (bits_ >> (attribute % 32)) & 1u; }
    constexpr bool isAnySet() const { return bits_ != 0; }
    constexpr uint32_t bits() const { return bits_; }

    friend constexpr bool operator==(DrawAttributes, DrawAttributes) = default;

private:
    uint32_t bits_ = 0;
};

static_assert(sizeof(DrawAttributes) == 4);

}  // namespace Zorv
