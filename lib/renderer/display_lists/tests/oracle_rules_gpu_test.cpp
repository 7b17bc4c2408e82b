// The console's drawing rules on lavapipe under the validation layer: each display list is drawn
// into RDRAM by the full sync itself and by the workload thread at scales 1 and 2, and every
// picture is compared with the pixels the console's rules give.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "oracle_pictures.h"
#include "oracle_rig.h"

namespace Zorv {
namespace {

using namespace oracle;
namespace gbi = testsupport::gbi;

// A colour as RDRAM holds it after render to RAM, and as the render target holds it.
struct Colour {
    uint16_t rdram;
    uint32_t target;
};
constexpr Colour backgroundColour{background, rgba8(background)};
constexpr Colour shade{shadeColor, shadeTexel};

// A vertex in the shade colour.
testsupport::ConsoleVertex shadedVertex(int16_t x, int16_t y, int16_t z) {
    return {.x = x, .y = y, .z = z, .r = 0xF8, .b = 0xF8, .a = 0xFF};
}

using Matrix = float[4][4];

// The console's vertex transform: the row vector (x, y, z, 1) times the modelview, times the
// projection.
std::array<float, 4> clipOf(const testsupport::ConsoleVertex& v, const Matrix& modelview, const Matrix& projection) {
    const float in[4] = {float(v.x), float(v.y), float(v.z), 1.0f};
    float world[4] = {}, clip[4] = {};
    for (int c = 0; c < 4; c++) {
        for (int r = 0; r < 4; r++) world[c] += in[r] * modelview[r][c];
    }
    for (int c = 0; c < 4; c++) {
        for (int r = 0; r < 4; r++) clip[c] += world[r] * projection[r][c];
    }
    return {clip[0], clip[1], clip[2], clip[3]};
}

struct Point {
    float x, y;
};

// The screen polygon of a convex polygon of the mesh's vertices: clipped by the near plane
// (z = -w), divided by w and put through the rig's viewport.
std::vector<Point> screenPolygon(const Mesh& mesh, const std::vector<uint32_t>& corners) {
    std::vector<std::array<float, 4>> clip;
    for (uint32_t i : corners) clip.push_back(clipOf(mesh.vertices[i], mesh.modelview, mesh.projection));
    std::vector<Point> out;
    for (size_t i = 0; i < clip.size(); i++) {
        const auto& a = clip[i];
        const auto& b = clip[(i + 1) % clip.size()];
        const float da = a[2] + a[3], db = b[2] + b[3];
        const auto project = [&](const std::array<float, 4>& c) {
            out.push_back({160.0f + 160.0f * c[0] / c[3], 120.0f - 120.0f * c[1] / c[3]});
        };
        if (da >= 0) project(a);
        if ((da >= 0) != (db >= 0)) {
            const float t = da / (da - db);
            std::array<float, 4> cut;
            for (int k = 0; k < 4; k++) cut[k] = a[k] + t * (b[k] - a[k]);
            project(cut);
        }
    }
    return out;
}

// Inside a convex polygon by more than `margin` pixels: 1; outside by more: 0; else open.
std::optional<bool> insidePolygon(const std::vector<Point>& polygon, Point p, float margin) {
    if (polygon.size() < 3) return false;
    float area = 0;
    for (size_t i = 0; i < polygon.size(); i++) {
        const Point a = polygon[i], b = polygon[(i + 1) % polygon.size()];
        area += a.x * b.y - b.x * a.y;
    }
    float nearest = INFINITY;
    for (size_t i = 0; i < polygon.size(); i++) {
        const Point a = polygon[i], b = polygon[(i + 1) % polygon.size()];
        const float length = std::hypot(b.x - a.x, b.y - a.y);
        if (length == 0) continue;
        const float side = ((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x)) / length;
        nearest = std::min(nearest, area > 0 ? side : -side);
    }
    if (nearest > margin) return true;
    if (nearest < -margin) return false;
    return std::nullopt;
}

class OracleRulesGpu : public ::testing::Test {
protected:
    void SetUp() override {
        if (!rig.open(true)) GTEST_SKIP() << "no Vulkan device";
    }
    void TearDown() override {
        for (const std::string& message : rig.close()) ADD_FAILURE() << "validation: " << message;
    }

    // Draws the commands after a background fill of the first `rows` rows into RDRAM, then by the
    // workload thread at scales 1 and 2, and compares every picture with `expected`: the colour
    // at a point of the console's screen, or none where the rules leave the pixel open.
    template <typename Expected>
    void expectDrawn(const std::vector<GBICommand>& commands, Expected expected, uint32_t rows = height) {
        const std::vector<GBICommand> frame = join(fillScreen(background, rows), commands);
        rig.setRenderToRAM(true);
        rig.runFrame(frame);
        const std::vector<uint16_t> image = rig.rdramImage();
        std::vector<uint16_t> inRAM(image.begin(), image.begin() + width * rows);
        std::vector<uint16_t> wanted(inRAM.size());
        for (size_t i = 0; i < wanted.size(); i++) {
            const std::optional<Colour> c = expected(Point{float(i % width) + 0.5f, float(i / width) + 0.5f});
            wanted[i] = c ? c->rdram : inRAM[i];
        }
        {
            SCOPED_TRACE("drawn into RDRAM");
            expectPicture<uint16_t>(wanted, inRAM, 1, rgba8);
        }
        rig.setRenderToRAM(false);
        for (uint32_t scale : {1u, 2u}) {
            SCOPED_TRACE("drawn by the workload thread at scale " + std::to_string(scale));
            rig.setScale(scale);
            rig.runFrame(frame);
            const std::vector<uint32_t> drawn = rig.drawnImage(scale, rows);
            ASSERT_EQ(drawn.size(), size_t{width * rows * scale * scale});
            std::vector<uint32_t> target(drawn.size());
            const uint32_t w = width * scale;
            for (size_t i = 0; i < target.size(); i++) {
                const Point p{(float(i % w) + 0.5f) / float(scale), (float(i / w) + 0.5f) / float(scale)};
                const std::optional<Colour> c = expected(p);
                target[i] = c ? c->target : drawn[i];
            }
            expectPicture<uint32_t>(target, drawn, scale, asIs);
        }
    }

