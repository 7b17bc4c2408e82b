// The geometry commands of every F3D family run as display lists: triangles and their draw calls
// and bounds, the commands' own rules, and every encoder of the harness through its handler.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "geometry_scene.h"
#include "zorv/gbi.h"

namespace Zorv::testing {
namespace {

using Faces = std::vector<uint32_t>;

// F3DEX2's geometry bits for culling.
constexpr uint32_t cullFront = 0x200;
// With cullFront this makes 0x600, the mask under which a triangle is dropped altogether.
constexpr uint32_t cullBack = 0x400;

// Three vertices whose screen positions, under a quarter-scale modelview, are (10.5, 0),
// (20.25, 0) and (10.5, 10).
class Triangles : public ::testing::Test {
protected:
    // Loads the three vertices into slots 0 to 2 before each test. The RSP keeps its state between
    // calls of run, so the tests can send a triangle alone. The y of -40 becomes 10 on screen
    // because the viewport turns y over: -40 x 0.25 = -10.
    Triangles() {
        scene.writeVertices({{.x = 42}, {.x = 81}, {.x = 42, .y = -40}});
        Commands commands = scene.transforms(quarter);
        commands += scene.loadVertices(3, 0)[0];
        scene.run(commands);
    }

    // Scales x and y only, so w stays 1 and the positions come out as plain products: 42 x 0.25 =
    // 10.5 and 81 x 0.25 = 20.25.
    static constexpr float quarter[4][4] = {{0.25f, 0, 0, 0}, {0, 0.25f, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

    GeometryScene scene{GBIFamily::F3DEX2};
};

TEST_F(Triangles, a_triangle_joins_one_draw_call_with_its_box_in_quarter_pixels) {
    // Written as a raw word to pin the encoding: each byte holds a slot number times two, so 00 02
    // 04 names slots 0, 1 and 2.
    scene.run({gbi::command(0x05, 0x000204)});
    EXPECT_EQ(scene.data().faceIndices, (Faces{0, 1, 2}));
    const std::vector<DrawCall> calls = scene.drawCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].triangleCount, 1u);
    // In quarter pixels the left edge is 10.5 x 4 = 42 and the bottom 10 x 4 = 40. The right edge
    // would be 81, but it is taken out to the next whole pixel, 21 x 4 = 84.
    EXPECT_EQ(scene.pair().drawColorArea, FixedRect(42, 0, 84, 40));
    EXPECT_EQ(scene.pair().drawArea, FixedRect(0, 0, 8192, 8192));  // the scissor in force
    EXPECT_TRUE(scene.pair().drawDepthArea.isNull());               // no depth update
    EXPECT_EQ(scene.pair().projections[0].type, projectionTypeOrthographic);
}

TEST_F(Triangles, depth_updates_grow_the_depth_area_too) {
    // Replaces all 32 bits of the low word with 0x20, the depth update bit. Without it the same
    // triangle leaves drawDepthArea null, as the test above shows.
    scene.run({gbi::f3dex2::setOtherModeL(0, 32, 0x20), gbi::f3dex2::triangle(0, 1, 2)});
    EXPECT_EQ(scene.pair().drawDepthArea, FixedRect(42, 0, 84, 40));
}

// With both faces culled the triangle never reaches the workload: no indices, no count and no
// area. With only front faces culled it is kept, but its indices are stored in reverse, so that
// what was a front face becomes a back face.
TEST_F(Triangles, culling_both_faces_draws_nothing_and_front_culling_turns_the_triangle) {
    scene.run({gbi::f3dex2::geometryMode(0xFFFFFF, cullFront | cullBack), gbi::f3dex2::triangle(0, 1, 2)});
    EXPECT_TRUE(scene.data().faceIndices.empty());
    EXPECT_EQ(scene.state.drawCall.triangleCount, 0u);
    EXPECT_TRUE(scene.pair().drawColorArea.isNull());

    // Clears only the back bit. The front bit is still set from the run before, so the two runs
    // can't be swapped.
    scene.run({gbi::f3dex2::geometryMode(~cullBack & 0xFFFFFF, 0), gbi::f3dex2::triangle(0, 1, 2)});
    EXPECT_EQ(scene.data().faceIndices, (Faces{2, 1, 0}));
}

// In the order 0, 1, 2 the triangle faces away. It still enters the index list and the count, and
// only the area ignores it, so an empty drawColorArea doesn't mean that nothing was submitted.
TEST_F(Triangles, a_back_face_under_back_culling_is_counted_but_leaves_the_bounds_alone) {
    scene.run({gbi::f3dex2::geometryMode(0xFFFFFF, cullBack), gbi::f3dex2::triangle(0, 1, 2)});
    EXPECT_EQ(scene.data().faceIndices, (Faces{0, 1, 2}));
    EXPECT_EQ(scene.state.drawCall.triangleCount, 1u);
    EXPECT_TRUE(scene.pair().drawColorArea.isNull());
    // The same corners in the opposite order face the viewer. Back culling is still on from the
    // first run, and now the box grows to its usual size.
    scene.run({gbi::f3dex2::triangle(0, 2, 1)});
    EXPECT_EQ(scene.pair().drawColorArea, FixedRect(42, 0, 84, 40));
}

TEST_F(Triangles, a_geometry_mode_change_between_triangles_starts_a_second_draw_call) {
    scene.run({gbi::f3dex2::triangle(0, 1, 2), gbi::f3dex2::triangle(0, 1, 2)});
    EXPECT_EQ(scene.drawCalls().size(), 1u);
    // This geometry mode command keeps the low 24 bits and sets none, and yet the triangle after
    // it gets a draw call of its own: the command itself splits the calls, not a difference in the
    // bits.
    scene.run({gbi::f3dex2::triangle(0, 1, 2), gbi::f3dex2::geometryMode(0xFFFFFF, 0), gbi::f3dex2::triangle(0, 1, 2)});
    const std::vector<DrawCall> calls = scene.drawCalls();
    // Calls pile up over the runs: the first holds both triangles of the first run, and the second
    // run adds one on each side of its mode command.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[1].triangleCount, 1u);
    EXPECT_EQ(calls[2].triangleCount, 1u);
}

TEST_F(Triangles, a_null_scissor_changes_none_of_the_areas) {
    // A default FixedRect is null. The triangle is still recorded with its three indices, but with
    // no scissor to bound it none of the areas may grow.
    scene.rdp.scissorStack.top().rect = FixedRect();
    scene.run({gbi::f3dex2::triangle(0, 1, 2)});
    EXPECT_EQ(scene.data().faceIndices.size(), 3u);
    EXPECT_TRUE(scene.pair().drawArea.isNull());
    EXPECT_TRUE(scene.pair().drawColorArea.isNull());
}

TEST_F(Triangles, vertices_at_w_0_are_left_out_of_the_box) {
    // The stack is written directly, not by a matrix command, so the dirty flag has to be raised
    // by hand. Otherwise the next vertex load would go on using the combined matrix made from the
    // quarter scale.
    scene.rsp.modelViewStack[0] = {};  // every clip position (0, 0, 0, 0)
    scene.rsp.modelViewProjectionDirty = 1;
    // Loads into new slots because a vertex is transformed when it is loaded: slots 0 to 2 keep
    // their earlier positions. With w at 0 there is no screen position to divide out, so the
    // triangle is recorded but adds nothing to the box.
    scene.run({gbi::f3dex2::vertex(3, 3, GeometryScene::vertexAddress), gbi::f3dex2::triangle(3, 4, 5)});
    EXPECT_EQ(scene.data().faceIndices, (Faces{3, 4, 5}));
    EXPECT_TRUE(scene.pair().drawColorArea.isNull());
}

// Starting and ending a vertex depth test each add a draw call around the triangles between them,
// marked 1 at the start and 2 at the end, while ordinary calls have 0. The markers must not merge
// with their neighbours, or the tested range would lose its limits.
TEST_F(Triangles, the_vertex_test_z_markers_are_draw_calls_of_their_own) {
    scene.rsp.vertexTestZ(1);
    scene.run({gbi::f3dex2::triangle(0, 1, 2)});
    scene.rsp.endVertexTestZ();
    const std::vector<DrawCall> calls = scene.drawCalls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].vertexTestZ, 1);
    EXPECT_EQ(calls[0].testedVertex, 1u);
    EXPECT_EQ(calls[1].vertexTestZ, 0);
    EXPECT_EQ(calls[2].vertexTestZ, 2);
    // Each marker is a degenerate triangle that repeats the tested vertex, 1 1 1, on either side
    // of the real 0 1 2. vertexTestZIndexCount is 3 although the two markers hold six indices
    // together.
    EXPECT_EQ(scene.data().faceIndices, (Faces{1, 1, 1, 0, 1, 2, 1, 1, 1}));
    EXPECT_EQ(scene.workload().vertexTestZIndexCount, 3u);
}

