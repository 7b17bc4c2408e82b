/*
 * Checks the dispatch record a GBIManager returns for a microcode family: the handler at an
 * opcode, the constants, and the task-start and reload callbacks. Handlers and callbacks are
 * compared by function pointer, so two families share an entry only when they install the very
 * same function. The table tests each create their own manager, because a record is built once and
 * handed out by reference, and a change made to it stays. The last test instead lets the callbacks
 * run, switching one harness from family to family, so the order of its switches is part of what
 * it checks.
 */
#include <gtest/gtest.h>

#include "testsupport/display_list_harness.h"
#include "zorv/gbi_handlers.h"
#include "zorv/gbi_manager.h"
#include "zorv/rdp.h"
#include "zorv/rsp.h"

namespace Zorv {
namespace {

using Family = GBIFamily;

// Family::None is left out because its record breaks the rules the loops check: its 0xFF is the
// physical RDPCommands::G_SETCIMG, not the segmented one. A new family has to be added here by
// hand, or the loops pass without looking at it.
constexpr Family everyFamily[] = {Family::F3D,    Family::F3DGE007, Family::F3DPD, Family::F3DWaveRace, Family::F3DEX,
                                  Family::F3DEX2, Family::F3DZEX2,  Family::S2DEX, Family::S2DEX2,      Family::L3DEX2};

// A null handler in a case means that the family installs nothing at that opcode. 0xB1 shows why
// the family must be part of the lookup: it is G_TRI2 in F3DEX, G_TRI4 in F3DGE007,
// G_OBJ_RENDERMODE in S2DEX and empty in F3D.
TEST(GBITables, one_opcode_means_another_command_in_each_family) {
    struct Case {
        Family family;
        uint8_t opcode;
        DisplayListHandler handler;
    };
    const Case cases[] = {
        {Family::F3DEX, 0xB1, F3DEX::G_TRI2},
        {Family::F3DWaveRace, 0xB1, F3DWaveRace::G_TRI2},
        {Family::F3DGE007, 0xB1, F3D::G_TRI4},
        {Family::F3DPD, 0xB1, F3D::G_TRI4},
        {Family::S2DEX, 0xB1, S2DEX::G_OBJ_RENDERMODE},
        {Family::F3D, 0xB1, nullptr},
        {Family::F3D, 0xB2, nullptr},
        {Family::S2DEX2, 0x01, nullptr},
        // "GE007" has no matrix pop: a second G_MOVEWORD.
        {Family::F3D, 0xBD, F3D::G_POPMTX},
        {Family::F3DGE007, 0xBD, F3D::G_MOVEWORD},
        {Family::F3DPD, 0x04, F3DPD::G_VTX},
        {Family::F3DPD, 0x07, F3DPD::G_SETVTXCOLORBASE},
        {Family::F3DWaveRace, 0xB4, nullptr},
        {Family::F3DWaveRace, 0xB3, GBICommon::G_RDPHALF_1},
        {Family::F3DWaveRace, 0xB2, GBICommon::G_RDPHALF_2},
        {Family::F3DEX, 0xAF, GBICommon::G_LOAD_UCODE},
        {Family::F3DEX, 0xB0, F3DEX::G_BRANCH_Z},
        {Family::F3DEX2, 0x00, nullptr},  // G_NOOP
        {Family::F3DEX2, 0xE0, extControl},
        {Family::F3D, 0x00, extControl},
        {Family::F3DEX2, 0x04, F3DEX2::G_BRANCH_Z},
        {Family::F3DZEX2, 0x04, F3DZEX2::G_BRANCH_W},
        {Family::L3DEX2, 0x08, nullptr},
        {Family::F3DEX, 0xE7, nullptr},  // G_RDPPIPESYNC
        {Family::F3DEX2, 0xEF, F3DEX2::G_RDPSETOTHERMODE},
        {Family::F3DEX, 0xEF, RDPCommands::G_RDPSETOTHERMODE},
        {Family::F3DEX2, 0xF1, GBICommon::G_RDPHALF_2},
        {Family::F3DEX, 0xF1, nullptr},
        {Family::S2DEX, 0xE4, S2DEX::G_RDPHALF_0},
        {Family::S2DEX2, 0xE4, S2DEX2::G_RDPHALF_0},
        {Family::S2DEX2, 0x0B, S2DEX::G_OBJ_RENDERMODE},
        {Family::S2DEX, 0xB9, F3D::G_SETOTHERMODE_L},
        {Family::S2DEX2, 0xE2, F3DEX2::G_SETOTHERMODE_L},
    };
    GBIManager manager;
    for (const Case& c : cases) {
        // The opcode is widened to int because a uint8_t would be streamed as a character.
        // std::hex comes after the family, which therefore stays decimal.
        SCOPED_TRACE(testing::Message() << "family " << static_cast<int>(c.family) << " opcode " << std::hex
                                        << int{c.opcode});
        EXPECT_EQ(manager.record(c.family).handlers[c.opcode], c.handler);
    }
}

// The three image commands, 0xFD to 0xFF, must be the GBICommon handlers, laid over the plain RDP
// ones. The RDP forms take physical addresses, while display lists of these families name images
// by segment.
TEST(GBITables, every_family_starts_from_the_rdp_block_with_segmented_images) {
    GBIManager manager;
    for (Family family : everyFamily) {
        SCOPED_TRACE(static_cast<int>(family));
        const GBI& gbi = manager.record(family);
        EXPECT_EQ(gbi.family, family);
        EXPECT_EQ(gbi.handlers[0xE9], RDPCommands::G_RDPFULLSYNC);
        EXPECT_EQ(gbi.handlers[0xFC], RDPCommands::G_SETCOMBINE);
        EXPECT_EQ(gbi.handlers[0xFD], GBICommon::G_SETTIMG);
        EXPECT_EQ(gbi.handlers[0xFE], GBICommon::G_SETZIMG);
        EXPECT_EQ(gbi.handlers[0xFF], GBICommon::G_SETCIMG);
    }
}

TEST(GBITables, a_microcode_without_a_family_runs_only_the_rdp_commands) {
    GBIManager manager;
    const GBI& gbi = manager.record(Family::None);
    // 0xE4 is the first opcode this record fills, so everything below it has to stay null.
    for (int opcode = 0; opcode < 0xE4; opcode++) EXPECT_EQ(gbi.handlers[opcode], nullptr) << std::hex << opcode;
    EXPECT_EQ(gbi.handlers[0xE4], RDPCommands::G_TEXRECT);
    EXPECT_EQ(gbi.handlers[0xFF], RDPCommands::G_SETCIMG);  // the physical form
    EXPECT_EQ(gbi.family, Family::None);                    // never counts as built
    EXPECT_EQ(gbi.taskStartCallback, nullptr);
}

TEST(GBITables, each_family_gives_the_constants_the_bits_of_its_microcode) {
    // The position in each array is the constant's key. The last entry is the two before it
    // combined, 0x1000 | 0x2000 = 0x3000 and 0x200 | 0x400 = 0x600, and the same values turn up as
    // cullBothMask after a task start.
    const std::array<uint32_t, 11> f3dStyle = {0, 0x1, 0, 0x2, 0, 0x4, 0x2, 0x200, 0x1000, 0x2000, 0x3000};
    const std::array<uint32_t, 11> f3dex2Style = {0, 0x4, 0, 0x2, 0, 0x1, 0, 0x200000, 0x200, 0x400, 0x600};
    GBIManager manager;
    for (Family family : everyFamily) {
        SCOPED_TRACE(static_cast<int>(family));
        // The split follows the microcode generation, not what it draws: S2DEX2 and L3DEX2 take
        // the F3DEX2 bits, while S2DEX takes the F3D ones.
        const bool f3dex2 = family == Family::F3DEX2 || family == Family::F3DZEX2 || family == Family::S2DEX2 ||
                            family == Family::L3DEX2;
        const GBI& gbi = manager.record(family);
        EXPECT_EQ(gbi.constants.size(), 11u);
        for (uint32_t key = 0; key < 11; key++) {
            EXPECT_EQ(gbi.constant(key), (f3dex2 ? f3dex2Style : f3dStyle)[key]) << "key " << key;
        }
    }
}

TEST(GBITables, callbacks_by_family) {
    struct Case {
        Family family;
        GBICallback taskStart;
        GBICallback reload;
    };
    // Where a family has a reload callback, it is the same function as its task start. S2DEX has
    // none although S2DEX2 does.
    const Case cases[] = {
        {Family::F3D, F3D::taskStart, nullptr},
        {Family::F3DGE007, F3D::taskStart, nullptr},
        {Family::F3DPD, F3D::taskStart, nullptr},
        {Family::F3DWaveRace, F3D::taskStart, nullptr},
        {Family::F3DEX, F3D::taskStart, F3D::taskStart},
        {Family::F3DEX2, F3DEX2::taskStart, F3DEX2::taskStart},
        {Family::F3DZEX2, F3DEX2::taskStart, F3DEX2::taskStart},
        {Family::L3DEX2, F3DEX2::taskStart, F3DEX2::taskStart},
        {Family::S2DEX, S2DEX::taskStart, nullptr},
        {Family::S2DEX2, S2DEX2::taskStart, S2DEX2::taskStart},
    };
    GBIManager manager;
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.family));
        EXPECT_EQ(manager.record(c.family).taskStartCallback, c.taskStart);
        EXPECT_EQ(manager.record(c.family).microcodeReloadCallback, c.reload);
    }
}

