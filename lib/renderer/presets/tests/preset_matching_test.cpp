/*
 * Covers the path from a draw call to the preset materials that apply to it. A draw call is
 * reduced to a fixed 88-byte key, a preset accepts or rejects that key by the tests its mask
 * selects, and the library collects the materials of the accepting presets and remembers the
 * answer under the key's hash. Because answers are remembered, what the presets hold when a key is
 * first matched decides its result from then on. The remaining tests cover attribute names and
 * bits, the texture rectangle scale and the inspector window that opens on a key.
 */
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <xxhash.h>

#include <cstring>
#include <vector>

#include "zorv/draw_call.h"
#include "zorv/draw_data.h"
#include "zorv/preset_library.h"

namespace Zorv {
namespace {

constexpr uint64_t X = 0x1111222233334444ull;
constexpr uint64_t Y = 0x5555666677778888ull;

// Hashes left out of the list become 0, so {X} means X followed by seven zeros.
DrawCallKey keyWithHashes(std::array<uint64_t, 8> hashes) {
    DrawCallKey key;
    key.tmemHashes = hashes;
    return key;
}

// The attribute bits choose which comparisons run. With 0 none do, and the preset accepts any key
// whatever its filter holds.
PresetDrawCall presetTesting(uint64_t attributeBits, const DrawCallKey& filter, std::string material) {
    PresetDrawCall preset;
    preset.enabled = true;
    preset.filter = filter;
    preset.mask.attribute = attributeBits;
    preset.materialPresetName = std::move(material);
    return preset;
}

PresetMaterial material(float roughness) {
    PresetMaterial preset;
    preset.description.roughnessFactor = roughness;
    return preset;
}

TEST(DrawCallKey, ItsHashIsXXH3OfTheLittleEndianImage) {
    DrawCallKey key;
    key.tmemHashes = {X, Y, 3};
    key.combineL = 0xFC121824;
    key.combineH = 0xFF33FFFF;
    key.otherModeL = 0x00552078;
    key.otherModeH = 0xEF082CF0;
    key.geometryMode = 0x00022205;

    // The expected bytes are built by shifting, lowest byte first, so they do not depend on how
    // the key is laid out in memory.
    std::vector<uint8_t> image;
    const auto put = [&image](uint64_t value, int bytes) {
        for (int i = 0; i < bytes; i++) image.push_back(static_cast<uint8_t>(value >> (8 * i)));
    };
    for (const uint64_t hash : key.tmemHashes) put(hash, 8);
    for (const uint32_t word : {key.combineL, key.combineH, key.otherModeL, key.otherModeH, key.geometryMode}) {
        put(word, 4);
    }
    // Eight hashes and five words make 64 + 20 = 84 bytes; four zero bytes bring the image to 88.
    // The key carries them as a real member, so no indeterminate padding can get into the hash.
    put(0, 4);
    ASSERT_EQ(image.size(), 88u);

    EXPECT_EQ(key.hash(), XXH3_64bits(image.data(), image.size()));
    const DrawCallKey copy = key;
    EXPECT_EQ(copy.hash(), key.hash());
    // The hash reads the key's raw memory, so a copy has to match the image byte for byte, tail
    // included.
    EXPECT_EQ(std::memcmp(&copy, image.data(), image.size()), 0);
}

TEST(DrawCallKey, FromADrawCallTakesItsWordsAndItsFirstEightTextureHashes) {
    DrawData drawData;
    drawData.callTiles.resize(12);
    for (uint32_t i = 0; i < drawData.callTiles.size(); i++) drawData.callTiles[i].textureId = 100 + i;
    drawData.callTiles[4].tileCopy = 1;   // samples a framebuffer copy
    drawData.callTiles[5].textureId = 0;  // no texture
    DrawCall drawCall;
    drawCall.ccL = 1;
    drawCall.ccH = 2;
    drawCall.omL = 3;
    drawCall.omH = 4;
    drawCall.geometryMode = 5;
    // The call uses tiles 2 to 10, nine in all. The key has room for eight, so tile 10 (id 110) is
    // dropped. Tiles 4 and 5 leave a 0 in their own slots, and the hashes after them do not move
    // up.
    drawCall.tileIndex = 2;
    drawCall.tileCount = 9;

    const DrawCallKey key = DrawCallKey::fromDrawCall(drawCall, drawData);

    EXPECT_EQ(key.tmemHashes, (std::array<uint64_t, 8>{102, 103, 0, 0, 106, 107, 108, 109}));
    EXPECT_EQ(key.combineL, 1u);
    EXPECT_EQ(key.combineH, 2u);
    EXPECT_EQ(key.otherModeL, 3u);
    EXPECT_EQ(key.otherModeH, 4u);
    EXPECT_EQ(key.geometryMode, 5u);
    EXPECT_EQ(key.zeroTail, 0u);
}

// Each test a mask bit selects, and the hash containment under the texture test.
TEST(DrawCallPreset, FilterTests) {
    const auto withWords = [](uint32_t combineL, uint32_t combineH, uint32_t otherModeL, uint32_t geometryMode) {
        DrawCallKey key;
        key.combineL = combineL;
        key.combineH = combineH;
        key.otherModeL = otherModeL;
        key.geometryMode = geometryMode;
        return key;
    };
    struct Case {
        const char* name;
        uint64_t tests;
        DrawCallKey filter;
        DrawCallKey key;
        bool accepted;
    };
    // Bit 8 compares hashes both ways: a key with Y besides X fails although the filter's X is
    // found in it. Order does not matter, but an X behind a leading zero is not found. Bit 7
    // accepts a key whose combineH matches even though combineL changed from 1 to 9.
    const Case cases[] = {
        {"hashes found one way only", 1u << 8, keyWithHashes({X}), keyWithHashes({Y, X}), false},
        {"equal hashes", 1u << 8, keyWithHashes({X}), keyWithHashes({X}), true},
        {"hashes in another order", 1u << 8, keyWithHashes({X, Y}), keyWithHashes({Y, X}), true},
        {"a key with a zero first", 1u << 8, keyWithHashes({X}), keyWithHashes({0, X}), false},
        {"no hashes on either side", 1u << 8, keyWithHashes({}), keyWithHashes({}), true},
        {"combineL differs, combineH equal", 1u << 7, withWords(1, 2, 0, 0), withWords(9, 2, 0, 0), true},
        {"both combiner words differ", 1u << 7, withWords(1, 2, 0, 0), withWords(9, 9, 0, 0), false},
        {"other mode differs outside the mask", 1u << 9, withWords(0, 0, 0x0F, 0), withWords(0, 0, 0x1F, 0), true},
        {"other mode differs inside the mask", 1u << 9, withWords(0, 0, 0x0F, 0), withWords(0, 0, 0x0E, 0), false},
        {"geometry mode differs inside the mask", 1u << 11, withWords(0, 0, 0, 1), withWords(0, 0, 0, 3), false},
        {"no tests", 0, keyWithHashes({X}), withWords(7, 7, 7, 7), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PresetDrawCall preset = presetTesting(c.tests, c.filter, "");
        // These masks are set for each case but count only when bit 9 or bit 11 is on. 0x0F and
        // 0x1F agree in bit 0 and pass, 0x0F and 0x0E do not; geometry modes 1 and 3 differ in bit
        // 1, the one compared.
        preset.mask.otherModeL = 0x01;
        preset.mask.geometryMode = 0x02;
        EXPECT_EQ(preset.acceptsKey(c.key), c.accepted);
    }
}

TEST(PresetLibrary, AnAnswerIsWorkedOutOnceFromThePresetsInNameOrder) {
    PresetLibrary library;
    const std::map<std::string, PresetMaterial> materials = {{"A", material(0.25f)}, {"B", material(0.5f)}};
    const DrawCallKey key = keyWithHashes({X});
    // Names sort as a, a1, a2, b, c, whatever the order of insertion. The disabled preset and the
    // one whose material "C" does not exist give no entry, which leaves A, B, A.
    library.drawCallPresets["b"] = presetTesting(0, {}, "B");
    library.drawCallPresets["a"] = presetTesting(0, {}, "A");
    library.drawCallPresets["a2 disabled"] = presetTesting(0, {}, "B");
    library.drawCallPresets["a2 disabled"].enabled = false;
    library.drawCallPresets["a1 no such material"] = presetTesting(0, {}, "C");
    library.drawCallPresets["c again"] = presetTesting(0, {}, "A");

    const auto first = library.matchDrawCallPresets(key, materials);
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(library.materials[first[0].materialIndex], materials.at("A"));
    EXPECT_EQ(library.materials[first[1].materialIndex], materials.at("B"));
    EXPECT_EQ(first[2].materialIndex, first[0].materialIndex);
    EXPECT_EQ(first[0].keyHash, key.hash());
    // Three entries share two stored materials: the second use of A points at the index of the
    // first.
    EXPECT_EQ(library.materials.size(), 2u);

    // With no presets and no materials left, the same three entries can come only from the
    // remembered answer. An edit to the presets therefore does not reach a key that was matched
    // before it.
    library.drawCallPresets.clear();
    const auto again = library.matchDrawCallPresets(key, {});
    ASSERT_EQ(again.size(), 3u);
    EXPECT_EQ(again[1].materialIndex, first[1].materialIndex);
}

TEST(PresetLibrary, AKeyNoPresetAcceptsIsRememberedWithNoEntries) {
    PresetLibrary library;
    const std::map<std::string, PresetMaterial> materials = {{"A", material(0.25f)}};
    const DrawCallKey key = keyWithHashes({Y});

    EXPECT_TRUE(library.matchDrawCallPresets(key, materials).empty());
    // An empty answer is stored as well, so a key without presets is not tested again each time it
    // is drawn.
    EXPECT_TRUE(library.matchedKeys.contains(key.hash()));

    library.drawCallPresets["a"] = presetTesting(0, {}, "A");
    // The new preset would accept this key, but the empty answer from before still stands. A key
    // not seen until now does get the preset.
    EXPECT_TRUE(library.matchDrawCallPresets(key, materials).empty());
    EXPECT_EQ(library.matchDrawCallPresets(keyWithHashes({X}), materials).size(), 1u);
}

TEST(DrawAttributes, NamesAndBits) {
    // Gaps in the numbering (3, 17) and numbers past the end (27, 0xFFFFFFFF) give "Unknown".
    const std::pair<uint32_t, const char*> names[] = {{0, "Zero"},        {2, "Tris"},     {3, "Unknown"},
                                                      {5, "Scissor"},     {7, "Combine"},  {11, "GeometryMode"},
                                                      {16, "BlendColor"}, {17, "Unknown"}, {18, "Lights"},
                                                      {26, "Extended"},   {27, "Unknown"}, {0xFFFFFFFF, "Unknown"}};
    for (const auto& [attribute, name] : names) EXPECT_EQ(drawAttributeName(attribute), name) << attribute;

    // The attribute number wraps at 32: 33 tests bit 1, which is set, and 32 tests bit 0, which is
    // not.
    DrawAttributes attributes(1u << 1);
    EXPECT_TRUE(attributes.isAttributeSet(33));
    EXPECT_FALSE(attributes.isAttributeSet(32));
    EXPECT_TRUE(attributes.isAnySet());
    attributes.clear();
    EXPECT_FALSE(attributes.isAnySet());
}

TEST(DrawCall, UnitTextureRectScaleIsPlusOrMinusOneOnEachAxis) {
    // As signed 16-bit values 0x0400 is 1024 and 0xFC00 is -1024, which stand for +1 and -1 with
    // ten fraction bits. Each axis may have its own sign, but 0x0800 (2) on one axis or 0 on the
    // other is enough to fail.
    const std::tuple<uint16_t, uint16_t, bool> cases[] = {
        {0x0400, 0xFC00, true}, {0xFC00, 0xFC00, true}, {0x0400, 0x0800, false}, {0x0000, 0x0400, false}};
    for (const auto& [s, t, unit] : cases) {
        DrawCall drawCall;
        drawCall.dsdx = static_cast<int16_t>(s);
        drawCall.dtdy = static_cast<int16_t>(t);
        EXPECT_EQ(drawCall.hasUnitTextureRectScale(), unit) << s << " " << t;
    }
}

TEST(DrawCallLibraryInspector, OpeningOnADrawCallComparesEveryPartOfItsKey) {
    DrawCallLibraryInspector inspector;
    EXPECT_TRUE(inspector.preset.enabled);
    EXPECT_FALSE(inspector.openedOnDrawCall);
    EXPECT_STREQ(inspector.windowTitle, "Draw call library");

    const DrawCallKey key = keyWithHashes({X, Y});
    inspector.openOnDrawCall(key);

    EXPECT_TRUE(inspector.openedOnDrawCall);
    EXPECT_EQ(inspector.preset.filter, key);
    // All bits are set in each mask, so the new preset starts as narrow as it can be: it runs all
    // the tests and compares all the mode bits.
    EXPECT_EQ(inspector.preset.mask, (DrawCallMask{~0u, ~0u, ~0u, ~0ull}));
}

TEST(DrawCallLibraryInspector, OpeningOnADrawCallExpandsAndFocusesItsWindow) {
    ImGuiContext* context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    // No settings file is read or written, so a window state saved elsewhere cannot change the
    // result.
    io.IniFilename = nullptr;
    io.DisplaySize = {640, 480};
    // No rendering backend is there to build the font atlas, and NewFrame needs it built.
    io.Fonts->Build();
    ImGui::NewFrame();
    // This applies to the next Begin, so just the inspector's window starts collapsed.
    ImGui::SetNextWindowCollapsed(true);
    ImGui::Begin("Draw call library");
    ImGui::End();
    // A window that appears takes the focus, so this one, begun last, holds it until the inspector
    // asks for it.
    ImGui::Begin("Another window");
    ImGui::End();
    ImGui::EndFrame();
    ImGuiWindow* window = ImGui::FindWindowByName("Draw call library");
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->Collapsed);

    DrawCallLibraryInspector inspector;
    // Called between frames. The window already exists, so expanding and focusing it by name takes
    // effect at once, without another NewFrame.
    inspector.openOnDrawCall(keyWithHashes({X}));

    EXPECT_FALSE(window->Collapsed);
    EXPECT_EQ(GImGui->NavWindow, window);
    // The window belongs to the context, so it must be looked at before this call.
    ImGui::DestroyContext(context);
}

}  // namespace
}  // namespace Zorv
