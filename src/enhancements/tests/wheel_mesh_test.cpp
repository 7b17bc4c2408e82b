/*
 * Checks the replacement wheel in two steps: first the mesh itself, its dimensions, sides and
 * triangle winding, then the display list written from it into emulated memory. The list test
 * works backwards, reading the commands like the graphics processor would and comparing each
 * decoded triangle with the mesh in order. That makes it independent of how the writer splits the
 * vertices into batches, as long as order and limits are kept.
 */
#include "enhancements/wheel_mesh.h"

#include <gtest/gtest.h>

#include <cmath>

#include "testsupport/rdram.h"

namespace {

using vantor::MeshTriangle;
using vantor::MeshVertex;

constexpr std::uint32_t dark = 0x1C1C1EFF;

TEST(WheelMesh, the_shoulder_radius_is_the_smaller_of_a_seventh_of_the_radius_and_two_fifths_of_the_half_width) {
    // Radius 20 and 40 are limited by the width, 0.4 x 5 = 2.0. Radius 5 is limited by itself and
    // gives 0.7, a factor of 0.14; an exact 5 / 7 = 0.714 would fail this comparison.
    const struct { double radius, half_width, shoulder; } cases[] = {{20, 5, 2.0}, {40, 5, 2.0}, {5, 5, 0.7}};
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(vantor::wheel_dimensions(c.radius, c.half_width).shoulder, c.shoulder) << c.radius;
    }
}

TEST(WheelMesh, the_outer_side_puts_rim_hub_and_spokes_on_its_x_side_and_the_closed_face_opposite) {
    constexpr double w = 5;
    for (const int s : {1, -1}) {
        SCOPED_TRACE(s);
        const vantor::WheelMesh mesh = vantor::build_wheel_mesh(20, w, s, 1);
        bool closed_face = false;
        for (const vantor::ColourGroup& group : mesh.groups()) {
            for (const MeshTriangle& triangle : group.triangles) {
                for (const MeshVertex& v : triangle.corners) {
                    // Dark is used on both sides, for the closed inner face and for the rim dish,
                    // so it is only searched for a vertex at x = -0.9 w s, which is -4.5 for s =
                    // 1. The colour 0x262628FF is left out of the side check as well; every other
                    // colour must lie wholly on the outer side.
                    if (group.colour == dark) {
                        closed_face = closed_face || std::abs(v.position[0] + 0.9 * w * s) < 1e-9;
                    } else if (group.colour != 0x262628FF) {
                        EXPECT_GT(v.position[0] * s, 0.0) << std::hex << group.colour;
                    }
                }
            }
        }
        EXPECT_TRUE(closed_face);
    }
}

TEST(WheelMesh, flat_faces_lose_their_degenerate_triangles_and_the_rest_face_by_the_winding) {
    for (const int winding : {1, -1}) {
        const vantor::WheelMesh mesh = vantor::build_wheel_mesh(20, 5, 1, winding);
        for (const vantor::ColourGroup& group : mesh.groups()) {
            if (group.colour == dark) {
                // The inner face and the rim dish: 32 segments each, one triangle of two left.
                EXPECT_EQ(group.triangles.size(), 64u);
            }
            for (const MeshTriangle& t : group.triangles) {
                // The cross product of two edges gives the direction the corner order faces. It is
                // compared with the sum of the three corner normals, since on rounded parts a
                // single normal can lean away from the flat triangle. Winding -1 must turn the
                // order round but leave the normals alone.
                const auto& [p, q, r] = t.corners;
                const double u[3] = {q.position[0] - p.position[0], q.position[1] - p.position[1],
                                     q.position[2] - p.position[2]};
                const double v[3] = {r.position[0] - p.position[0], r.position[1] - p.position[1],
                                     r.position[2] - p.position[2]};
                const double face[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                                        u[0] * v[1] - u[1] * v[0]};
                double facing = 0;
                for (int k = 0; k < 3; ++k) {
                    facing += face[k] * (p.normal[k] + q.normal[k] + r.normal[k]);
                }
                // A triangle with two equal corners has a zero cross product, which would make the
                // facing test below meaningless.
                EXPECT_GT(std::abs(face[0]) + std::abs(face[1]) + std::abs(face[2]), 1e-9);
                EXPECT_GT(facing * winding, 0.0);
            }
        }
    }
}

class WheelList : public testsupport::RdramTest {
protected:
    // Coordinates are stored as signed 16-bit values but read as unsigned, so negative ones need
    // the cast.
    std::int16_t s16(std::uint32_t at) const { return static_cast<std::int16_t>(rdram.read_u16(at)); }
};

