/*
 * Checks how scene, material, light and draw-call presets are read from JSON and written back.
 * Reading fills in absent keys with fixed values, reports a missing required part by returning
 * false, and lets the JSON library's exceptions through when a type is wrong. Draw-call presets
 * also accept older layouts of their key, while writing uses the current one. The later tests
 * write presets out and read the text back, so a change to a key's name or default has to be made
 * on both the reading and the writing side.
 */
#include "zorv/presets.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using nlohmann::json;

namespace Zorv {
namespace {

// Anything not passed is 0, so a case names just the parts of the key it expects to be read.
DrawCallKey makeKey(std::array<uint64_t, 8> hashes, uint32_t combineL = 0, uint32_t combineH = 0,
                    uint32_t otherModeL = 0, uint32_t otherModeH = 0, uint32_t geometryMode = 0) {
    DrawCallKey key;
    key.tmemHashes = hashes;
    key.combineL = combineL;
    key.combineH = combineH;
    key.otherModeL = otherModeL;
    key.otherModeH = otherModeH;
    key.geometryMode = geometryMode;
    return key;
}

// An absent key does not leave a member as it was, nor give it the constructed default.
// giDiffuseStrength is 1.5 in a new scene but 0 after reading an object without it; just
// estimateAmbientLight and ambientLightIntensity fall back to something other than zero here.
TEST(ScenePreset, ReadingTakesTheAbsentValuesNotTheConstructedOnes) {
    PresetScene scene;
    ASSERT_TRUE(scene.readJson(json{{"enabled", true}}));

    EXPECT_TRUE(scene.enabled);
    EXPECT_TRUE(scene.estimateAmbientLight);
    EXPECT_FLOAT_EQ(scene.ambientLightIntensity, 0.03f);
    for (const Vector3 color :
         {scene.ambientBaseColor, scene.ambientNoGIColor, scene.eyeLightDiffuseColor, scene.eyeLightSpecularColor}) {
        EXPECT_EQ(color, (Vector3{0.0f, 0.0f, 0.0f}));
    }
    for (const float value :
         {scene.giDiffuseStrength, scene.giBackgroundStrength, scene.tonemapExposure, scene.tonemapWhite,
          scene.tonemapBlack, scene.minLuminance, scene.luminanceRange, scene.lumaUpdateTime}) {
        EXPECT_EQ(value, 0.0f);
    }

    PresetScene fromEmpty;
    ASSERT_TRUE(fromEmpty.readJson(json::object()));
    // A new scene is enabled, but an empty object reads as disabled.
    EXPECT_FALSE(fromEmpty.enabled);
}

TEST(ScenePreset, AConstructedSceneHasItsDefaults) {
    const PresetScene scene;
    EXPECT_TRUE(scene.enabled);
    EXPECT_EQ(scene.ambientBaseColor, (Vector3{0.03f, 0.03f, 0.03f}));
    EXPECT_EQ(scene.eyeLightSpecularColor, (Vector3{0.004f, 0.004f, 0.004f}));
    EXPECT_EQ(scene.giDiffuseStrength, 1.5f);
    EXPECT_EQ(scene.lumaUpdateTime, 1.1f);
    EXPECT_EQ(alignof(PresetScene) % 16, 0u);
}

TEST(ScenePreset, VectorsReadTheirFirstThreeElements) {
    PresetScene scene;
    // A boolean converts like a number, so true becomes 1, and the fourth element is ignored.
    scene.readJson(json{{"ambientBaseColor", {1, 2.5, true, 4}}});
    EXPECT_EQ(scene.ambientBaseColor, (Vector3{1.0f, 2.5f, 1.0f}));
}

// Wrong types raise the library's own errors, with its texts.
TEST(Presets, WrongTypesRaiseTheLibrarysErrors) {
    struct Case {
        const char* name;
        json input;
        const char* message;
    };
    // A vector of two fails when its third element is fetched, and an array as the whole input
    // fails at the first lookup by key. Strings and numbers are not converted to each other, and 1
    // does not pass for true.
    const Case cases[] = {
        {"short vector", {{"ambientBaseColor", {1, 2}}}, "array index 2 is out of range"},
        {"vector not an array", {{"ambientBaseColor", 3}}, "cannot use at() with number"},
        {"number as a string", {{"tonemapWhite", "1"}}, "type must be number, but is string"},
        {"enabled as a number", {{"enabled", 1}}, "type must be boolean, but is number"},
        {"not an object", json::array(), "cannot use value() with array"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PresetScene scene;
        try {
            scene.readJson(c.input);
            ADD_FAILURE() << "no error";
        } catch (const json::exception& error) {
            // The library puts its own prefix with an error number before the message, so the text
            // is searched for, not compared whole.
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
    // A short vector is a range error, whereas the other cases concern a value of the wrong type.
    EXPECT_THROW(PresetScene().readJson(json{{"ambientBaseColor", {1, 2}}}), json::out_of_range);
}

TEST(MaterialPreset, WithoutADescriptionOnlyEnabledIsRead) {
    PresetMaterial material;
    material.description.roughnessFactor = 0.25f;
    material.lightScale = 3.0f;

    // The return value is false because there is no description. Enabled has been taken by then,
    // but lightScale stays 3 although the input holds 7, so a caller cannot treat false as
    // "nothing changed".
    EXPECT_FALSE(material.readJson(json{{"enabled", true}, {"lightScale", 7.0}}));
    EXPECT_TRUE(material.enabled);
    EXPECT_EQ(material.description.roughnessFactor, 0.25f);
    EXPECT_EQ(material.lightScale, 3.0f);
}

TEST(MaterialPreset, AbsentKeysTakeTheirDefaults) {
    PresetMaterial material;
    // These are set away from their defaults so that the test can tell a default being written
    // from a member being left alone.
    material.interpolationEnabled = false;
    material.lightScale = 0.0f;
    ASSERT_TRUE(material.readJson(json{{"description", {{"enabledAttributes", 5}}}}));

    // Defaults apply inside the description too: only the one attribute mask given differs from a
    // newly constructed description.
    MaterialDescription expected;
    expected.enabledAttributes = 5;
    EXPECT_EQ(material.description, expected);
    EXPECT_EQ(material.lightScale, 1.0f);
    EXPECT_TRUE(material.interpolationEnabled);
}

TEST(LightPreset, EmptyNamesAndIncompleteElementsAreSkippedAndTheLaterOfTwoNamesIsKept) {
    const json description = {{"pointRadius", 9.0}};
    PresetLights lights;
    // The first element has an empty name and the fourth has no description, so both are skipped.
    // The two lamps share a name, and the second replaces the first whole: disabled, radius 9,
    // with direction and group bits from the defaults.
    ASSERT_TRUE(lights.readJson(json{{"lights",
                                      {{{"name", ""}, {"description", description}, {"enabled", true}},
                                       {{"name", "lamp"}, {"description", json::object()}, {"enabled", true}},
                                       {{"name", "lamp"}, {"description", description}, {"enabled", false}},
                                       {{"name", "no description"}, {"enabled", true}}}}}));

    ASSERT_EQ(lights.lights.size(), 1u);
    const LightEntry& lamp = lights.lights.at("lamp");
    EXPECT_FALSE(lamp.enabled);
    EXPECT_EQ(lamp.description.pointRadius, 9.0f);
    EXPECT_EQ(lamp.description.direction, (Vector3{0.0f, -10.0f, 0.0f}));
    EXPECT_EQ(lamp.description.groupBits, 1u);

    // The "lights" list is required, as "description" is for a material; without it reading
    // returns false. A wrong type inside an element is not skipped like an incomplete one but
    // raises an error.
    EXPECT_FALSE(PresetLights().readJson(json{{"enabled", true}}));
    EXPECT_THROW(
        PresetLights().readJson(json{{"lights", {{{"name", "a"}, {"description", json::object()}, {"enabled", 1}}}}}),
        json::type_error);
}

// The draw-call key's forms, older ones included.
TEST(DrawCallPreset, KeyAndMaskForms) {
    const std::array<uint64_t, 8> allOnes = {~0ull, ~0ull, ~0ull, ~0ull, ~0ull, ~0ull, ~0ull, ~0ull};
    struct Case {
        const char* name;
        json input;
        DrawCallKey filter;
        DrawCallMask mask;
    };
    // 4294967298 is 0x100000002, so the low word gives combineL = 2 and the high word combineH =
    // 1, and the separate combineL of 9 is ignored. In the older filter, enabledAttributes widens
    // with its sign, 0x80000001 to 0xFFFFFFFF80000001, and wins over the mask's own attribute. The
    // mere presence of textureHashes, even null, turns all eight hashes into ones. Hash lists of
    // another length are cut to eight or filled up with zeros.
    const Case cases[] = {
        {"combine in one number", {{"key", {{"combine", 4294967298ull}, {"combineL", 9}}}}, makeKey({}, 2, 1), {}},
        {"combine in two words",
         {{"key", {{"combineL", 3}, {"combineH", 4}, {"otherModeH", 5}, {"geometryMode", 6}}}},
         makeKey({}, 3, 4, 0, 5, 6),
         {}},
        {"older filter",
         {{"filter", {{"enabledAttributes", 0x80000001u}, {"otherModeL", 7}}}, {"mask", {{"attribute", 1}}}},
         makeKey({}, 0, 0, 7),
         {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF80000001ull}},
        {"older texture hashes", {{"key", {{"textureHashes", nullptr}, {"tmemHashes", {1, 2}}}}}, makeKey(allOnes), {}},
        {"ten hashes",
         {{"key", {{"tmemHashes", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}}}},
         makeKey({1, 2, 3, 4, 5, 6, 7, 8}),
         {}},
        {"three hashes", {{"key", {{"tmemHashes", {1, 2, 3}}}}}, makeKey({1, 2, 3, 0, 0, 0, 0, 0}), {}},
        {"mask",
         {{"mask", {{"otherModeL", 1}, {"otherModeH", 2}, {"geometryMode", 3}, {"attribute", 1ull << 40}}}},
         makeKey({}),
         {1, 2, 3, 1ull << 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PresetDrawCall preset;
        preset.filter.combineL = 99;  // reading replaces the whole filter
        ASSERT_TRUE(preset.readJson(c.input));
        EXPECT_EQ(preset.filter, c.filter);
        EXPECT_EQ(preset.mask, c.mask);
    }
}

TEST(DrawCallPreset, AKeyIsWrittenInItsCurrentForm) {
    PresetDrawCall preset;
    preset.filter.tmemHashes[0] = 0xFFFFFFFFFFFFFFFFull;
    preset.filter.combineH = 1;
    json written;
    preset.writeJson(written);

    // The combiner is written as two words, not one number, and the hash list has all eight
    // entries, zeros included.
    EXPECT_EQ(written["key"], (json{{"tmemHashes", {0xFFFFFFFFFFFFFFFFull, 0, 0, 0, 0, 0, 0, 0}},
                                    {"combineL", 0},
                                    {"combineH", 1},
                                    {"otherModeL", 0},
                                    {"otherModeH", 0},
                                    {"geometryMode", 0}}));
    // The comparison above cannot show this: the library casts to signed when it compares a signed
    // with an unsigned number, so a hash written as -1 would pass there.
    EXPECT_TRUE(written["key"]["tmemHashes"][0].is_number_unsigned());
}

template <class Preset>
void expectReadsBack(const Preset& preset) {
    // The preset goes through real text, not just a json value, so the printing and parsing of its
    // numbers is covered too. The function has to return void because ASSERT_TRUE leaves it with a
    // plain return.
    json written;
    ASSERT_TRUE(preset.writeJson(written));
    Preset read;
    EXPECT_TRUE(read.readJson(json::parse(written.dump())));
    EXPECT_EQ(read, preset) << written.dump();
}

TEST(Presets, WhatIsWrittenReadsBackEqual) {
    PresetScene scene;
    scene.enabled = false;
    scene.ambientNoGIColor = {0.1f, 0.2f, 0.3f};
    scene.tonemapBlack = 0.7f;
    expectReadsBack(scene);

    PresetMaterial material;
    material.enabled = true;
    material.description.specularColor = {0.5f, 0.25f, 0.125f};
    material.description.diffuseColorMix = {1.0f, 2.0f, 3.0f, 4.0f};
    material.description.lightGroupMaskBits = 0xFFFFFFFF;
    material.description.enabledAttributes = 1u << 17;
    material.lightPresetName = "lamps";
    material.lightEnvAlphaAttenuation = 0.3f;
    material.interpolationEnabled = false;
    expectReadsBack(material);

    // An empty map still has to be written as a "lights" list, or reading it back would return
    // false.
    PresetLights noLights;
    noLights.enabled = true;
    expectReadsBack(noLights);
    PresetLights twoLights;
    twoLights.lights["b"].description.position = {1.0f, 2.0f, 3.0f};
    twoLights.lights["b"].description.groupBits = 6;
    twoLights.lights["b"].enabled = true;
    twoLights.lights["a"].description.flickerIntensity = 0.5f;
    expectReadsBack(twoLights);

    PresetDrawCall drawCall;
    drawCall.enabled = true;
    // The all-ones hash and the attribute mask below lie above the signed 64-bit range and have
    // more digits than a double can hold, so they survive only as unsigned integers.
    drawCall.filter = makeKey({~0ull, 2}, 0xFC121824, 0xFF33FFFF, 3, 4, 5);
    drawCall.mask = {0xFFFF0000, 1, 2, 0xFFFFFFFF80000001ull};
    drawCall.materialPresetName = "chrome";
    expectReadsBack(drawCall);
}

TEST(Presets, KeysComeOutSorted) {
    PresetMaterial material;
    json written;
    material.writeJson(written);
    const std::string text = written.dump();
    // The library's default object type keeps its keys in a sorted map, so the text does not
    // depend on the order in which members are written. The closing quote in the search keeps
    // "enabled" from matching "enabledAttributes" inside the description.
    EXPECT_LT(text.find("\"description\""), text.find("\"enabled\""));
    EXPECT_LT(text.find("\"depthDecalBias\""), text.find("\"diffuseColorMix\""));
}

}  // namespace
}  // namespace Zorv