TEST_F(Triangles, a_pushed_other_mode_comes_back_to_the_rdp_at_its_pop) {
    scene.rsp.setOtherMode(0x123, 0x456);
    scene.rsp.pushOtherMode();
    // Replaces the four bits from bit 4 up: the 5 in 0x456 becomes 7, which gives 0x476. The
    // checks read the RDP's copy, so a pop that restored the RSP's words alone would fail.
    scene.rsp.setOtherModeL(4, 4, 0x70);
    EXPECT_EQ(scene.rdp.otherModeLow, 0x476u);
    scene.rsp.popOtherMode();
    EXPECT_EQ(scene.rdp.otherModeLow, 0x456u);
    EXPECT_EQ(scene.rdp.otherModeHigh, 0x123u);
}

// Each triangle takes two slot numbers from a byte of w1 and the third from a nibble of w0. Zero
// bytes at the top of w1 end the command early, but a zero byte below a used one is still drawn.
TEST(GeometryCommands, tri4_draws_up_to_the_last_byte_of_w1_that_holds_a_triangle) {
    GeometryScene scene(GBIFamily::F3DGE007);
    scene.rsp.setVertex(GeometryScene::vertexAddress, 4, 0);
    scene.run({gbi::f3d::triangle4({{1, 2, 3}})});
    EXPECT_EQ(scene.data().faceIndices, (Faces{1, 2, 3}));
    // Runs add to the same workload, so the indices of the first command are removed before the
    // second is checked.
    scene.data().faceIndices.clear();
    // The lowest byte 0x21 with nibble 3 gives 1, 2, 3, and so does the highest. The two empty
    // bytes between them come out as triangles 0, 0, 0, because the last used byte decides how
    // many are drawn.
    scene.run({gbi::command(0xB1, 0x3003, 0x21000021)});
    EXPECT_EQ(scene.data().faceIndices, (Faces{1, 2, 3, 0, 0, 0, 0, 0, 0, 1, 2, 3}));
}