TEST_F(WheelList, the_written_list_draws_the_mesh_in_batches_of_at_most_32_vertices) {
    const vantor::WheelMesh mesh = vantor::build_wheel_mesh(20, 5, 1, 1);
    const vantor::DisplayListCommand render_mode[] = {{0xB6000000, 0x00002000}, {0xBB000001, 0xFFFFFFFF}};
    std::uint32_t next_free = vantor::wheel_pool_start;
    const std::uint32_t list = vantor::write_wheel_display_list(rdram.base(), mesh, render_mode, next_free);
    ASSERT_EQ(list, vantor::wheel_pool_start);

    const auto word = [&](std::uint32_t k) { return rdram.read_u32(list + 4 * k); };
    // Word 7 is left out because it is the matrix address, which depends on the list's length and
    // is checked at the end.
    EXPECT_EQ(std::vector<std::uint32_t>({word(0), word(1), word(2), word(3), word(4), word(5), word(6), word(8),
                                          word(9), word(10), word(11)}),
              std::vector<std::uint32_t>({0xE7000000, 0, 0xB6000000, 0x2000, 0xBB000001, 0xFFFFFFFF, 0x01040040,
                                          0xB7000000, 0x200, 0xFC327E64, 0xFFFFF7FB}));
    // The list holds addresses without the top bit; setting it gives the address that memory is
    // read with.
    const std::uint32_t matrix = word(7) | 0x80000000;
    // The matrix keeps all 16 integer halves first and the 16 fractions 32 bytes later. 0x1000 /
    // 0x10000 scales x, y and z by 1/16, and the last element is 1. Vertices can so be stored at
    // 16 times their size, which keeps sixteenths in whole numbers.
    for (std::uint32_t k = 0; k < 16; ++k) {
        EXPECT_EQ(rdram.read_u16(matrix + 2 * k), k == 15 ? 1 : 0) << k;
        EXPECT_EQ(rdram.read_u16(matrix + 32 + 2 * k), k % 5 == 0 && k != 15 ? 0x1000 : 0) << k;
    }

    // Decode the list back into triangles and compare them with the mesh's, in order.
    std::vector<MeshTriangle> expected;
    for (const vantor::ColourGroup& group : mesh.groups()) {
        expected.insert(expected.end(), group.triangles.begin(), group.triangles.end());
    }
    std::size_t next = 0;
    std::uint32_t loaded = 0, vertices = 0, last_vertex = 0;
    // Six commands of 8 bytes come before the first colour group: sync, the two render-mode
    // commands, matrix, geometry mode and combiner.
    std::uint32_t at = list + 6 * 8;
    const auto check_triangle = [&](std::uint32_t bits) {
        // Each byte is a vertex slot times 2, so it must be even, and half of it must lie within
        // the latest load. A failed ASSERT leaves just this lambda, without counting the triangle,
        // so the total below fails too.
        const std::uint32_t slots[3] = {(bits >> 16) & 0xFF, (bits >> 8) & 0xFF, bits & 0xFF};
        ASSERT_LT(next, expected.size());
        for (int k = 0; k < 3; ++k) {
            ASSERT_EQ(slots[k] % 2, 0u);
            ASSERT_LT(slots[k] / 2, loaded);
            const std::uint32_t v = vertices + 16 * (slots[k] / 2);
            for (std::uint32_t axis = 0; axis < 3; ++axis) {
                // Rounding to a sixteenth is off by at most half a step, 1/32.
                EXPECT_NEAR(s16(v + 2 * axis) / 16.0, expected[next].corners[k].position[axis], 1.0 / 32);
                EXPECT_NEAR(static_cast<std::int8_t>(rdram.read_u8(v + 12 + axis)) / 127.0,
                            expected[next].corners[k].normal[axis], 1.0 / 127);
            }
            EXPECT_EQ(rdram.read_u8(v + 15), 255);
        }
        ++next;
    };
    for (;; at += 8) {
        const std::uint32_t w0 = rdram.read_u32(at), w1 = rdram.read_u32(at + 4);
        if (w0 >> 24 == 0x04) {
            loaded = (w0 >> 10) & 0x3F;
            ASSERT_GE(loaded, 3u);
            ASSERT_LE(loaded, 32u);
            // The low ten bits hold the byte length less one: 32 vertices give 511.
            EXPECT_EQ(w0, 0x04000000 | loaded << 10 | (16 * loaded - 1));
            vertices = w1 | 0x80000000;
            last_vertex = std::max(last_vertex, vertices + 16 * loaded);
        } else if (w0 >> 24 == 0xB1) {
            check_triangle(w0 & 0xFFFFFF);
            check_triangle(w1);
        } else if (w0 >> 24 == 0xBF) {
            // A group with an odd number of triangles, or a batch that ends on one, uses the
            // single-triangle command.
            check_triangle(w1);
        } else if (w0 >> 24 != 0xFA) {
            break;
        }
    }
    EXPECT_EQ(next, expected.size());
    // The first unknown command ends the loop and must start the closing sequence: sync, matrix
    // pop, clearing the 0x200 set at the start, end of list. The matrix follows directly, 32 bytes
    // on.
    EXPECT_EQ(std::vector<std::uint32_t>({rdram.read_u32(at), rdram.read_u32(at + 8), rdram.read_u32(at + 16),
                                          rdram.read_u32(at + 20), rdram.read_u32(at + 24), rdram.read_u32(at + 28)}),
              std::vector<std::uint32_t>({0xE7000000, 0xBD000000, 0xB6000000, 0x200, 0xB8000000, 0}));
    EXPECT_EQ(matrix, at + 32);
    // The next list must start on a 16-byte boundary behind the last vertex, so the end is rounded
    // up.
    EXPECT_EQ(next_free, (last_vertex + 15) & ~15u);
}

TEST_F(WheelList, a_pool_with_too_little_room_writes_nothing) {
    const vantor::WheelMesh mesh = vantor::build_wheel_mesh(20, 5, 1, 1);
    // 0x1000 bytes are fewer than this mesh needs. The writer has to find that out before its
    // first write, since a half-written list could be drawn; 0 tells the caller there is none.
    std::uint32_t next_free = vantor::wheel_pool_end - 0x1000;
    EXPECT_EQ(vantor::write_wheel_display_list(rdram.base(), mesh, {}, next_free), 0u);
    EXPECT_EQ(next_free, vantor::wheel_pool_end - 0x1000);
    for (std::uint32_t at = next_free; at < vantor::wheel_pool_end; at += 4) {
        ASSERT_EQ(rdram.read_u32(at), 0u);
    }
}

}  // namespace
