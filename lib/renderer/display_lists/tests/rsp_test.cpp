// The RSP's matrices, segments, transforms and vertices, through its operations.

#include <gtest/gtest.h>

#include <cmath>

#include "geometry_scene.h"
#include "zorv/gbi.h"

namespace Zorv::testing {
namespace {

// F3D's matrix flags.
constexpr uint32_t projection = 1;
// Without this flag the matrix is multiplied onto the current top instead of replacing it, and
// without the projection flag it goes to the modelview stack.
constexpr uint32_t load = 2;
// Opens a new modelview level first, so the one below survives for a later pop.
constexpr uint32_t push = 4;

// The tolerance is for results that went through an inverse. A failure prints the row and column
// of the element.
void expectMatrixNear(const Matrix4x4& actual, const Matrix4x4& expected, float tolerance = 1e-5f) {
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) EXPECT_NEAR(actual[r][c], expected[r][c], tolerance) << r << ", " << c;
    }
}

// Taking the array by reference keeps both dimensions in the type, so a table of another size does
// not compile.
Matrix4x4 toMatrix(const float (&m)[4][4]) {
    Matrix4x4 result;
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) result[r][c] = m[r][c];
    }
    return result;
}

class RSPState : public ::testing::Test {
protected:
    RSPState() { scene.rsp.reset(); }

    // The float matrix m through the RSP's matrix command.
    void matrixFloat(const Matrix4x4& m, uint32_t parameters) {
        const uint32_t address = GeometryScene::matrixAddress;
        // Row by row, four bytes an element: k 12 is m[3][0] at address + 48. Each call overwrites
        // the same RDRAM, so what earlier calls loaded survives only in the RSP's stacks.
        for (int k = 0; k < 16; k++) scene.h.rdram.writeFloat(address + 4 * k, m[k / 4][k % 4]);
        rsp.matrixFloat(address, parameters);
    }
    void loadVertices(uint32_t count, uint32_t first = 0) { rsp.setVertex(GeometryScene::vertexAddress, count, first); }

    GeometryScene scene{GBIFamily::F3D};
    RSP& rsp = scene.rsp;
    DrawData& data = scene.data();
};

// Near 10 and far 1000.
Matrix4x4 perspective() {
    Matrix4x4 m;
    m[0][0] = 1.5f;
    m[1][1] = 2.0f;
    // These are -(far + near) / (far - near) and, two lines down, -2 x far x near / (far - near).
    // The -1 between them makes w the distance in front of the eye, which marks the matrix as a
    // perspective one.
    m[2][2] = -1010.0f / 990.0f;
    m[2][3] = -1.0f;
    m[3][2] = -20000.0f / 990.0f;
    return m;
}

// Factor 2 moves far from 1000 to 2000, so the elements become -2010 / 1990 and -40000 / 1990. The
// fog factors turn a new depth back into the one the unmoved projection gives, old = new x scale +
// offset. The near plane shows it: -1 x 1.0050505 + 0.0050505 is still -1.
TEST_F(RSPState, a_projection_loaded_with_a_draw_distance_factor_moves_its_far_plane_and_the_fog_with_it) {
    scene.h.port.drawDistanceFactor = 2.0f;
    // Cleared by hand so that the 1 found below comes from the load.
    rsp.fogDirty = 0;
    matrixFloat(perspective(), projection | load);
    const Matrix4x4& stored = rsp.projectionStack[0].full;
    EXPECT_NEAR(stored[2][2], -1.0100503f, 1e-6f);
    EXPECT_NEAR(stored[3][2], -20.100503f, 1e-4f);
    EXPECT_EQ(stored[2][3], -1.0f);
    EXPECT_EQ(stored[0][0], 1.5f);
    EXPECT_NEAR(scene.h.port.publishedDrawDistance[0], -1.0100503f, 1e-6f);
    EXPECT_NEAR(scene.h.port.publishedDrawDistance[1], -20.100503f, 1e-4f);
    EXPECT_NEAR(rsp.farFogScale, 1.0050505f, 1e-6f);
    EXPECT_NEAR(rsp.farFogOffset, 0.0050505f, 1e-6f);
    EXPECT_EQ(rsp.fogDirty, 1);
    EXPECT_EQ(rsp.farPlaneExtended, 1);

    // A multiplied projection keeps what the last load decided.
    matrixFloat(Matrix4x4::identity(), projection);
    EXPECT_EQ(rsp.farPlaneExtended, 1);

    // The factor is read when a projection is loaded, so this second load has to undo everything:
    // the published pair returns to zero, the fog factors to 1 and 0, and the fog is marked again
    // because those factors changed.
    scene.h.port.drawDistanceFactor = 1.0f;
    rsp.fogDirty = 0;
    matrixFloat(perspective(), projection | load);
    EXPECT_EQ(rsp.projectionStack[0].full, perspective());
    EXPECT_EQ(scene.h.port.publishedDrawDistance, (std::array<float, 2>{0.0f, 0.0f}));
    EXPECT_EQ(rsp.farFogScale, 1.0f);
    EXPECT_EQ(rsp.farFogOffset, 0.0f);
    EXPECT_EQ(rsp.fogDirty, 1);
    EXPECT_EQ(rsp.farPlaneExtended, 0);
}

