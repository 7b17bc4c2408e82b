/*
 * Builds a car wheel as coloured triangles and writes it into the console's memory as a display
 * list. build_wheel_mesh turns profiles around the axle and adds spokes; each triangle passes
 * through WheelMesh::add_triangle, which drops empty ones, sets the winding and groups by colour.
 * write_wheel_display_list first makes a PendingList, in which Batcher packs the triangles into
 * vertex loads. Only when its size is known are the addresses filled in and commands, matrix and
 * vertices written one after the other from next_free, which then moves past them.
 */
#include "enhancements/wheel_mesh.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

#include "vantor/rdram.h"

namespace vantor {

namespace {

constexpr double degenerate_area = 1e-9;
constexpr double same_vertex = 1e-6;
constexpr std::size_t batch_vertices = 32;

// Red, green, blue and alpha bytes from the top down. The value goes unchanged into the primitive
// colour command and is also the key that groups triangles.
constexpr std::uint32_t tyre_colour = 0x262628FF;
constexpr std::uint32_t dark_colour = 0x1C1C1EFF;
constexpr std::uint32_t alloy_colour = 0xB4B8C0FF;
constexpr std::uint32_t barrel_colour = 0x2C2E33FF;
constexpr std::uint32_t trim_colour = 0x7C8088FF;
constexpr std::uint32_t cap_colour = 0x2A2C30FF;

Vector3 operator-(const Vector3& a, const Vector3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vector3 cross(const Vector3& a, const Vector3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double dot(const Vector3& a, const Vector3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double manhattan(const Vector3& a) { return std::abs(a[0]) + std::abs(a[1]) + std::abs(a[2]); }
// The vector must not be zero, as its length is divided by. The one caller passes an axial part of
// 1 or -1, so the length is at least 1.
Vector3 normalised(const Vector3& a) {
    const double length = std::sqrt(dot(a, a));
    return {a[0] / length, a[1] / length, a[2] / length};
}

// A point of a profile in the wheel's axial and radial coordinates; the axial ones before the
// outer side is applied.
struct ProfilePoint {
    double axial, radial;
    // Need not have length 1, since revolved scales it, but must not be zero.
    double normal_axial, normal_radial;
};

struct Profile {
    std::uint32_t colour;
    int segments;
    std::vector<ProfilePoint> points;
};

// Lists the outlines that make up the wheel, each in one colour. The order of the points does not
// affect which way the triangles face, because add_triangle settles that from the normals.
std::vector<Profile> wheel_profiles(double r, double w, const WheelDimensions& d) {
    const double c = d.shoulder;
    std::vector<ProfilePoint> tyre{{-0.9 * w, d.rim, -1, -0.35}, {-w, d.sidewall, -1, 0.05}};
    // The first shoulder is a quarter circle from the sidewall to the tread. With r 10, w 4 and c
    // 1.4 it runs from (-4, 8.6) to (-2.6, 10). The second mirrors it from (2.6, 10), and the
    // strip between them is the flat tread.
    for (const double degrees : {0.0, 30.0, 60.0, 90.0}) {
        const double t = degrees * std::numbers::pi / 180.0;
        tyre.push_back({c - w - c * std::cos(t), r - c + c * std::sin(t), -std::cos(t), std::sin(t)});
    }
    for (const double degrees : {90.0, 60.0, 30.0, 0.0}) {
        const double t = degrees * std::numbers::pi / 180.0;
        tyre.push_back({w - c + c * std::cos(t), r - c + c * std::sin(t), std::cos(t), std::sin(t)});
    }
    tyre.push_back({w, d.sidewall, 1, 0.05});
    tyre.push_back({0.9 * w, d.rim, 1, -0.35});

    const double r2 = d.rim_inner;
    return {
        {tyre_colour, 32, std::move(tyre)},
        {dark_colour, 32, {{-0.9 * w, 0, -1, 0}, {-0.9 * w, d.rim, -1, 0}}},         // inner face
        {alloy_colour, 32, {{0.9 * w, r2, 1, 0}, {0.9 * w, d.rim, 1, 0}}},           // rim lip
        {barrel_colour, 32, {{0.9 * w, r2, 0, -1}, {0.1 * w, r2, 0, -1}}},           // rim barrel
        {dark_colour, 32, {{0.1 * w, 0, 1, 0}, {0.1 * w, r2, 1, 0}}},                // rim dish
        {alloy_colour, 16, {{0.1 * w, 0.17 * r, 0, 1}, {0.8 * w, 0.17 * r, 0, 1}}},  // hub barrel
        {alloy_colour, 16, {{0.8 * w, 0.08 * r, 1, 0}, {0.8 * w, 0.17 * r, 1, 0}}},  // hub face
        {trim_colour, 12, {{0.8 * w, 0.08 * r, 0, 1}, {0.86 * w, 0.08 * r, 0, 1}}},  // cap barrel
        {cap_colour, 12, {{0.86 * w, 0, 1, 0}, {0.86 * w, 0.08 * r, 1, 0}}},         // cap face
    };
}

MeshVertex revolved(const ProfilePoint& point, double angle, double s) {
    const double cos = std::cos(angle), sin = std::sin(angle);
    const double length = std::hypot(point.normal_axial, point.normal_radial);
    // s mirrors the axial parts of position and normal together, so the normals still point
    // outwards on a wheel for the other side.
    return {{point.axial * s, point.radial * cos, point.radial * sin},
            {point.normal_axial * s / length, point.normal_radial * cos / length, point.normal_radial * sin / length}};
}

void revolve(WheelMesh& mesh, const Profile& profile, double s) {
    for (int i = 1; i <= profile.segments; ++i) {
        const double a = 2.0 * std::numbers::pi * (i - 1) / profile.segments;
        const double b = 2.0 * std::numbers::pi * i / profile.segments;
        for (std::size_t j = 0; j + 1 < profile.points.size(); ++j) {
            const MeshVertex ja = revolved(profile.points[j], a, s);
            const MeshVertex ka = revolved(profile.points[j + 1], a, s);
            const MeshVertex kb = revolved(profile.points[j + 1], b, s);
            const MeshVertex jb = revolved(profile.points[j], b, s);
            // Each strip between two angles is a four-cornered piece cut into two triangles. Where
            // a profile starts on the axle, ja and jb are the same point, so the second triangle
            // has no area and add_triangle drops it.
            mesh.add_triangle(profile.colour, ja, ka, kb);
            mesh.add_triangle(profile.colour, ja, kb, jb);
        }
    }
}

// The corners must go round the edge in order, as the cut runs from corner 0 to corner 2. All four
// share one normal, which shades the piece as flat.
void add_quad(WheelMesh& mesh, std::uint32_t colour, const std::array<Vector3, 4>& corners, const Vector3& normal) {
    const auto vertex = [&](std::size_t k) { return MeshVertex{corners[k], normal}; };
    mesh.add_triangle(colour, vertex(0), vertex(1), vertex(2));
    mesh.add_triangle(colour, vertex(0), vertex(2), vertex(3));
}

// One end of a spoke: its distance from the axle, half its width and the axial place of its front.
struct SpokeEnd {
    double radius, half_width, front;
};

void add_spokes(WheelMesh& mesh, double r, double w, double s, const WheelDimensions& d) {
    // The ends overlap their neighbours so that no gap shows: the hub end starts inside the hub
    // barrel's radius of 0.17 r, and the rim end reaches one percent past rim_inner.
    const SpokeEnd hub{0.9 * 0.17 * r, 0.11 * r, 0.98 * 0.8 * w};
    const SpokeEnd rim{1.01 * d.rim_inner, 0.07 * r, 0.7 * w};
    const double back = 0.05 * w + 0.1 * w;
    // How much the front falls for each unit outwards; it tilts the front's normal. For r 10 and w
    // 4 it is 0.336 / 4.79, about 0.07.
    const double slope = (hub.front - rim.front) / (rim.radius - hub.radius);
    for (int j = 0; j < 5; ++j) {
        const double phi = (18.0 + 72.0 * j) * std::numbers::pi / 180.0;
        const double dy = std::cos(phi), dz = std::sin(phi);
        const double ty = -dz, tz = dy;
        // A corner of the spoke: the end, on side `side` (-1 or +1) of its centre line, at `axial`.
        const auto at = [&](const SpokeEnd& end, double side, double axial) {
            return Vector3{axial * s, end.radius * dy + side * end.half_width * ty,
                           end.radius * dz + side * end.half_width * tz};
        };
        add_quad(mesh, alloy_colour,
                 {at(hub, -1, hub.front), at(hub, 1, hub.front), at(rim, 1, rim.front), at(rim, -1, rim.front)},
                 normalised({s, slope * dy, slope * dz}));
        // A spoke gets a front and two sides. Its back, which faces the dish, and its ends, which
        // sit in the hub and rim, are not built.
        for (const double side : {-1.0, 1.0}) {
            add_quad(mesh, trim_colour,
                     {at(hub, side, hub.front), at(rim, side, rim.front), at(rim, side, back), at(hub, side, back)},
                     {0, side * ty, side * tz});
        }
    }
}

bool same(const MeshVertex& a, const MeshVertex& b) {
    // The normal has to match too, so two surfaces that meet at a sharp edge keep separate
    // vertices and the shading does not run across the edge.
    return manhattan(a.position - b.position) < same_vertex && manhattan(a.normal - b.normal) < same_vertex;
}

// The display list before it is placed: commands whose w1 is an index into the vertices (vertex
// loads) or nothing yet (the matrix) are fixed up once the place is known.
struct PendingList {
    std::vector<DisplayListCommand> commands;
    std::vector<std::size_t> vertex_loads;  // command index; w1 holds the batch's first vertex
    std::size_t matrix_command = 0;
    std::vector<MeshVertex> vertices;

    void add(std::uint32_t w0, std::uint32_t w1) { commands.push_back({w0, w1}); }
};

// The slots of a triangle times 2, in the bytes at bits 16, 8 and 0.
std::uint32_t triangle_word(const std::array<std::uint32_t, 3>& slots) {
    // Slots 1, 2 and 3 give 0x020406. The highest slot of a batch, 31, becomes 62 and stays within
    // its byte.
    return (slots[0] * 2) << 16 | (slots[1] * 2) << 8 | slots[2] * 2;
}

// Collects the triangles of one colour until their distinct vertices fill a batch, then appends
// one vertex load and its triangle commands to the list. The owner must call close after the last
// triangle, or the open batch is lost.
class Batcher {
public:
    explicit Batcher(PendingList& list) : list_(list) {}

    void add(const MeshTriangle& triangle) {
        std::array<std::uint32_t, 3> slots{};
        std::size_t fresh = 0;
        // Counts the corners that need a new slot before anything is stored, so a triangle is
        // never split over two batches. A corner equal to an earlier one of the same triangle is
        // counted once.
        for (std::size_t k = 0; k < 3; ++k) {
            if (!find(triangle.corners[k]) &&
                std::none_of(triangle.corners.begin(), triangle.corners.begin() + static_cast<std::ptrdiff_t>(k),
                             [&](const MeshVertex& v) { return same(v, triangle.corners[k]); })) {
                ++fresh;
            }
        }
        // With 30 vertices held, two new ones still fit, but three close the batch first. After
        // that all corners are new, and the loop below looks them up again.
        if (vertices_.size() + fresh > batch_vertices) {
            close();
        }
        for (std::size_t k = 0; k < 3; ++k) {
            const std::optional<std::uint32_t> slot = find(triangle.corners[k]);
            if (slot) {
                slots[k] = *slot;
            } else {
                slots[k] = static_cast<std::uint32_t>(vertices_.size());
                vertices_.push_back(triangle.corners[k]);
            }
        }
        triangles_.push_back(slots);
    }

    void close() {
        if (triangles_.empty()) {
            return;
        }
        const auto count = static_cast<std::uint32_t>(vertices_.size());
        // Remembers the command's index, because w1 holds only a vertex number until the place in
        // memory is known.
        list_.vertex_loads.push_back(list_.commands.size());
        // The count sits from bit 10 up and the byte length less one below it. For a full batch of
        // 32 the length part is 511, which stays clear of the count.
        list_.add(gbi::vertex << 24 | count << 10 | (16 * count - 1),
                  static_cast<std::uint32_t>(list_.vertices.size()));
        list_.vertices.insert(list_.vertices.end(), vertices_.begin(), vertices_.end());
        std::size_t k = 0;
        // Triangles go out in pairs to save commands; with five of them, two commands take four
        // and the last goes alone.
        for (; k + 1 < triangles_.size(); k += 2) {
            list_.add(gbi::two_triangles << 24 | triangle_word(triangles_[k]), triangle_word(triangles_[k + 1]));
        }
        if (k < triangles_.size()) {
            list_.add(gbi::one_triangle << 24, triangle_word(triangles_[k]));
        }
        vertices_.clear();
        triangles_.clear();
    }

private:
    std::optional<std::uint32_t> find(const MeshVertex& vertex) const {
        for (std::size_t k = 0; k < vertices_.size(); ++k) {
            if (same(vertices_[k], vertex)) {
                return static_cast<std::uint32_t>(k);
            }
        }
        return std::nullopt;
    }

    PendingList& list_;
    std::vector<MeshVertex> vertices_;
    std::vector<std::array<std::uint32_t, 3>> triangles_;
};

PendingList pending_list(const WheelMesh& mesh, std::span<const DisplayListCommand> render_mode) {
    PendingList list;
    list.add(gbi::pipe_sync << 24, 0);
    for (const DisplayListCommand& command : render_mode) {
        list.add(command.w0, command.w1);
    }
    list.matrix_command = list.commands.size();
    list.add(0x01040040, 0);                             // push and multiply a 64-byte matrix
    list.add(gbi::set_geometry_mode << 24, 0x00000200);  // smooth shading
    list.add(0xFC327E64, 0xFFFFF7FB);                    // shade times primitive colour
    for (const ColourGroup& group : mesh.groups()) {
        list.add(gbi::primitive_colour << 24, group.colour);
        // A new batcher for each group, closed before the next colour is set, keeps triangles of
        // different colours out of the same batch.
        Batcher batcher{list};
        for (const MeshTriangle& triangle : group.triangles) {
            batcher.add(triangle);
        }
        batcher.close();
    }
    list.add(gbi::pipe_sync << 24, 0);
    // Undoes the matrix push above, so that what is drawn after the wheel does not inherit its
    // scaling.
    list.add(gbi::pop_matrix << 24, 0);
    list.add(gbi::clear_geometry_mode << 24, 0x00000200);
    list.add(gbi::end << 24, 0);
    return list;
}

std::int16_t fixed_coordinate(double value) {
    // Coordinates are kept in sixteenths: 1.5 becomes 24. Values outside -2048 to about 2047.94
    // are held at the limit rather than wrapping round.
    return static_cast<std::int16_t>(std::clamp(std::round(value * 16.0), -32768.0, 32767.0));
}
std::uint8_t normal_byte(double value) {
    // Goes through a signed byte first, so that -1.0 becomes -127 and is stored as 0x81.
    return static_cast<std::uint8_t>(static_cast<std::int8_t>(std::clamp(std::round(value * 127.0), -127.0, 127.0)));
}

// The console's fixed-point matrix: 16 integer halves, then 16 fraction halves, row by row.
void write_scaling_matrix(std::uint8_t* rdram, std::uint32_t at) {
    // Entries 0, 5, 10 and 15 form the diagonal. The first three get the fraction 0x1000, which is
    // 1/16 and undoes the factor 16 of fixed_coordinate; the last is a whole 1. The zeros are
    // written too, so old memory contents do not matter.
    for (std::uint32_t k = 0; k < 16; ++k) {
        const bool diagonal = k % 5 == 0;
        write_u16(rdram, at + 2 * k, k == 15 ? 1 : 0);
        write_u16(rdram, at + 32 + 2 * k, diagonal && k != 15 ? 0x1000 : 0);
    }
}

// Fills all 16 bytes of a vertex: position, an unused half, texture coordinates left at zero, then
// the normal where a colour would otherwise stand, and full alpha.
void write_vertex(std::uint8_t* rdram, std::uint32_t at, const MeshVertex& vertex) {
    for (std::uint32_t k = 0; k < 3; ++k) {
        write_u16(rdram, at + 2 * k, static_cast<std::uint16_t>(fixed_coordinate(vertex.position[k])));
        write_u8(rdram, at + 12 + k, normal_byte(vertex.normal[k]));
    }
    write_u16(rdram, at + 6, 0);
    write_u16(rdram, at + 8, 0);
    write_u16(rdram, at + 10, 0);
    write_u8(rdram, at + 15, 255);
}

}  // namespace

void WheelMesh::add_triangle(std::uint32_t colour, MeshVertex p, MeshVertex q, MeshVertex r) {
    const Vector3 face = cross(q.position - p.position, r.position - p.position);
    // The cross product's length is twice the triangle's area. This also removes the collapsed
    // triangles that revolve makes at the axle.
    if (manhattan(face) < degenerate_area) {
        return;
    }
    const Vector3 normals{p.normal[0] + q.normal[0] + r.normal[0], p.normal[1] + q.normal[1] + r.normal[1],
                          p.normal[2] + q.normal[2] + r.normal[2]};
    // A positive winding keeps the corner order whose face points along the normals; zero or
    // negative keeps the opposite one. For (0,0,0), (0,1,0), (0,0,1) with normals along +x the
    // face is (1,0,0), so winding 1 leaves the order and -1 swaps q and r.
    if ((dot(face, normals) > 0) == (winding_ <= 0)) {
        std::swap(q, r);
    }
    // Groups stay in order of first use, and parts that share a colour, such as the inner face and
    // the rim dish, end up in one group with one colour command.
    auto group = std::find_if(groups_.begin(), groups_.end(), [&](const ColourGroup& g) { return g.colour == colour; });
    if (group == groups_.end()) {
        group = groups_.insert(groups_.end(), ColourGroup{colour, {}});
    }
    group->triangles.push_back({{p, q, r}});
}

WheelDimensions wheel_dimensions(double radius, double half_width) {
    WheelDimensions d{};
    // The second limit keeps at least 0.6 of the half width flat on each side of the tread. Radius
    // 10 and half width 4 give shoulder 1.4, rim 6.8, rim_inner 6.256 and sidewall 7.7, halfway
    // between the rim and the start of the shoulder.
    d.shoulder = std::min(0.14 * radius, 0.4 * half_width);
    d.rim = 0.68 * radius;
    d.rim_inner = 0.92 * d.rim;
    d.sidewall = (radius + d.rim - d.shoulder) / 2.0;
    return d;
}

WheelMesh build_wheel_mesh(double radius, double half_width, int outer_side, int winding) {
    const WheelDimensions dimensions = wheel_dimensions(radius, half_width);
    const double s = outer_side < 0 ? -1.0 : 1.0;
    WheelMesh mesh{winding};
    for (const Profile& profile : wheel_profiles(radius, half_width, dimensions)) {
        revolve(mesh, profile, s);
    }
    add_spokes(mesh, radius, half_width, s, dimensions);
    return mesh;
}

// Returns the list's start address, or 0 when it does not fit between the pool's limits. In that
// case nothing is written and next_free stays as it was.
std::uint32_t write_wheel_display_list(std::uint8_t* rdram, const WheelMesh& mesh,
                                       std::span<const DisplayListCommand> render_mode, std::uint32_t& next_free) {
    PendingList list = pending_list(mesh, render_mode);
    const std::uint32_t start = next_free;
    const auto command_bytes = static_cast<std::uint32_t>(8 * list.commands.size());
    const auto vertex_bytes = static_cast<std::uint32_t>(16 * list.vertices.size());
    // The 79 is 64 bytes for the matrix plus 15 to round up to a multiple of 16. With 101 commands
    // and 50 vertices, 808 + 64 + 800 = 1672 bytes become 1680 from an aligned start. The sum is
    // made in 64 bits so that it cannot wrap past the limit check.
    const std::uint64_t end = (std::uint64_t{start} + command_bytes + vertex_bytes + 79) & ~std::uint64_t{15};
    if (start < wheel_pool_start || end > wheel_pool_end) {
        return 0;
    }
    const std::uint32_t matrix = (start + command_bytes + 7) & ~7u;
    const std::uint32_t vertices = matrix + 64;
    // The renderer finds the replacement's data by physical address, as it finds the replacement.
    list.commands[list.matrix_command].w1 = matrix & 0xFFFFFF;
    for (const std::size_t load : list.vertex_loads) {
        // Turns the batch's first vertex number into an address, 16 bytes a vertex: number 32 lies
        // 512 bytes in. This must happen once, before the commands are written out.
        list.commands[load].w1 = (vertices + 16 * list.commands[load].w1) & 0xFFFFFF;
    }
    for (std::size_t k = 0; k < list.commands.size(); ++k) {
        write_u32(rdram, start + static_cast<std::uint32_t>(8 * k), list.commands[k].w0);
        write_u32(rdram, start + static_cast<std::uint32_t>(8 * k + 4), list.commands[k].w1);
    }
    write_scaling_matrix(rdram, matrix);
    for (std::size_t k = 0; k < list.vertices.size(); ++k) {
        write_vertex(rdram, vertices + static_cast<std::uint32_t>(16 * k), list.vertices[k]);
    }
    next_free = static_cast<std::uint32_t>(end);
    return start;
}

}  // namespace vantor
