/*
 * Compares two independently obtained lists of byte offsets for each embedded shader module. One
 * list comes from walking the module's SPIR-V words and collecting the offset decorations of its
 * blocks; the other comes from measuring member addresses in the matching C++ record. A table
 * keyed by the start of the module's name links the two, after modules without push constants have
 * been sorted out by their full names. Because the lists are compared whole, a moved, added or
 * missing member on either side fails the test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "zorv/embedded_shaders.h"
#include "zorv/framebuffer_passes.h"
#include "zorv/shader_constants.h"

// Every embedded module's constant blocks have the byte layout of the C++ records the renderer
// fills, read from the module's own decorations.

namespace Zorv {
namespace {

// Member offsets of the push-constant block and of the constant buffer named RtParams.
struct BlockLayouts {
    // Offsets are in bytes and stand in member order, so position i belongs to member i of the
    // shader's block.
    std::vector<uint32_t> pushConstants;
    std::vector<uint32_t> raytracingParams;
    bool hasPushConstants = false;
};

// Makes one pass over the instructions to gather names, pointer types, variables and offsets by
// id, then resolves each variable through its pointer type to the struct it points to. Resolving
// afterwards means the pass does not depend on the order of the declarations. The words must form
// a well-formed module, as operands are read at fixed positions.
BlockLayouts reflect(std::span<const uint32_t> words) {
    constexpr uint32_t opName = 5, opTypePointer = 32, opVariable = 59, opMemberDecorate = 72;
    constexpr uint32_t decorationOffset = 35, storageUniform = 2, storagePushConstant = 9;
    // The inner map sorts by member number, so offsets come out in member order even if the module
    // decorates its members in another order.
    std::map<uint32_t, std::map<uint32_t, uint32_t>> offsets;  // struct id -> member -> offset
    std::map<uint32_t, uint32_t> pointee;
    std::map<uint32_t, std::string> names;
    // Entry i here and entry i of variableIds describe the same variable, so both must be appended
    // together.
    std::vector<std::pair<uint32_t, uint32_t>> variables;  // (pointer type, storage class), id in names
    std::vector<uint32_t> variableIds;
    // A SPIR-V module starts with a header of five words, so the first instruction is at word 5.
    for (size_t at = 5; at < words.size();) {
        // The first word of an instruction holds its length in words in the upper half, itself
        // included, and the opcode in the lower half. For example, 0x00050048 is five words long
        // with opcode 72, a member decoration with one value.
        const uint32_t count = words[at] >> 16;
        const uint32_t opcode = words[at] & 0xFFFF;
        // A length of zero would leave the position unchanged and the loop would never end.
        if (count == 0) break;
        if (opcode == opName) {
            // The name follows the target id as a zero-terminated string packed into words from
            // the low byte up, so a little-endian host can read it in place.
            names[words[at + 1]] = reinterpret_cast<const char*>(&words[at + 2]);
        } else if (opcode == opMemberDecorate && words[at + 3] == decorationOffset) {
            // The operands are struct id, member number, decoration and value. Other member
            // decorations, such as a matrix stride, are passed over by the test on the third
            // operand.
            offsets[words[at + 1]][words[at + 2]] = words[at + 4];
        } else if (opcode == opTypePointer) {
            // Word 1 is the pointer type's own id and word 3 the type it points to; word 2, the
            // storage class, is not needed because the variable repeats it.
            pointee[words[at + 1]] = words[at + 3];
        } else if (opcode == opVariable) {
            variables.emplace_back(words[at + 1], words[at + 3]);
            variableIds.push_back(words[at + 2]);
        }
        at += count;
    }
    BlockLayouts layouts;
    const auto members = [&](uint32_t pointerType) {
        std::vector<uint32_t> result;
        // A pointer type or struct without entries yields an empty list here, since operator[]
        // inserts an empty value for an unknown key.
        for (const auto& [member, offset] : offsets[pointee[pointerType]]) result.push_back(offset);
        return result;
    };
    for (size_t i = 0; i < variables.size(); i++) {
        const auto [pointerType, storage] = variables[i];
        if (storage == storagePushConstant) {
            layouts.pushConstants = members(pointerType);
            layouts.hasPushConstants = true;
        } else if (storage == storageUniform && names[variableIds[i]] == "RtParams") {
            layouts.raytracingParams = members(pointerType);
        }
    }
    return layouts;
}

#define OFFSETS(T, ...) offsetsOf<T>(__VA_ARGS__)
// Measures each member's distance in bytes from the start of a value-initialised object, so a
// member 8 bytes in gives 8. The parameter pack lets the members differ in type. Results keep the
// order of the arguments, which must be the order of the shader's members.
template <class T, class... M>
std::vector<uint32_t> offsetsOf(M... members) {
    const T object{};
    const auto* base = reinterpret_cast<const char*>(&object);
    return {static_cast<uint32_t>(reinterpret_cast<const char*>(&(object.*members)) - base)...};
}

const std::vector<uint32_t>& raytracingOffsets() {
    using R = RaytracingParams;
    // Every member has to be listed, in the shader's order, because the comparison covers length
    // as well as values. A field added to the shader block and the record must be added here too.
    static const std::vector<uint32_t> offsets = OFFSETS(
        R, &R::view, &R::viewI, &R::projection, &R::projectionI, &R::viewProj, &R::prevViewProj, &R::cameraU,
        &R::cameraV, &R::cameraW, &R::viewport, &R::resolution, &R::ambientBaseColor, &R::ambientNoGIColor,
        &R::eyeLightDiffuseColor, &R::eyeLightSpecularColor, &R::pixelJitter, &R::fovRadians, &R::nearDist,
        &R::farDist, &R::giDiffuseStrength, &R::giBackgroundStrength, &R::motionBlurStrength, &R::tonemapExposure,
        &R::tonemapWhite, &R::tonemapBlack, &R::diSamples, &R::giSamples, &R::diReproject, &R::giReproject,
        &R::binaryLockMask, &R::maxLights, &R::motionBlurSamples, &R::lightsCount, &R::interleavedRastersCount,
        &R::visualizationMode);
    return offsets;
}

// The C++ record of each module's push constants, by the start of the module's name; none for
// modules without.
const std::map<std::string, std::vector<uint32_t>, std::less<>>& pushRecords() {
    using FC = FbCommonCB;
    using FR = FbReinterpretCB;
    using RV = RSPVertexTestZCB;
    using RP = RasterParams;
    using TD = TextureDecodeCB;
    using CF = CrackFillCB;
    using DF = DofCB;
    using MB = MotionBlurCB;
    using TC = TextureCopyCB;
    // Explicit padding members are listed like all others where the shader declares them, as in
    // RasterParams and DofCB. No key is the start of another key; if one were, the shorter would
    // sort first and hide the longer in the prefix search.
    static const std::map<std::string, std::vector<uint32_t>, std::less<>> records = {
        {"bicubic", OFFSETS(BicubicCB, &BicubicCB::InputResolution, &BicubicCB::OutputResolution)},
        {"boxFilter",
         OFFSETS(BoxFilterCB, &BoxFilterCB::Resolution, &BoxFilterCB::ResolutionScale, &BoxFilterCB::Misalignment)},
        {"changesDraw", OFFSETS(FbChangesDrawCommonCB, &FbChangesDrawCommonCB::Resolution)},
        {"changesDetect", OFFSETS(FC, &FC::offset, &FC::resolution, &FC::fmt, &FC::siz, &FC::ditherPattern,
                                  &FC::ditherRandomSeed, &FC::usesHDR)},
        {"reinterpret", OFFSETS(FR, &FR::resolution, &FR::sampleScale, &FR::srcSiz, &FR::srcFmt, &FR::dstSiz,
                                &FR::dstFmt, &FR::tlutFormat, &FR::ditherPattern, &FR::ditherRandomSeed,
                                &FR::ditherOffset, &FR::usesHDR, &FR::tlutPalette, &FR::resolutionScale,
                                &FR::paletteStart, &FR::paletteLine, &FR::sourceWidth, &FR::sourceHeight)},
        {"textureFilter", OFFSETS(TextureCB, &TextureCB::TextureSize, &TextureCB::TexelSize)},
        {"histogramAverage",
         OFFSETS(HistogramAverageCB, &HistogramAverageCB::pixelCount, &HistogramAverageCB::minLuminance,
                 &HistogramAverageCB::luminanceRange, &HistogramAverageCB::timeDelta, &HistogramAverageCB::tau)},
        {"histogramSet", OFFSETS(HistogramSetCB, &HistogramSetCB::luminanceValue)},
        {"luminanceHistogram",
         OFFSETS(LuminanceHistogramCB, &LuminanceHistogramCB::inputWidth, &LuminanceHistogramCB::inputHeight,
                 &LuminanceHistogramCB::minLuminance, &LuminanceHistogramCB::oneOverLuminanceRange)},
        {"rspModify", OFFSETS(RSPModifyCB, &RSPModifyCB::modifyCount)},
        {"rspProcess", OFFSETS(RSPProcessCB, &RSPProcessCB::vertexStart, &RSPProcessCB::vertexCount,
                               &RSPProcessCB::prevFrameWeight, &RSPProcessCB::curFrameWeight)},
        {"rspSmoothNormal", OFFSETS(RSPSmoothNormalCB, &RSPSmoothNormalCB::indexStart, &RSPSmoothNormalCB::indexCount)},
        {"rspWorld", OFFSETS(RSPWorldCB, &RSPWorldCB::vertexStart, &RSPWorldCB::vertexCount,
                             &RSPWorldCB::prevFrameWeight, &RSPWorldCB::curFrameWeight)},
        {"vertexTestZ",
         OFFSETS(RV, &RV::resolutionScale, &RV::vertexIndex, &RV::srcIndexStart, &RV::dstIndexStart, &RV::indexCount)},
        {"copy", OFFSETS(RenderTargetCopyCB, &RenderTargetCopyCB::usesHDR)},
        {"textureDecode",
         OFFSETS(TD, &TD::Resolution, &TD::fmt, &TD::siz, &TD::address, &TD::stride, &TD::tlut, &TD::palette)},
        {"textureCopy", OFFSETS(TC, &TC::uvScroll, &TC::uvScale, &TC::asRDRAM, &TC::fmt, &TC::siz)},
        {"resolve", OFFSETS(TC, &TC::uvScroll, &TC::uvScale, &TC::asRDRAM, &TC::fmt, &TC::siz)},
        {"crackFill", OFFSETS(CF, &CF::size, &CF::radius, &CF::epsilon, &CF::holeStart, &CF::holeSearch,
                              &CF::clearDepth, &CF::wideRadius)},
        {"depthOfField", OFFSETS(DF, &DF::size, &DF::maxRadius, &DF::start, &DF::ramp, &DF::m22, &DF::m32,
                                 &DF::vpScaleZ, &DF::vpTranslateZ, &DF::debug, &DF::pad0, &DF::pad1)},
        {"motionBlur", OFFSETS(MB, &MB::reproject, &MB::wColumn, &MB::offset, &MB::size, &MB::shutter, &MB::maxLength,
                               &MB::depthMax, &MB::debug, &MB::gapRadius, &MB::pad1)},
        {"raster", OFFSETS(RP, &RP::renderIndex, &RP::padding0, &RP::padding1, &RP::padding2, &RP::screenScale,
                           &RP::screenOffset)},
        {"uber", OFFSETS(RP, &RP::renderIndex, &RP::padding0, &RP::padding1, &RP::padding2, &RP::screenScale,
                         &RP::screenOffset)},
        {"postBlendNoise", OFFSETS(RP, &RP::renderIndex, &RP::padding0, &RP::padding1, &RP::padding2, &RP::screenScale,
                                   &RP::screenOffset)},
        {"videoInterface",
         OFFSETS(VideoInterfaceCB, &VideoInterfaceCB::videoResolution, &VideoInterfaceCB::textureResolution,
                 &VideoInterfaceCB::gamma, &VideoInterfaceCB::brightness)},
    };
    return records;
}

// These are matched by full name and before the prefix table is used. That order matters for
// rasterComposePS, which would otherwise match the key "raster" and be held to RasterParams.
const std::vector<std::string_view> modulesWithoutPushConstants = {
    "fullscreenVS", "composePS", "rasterComposePS", "raytracingPostPS", "changesCountClearCS", "histogramClearCS",
    "idleCS"};

// Returns the offsets of the first key that the module's name starts with, or null if there is
// none. The pointer leads into a static table and stays valid after the call.
const std::vector<uint32_t>* expectedPushRecord(std::string_view module) {
    // The decode and readback modules are held to the same record as changesDetect, FbCommonCB, so
    // they borrow its entry.
    if (module.starts_with("changesDecode") || module.starts_with("readback")) module = "changesDetect";
    for (const auto& [prefix, offsets] : pushRecords()) {
        if (module.starts_with(prefix)) return &offsets;
    }
    return nullptr;
}

TEST(ShaderModules, every_constant_block_has_the_layout_of_its_cpp_record) {
    // The table must have one entry for each enumerator before count, so a module added to only
    // one of the two is caught here.
    ASSERT_EQ(embeddedShaders().size(), static_cast<size_t>(ShaderModule::count));
    for (const EmbeddedShader& shader : embeddedShaders()) {
        SCOPED_TRACE(shader.name);
        // Stops the test on an empty module, because the next check reads its first word.
        ASSERT_FALSE(shader.spirv.empty());
        EXPECT_EQ(shader.spirv[0], 0x07230203u);  // the SPIR-V magic number
        EXPECT_TRUE(shader.dxil.empty());
        const BlockLayouts layouts = reflect(shader.spirv);
        const std::string_view name = shader.name;
        if (std::find(modulesWithoutPushConstants.begin(), modulesWithoutPushConstants.end(), name) !=
            modulesWithoutPushConstants.end()) {
            EXPECT_FALSE(layouts.hasPushConstants);
        } else {
            const std::vector<uint32_t>* expected = expectedPushRecord(name);
            // A new module with push constants and no table entry stops here, before the null
            // pointer is dereferenced below.
            ASSERT_NE(expected, nullptr) << "no C++ record listed for this module";
            EXPECT_EQ(layouts.pushConstants, *expected);
        }
        // Both modules have no push constants and take their parameters from the RtParams buffer,
        // so this check is the one that covers their constants.
        if (name.starts_with("rasterCompose") || name.starts_with("raytracingPost")) {
            EXPECT_EQ(layouts.raytracingParams, raytracingOffsets());
        }
    }
}

TEST(ShaderModules, only_spirv_is_served_and_only_to_its_format) {
    const EmbeddedShader& shader = embeddedShader(ShaderModule::idleCS);
    EXPECT_STREQ(shader.name, "idleCS");
    // The module is stored as 32-bit words but served as bytes, so the sizes agree only through
    // size_bytes: 100 words are served as 400 bytes.
    EXPECT_EQ(shaderCode(shader, brell::RenderShaderFormat::SPIRV).size(), shader.spirv.size_bytes());
    // A format without code gives an empty result, which a caller has to test for before creating
    // a shader.
    EXPECT_TRUE(shaderCode(shader, brell::RenderShaderFormat::DXIL).empty());
    EXPECT_TRUE(shaderCode(shader, brell::RenderShaderFormat::UNKNOWN).empty());
}

}  // namespace
}  // namespace Zorv