    // A mesh drawn in the shade colour over the background: each polygon of its corners covers
    // what the console's transform puts it over; a pixel within one pixel of an edge is open.
    void expectMeshCovers(const Mesh& mesh, const std::vector<std::vector<uint32_t>>& polygons) {
        std::vector<std::vector<Point>> screen;
        for (const auto& corners : polygons) screen.push_back(screenPolygon(mesh, corners));
        expectDrawn(drawMesh(rig.harness->rdram, mesh), [&](Point p) -> std::optional<Colour> {
            bool open = false;
            for (const auto& polygon : screen) {
                const std::optional<bool> inside = insidePolygon(polygon, p, 1.0f);
                if (!inside) open = true;
                else if (*inside) return shade;
            }
            if (open) return std::nullopt;
            return backgroundColour;
        });
    }

    Rig rig;
};

// Row vectors: a translation lies in the fourth row, a perspective projection has -1 at row 2,
// column 3 (near 10, far 1000).
constexpr float nearPlane = 10, farPlane = 1000;
void perspective(Matrix& p) {
    const float rows[4][4] = {{0.75f, 0, 0, 0},
                              {0, 1, 0, 0},
                              {0, 0, (nearPlane + farPlane) / (nearPlane - farPlane), -1},
                              {0, 0, 2 * nearPlane * farPlane / (nearPlane - farPlane), 0}};
    std::copy(&rows[0][0], &rows[0][0] + 16, &p[0][0]);
}

TEST_F(OracleRulesGpu, matrices_transform_row_vectors_with_the_translation_in_the_fourth_row) {
    {
        SCOPED_TRACE("a quad turned a quarter and moved by (64, 32) under an orthographic projection");
        Mesh mesh;
        mesh.projection[0][0] = mesh.projection[1][1] = 1.0f / 128;
        const float turnAndMove[4][4] = {{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {64, 32, 0, 1}};
        std::copy(&turnAndMove[0][0], &turnAndMove[0][0] + 16, &mesh.modelview[0][0]);
        mesh.vertices = {shadedVertex(0, 0, 0), shadedVertex(48, 0, 0), shadedVertex(48, 16, 0), shadedVertex(0, 16, 0)};
        mesh.triangles = {{0, 1, 2}, {0, 2, 3}};
        expectMeshCovers(mesh, {{0, 1, 2, 3}});
    }
    // A floor 8 units below the eye, moved 30 units ahead, seen in perspective.
    Mesh floor;
    perspective(floor.projection);
    floor.modelview[3][1] = -8;
    floor.modelview[3][2] = -30;
    floor.triangles = {{0, 1, 2}, {0, 2, 3}};
    {
        SCOPED_TRACE("a floor from 20 to 40 units ahead in perspective");
        Mesh mesh = floor;
        mesh.vertices = {shadedVertex(-24, 0, -10), shadedVertex(24, 0, -10), shadedVertex(24, 0, 10),
                         shadedVertex(-24, 0, 10)};
        expectMeshCovers(mesh, {{0, 1, 2, 3}});
    }
    {
        SCOPED_TRACE("a floor from 40 units ahead to 10 behind, cut by the near plane");
        Mesh mesh = floor;
        mesh.vertices = {shadedVertex(-24, 0, -10), shadedVertex(24, 0, -10), shadedVertex(24, 0, 40),
                         shadedVertex(-24, 0, 40)};
        expectMeshCovers(mesh, {{0, 1, 2, 3}});
    }
}

TEST_F(OracleRulesGpu, culling_removes_the_faces_its_geometry_mode_names) {
    // Seen on the screen the left triangle winds counter-clockwise (a front face), the right
    // one clockwise (a back face).
    Mesh mesh;
    mesh.projection[0][0] = mesh.projection[1][1] = 1.0f / 128;
    mesh.vertices = {shadedVertex(-100, -40, 0), shadedVertex(-20, -40, 0), shadedVertex(-60, 40, 0),
                     shadedVertex(20, -40, 0),   shadedVertex(100, -40, 0), shadedVertex(60, 40, 0)};
    mesh.triangles = {{0, 1, 2}, {5, 4, 3}};
    struct Case {
        uint32_t geometryMode;
        bool front, back;
    };
    const Case cases[] = {{0, true, true}, {cullBack, true, false}, {cullFront, false, true}, {cullFront | cullBack, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("geometry mode " + std::to_string(c.geometryMode));
        mesh.geometryMode = c.geometryMode;
        std::vector<std::vector<uint32_t>> drawn;
        if (c.front) drawn.push_back({0, 1, 2});
        if (c.back) drawn.push_back({5, 4, 3});
        expectMeshCovers(mesh, drawn);
    }
}

}  // namespace
}  // namespace Zorv
