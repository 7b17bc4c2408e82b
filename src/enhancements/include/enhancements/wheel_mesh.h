#pragma once

// The round wheel that replaces a recognised one: revolved profiles (tyre, rim, hub, centre cap)
// and five spokes, grouped by colour, and its display list in the replacement pool with its own
// scaling matrix and vertices. Coordinates are the game model's, the axle on the x axis; the
// outer side s (+1 or -1) is the x side facing away from the car and the winding n (+1 or -1)
// turns every triangle's front towards its vertex normals (+1) or away from them (-1).

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "enhancements/display_list_walker.h"

namespace vantor {

inline constexpr std::uint32_t wheel_pool_start = 0x80480000;
inline constexpr std::uint32_t wheel_pool_end = 0x80500000;

using Vector3 = std::array<double, 3>;

struct MeshVertex {
    Vector3 position;
    Vector3 normal;
};

struct MeshTriangle {
    std::array<MeshVertex, 3> corners;
};

struct ColourGroup {
    std::uint32_t colour;  // RGBA
    std::vector<MeshTriangle> triangles;
};

class WheelMesh {
public:
    explicit WheelMesh(int winding) : winding_(winding) {}

    // Drops a degenerate triangle; orders the corners by the winding.
    void add_triangle(std::uint32_t colour, MeshVertex p, MeshVertex q, MeshVertex r);

    const std::vector<ColourGroup>& groups() const { return groups_; }

private:
    int winding_;
    std::vector<ColourGroup> groups_;  // in the order their colours first came
};

struct WheelDimensions {
    double shoulder;   // radius of the tyre's rounded edges
    double rim;        // rim radius
    double rim_inner;  // inside of the rim lip
    double sidewall;   // middle of the sidewall
};

WheelDimensions wheel_dimensions(double radius, double half_width);

WheelMesh build_wheel_mesh(double radius, double half_width, int outer_side, int winding);

// Writes the mesh's display list at `next_free`, the wheel's own render-mode commands first, and
// moves `next_free` past it. Returns the list's address, or 0 with nothing written when the
// pool has no room for it.
std::uint32_t write_wheel_display_list(std::uint8_t* rdram, const WheelMesh& mesh,
                                       std::span<const DisplayListCommand> render_mode, std::uint32_t& next_free);

}  // namespace vantor