// The skewed matrix has an element that a plain perspective leaves at zero, and the orthographic
// one has no -1 in its w column. Both must be stored exactly as given, although the factor is 2.
TEST_F(RSPState, only_a_plain_perspective_projection_is_extended) {
    scene.h.port.drawDistanceFactor = 2.0f;
    Matrix4x4 skewed = perspective();
    skewed[0][2] = 0.25f;
    Matrix4x4 orthographic = Matrix4x4::identity();
    orthographic[2][2] = -0.01f;
    orthographic[3][2] = -1.0f;
    for (const Matrix4x4& m : {skewed, orthographic}) {
        matrixFloat(m, projection | load);
        EXPECT_EQ(rsp.projectionStack[0].full, m);
        EXPECT_EQ(rsp.farPlaneExtended, 0);
        EXPECT_EQ(rsp.farFogScale, 1.0f);
    }
}

// Three windows of 64 bytes start at 0xFF80 for the modelview, 0xFFC0 for the projection and 0 for
// the combined matrix. The first 32 bytes of a window are integer halves and the rest fraction
// halves, and one word covers two neighbouring elements. At 0x20 the word 0x80004000 gives 0x8000
// / 65536 = 0.5 and 0.25, while integer halves are signed, so 0xFFFF is -1.
TEST_F(RSPState, inserted_matrix_words_edit_halves_of_the_addressed_matrix) {
    struct Case {
        uint16_t offset;
        uint32_t value;
        Matrix4x4 RSP::*changedMatrix;  // null: the projection top
        float first;
        float second;
    };
    const Case cases[] = {
        {0xFF80, 0x00020003, nullptr, 2.0f, 3.0f},  // modelview integer parts, checked below
        {0x0020, 0x80004000, &RSP::modelViewProjection, 0.5f, 0.25f},
        {0x0000, 0xFFFF0001, &RSP::modelViewProjection, -1.0f, 1.0f},
        {0xFFC0, 0x00050006, nullptr, 5.0f, 6.0f},
    };
    for (const Case& c : cases) {
        rsp.reset();
        rsp.insertMatrix(c.offset, c.value);
        const Matrix4x4& changed = c.offset == 0xFF80 ? rsp.modelViewStack[0]
                                   : c.changedMatrix  ? rsp.*c.changedMatrix
                                                      : rsp.projectionStack[0].full;
        EXPECT_EQ(changed[0][0], c.first) << std::hex << c.offset;
        EXPECT_EQ(changed[0][1], c.second) << std::hex << c.offset;
        // Only a write to the combined matrix forces it. Edits to the modelview or projection
        // leave the product to be computed as usual.
        EXPECT_EQ(rsp.modelViewProjectionForced, c.changedMatrix != nullptr ? 1 : 0);
    }
    // Row 1, columns 2 and 3 of the modelview's fraction halves.
    rsp.reset();
    // 0x2C is 12 bytes into the fraction halves, which is element 6 at two bytes each: row 1,
    // column 2.
    rsp.insertMatrix(0xFF80 + 0x2C, 0x80008000);
    EXPECT_EQ(rsp.modelViewStack[0][1][2], 0.5f);
    EXPECT_EQ(rsp.modelViewStack[0][1][3], 0.5f);

    // Beyond the three windows, or a word that starts no pair of elements: nothing.
    for (const uint16_t offset : {uint16_t{0x60}, uint16_t{0x06}, uint16_t{0xFF82}}) {
        rsp.reset();
        rsp.insertMatrix(offset, 0x00020003);
        EXPECT_EQ(rsp.modelViewStack[0], Matrix4x4{}) << offset;
        EXPECT_EQ(rsp.projectionStack[0].full, Matrix4x4{}) << offset;
        EXPECT_EQ(rsp.modelViewProjection, Matrix4x4{}) << offset;
    }
}

