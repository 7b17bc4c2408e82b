// Every layout fixture against the boxes Chromium gave for it (tests/layout/*.json, recorded by
// record_goldens.py).

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "fixture_layout.h"

namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

class ChromiumLayout : public ::testing::TestWithParam<std::string> {};

TEST_P(ChromiumLayout, every_box_is_within_a_pixel_of_chromium) {
    const fs::path fixture = fs::path(VANTORDOC_LAYOUT_FIXTURES) / (GetParam() + ".html");
    const auto golden = nlohmann::json::parse(read(fs::path(fixture).replace_extension(".json")));
    std::string error;
    const std::string ours = vantordoc::fixture::layout_to_json(read(fixture), golden["viewport"][0].get<int>(),
                                                                golden["viewport"][1].get<int>(), error);
    // Stops here on a layout error, before the result is parsed as JSON.
    ASSERT_TRUE(error.empty()) << error;
    const auto engine = nlohmann::json::parse(ours)["boxes"];
    const auto& expected = golden["boxes"];
    // Boxes are paired by index, so both lists must have the same length before the loop reads
    // them.
    ASSERT_EQ(engine.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& want = expected[i];
        const auto& got = engine[i];
        const std::string where = "box " + std::to_string(i) + " (" + want["tag"].get<std::string>() + "#" +
                                  want["id"].get<std::string>() + ")";
        // A different tag or id means the lists are out of step, and comparing further sizes would
        // say nothing, so this ends the test.
        ASSERT_EQ(got["tag"], want["tag"]) << where;
        ASSERT_EQ(got["id"], want["id"]) << where;
        for (const char* key : {"x", "y", "width", "height"}) {
            // The limit is inclusive: 10 against 11 passes, 10 against 11.5 fails. A miss does not
            // stop the loop, so one run reports every box that is off.
            EXPECT_LE(std::abs(got[key].get<double>() - want[key].get<double>()), 1.0)
                << where << " " << key << ": engine " << got[key] << ", chromium " << want[key];
        }
    }
}

std::vector<std::string> fixture_names() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(VANTORDOC_LAYOUT_FIXTURES)) {
        if (entry.path().extension() == ".html") names.push_back(entry.path().stem().string());
    }
    // Directory iteration has no fixed order; sorting keeps the order of the tests stable.
    std::sort(names.begin(), names.end());
    return names;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ChromiumLayout, ::testing::ValuesIn(fixture_names()), [](const auto& info) {
    std::string name = info.param;
    for (char& c : name) {
        // GoogleTest accepts only letters, digits and underscores in these names, so "flex-wrap"
        // becomes "flex_wrap". Names must stay distinct after this.
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
});

}  // namespace
