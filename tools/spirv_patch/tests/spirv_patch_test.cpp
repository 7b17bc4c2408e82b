/*
 * Checks the patch on a real compiled module and on small word lists written by hand. The first
 * test reads the module, reduces its decorations to location and index pairs, and compares these
 * before and after patching. It then hands the patched words to an external validator through a
 * temporary file. The second test covers refused input and the layout of the generated header.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "spirv_patch.h"

// The dual-source patch on a pixel shader that glslang compiled with its second colour at
// Location 1: afterwards both colours are at Location 0, the second with Index 1, and the module
// still validates.

namespace {

// A file that cannot be opened yields no words, which the caller's size assertion catches.
std::vector<uint32_t> readModule(const char* path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<uint32_t> words(bytes.size() / 4);
    std::copy(bytes.begin(), bytes.end(), reinterpret_cast<char*>(words.data()));
    return words;
}

// (location, index) of each decorated id; index -1 when it has none.
std::map<uint32_t, std::pair<int, int>> outputSlots(const std::vector<uint32_t>& words) {
    std::map<uint32_t, std::pair<int, int>> slots;
    // Instructions start after the five-word module header. The upper half of an instruction's
    // first word is its length in words, which leads to the next one.
    for (size_t at = 5; at < words.size(); at += words[at] >> 16) {
        // Opcode 71 is OpDecorate, and with one literal it takes four words, so its first word is
        // 0x00040047.
        if ((words[at] & 0xFFFF) != 71 || (words[at] >> 16) != 4) continue;
        // Location (30) and Index (32) arrive as separate instructions, so an existing slot is
        // kept and filled in, whichever comes first.
        auto& slot = slots.try_emplace(words[at + 1], -1, -1).first->second;
        if (words[at + 2] == 30) slot.first = static_cast<int>(words[at + 3]);
        if (words[at + 2] == 32) slot.second = static_cast<int>(words[at + 3]);
    }
    // Other four-word decorations also create slots; those without a location are dropped.
    std::erase_if(slots, [](const auto& entry) { return entry.second.first < 0; });
    return slots;
}

TEST(SpirvPatch, the_second_colour_moves_to_location_0_index_1_and_the_module_validates) {
    std::vector<uint32_t> words = readModule(DUAL_SOURCE_SPV);
    ASSERT_GT(words.size(), 5u);
    // Ids are left out of the comparison, and a multiset would still show two outputs sharing a
    // slot.
    std::multiset<std::pair<int, int>> before;
    for (const auto& [id, slot] : outputSlots(words)) before.insert(slot);
    EXPECT_EQ(before, (std::multiset<std::pair<int, int>>{{0, -1}, {1, -1}}));

    ASSERT_TRUE(spirv_patch::makeDualSourceOutputs(words));
    std::multiset<std::pair<int, int>> after;
    for (const auto& [id, slot] : outputSlots(words)) after.insert(slot);
    EXPECT_EQ(after, (std::multiset<std::pair<int, int>>{{0, -1}, {0, 1}}));

    const std::filesystem::path patched = std::filesystem::temp_directory_path() / "spirv_patch_test.spv";
    {
        // The inner scope closes the file, so the validator sees all of it.
        std::ofstream out(patched, std::ios::binary);
        out.write(reinterpret_cast<const char*>(words.data()), static_cast<std::streamsize>(words.size() * 4));
    }
    EXPECT_EQ(std::system((std::string(SPIRV_VAL) + " " + patched.string()).c_str()), 0);
    std::filesystem::remove(patched);

    // Patching again finds nothing more to move.
    const std::vector<uint32_t> once = words;
    ASSERT_TRUE(spirv_patch::makeDualSourceOutputs(words));
    EXPECT_EQ(words, once);
}

TEST(SpirvPatch, other_words_are_refused_and_headers_list_every_word) {
    std::vector<uint32_t> notSpirv = {1, 2, 3, 4, 5, 6};
    EXPECT_FALSE(spirv_patch::makeDualSourceOutputs(notSpirv));
    EXPECT_EQ(notSpirv, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6}));
    // The last word announces a nine-word OpDecorate, yet only that one word is present.
    std::vector<uint32_t> truncated = {0x07230203, 0, 0, 0, 0, 0x00090047};
    EXPECT_FALSE(spirv_patch::makeDualSourceOutputs(truncated));

    // Seven words show the wrapping: six fill the first line and the seventh starts a new one,
    // still with its trailing comma.
    const std::string header = spirv_patch::cHeader({0x07230203, 0x10000, 1, 2, 3, 4, 5}, "moduleName");
    EXPECT_NE(header.find("const uint32_t moduleName[] = {"), std::string::npos);
    EXPECT_NE(header.find("0x07230203,0x00010000,0x00000001,0x00000002,0x00000003,0x00000004,\n"), std::string::npos);
    EXPECT_NE(header.find("\t0x00000005,\n};"), std::string::npos);
}

}  // namespace
