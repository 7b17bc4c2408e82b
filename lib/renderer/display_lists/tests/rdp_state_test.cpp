/*
 * Checks the RDP state that display lists keep, by calling its setters directly and reading back
 * the fields they store. The fixture gives a test one harness, a colour image 320 wide and no
 * marked attributes, so a mark found later comes from the test's own calls. Scissor and colour
 * setters write the top level of a stack, while the image setters take effect on the workload
 * through applyImageChanges, which opens and closes framebuffer pairs. The combiner test at the
 * end needs no state and calls static decoders with literal command words.
 */
#include <gtest/gtest.h>

#include "testsupport/display_list_harness.h"
#include "zorv/rdp.h"

namespace Zorv {
namespace {

using testsupport::DisplayListHarness;

class RDPState : public testing::Test {
protected:
    // The width matters to the scissor tests: 320 pixels are 1280 in the quarter pixels rectangles
    // use, the right edge that alignments measure from. Clearing has to come last, or the image
    // setup could leave a mark behind.
    RDPState() {
        rdp.setColorImage(0, 2, 320, 0x100000);
        h.state.drawAttributes.clearAll();
    }

    bool marked(uint32_t attribute) const { return h.state.drawAttributes.isAttributeSet(attribute); }

    // Must stay declared before the reference below, which is bound through it during
    // construction.
    DisplayListHarness h;
    RDP& rdp = *h.state.rdp;
};

// An origin is a fraction of the image width out of 1024, so 1024 adds 1280 and 512 adds 640. With
// rightAligned an lrx of 0 becomes 0 + 1280 - 40 = 1240, and with leftOrigin a ulx of 40 becomes
// 680, which is stored even though it lies right of lrx 100.
TEST_F(RDPState, scissors_are_widened_placed_by_their_alignment_and_clamped) {
    AlignmentRecord rightAligned;
    rightAligned.originRight = 1024;
    rightAligned.offsetRight = -40;
    AlignmentRecord bounded;
    bounded.offsetLeft = -100;
    bounded.minX = 8;
    bounded.maxX = 1000;
    bounded.maxY = 400;
    AlignmentRecord leftOrigin;
    leftOrigin.originLeft = 512;  // the middle of the image
    struct Case {
        const char* name;
        FixedRect in;
        AlignmentRecord alignment;
        FixedRect out;
    };
    // Widening looks at the whole rectangle, not at single edges: 956 becomes 960 only in rows
    // where all four edges fit, and stays 956 once ulx is 4 or lrx is 0. In the last row ulx falls
    // to -100 before minX raises it to 8, so clamping has to follow the offsets.
    const Case cases[] = {
        {"one pixel short of the edges means the whole image", {0, 0, 1276, 956}, {}, {0, 0, 1280, 960}},
        {"one pixel short elsewhere stays", {4, 0, 1276, 956}, {}, {4, 0, 1276, 956}},
        {"right edge from the image's right", {0, 0, 0, 956}, rightAligned, {0, 0, 1240, 956}},
        {"left edge from the image's middle", {40, 0, 100, 100}, leftOrigin, {680, 0, 100, 100}},
        {"bounds after offsets", {0, 0, 1276, 956}, bounded, {8, 0, 1000, 400}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        h.state.drawAttributes.clearAll();
        rdp.setScissor(2, c.in.ulx, c.in.uly, c.in.lrx, c.in.lry, c.alignment);
        const RDP::Scissor& stored = rdp.scissorStack.top();
        EXPECT_EQ(stored.rect.ulx, c.out.ulx);
        EXPECT_EQ(stored.rect.uly, c.out.uly);
        EXPECT_EQ(stored.rect.lrx, c.out.lrx);
        EXPECT_EQ(stored.rect.lry, c.out.lry);
        EXPECT_EQ(stored.mode, 2);
        EXPECT_EQ(stored.originLeft, c.alignment.originLeft);
        EXPECT_EQ(stored.originRight, c.alignment.originRight);
        EXPECT_TRUE(marked(DrawAttribute::Scissor));
    }
}

TEST_F(RDPState, a_sprite_scissor_under_the_card_box_is_kept_on_the_screen) {
    h.port.cardBoxFlag = true;
    rdp.setScissor(0, -8, -8, 1400, 1000, {});
    EXPECT_EQ(rdp.scissorStack.top().rect.ulx, -8);  // not the sprite microcode

    rdp.s2dexMicrocode = 1;
    rdp.setScissor(0, -8, -8, 1400, 1000, {});
    const FixedRect& rect = rdp.scissorStack.top().rect;
    EXPECT_EQ(rect.ulx, 0);
    EXPECT_EQ(rect.uly, 0);
    EXPECT_EQ(rect.lrx, 1280);
    EXPECT_EQ(rect.lry, 960);
}

// A stack starts at depth 1, so fifteen pushes fill it. The sixteenth is ignored and leaves the
// top as it was, and after fifteen pops the first level still has its green of 0x20, untouched by
// the colour set on level 16.
TEST_F(RDPState, stacks_hold_sixteen_levels_and_a_pop_marks_only_when_it_pops) {
    rdp.setEnvColor(0x10203040);
    for (int i = 0; i < 15; i++) rdp.pushEnvColor();
    EXPECT_EQ(rdp.envColorStack.depth, 16u);
    rdp.setEnvColor(0xFF0000FF);  // level 16
    rdp.pushEnvColor();
    EXPECT_EQ(rdp.envColorStack.depth, 16u);
    EXPECT_EQ(rdp.envColorStack.top()[0], 1.0f);

    for (int i = 0; i < 15; i++) rdp.popEnvColor();
    EXPECT_EQ(rdp.envColorStack.top()[1], 0x20 / 255.0f);
    h.state.drawAttributes.clearAll();
    rdp.popEnvColor();
    EXPECT_EQ(rdp.envColorStack.depth, 1u);
    EXPECT_FALSE(h.state.drawAttributes.isAnySet());

    // Nothing was marked just before, so the scissor mark comes from this pair of calls.
    rdp.pushScissor();
    rdp.popScissor();
    EXPECT_TRUE(marked(DrawAttribute::Scissor));
}

// The combiner and other mode are compared with the stored words, so a repeat marks nothing. The
// env colour is not compared and marks even when it stays the same.
TEST_F(RDPState, setters_mark_their_attribute_and_the_compared_ones_only_on_a_change) {
    rdp.setCombine(0xFC127E24, 0xFFFFF3F9);
    rdp.setOtherMode(0x80CFF, 0x00553078);
    h.state.drawAttributes.clearAll();
    rdp.setCombine(0xFC127E24, 0xFFFFF3F9);
    rdp.setOtherMode(0x80CFF, 0x00553078);
    EXPECT_FALSE(h.state.drawAttributes.isAnySet());

    rdp.setEnvColor(0);  // the stored colour
    EXPECT_TRUE(marked(DrawAttribute::EnvColor));
    rdp.setPrimDepth(0xFFFF, 0xFFFF);
    EXPECT_EQ(rdp.primDepth[0], 1.0f);  // the sign bit is not depth
    EXPECT_TRUE(marked(DrawAttribute::PrimDepth));
    rdp.setKeyGB(255, 51, 0, 0);
    EXPECT_EQ(rdp.keyScale[1], 0.2f);
    EXPECT_TRUE(marked(DrawAttribute::Key));
    // Both settings live in one flags word, so the later setter has to keep the bits of the
    // earlier one.
    rdp.setForceTrueBilerp(2);
    rdp.setForceUpscale2D(true);
    EXPECT_EQ(rdp.extendedFlags, 0x5u);
    EXPECT_TRUE(marked(DrawAttribute::ExtendedFlags));
}

TEST_F(RDPState, image_addresses_keep_24_bits_or_31_with_extended_addressing) {
    rdp.setTextureImage(0, 2, 32, 0x81234567);
    EXPECT_EQ(rdp.textureImage.address, 0x234567u);
    EXPECT_TRUE(marked(DrawAttribute::Texture));
    h.state.setExtendedRDRAM(true);
    rdp.setDepthImage(0x81234567);
    EXPECT_EQ(rdp.depthImage.address, 0x01234567u);
}

TEST_F(RDPState, an_image_change_closes_the_pair_and_opens_the_next_once) {
    Workload& workload = h.workload();
    rdp.applyImageChanges();
    ASSERT_EQ(workload.framebufferPairCount, 1u);
    EXPECT_EQ(workload.framebufferPairs[0].colorAddress, 0x100000u);
    EXPECT_TRUE(marked(DrawAttribute::Rectangle));
    // Something drawn, so that the pair is not reused.
    workload.framebufferPairs[0].startOperations.emplace_back();

    rdp.setColorImage(0, 2, 320, 0x100000);
    rdp.applyImageChanges();
    EXPECT_EQ(workload.framebufferPairCount, 1u);

    // Only the depth address differs, yet that is enough for a new pair: the old one records the
    // reason and the new one takes the address.
    rdp.setDepthImage(0x200000);
    rdp.applyImageChanges();
    ASSERT_EQ(workload.framebufferPairCount, 2u);
    EXPECT_EQ(workload.framebufferPairs[0].flushReason, flushReasonDepthImageChanged);
    EXPECT_EQ(workload.framebufferPairs[1].depthAddress, 0x200000u);
    EXPECT_EQ(rdp.colorImage.changed, 0);
}

TEST(RDPCombiner, inputs_decode_to_normalised_codes) {
    // Each field at its cycle-0 and cycle-1 position.
    struct Case {
        bool alpha;
        uint32_t input;
        uint32_t cycle;
        RDP::Combine words;
        uint8_t code;
    };
    // The same raw number means different things per input, and the decoders give each meaning one
    // code: raw 6 becomes 7 for colour input 2, 19 for input 0 and 6 for input 1. An input number
    // past 3 yields 20 for colour or 9 for alpha, whatever the words hold.
    const Case cases[] = {
        {false, 2, 0, {6u << 15, 0}, 7},
        {false, 2, 0, {15u << 15, 0}, 18},
        {false, 2, 1, {16u, 0}, 20},
        {false, 0, 0, {7u << 20, 0}, 16},
        {false, 0, 1, {6u << 5, 0}, 19},
        {false, 1, 0, {0, 6u << 28}, 6},
        {false, 1, 1, {0, 7u << 24}, 17},
        {false, 3, 0, {0, 7u << 15}, 20},
        {false, 3, 1, {0, 3u << 6}, 3},
        {false, 4, 0, {0xFFFFFFFF, 0xFFFFFFFF}, 20},
        {true, 2, 0, {0, 0}, 6},
        {true, 2, 1, {0, 6u << 18}, 7},
        {true, 0, 0, {6u << 12, 0}, 8},
        {true, 0, 1, {0, 7u << 21}, 9},
        {true, 1, 1, {0, 5u << 3}, 5},
        {true, 3, 0, {0, 1u << 9}, 1},
        {true, 4, 0, {0xFFFFFFFF, 0xFFFFFFFF}, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.alpha ? "alpha" : "colour") << " input " << c.input << " cycle "
                                        << c.cycle);
        const uint8_t code = c.alpha ? RDP::alphaCombinerInput(c.words, c.input, c.cycle)
                                     : RDP::colorCombinerInput(c.words, c.input, c.cycle);
        EXPECT_EQ(code, c.code);
    }
}

}  // namespace
}  // namespace Zorv