// Segment 6 turns 0x06001234 into 0x100000 + 0x1234, and the masked form also clears the low three
// bits. With extended addressing on, a set bit 31 selects a direct address: that bit is dropped
// but the low bits stay, while an address without it still goes through its segment.
TEST_F(RSPState, segmented_addresses_add_their_base_and_extended_ones_pass_unchanged) {
    rsp.setSegment(6, 0x100000);
    EXPECT_EQ(rsp.fromSegmentedMasked(0x06001234), 0x101230u);
    EXPECT_EQ(rsp.fromSegmented(0x06001234), 0x101234u);
    EXPECT_EQ(rsp.fromSegmentedMasked(0x80123457), 0x123450u);  // segment 0, bit 31 dropped
    scene.state.setExtendedRDRAM(true);
    EXPECT_EQ(rsp.fromSegmentedMasked(0x80123457), 0x123457u);
    EXPECT_EQ(rsp.fromSegmentedMasked(0x06001234), 0x101230u);
}

// The stack starts with one level, so push i fills index i up to 31. Pushes on a full stack still
// load their matrix into the top level, which is why 33 ends up there and 30 remains below 31.
TEST_F(RSPState, the_modelview_stack_holds_32_levels_and_pops_stop_at_one) {
    for (int i = 1; i <= 33; i++) {
        Matrix4x4 m = Matrix4x4::identity();
        m[3][0] = static_cast<float>(i);
        matrixFloat(m, push | load);
    }
    EXPECT_EQ(rsp.modelViewCount, 32);
    EXPECT_EQ(rsp.modelViewStack[31][3][0], 33.0f);  // the 33rd replaced level 32
    EXPECT_EQ(rsp.modelViewStack[30][3][0], 30.0f);  // pushes start above level 1
    EXPECT_EQ(rsp.modelViewAddresses[31], GeometryScene::matrixAddress);

    Matrix4x4 scale = Matrix4x4::identity();
    scale[0][0] = 2.0f;
    // Had the order been reversed, the translation of 33 would have been scaled to 66.
    matrixFloat(scale, 0);  // multiplied: scale applies first
    EXPECT_EQ(rsp.modelViewStack[31][0][0], 2.0f);
    EXPECT_EQ(rsp.modelViewStack[31][3][0], 33.0f);

    rsp.popMatrix(0);
    EXPECT_EQ(rsp.modelViewCount, 32);
    rsp.popMatrix(30);
    EXPECT_EQ(rsp.modelViewCount, 2);
    // Asks for more levels than the two that are left. The count must not fall below one, since
    // the top level is read by every later load.
    rsp.popMatrix(5);
    EXPECT_EQ(rsp.modelViewCount, 1);
}

// The matrix command itself appends nothing. The first vertex load after it adds the entry, and
// the following loads reuse its index, so three loads leave one more transform, one more viewport
// and four more clip ratios.
TEST_F(RSPState, a_projection_or_viewport_change_adds_one_view_projection_entry_for_all_later_vertices) {
    matrixFloat(Matrix4x4::identity(), projection | load);
    const size_t before = data.viewProjTransforms.size();
    for (int i = 0; i < 3; i++) loadVertices(4);
    EXPECT_EQ(data.viewProjTransforms.size(), before + 1);
    EXPECT_EQ(data.rspViewports.size(), before + 1);
    EXPECT_EQ(data.clipRatios.size(), 4 * (before + 1));
    EXPECT_EQ(data.viewProjIndices.back(), before);
    EXPECT_EQ(data.worldTransforms.size(), 2u);  // the frame's first, and one for the loads

    // Viewport values are in quarter pixels, so 640 is read as 160 and 480 as 120, while the depth
    // scale 511 is divided by 1024.
    scene.h.rdram.writeViewport(GeometryScene::viewportAddress, {640, 480, 511}, {640, 480, 511});
    rsp.setViewport(GeometryScene::viewportAddress);
    loadVertices(4);
    loadVertices(4);
    EXPECT_EQ(data.viewProjTransforms.size(), before + 2);
    const RSPViewport& viewport = data.rspViewports.back();
    EXPECT_EQ(viewport.scale[0], 160.0f);
    EXPECT_EQ(viewport.scale[2], 511.0f / 1024.0f);
    EXPECT_EQ(viewport.translate[1], 120.0f);
}