TEST(GBITables, a_built_record_is_never_built_again) {
    GBIManager manager;
    GBI& first = manager.record(Family::F3DEX2);
    // Clearing the entry marks the record. A second build would install the triangle handler at
    // 0x05 again, so the null read back below shows that the contents were kept, and the equal
    // addresses show that the storage was.
    first.handlers[0x05] = nullptr;
    GBI& again = manager.record(Family::F3DEX2);
    EXPECT_EQ(&again, &first);
    EXPECT_EQ(again.handlers[0x05], nullptr);
}

// The same RSP and RDP stay in use through every switch. A field is therefore reset only if the
// new family's task start writes it, and values left by the step before make that visible.
TEST(GBITables, a_task_start_resets_what_its_family_resets) {
    testsupport::DisplayListHarness h;
    RSP& rsp = *h.state.rsp;

    h.useFamily(Family::F3DEX);
    EXPECT_EQ(rsp.lookAtX.y, 1.0f);
    EXPECT_EQ(rsp.lookAtY.x, 1.0f);
    EXPECT_EQ(rsp.fogMultiplier, 256.0f);
    EXPECT_EQ(rsp.fogOffset, 0.0f);
    EXPECT_EQ(rsp.cullBothMask, 0x3000u);

    h.useFamily(Family::F3DEX2);
    EXPECT_EQ(rsp.clipRatios, (std::array<int16_t, 4>{2, 2, -2, -2}));
    EXPECT_EQ(rsp.viewportChanged, 1);
    EXPECT_EQ(rsp.cullBothMask, 0x600u);

    // Set to something other than zero first, so that the zero below must come from S2DEX's task
    // start and not from the initial state.
    rsp.objRenderMode = 7;
    h.useFamily(Family::S2DEX);
    EXPECT_EQ(rsp.objRenderMode, 0u);
    EXPECT_EQ(rsp.objectTextureStatus, (std::array<uint32_t, 4>{~0u, ~0u, ~0u, ~0u}));
    EXPECT_EQ(h.state.rdp->s2dexMicrocode, 1);

    rsp.objectArea[3] = 9;
    h.useFamily(Family::S2DEX2);
    // The S2DEX step left all four words at ~0, so zeros here can only come from S2DEX2's own
    // start value.
    EXPECT_EQ(rsp.objectTextureStatus, (std::array<uint32_t, 4>{}));
    EXPECT_EQ(rsp.objectArea[3], 0);

    // Going back to a geometry family has to clear the flag the sprite families set, or it would
    // outlive their task.
    h.useFamily(Family::F3DEX2);
    EXPECT_EQ(h.state.rdp->s2dexMicrocode, 0);
}

}  // namespace
}  // namespace Zorv
