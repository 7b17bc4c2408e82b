#pragma once

// Pictures of the display-list oracle: what the render targets and RDRAM hold compared with what
// the console's rules give, both written beside the test as PNG when they differ.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "oracle_rig.h"

namespace Zorv::oracle {

// An RGBA16 pixel, 5-5-5-1, as packed RGBA8 (red in the low byte), each channel widened as the
// render target holds it.
constexpr uint32_t rgba8(uint16_t p) {
    const auto widen = [](uint32_t v) constexpr { return (v << 3) | (v >> 2); };
    return widen((p >> 11) & 31) | widen((p >> 6) & 31) << 8 | widen((p >> 1) & 31) << 16 |
           ((p & 1) != 0 ? 0xFFu << 24 : 0);
}
inline uint32_t asIs(uint32_t texel) { return texel; }

void writePng(const std::string& path, const std::vector<uint32_t>& texels, uint32_t w, uint32_t h);

// Both pictures are written when they differ, with the first pixels that do named.
template <typename Value>
void expectPicture(const std::vector<Value>& expected, const std::vector<Value>& actual, uint32_t scale,
                   uint32_t (*toRGBA8)(Value)) {
    ASSERT_EQ(actual.size(), expected.size()) << "the render target is smaller than the picture";
    if (actual == expected) return;
    const uint32_t w = width * scale;
    size_t wrong = 0;
    std::string first;
    std::vector<uint32_t> a(actual.size()), e(expected.size());
    for (size_t i = 0; i < actual.size(); i++) {
        if (actual[i] != expected[i] && wrong++ < 4) {
            first += " (" + std::to_string(i % w) + ", " + std::to_string(i / w) + "): " + std::to_string(actual[i]) +
                     " for " + std::to_string(expected[i]) + ";";
        }
        a[i] = toRGBA8(actual[i]);
        e[i] = toRGBA8(expected[i]);
    }
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = std::string(info->name()) + "_" + std::to_string(scale);
    const auto h = static_cast<uint32_t>(actual.size() / w);
    writePng(name + ".expected.png", e, w, h);
    writePng(name + ".actual.png", a, w, h);
    ADD_FAILURE() << wrong << " pixels differ, first" << first << " both images written as " << name << ".*.png";
}

// A picture at the scale: each console pixel scale by scale pixels of what `at` gives.
template <typename Value, typename At>
std::vector<Value> picture(uint32_t scale, At at, uint32_t rows = height) {
    const uint32_t w = width * scale;
    std::vector<Value> out(w * rows * scale);
    for (uint32_t y = 0; y < rows * scale; y++) {
        for (uint32_t x = 0; x < w; x++) out[y * w + x] = at(x / scale, y / scale);
    }
    return out;
}

template <typename... Lists>
std::vector<GBICommand> join(const Lists&... lists) {
    std::vector<GBICommand> out;
    (out.insert(out.end(), lists.begin(), lists.end()), ...);
    return out;
}

}  // namespace Zorv::oracle