// The F3DEX2 operand is a size in bytes at 64 a matrix, so 128 pops two. The F3D operand chooses a
// stack instead, and a pop of the projection, 1, must leave the modelview count alone.
TEST(GeometryCommands, matrix_pops_count_matrices_in_f3dex2_and_only_the_modelview_in_f3d) {
    GeometryScene ex2(GBIFamily::F3DEX2);
    // The masks come from the RSP because the push bit differs between the families. Three pushes
    // on top of the first matrix make a count of 4, and the first pop brings it to 2.
    for (int i = 0; i < 3; i++) ex2.rsp.matrix(Matrix4x4::identity(), 0, ex2.rsp.pushMask | ex2.rsp.loadMask);
    ex2.run({gbi::f3dex2::popMatrix(128)});
    EXPECT_EQ(ex2.rsp.modelViewCount, 2);
    ex2.run({gbi::f3dex2::popMatrix(128)});
    // Two more would empty the stack, but the pop stops at the last matrix: the count never goes
    // below 1.
    EXPECT_EQ(ex2.rsp.modelViewCount, 1);

    GeometryScene f3d(GBIFamily::F3D);
    f3d.rsp.matrix(Matrix4x4::identity(), 0, f3d.rsp.pushMask | f3d.rsp.loadMask);
    f3d.run({gbi::f3d::popMatrix(1)});
    EXPECT_EQ(f3d.rsp.modelViewCount, 2);
    f3d.run({gbi::f3d::popMatrix(0)});
    EXPECT_EQ(f3d.rsp.modelViewCount, 1);
}