// The world matrix is the forced one times the inverse projection, so that multiplying by the
// projection gives the forced matrix again. The columns are divided by 2 and 4: the diagonal 2 and
// 8 become 1 and 2, and the translation 6 and 4 becomes 3 and 1. The load clears the forced flag,
// so the matrix is consumed once.
TEST_F(RSPState, a_forced_matrix_gives_the_next_load_a_world_matrix_through_the_inverse_projection) {
    Matrix4x4 p = Matrix4x4::identity();
    p[0][0] = 2.0f;
    p[1][1] = 4.0f;
    matrixFloat(p, projection | load);
    loadVertices(1);
    float forced[4][4] = {{2, 0, 0, 0}, {0, 8, 0, 0}, {0, 0, 1, 0}, {6, 4, 0, 1}};
    rsp.forceMatrix(scene.matrix(0, forced));
    EXPECT_EQ(rsp.modelViewProjectionForced, 1);
    loadVertices(1);
    float world[4][4] = {{1, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 1, 0}, {3, 1, 0, 1}};
    expectMatrixNear(data.worldTransforms.back(), toMatrix(world));
    EXPECT_EQ(data.worldIndices.back(), data.worldTransforms.size() - 1);
    EXPECT_EQ(rsp.modelViewProjectionForced, 0);
    EXPECT_EQ(rsp.projectionInverseValid, 1);
    // The clip position uses the forced matrix as it is.
    EXPECT_EQ(data.clipPositions[4 * 1 + 3], 1.0f);
}

TEST_F(RSPState, an_edit_by_address_changes_only_the_filed_groups_that_allow_it) {
    // Pushes a group, loads a matrix from the address the group is to be found by, then loads a
    // vertex so that the group is appended to the draw data. The index returned is only right
    // because that load comes last.
    const auto filedGroup = [&](uint32_t address, uint8_t edit) {
        TransformGroup group;
        group.id = 0x100 + edit;
        group.edit = edit;
        rsp.matrixGroup(group, true, false, false, false);
        rsp.matrix(Matrix4x4::identity(), address, load);
        loadVertices(1);
        return data.transformGroups.size() - 1;
    };
    const size_t editable = filedGroup(0x30000, 1);
    const size_t fixed = filedGroup(0x30040, 0);
    EXPECT_EQ(rsp.modelViewGroups.count, 3);

    TransformGroup settings;
    settings.pos = 7;
    settings.edit = 1;
    // Here the id carries an address to look up rather than a new id. The edit reaches the group
    // already in the draw data, keeps its own id of 0x100 + 1, and pushes nothing, so the count
    // stays at 3.
    for (const uint32_t address : {0x30000u, 0x30040u}) {
        settings.id = address;
        rsp.matrixGroup(settings, false, false, true, true);
    }
    EXPECT_EQ(data.transformGroups[editable].pos, 7);
    EXPECT_EQ(data.transformGroups[editable].id, 0x101u);  // the id stays
    EXPECT_EQ(data.transformGroups[fixed].pos, 2);
    EXPECT_EQ(rsp.modelViewGroups.count, 3);

    // Two groups lie above the first, and asking for five stops at that one.
    rsp.popMatrixGroup(5, false);
    EXPECT_EQ(rsp.modelViewGroups.count, 1);
}

// A load that runs past the last slot is dropped whole, not shortened: 254 + 4 exceeds 256 and
// adds nothing, while 254 + 2 just fits. The index table maps a slot to the vertex's place in the
// draw data.
TEST_F(RSPState, vertex_loads_stay_inside_the_256_slots) {
    loadVertices(4, 254);
    EXPECT_TRUE(data.worldIndices.empty());
    loadVertices(2, 254);
    ASSERT_EQ(data.worldIndices.size(), 2u);
    EXPECT_EQ(rsp.vertexIndices[254], 0u);
    EXPECT_EQ(rsp.vertexIndices[255], 1u);
    rsp.setVertex(GeometryScene::vertexAddress, 1, -1);
    rsp.setVertex(GeometryScene::vertexAddress, 1, 256);
    EXPECT_EQ(data.worldIndices.size(), 2u);
}

// Coordinates have five fraction bits and the scale is a fraction of 65536, so the divisor is 32 x
// 65536 = 2097152. Generation needs lighting as well: with the texture generation bit alone the
// second row matches the first. When coordinates are generated, the raw scale is stored in their
// place.
TEST_F(RSPState, texture_coordinates_are_scaled_to_texels_unless_they_are_generated) {
    scene.writeVertices({{.x = 1, .s = 32, .t = -64}});
    rsp.setTexture(0, 0, 1, 0xFFFF, 0x8000);
    struct Case {
        uint32_t geometryMode;
        float s;
        float t;
    };
    const Case cases[] = {
        {0, 32 * 65535 / 2097152.0f, -64 * 32768 / 2097152.0f},
        {RSP::geometryTextureGen, 32 * 65535 / 2097152.0f, -64 * 32768 / 2097152.0f},
        {RSP::geometryLighting | RSP::geometryTextureGen, 65535.0f, 32768.0f},
    };
    for (const Case& c : cases) {
        rsp.geometryModeStack[0] = c.geometryMode;
        loadVertices(1);
        EXPECT_FLOAT_EQ(data.texcoords[data.texcoords.size() - 2], c.s) << c.geometryMode;
        EXPECT_FLOAT_EQ(data.texcoords.back(), c.t) << c.geometryMode;
    }
    EXPECT_NEAR(cases[0].s, 0.99998474f, 1e-7f);
    // Generated coordinates name the look-at entry: 1 + 4 x its index.
    EXPECT_EQ(data.lookAtIndices.back(), 1u);
    EXPECT_EQ(data.rspLookAt.size(), 1u);
}

// A light count of 2 means three records, as one more follows the counted lights. The second load
// finds nothing changed and points at the same set. A light is read as a point light only if the
// geometry mode asks for it, the microcode supports it and its kc is not zero, so the third record
// stays directional.
TEST_F(RSPState, a_lit_load_appends_its_light_set_once_with_point_lights_where_the_microcode_has_them) {
    scene.h.rdram.writeDirectionalLight(GeometryScene::lightAddress, {255, 0, 51}, {0, 127, -128});
    scene.h.rdram.writePointLight(GeometryScene::lightAddress + 16, {0, 255, 0}, 8, 2, 3, {100, -200, 300});
    scene.h.rdram.writePointLight(GeometryScene::lightAddress + 32, {10, 20, 30}, 0, 2, 3, {1, 2, 3});
    for (uint32_t i = 0; i < 3; i++) rsp.setLight(i, GeometryScene::lightAddress + 16 * i);
    rsp.setLightCount(2);
    scene.h.processor.currentGBI->databaseExtra = 1;
    rsp.geometryModeStack[0] = RSP::geometryLighting | RSP::geometryPointLighting;

    loadVertices(2);
    loadVertices(2);
    ASSERT_EQ(data.rspLights.size(), 3u);
    EXPECT_EQ(data.lightIndices.back(), 0u);
    EXPECT_EQ(data.lightCounts.back(), 3u);
    const RSPLight& directional = data.rspLights[0];
    EXPECT_EQ(directional.col[0], 1.0f);
    EXPECT_EQ(directional.col[2], 0.2f);
    EXPECT_EQ(directional.posDir[1], 127.0f);
    EXPECT_EQ(directional.posDir[2], -128.0f);
    EXPECT_EQ(directional.kc, 0u);
    const RSPLight& point = data.rspLights[1];
    EXPECT_EQ(point.posDir[0], 100.0f);
    EXPECT_EQ(point.posDir[1], -200.0f);
    EXPECT_EQ(point.posDir[2], 300.0f);
    EXPECT_EQ(point.kc, 8u);
    EXPECT_EQ(point.kl, 2u);
    EXPECT_EQ(point.kq, 3u);
    EXPECT_EQ(data.rspLights[2].kc, 0u);  // kc 0: directional
    EXPECT_TRUE(scene.state.drawAttributes.isAttributeSet(DrawAttribute::Lights));

    // Without the microcode's point lights every light is directional.
    scene.h.processor.currentGBI->databaseExtra = 0;
    // Changing a colour makes the next load append a whole new set of three, starting at index 3.
    // Entry 4 is the earlier point light, now read as directional with kc 0.
    rsp.setLightColor(0, 0x00FF00FF);
    loadVertices(1);
    ASSERT_EQ(data.rspLights.size(), 6u);
    EXPECT_EQ(data.rspLights[4].kc, 0u);
    EXPECT_EQ(data.rspLights[3].col[1], 1.0f);
    EXPECT_EQ(data.lightIndices.back(), 3u);

    // Counts and indices past the eight records change nothing.
    rsp.setLightCount(8);
    rsp.setLight(8, GeometryScene::lightAddress);
    EXPECT_EQ(rsp.lightCount, 2);
}