// F3D sends a forced matrix as four commands, one for each quarter. The handler reads all of it
// from the address of the first and then steps over the next three without looking at them. F3DEX2
// sends it in one command, so there nothing may be skipped.
TEST(GeometryCommands, a_forced_matrix_skips_the_three_commands_of_its_rest_in_f3d_only) {
    GeometryScene f3d(GBIFamily::F3D);
    const float m[4][4] = {{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {0, 0, 0, 1}};
    const uint32_t address = f3d.matrix(0, m);
    Commands commands = {gbi::f3d::moveMem(0x9E, address)};
    // Segment writes stand in for the three remaining quarters. If one of them ran, segment 1, 2
    // or 3 would become 0x1000. The write to segment 5 comes fourth and must take effect, which
    // catches skipping too many.
    for (uint32_t i = 0; i < 3; i++) commands += gbi::f3d::moveWord(6, 4 * (i + 1), 0x1000);
    commands += gbi::f3d::moveWord(6, 4 * 5, 0x2000);
    f3d.run(commands);
    EXPECT_EQ(f3d.rsp.modelViewProjection[0][0], 2.0f);
    EXPECT_EQ(f3d.rsp.modelViewProjectionForced, 1);
    EXPECT_EQ(f3d.rsp.segments[1], 0u);
    EXPECT_EQ(f3d.rsp.segments[3], 0u);
    EXPECT_EQ(f3d.rsp.segments[5], 0x2000u);

    GeometryScene ex2(GBIFamily::F3DEX2);
    // The returned address is dropped because the command below reuses the one from the F3D scene.
    // This relies on matrix 0 having the same address in every scene.
    ex2.matrix(0, m);
    ex2.run({gbi::f3dex2::moveMem(14, 0, address), gbi::f3dex2::moveWord(6, 4, 0x1000)});
    EXPECT_EQ(ex2.rsp.modelViewProjection[0][0], 2.0f);
    EXPECT_EQ(ex2.rsp.segments[1], 0x1000u);
}

TEST(GeometryCommands, other_mode_fields_beyond_the_word_are_clamped_to_it) {
    GeometryScene ex2(GBIFamily::F3DEX2);
    // Length 21 and a field 20 bits below the top: they overlap past bit 31, so the shift is 0.
    ex2.run({gbi::command(0xE3, (20u << 8) | 20u, 0x1)});
    // The 21 bits from bit 0 up are replaced. The default high word lies wholly within them, so
    // nothing of it is left beside the 0x1.
    EXPECT_EQ(ex2.rsp.otherMode().high, 0x1u);
    EXPECT_EQ(ex2.rdp.otherModeHigh, 0x1u);

    GeometryScene f3d(GBIFamily::F3D);
    // A length of 255 is cut to the whole word, so the low word becomes the value itself. A start
    // bit of 200 leaves no field inside the word, so every default bit survives and the value is
    // ORed in.
    f3d.run({gbi::f3d::setOtherModeL(0, 255, 0xABC), gbi::f3d::setOtherModeH(200, 40, 0x10)});
    EXPECT_EQ(f3d.rsp.otherMode().low, 0xABCu);
    EXPECT_EQ(f3d.rsp.otherMode().high, RSP::defaultOtherModeHigh | 0x10);
}

// A taken branch is seen by segment 2, which only the target list sets, and a branch not taken by
// segment 1, which the command after it sets. The branch doesn't come back, so each run shows one
// of the two.
TEST(GeometryCommands, depth_branches_jump_when_the_vertex_is_nearer_or_the_far_plane_is_extended) {
    GeometryScene scene(GBIFamily::F3DEX2);
    scene.writeVertices({{.z = 0}});
    const uint32_t target = 0x3000;
    scene.h.rdram.writeCommands(target,
                                Commands{gbi::f3dex2::moveWord(6, 4 * 2, 0x4000), gbi::f3dex2::endDisplayList()});
    Commands commands = scene.transforms();
    commands += scene.loadVertices(1, 0)[0];
    // Screen z 0.5 x 1024 = 512 against depths of 511 and 513 (x 65536).
    commands += gbi::f3dex2::rdpHalf1(target);
    // The vertex at 512 is beyond 511, so the list runs on. Against 513 in the next run it is
    // nearer, and the list jumps.
    commands += gbi::f3dex2::branchZ(0, 511u << 16);
    commands += gbi::f3dex2::moveWord(6, 4 * 1, 0x1000);
    // The list holds only the viewport's address and reads the memory when it runs, so this has to
    // be written before run. The z scale and offset of 512 put a vertex at z 0 at half depth.
    scene.h.rdram.writeViewport(GeometryScene::viewportAddress, {4, 4, 512}, {0, 0, 512});
    scene.run(commands);
    EXPECT_EQ(scene.rsp.segments[1], 0x1000u);
    EXPECT_EQ(scene.rsp.segments[2], 0u);

    // The target address travels in the half word, which must be sent before the branch. The
    // vertex is still loaded from the first run.
    scene.run({gbi::f3dex2::rdpHalf1(target), gbi::f3dex2::branchZ(0, 513u << 16)});
    EXPECT_EQ(scene.rsp.segments[2], 0x4000u);

    // Cleared so that the value left by the second run can't pass for a new jump. With the far
    // plane extended the depth no longer matters: 512 against 0 would otherwise not branch.
    scene.rsp.segments[2] = 0;
    scene.rsp.farPlaneExtended = 1;
    scene.run({gbi::f3dex2::rdpHalf1(target), gbi::f3dex2::branchZ(0, 0)});
    EXPECT_EQ(scene.rsp.segments[2], 0x4000u);
}

// Every encoder of the harness, decoded by its handler in every family that installs it.
struct RoundTrip {
    std::string name;
    std::vector<GBIFamily> families;
    // Called just before the run with the scene the list will run in, so it may also write memory
    // or set RSP state that its commands depend on.
    std::function<Commands(GeometryScene&)> commands;
    // Called after the run with the same scene, and has to undo any change it doesn't want to
    // leave behind.
    std::function<void(GeometryScene&)> check;
};

// F3DEX is listed here because it shares the F3D encoding of matrices, memory moves and mode
// words. Its vertex and triangle commands differ and have entries of their own.
const std::vector<GBIFamily> f3dFamilies = {GBIFamily::F3D, GBIFamily::F3DGE007, GBIFamily::F3DPD,
                                            GBIFamily::F3DWaveRace, GBIFamily::F3DEX};
const std::vector<GBIFamily> f3dex2Families = {GBIFamily::F3DEX2, GBIFamily::F3DZEX2, GBIFamily::L3DEX2};
std::vector<GBIFamily> geometryFamilies() {
    std::vector<GBIFamily> families = f3dFamilies;
    families.insert(families.end(), f3dex2Families.begin(), f3dex2Families.end());
    return families;
}
// With the sprite microcodes, which share the image, word and other-mode commands.
std::vector<GBIFamily> allFamilies() {
    std::vector<GBIFamily> families = geometryFamilies();
    families.insert(families.end(), {GBIFamily::S2DEX, GBIFamily::S2DEX2});
    return families;
}

// Fills all 32 slots past the vertex commands, whose encoding differs between families. In a fresh
// scene slot n then holds vertex n, so the expected face indices equal the slot numbers in the
// command.
void preload(GeometryScene& s) { s.rsp.setVertex(GeometryScene::vertexAddress, 32, 0); }

std::vector<RoundTrip> roundTrips() {
    // Segment 6 with offset 0x100. The base below must equal what the test sets for segment 6, so
    // that this address resolves to 0x200100.
    constexpr uint32_t segmented = 0x06000100;
    constexpr uint32_t segmentBase = 0x200000;
    const auto faces = [](Faces expected) {
        // Captured by value, since the returned check outlives the parameter it was made from.
        return [expected](GeometryScene& s) { EXPECT_EQ(s.data().faceIndices, expected); };
    };
    const auto triangles = [](testsupport::GBICommand command) {
        return [command](GeometryScene& s) {
            preload(s);
            return Commands{command};
        };
    };
    // Expects a fresh scene, in which the vertices of the one load are numbered from 0. The slot
    // must hold that number and not its own, so a wrong first slot shows even when the count is
    // right. The 7 is the x that the test writes to the vertices.
    const auto slotsLoaded = [](uint32_t first, uint32_t count) {
        return [first, count](GeometryScene& s) {
            ASSERT_EQ(s.data().worldIndices.size(), count);
            for (uint32_t k = 0; k < count; k++) EXPECT_EQ(s.rsp.vertexIndices[first + k], k);
            EXPECT_EQ(s.data().positions[0], 7.0f);
        };
    };
    // Not symmetric, so that a transposed read shows: the 2 belongs at [0][1] and the 5 in the
    // last row.
    const float matrix[4][4] = {{1, 2, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {3, 4, 5, 1}};
    return {
        {"color image", allFamilies(),
         [](GeometryScene&) { return Commands{gbi::images::setColorImage(2, 3, 640, segmented)}; },
         [](GeometryScene& s) {
             const RDP::ColorImage& image = s.rdp.colorImage;
             EXPECT_EQ(image.address, segmentBase + 0x100);
             EXPECT_EQ(image.fmt, 2);
             EXPECT_EQ(image.siz, 3);
             EXPECT_EQ(image.width, 640);
         }},
        {"depth image", allFamilies(),
         [](GeometryScene&) { return Commands{gbi::images::setDepthImage(segmented + 4)}; },
         [](GeometryScene& s) { EXPECT_EQ(s.rdp.depthImage.address, segmentBase + 0x104); }},
        {"texture image", allFamilies(),
         [](GeometryScene&) { return Commands{gbi::images::setTextureImage(4, 1, 32, segmented)}; },
         [](GeometryScene& s) {
             EXPECT_EQ(s.rdp.textureImage.address, segmentBase + 0x100);
             EXPECT_EQ(s.rdp.textureImage.width, 32);
         }},
        {"projection matrix", f3dFamilies,
         [matrix](GeometryScene& s) {
             // Written at the physical address while the command names the segmented one. The
             // stack has to keep both, and the parameter 3 is projection plus load.
             s.h.rdram.writeFixedMatrix(segmentBase + 0x40, matrix);
             return Commands{gbi::f3d::matrix(0x06000040, 3)};
         },
         [](GeometryScene& s) {
             EXPECT_EQ(s.rsp.projectionStack[0].full[0][1], 2.0f);
             EXPECT_EQ(s.rsp.projectionStack[0].address, segmentBase + 0x40);
             EXPECT_EQ(s.rsp.projectionStack[0].segmentedAddress, 0x06000040u);
         }},
        {"pushed modelview", f3dex2Families,
         [matrix](GeometryScene& s) { return Commands{gbi::f3dex2::matrix(s.matrix(0, matrix), 2)}; },
         [](GeometryScene& s) {
             // The parameter 2 is load with the push bit clear, and still the count goes from 1 to
             // 2: F3DEX2 commands carry that bit inverted.
             EXPECT_EQ(s.rsp.modelViewCount, 2);
             EXPECT_EQ(s.rsp.modelViewStack[1][3][2], 5.0f);
         }},
        {"viewport", geometryFamilies(),
         [](GeometryScene& s) {
             s.h.rdram.writeViewport(GeometryScene::viewportAddress, {8, 12, 1024}, {16, 20, 2048});
             if (s.f3dex2()) return Commands{gbi::f3dex2::moveMem(8, 0, GeometryScene::viewportAddress)};
             return Commands{gbi::f3d::moveMem(0x80, GeometryScene::viewportAddress)};
         },
         [](GeometryScene& s) {
             const RSPViewport& viewport = s.rsp.viewport();
             // Sizes and offsets arrive in quarter pixels, so 12 becomes 3 and 16 becomes 4. Depth
             // is in units of 1024, so 2048 becomes 2.
             EXPECT_EQ(viewport.scale[1], 3.0f);
             EXPECT_EQ(viewport.translate[0], 4.0f);
             EXPECT_EQ(viewport.translate[2], 2.0f);
         }},
        {"light and look-at", geometryFamilies(),
         [](GeometryScene& s) {
             s.h.rdram.writeDirectionalLight(GeometryScene::lightAddress, {1, 2, 3}, {0, 0, 5});
             const uint32_t a = GeometryScene::lightAddress;
             // F3DEX2 places lights 24 bytes apart, with the two look-at vectors in front: slot 5
             // is light 3 and slot 1 is look-at Y. F3D names each with an index of its own, 0x86 +
             // 2 x 3 for light 3 and 0x82 for look-at Y.
             if (s.f3dex2()) return Commands{gbi::f3dex2::moveMem(10, 24 * 5, a), gbi::f3dex2::moveMem(10, 24, a)};
             return Commands{gbi::f3d::moveMem(0x86 + 2 * 3, a), gbi::f3d::moveMem(0x82, a)};
         },
         [](GeometryScene& s) {
             EXPECT_EQ(s.rsp.lights[3].red(), 1);
             EXPECT_EQ(s.rsp.lights[3].directionZ(), 5);
             // The light keeps its direction of 5 as stored, while the look-at vector made from
             // the same bytes is scaled to length 1.
             EXPECT_EQ(s.rsp.lookAtY.z, 1.0f);
         }},
        {"words", allFamilies(),
         [](GeometryScene& s) {
             if (s.f3dex2()) {
                 return Commands{gbi::f3dex2::moveWord(6, 4 * 9, 0x300000), gbi::f3dex2::moveWord(2, 0, 3 * 24),
                                 gbi::f3dex2::moveWord(4, 20, 0xFFFE), gbi::f3dex2::moveWord(10, 24 * 2, 0xFF000000)};
             }
             // The same four results need other numbers here: the light count is (3 + 1) x 32 with
             // the top bit set instead of 3 x 24, and light colours are 32 bytes apart instead of
             // 24.
             return Commands{gbi::f3d::moveWord(6, 4 * 9, 0x300000), gbi::f3d::moveWord(2, 0, 0x80000000 + 4 * 32),
                             gbi::f3d::moveWord(4, 20, 0xFFFE), gbi::f3d::moveWord(10, 32 * 2, 0xFF000000)};
         },
         [](GeometryScene& s) {
             EXPECT_EQ(s.rsp.segments[9], 0x300000u);
             EXPECT_EQ(s.rsp.lightCount, 3);
             // The offset 20 picks entry 2, as the entries start at 4 and lie 8 apart. 0xFFFE is
             // read as a signed 16-bit number.
             EXPECT_EQ(s.rsp.clipRatios[2], -2);
             EXPECT_EQ(s.rsp.lights[2].red(), 0xFF);
         }},
        {"fog",
         {GBIFamily::F3D, GBIFamily::F3DEX, GBIFamily::F3DEX2},
         [](GeometryScene& s) {
             if (s.f3dex2()) return Commands{gbi::f3dex2::moveWord(8, 0, 0x0100FF00)};
             return Commands{gbi::f3d::moveWord(8, 0, 0x0100FF00)};
         },
         [](GeometryScene& s) {
             EXPECT_EQ(s.rsp.fogMultiplier, 256.0f);
             // The word holds two signed halves: 0x0100 is the multiplier 256 and 0xFF00 the
             // offset -256.
             EXPECT_EQ(s.rsp.fogOffset, -256.0f);
         }},
        {"no fog in the sprite microcodes",
         {GBIFamily::S2DEX, GBIFamily::S2DEX2},
         [](GeometryScene& s) {
             // The same word gives an offset of -256 in the geometry families, so the zero checked
             // below means that it was ignored.
             if (s.f3dex2()) return Commands{gbi::f3dex2::moveWord(8, 0, 0x0100FF00)};
             return Commands{gbi::f3d::moveWord(8, 0, 0x0100FF00)};
         },
         [](GeometryScene& s) { EXPECT_EQ(s.rsp.fogOffset, 0.0f); }},
        {"inserted matrix and combined-matrix flag", f3dex2Families,
         [](GeometryScene&) {
             // The first write replaces the whole-number halves of two neighbouring elements,
             // 0x0007 for [0][0]. The second, with a value of 0, marks the combined matrix for
             // rebuilding. No vertex is loaded afterwards, so the 7 can still be read.
             return Commands{gbi::f3dex2::moveWord(0, 0, 0x00070000), gbi::f3dex2::moveWord(12, 0, 0)};
         },
         [](GeometryScene& s) {
             EXPECT_EQ(s.rsp.modelViewProjection[0][0], 7.0f);
             EXPECT_EQ(s.rsp.modelViewProjectionDirty, 1);
         }},
        {"vertex edit by word",
         {GBIFamily::F3D, GBIFamily::F3DEX},
         [](GeometryScene& s) {
             preload(s);
             // A vertex takes 40 bytes in this addressing and its colour starts at 0x10, so this
             // is the colour of slot 2. The alpha is the last byte of the word, 4.
             return Commands{gbi::f3d::moveWord(12, 40 * 2 + 0x10, 0x01020304)};
         },
         [](GeometryScene& s) { EXPECT_EQ(s.data().colors[4 * 2 + 3], 4); }},
        {"vertex edit",
         {GBIFamily::F3DEX, GBIFamily::F3DEX2},
         [](GeometryScene& s) {
             preload(s);
             if (s.f3dex2()) return Commands{gbi::f3dex2::modifyVertex(5, 0x10, 0x01020304)};
             return Commands{gbi::f3dex::modifyVertex(5, 0x10, 0x01020304)};
         },
         [](GeometryScene& s) { EXPECT_EQ(s.data().colors[4 * 5], 1); }},
        {"f3d vertices",
         {GBIFamily::F3D, GBIFamily::F3DGE007},
         [](GeometryScene&) { return Commands{gbi::f3d::vertex(3, 5, GeometryScene::vertexAddress)}; },
         slotsLoaded(5, 3)},
        {"wave race vertices",
         {GBIFamily::F3DWaveRace},
         [](GeometryScene&) { return Commands{gbi::waverace::vertex(3, 40, GeometryScene::vertexAddress)}; },
         slotsLoaded(40, 3)},
        {"f3dex vertices",
         {GBIFamily::F3DEX},
         [](GeometryScene&) { return Commands{gbi::f3dex::vertex(3, 40, GeometryScene::vertexAddress)}; },
         slotsLoaded(40, 3)},
        {"f3dex2 vertices", f3dex2Families,
         [](GeometryScene&) { return Commands{gbi::f3dex2::vertex(3, 40, GeometryScene::vertexAddress)}; },
         slotsLoaded(40, 3)},
        {"colour-indexed vertices",
         {GBIFamily::F3DPD},
         [](GeometryScene& s) {
             constexpr uint32_t table = 0x50000;
             s.h.rdram.write32(table + 8, 0x11223344);
             // These vertices are 12 bytes long, so this is the second of the two. Its colour
             // field is a byte offset of 8 into the table, where the word above was written.
             s.h.rdram.writeColorIndexedVertex(GeometryScene::vertexAddress + 12, 7, 0, 0, 8, 0, 0);
             // The table's base goes first because the vertex load looks the colours up as it
             // runs.
             return Commands{gbi::f3d::vertexColorBase(table), gbi::f3d::vertex(2, 4, GeometryScene::vertexAddress)};
         },
         [](GeometryScene& s) {
             ASSERT_EQ(s.data().colors.size(), 8u);
             // Colours have four components a vertex and positions three, so index 4 here and
             // index 3 below both belong to the second vertex.
             EXPECT_EQ(s.data().colors[4], 0x11);
             EXPECT_EQ(s.data().colors[7], 0x44);
             EXPECT_EQ(s.data().positions[3], 7.0f);
         }},
        {"f3d triangle",
         {GBIFamily::F3D, GBIFamily::F3DGE007, GBIFamily::F3DPD},
         triangles(gbi::f3d::triangle(3, 2, 25)),
         faces({3, 2, 25})},
        {"f3d line", {GBIFamily::F3D}, triangles(gbi::f3d::line3d(1, 2, 3, 4)), faces({1, 2, 3, 1, 3, 4})},
        {"wave race triangle",
         {GBIFamily::F3DWaveRace},
         triangles(gbi::waverace::triangle(1, 2, 31)),
         faces({1, 2, 31})},
        {"wave race two triangles",
         {GBIFamily::F3DWaveRace},
         triangles(gbi::waverace::triangle2(1, 2, 3, 4, 5, 6)),
         faces({1, 2, 3, 4, 5, 6})},
        {"wave race quad",
         {GBIFamily::F3DWaveRace},
         triangles(gbi::waverace::quad(1, 2, 3, 4)),
         faces({1, 2, 3, 1, 3, 4})},
        {"f3dex triangle", {GBIFamily::F3DEX}, triangles(gbi::f3dex::triangle(1, 2, 31)), faces({1, 2, 31})},
        {"f3dex two triangles",
         {GBIFamily::F3DEX},
         triangles(gbi::f3dex::triangle2(1, 2, 3, 4, 5, 6)),
         faces({1, 2, 3, 4, 5, 6})},
        {"f3dex quad", {GBIFamily::F3DEX}, triangles(gbi::f3dex::quad(1, 2, 3, 4)), faces({1, 2, 3, 1, 3, 4})},
        {"f3dex2 triangle", f3dex2Families, triangles(gbi::f3dex2::triangle(1, 2, 31)), faces({1, 2, 31})},
        {"f3dex2 two triangles", f3dex2Families, triangles(gbi::f3dex2::triangle2(1, 2, 3, 4, 5, 6)),
         faces({1, 2, 3, 4, 5, 6})},
        {"f3dex2 quad", f3dex2Families, triangles(gbi::f3dex2::quad(1, 2, 3, 1, 3, 4)), faces({1, 2, 3, 1, 3, 4})},
        {"geometry mode", f3dFamilies,
         [](GeometryScene&) {
             // Sets bits 0, 2, 16 and 17 and then takes bit 2 away: 0x30005 becomes 0x30001, on
             // top of the default mode.
             return Commands{gbi::f3d::setGeometryMode(0x30005), gbi::f3d::clearGeometryMode(0x4)};
         },
         [](GeometryScene& s) { EXPECT_EQ(s.rsp.geometryMode(), RSP::defaultGeometryMode | 0x30001); }},
        {"f3dex2 geometry mode", f3dex2Families,
         [](GeometryScene&) { return Commands{gbi::f3dex2::geometryMode(0x7FFFFF, 0x5)}; },
         [](GeometryScene& s) { EXPECT_EQ(s.rsp.geometryMode(), 0x5u); }},
        {"other modes", allFamilies(),
         [](GeometryScene& s) {
             if (s.f3dex2()) {
                 return Commands{gbi::f3dex2::setOtherModeL(3, 2, 0x18), gbi::f3dex2::setOtherModeH(20, 2, 0x200000)};
             }
             return Commands{gbi::f3d::setOtherModeL(3, 2, 0x18), gbi::f3d::setOtherModeH(20, 2, 0x200000)};
         },
         [](GeometryScene& s) {
             EXPECT_EQ(s.rsp.otherMode().low, 0x18u);
             // The two bits at 20 become 0x200000, and the rest, 0x080CFF, is the default that a
             // partial write must keep. The RDP has to receive the merged word, not the field
             // alone.
             EXPECT_EQ(s.rsp.otherMode().high, 0x280CFFu);
             EXPECT_EQ(s.rdp.otherModeHigh, 0x280CFFu);
         }},
        {"both other-mode words",
         {GBIFamily::F3DEX2, GBIFamily::S2DEX2},
         [](GeometryScene&) { return Commands{gbi::f3dex2::setOtherMode(0xABCDEF, 0x12345678)}; },
         [](GeometryScene& s) {
             // The high word has only 24 bits because the opcode takes the top byte of the
             // command, while the low word has all 32.
             EXPECT_EQ(s.rsp.otherMode().high, 0xABCDEFu);
             EXPECT_EQ(s.rdp.otherModeLow, 0x12345678u);
         }},
        {"texture",
         {GBIFamily::F3D, GBIFamily::F3DEX, GBIFamily::F3DEX2},
         [](GeometryScene& s) {
             if (s.f3dex2()) return Commands{gbi::f3dex2::texture(0x8000, 0x4000, 3, 5, 1)};
             return Commands{gbi::f3d::texture(0x8000, 0x4000, 3, 5, 1)};
         },
         [](GeometryScene& s) {
             EXPECT_EQ(s.rsp.textureScaleS, 0x8000);
             EXPECT_EQ(s.rsp.textureScaleT, 0x4000);
             // The command holds the highest level, 3, and the RSP keeps the number of levels, one
             // more.
             EXPECT_EQ(s.rsp.textureLevels, 4);
             EXPECT_EQ(s.rsp.textureTile, 5);
             EXPECT_EQ(s.rsp.textureOn, 1);
         }},
        {"combined matrix rebuilt",
         {GBIFamily::F3DEX2},
         [](GeometryScene& s) {
             // The flag belongs to the GBI record, which is kept once built, so the check sets it
             // back to 0.
             s.h.processor.currentGBI->databaseFlags[gbiFlagH] = 1;
             s.rsp.modelViewStack[0] = Matrix4x4::identity();
             s.rsp.projectionStack[0].full = Matrix4x4::identity();
             // The matrices were written directly, so the combined one is marked stale by hand.
             // The command must rebuild it at once, which the cleared flag and the identity show
             // without any vertex load.
             s.rsp.modelViewProjectionDirty = 1;
             return Commands{gbi::f3dex2::special1(1)};
         },
         [](GeometryScene& s) {
             s.h.processor.currentGBI->databaseFlags[gbiFlagH] = 0;
             EXPECT_EQ(s.rsp.modelViewProjection, Matrix4x4::identity());
             EXPECT_EQ(s.rsp.modelViewProjectionDirty, 0);
         }},
        {"forced branches",
         {GBIFamily::F3DEX, GBIFamily::F3DEX2, GBIFamily::F3DZEX2},
         [](GeometryScene& s) {
             preload(s);
             // With this set the branch is taken whatever the vertex and the threshold are, so no
             // depth has to be arranged.
             s.rsp.setForceBranch(1);
             const uint32_t target = 0x3000;
             // The three families share the check but not the encoding: F3DEX sends its words and
             // half word the F3D way, and F3DZEX2 branches on w where F3DEX2 branches on z.
             if (s.h.processor.currentGBI->family == GBIFamily::F3DEX) {
                 s.h.rdram.writeCommands(target,
                                         Commands{gbi::f3d::moveWord(6, 8, 0x4000), gbi::f3d::endDisplayList()});
                 return Commands{gbi::f3d::rdpHalf1(target), gbi::f3dex::branchZ(3, 0)};
             }
             s.h.rdram.writeCommands(target,
                                     Commands{gbi::f3dex2::moveWord(6, 8, 0x4000), gbi::f3dex2::endDisplayList()});
             if (s.h.processor.currentGBI->family == GBIFamily::F3DZEX2) {
                 return Commands{gbi::f3dex2::rdpHalf1(target), gbi::f3dex2::branchW(3, 0)};
             }
             return Commands{gbi::f3dex2::rdpHalf1(target), gbi::f3dex2::branchZ(3, 0)};
         },
         [](GeometryScene& s) { EXPECT_EQ(s.rsp.segments[2], 0x4000u); }},
    };
}

TEST(GeometryCommands, every_encoder_round_trips_through_its_handler_in_every_family_that_has_it) {
    for (const RoundTrip& trip : roundTrips()) {
        for (const GBIFamily family : trip.families) {
            SCOPED_TRACE(trip.name + " in family " + std::to_string(static_cast<uint32_t>(family)));
            // A new scene for each pair, because the checks count vertices and indices from zero
            // and expect the default modes. The segment and the vertices must be in place before
            // the commands are built, since some entries load vertices at that point.
            GeometryScene scene(family);
            scene.rsp.setSegment(6, 0x200000);
            scene.writeVertices({{.x = 7}, {.x = 7}, {.x = 7}, {.x = 7}});
            scene.run(trip.commands(scene));
            trip.check(scene);
        }
    }
}

}  // namespace
}  // namespace Zorv::testing