// The factors are folded in when a load appends the entry, not by setFog, so they can be set after
// it. The multiplier becomes 256 x 2 = 512 and the offset 256 x 0.5 - 100 = 28. The vertex stores
// 1 for entry 0.
TEST_F(RSPState, fog_entries_carry_the_far_plane_factors) {
    rsp.setFog(256, -100);
    rsp.farFogScale = 2.0f;
    rsp.farFogOffset = 0.5f;
    rsp.geometryModeStack[0] = RSP::geometryFog;
    loadVertices(1);
    loadVertices(1);
    ASSERT_EQ(data.rspFog.size(), 1u);
    EXPECT_EQ(data.rspFog[0].mul, 512.0f);
    EXPECT_EQ(data.rspFog[0].offset, 28.0f);
    EXPECT_EQ(data.fogIndices.back(), 1u);
}

// Vertices are 16 bytes, so with the base at vertex 1 a load from vertex 2 starts at entry 1. An
// entry is three floats, which makes the first value read number 3, or 3.5, and the last number 8,
// or 8.5.
TEST_F(RSPState, a_position_override_whose_base_is_the_load_address_gives_vertex_k_entry_k) {
    const uint32_t table = 0x40000;
    for (uint32_t k = 0; k < 12; k++) scene.h.rdram.writeFloat(table + 4 * k, 0.5f + k);
    rsp.setVertexOverride(true, 0, table, GeometryScene::vertexAddress + 16);
    rsp.setVertex(GeometryScene::vertexAddress + 32, 2, 0);  // entries 1 and 2
    ASSERT_EQ(data.positions.size(), 6u);
    EXPECT_EQ(data.positions[0], 3.5f);
    EXPECT_EQ(data.positions[5], 8.5f);

    // A load before the table's base keeps its own positions.
    scene.writeVertices({{.x = 9}});
    rsp.setVertex(GeometryScene::vertexAddress, 1, 0);
    EXPECT_EQ(data.positions[6], 9.0f);
}

// Triangles store vertex indices, so changing a vertex in place would also change triangles
// already drawn with it. The edit moves slot 0 to a copy at index 3, which the second triangle
// uses, while the first still refers to vertex 0 with its red of 1.
TEST_F(RSPState, a_vertex_edit_after_a_triangle_used_it_gives_later_triangles_a_copy) {
    matrixFloat(Matrix4x4::identity(), projection | load);
    matrixFloat(Matrix4x4::identity(), load);
    scene.writeVertices({{.r = 1}, {.x = 10, .r = 2}, {.y = 10, .r = 3}});
    loadVertices(3);
    rsp.drawTriangle(0, 1, 2);
    rsp.modifyVertex(0, 0x10, 0x11223344);
    rsp.drawTriangle(0, 1, 2);
    rsp.modifyVertex(0, 0x14, 0x00400020);  // not used since: edited in place
    ASSERT_EQ(data.faceIndices.size(), 6u);
    EXPECT_EQ(data.faceIndices[0], 0u);
    EXPECT_EQ(data.faceIndices[3], 3u);
    EXPECT_EQ(data.colors[0], 1);
    EXPECT_EQ(data.colors[12], 0x11);
    EXPECT_EQ(data.colors[15], 0x44);
    // Three loaded vertices and a copy for each of the two edits, as a triangle used slot 0 before
    // each one. The word 0x00400020 has five fraction bits per half: 64 / 32 = 2 and 32 / 32 = 1.
    EXPECT_EQ(data.worldIndices.size(), 5u);
    EXPECT_EQ(data.texcoords[2 * 4], 2.0f);
    EXPECT_EQ(data.texcoords[2 * 4 + 1], 1.0f);

    // Screen positions are signed quarter pixels, so 0x0028 is 10 and 0xFFF8 is -2. Slot 1 was
    // also in use, so the edit lands on a copy at index 5, and the record's first value is twice
    // that index.
    rsp.modifyVertex(1, 0x18, 0x0028FFF8);
    EXPECT_EQ(data.screenPositions[4 * 5], 10.0f);
    EXPECT_EQ(data.screenPositions[4 * 5 + 1], -2.0f);
    EXPECT_EQ(data.modifyRecords, (std::vector<uint32_t>{10, 0x0028FFF8}));
    // Slots end at 255, so this edit is ignored and makes no copy.
    rsp.modifyVertex(256, 0x10, 0);
    EXPECT_EQ(data.worldIndices.size(), 6u);
}

}  // namespace
}  // namespace Zorv::testing
