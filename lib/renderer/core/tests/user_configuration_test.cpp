/*
 * Checks how the settings record is written as JSON, read back, clamped and resolved to a sample
 * count or graphics API. Reading and validating are separate steps: read stores numbers that are
 * out of range, such as a displayBuffering of -2147483648, and validate then brings the fields
 * into their ranges. The two tables of cases describe a result as changes to a default record and
 * compare whole records, so a side effect on another field fails the case too.
 */
#include "zorv/user_configuration.h"

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <ostream>
#include <sstream>
#include <string>

namespace Zorv {
namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;
using Config = UserConfiguration;

// A failed write is recorded as a test failure but does not stop the test; the caller still gets
// whatever text reached the stream.
std::string written(const Config& configuration) {
    std::ostringstream stream;
    EXPECT_TRUE(configuration.write(stream));
    return stream.str();
}

TEST(UserConfiguration, defaults_write_every_key_in_ascending_order_indented_by_four_spaces) {
    // The aspect targets are 16/9 rounded to a float and widened to a double, hence the digits
    // after 1.7777777. The literal ends with a line break after the last brace, so the written
    // file must end with exactly one as well.
    const std::string expected = R"({
    "configuration": {
        "antialiasing": "None",
        "aspectRatio": "Original",
        "aspectTarget": 1.7777777910232544,
        "developerMode": false,
        "displayBuffering": 0,
        "downsampleMultiplier": 1,
        "extAspectRatio": "Original",
        "extAspectTarget": 1.7777777910232544,
        "filtering": "AntiAliasedPixelScaling",
        "graphicsAPI": "Automatic",
        "hardwareResolve": "Automatic",
        "idleWorkActive": true,
        "internalColorFormat": "Automatic",
        "refreshRate": "Original",
        "refreshRateTarget": 60,
        "resolution": "WindowIntegerScale",
        "resolutionMultiplier": 2.0,
        "threePointFiltering": true,
        "upscale2D": "ScaledOnly"
    }
}
)";
    EXPECT_EQ(written(Config()), expected);
}

// The first row is not the default: the untouched fields would both be written as "Automatic".
// Neither 3 nor -1 has a row of its own, and writing must still produce a name that read
// understands.
TEST(UserConfiguration, a_value_outside_its_table_is_written_as_the_first_row) {
    Config configuration;
    configuration.internalColorFormat = static_cast<Config::InternalColorFormat>(3);
    configuration.graphicsAPI = static_cast<Config::GraphicsAPI>(-1);
    const nlohmann::json object = configuration.toJson();
    EXPECT_EQ(object["internalColorFormat"], "Standard");
    EXPECT_EQ(object["graphicsAPI"], "D3D12");
}

// Each field gets a value other than its default, because a field that write or read left out
// would come back as the default and go unnoticed if the two were equal. A new setting needs a
// line here for the same reason.
TEST(UserConfiguration, every_field_survives_a_write_and_a_read) {
    Config original;
    original.graphicsAPI = Config::GraphicsAPI::Vulkan;
    original.resolution = Config::Resolution::Manual;
    original.displayBuffering = 1;
    original.antialiasing = Config::Antialiasing::MSAA4X;
    original.resolutionMultiplier = 3.5;
    original.downsampleMultiplier = 4;
    original.filtering = Config::Filtering::Linear;
    original.aspectRatio = Config::AspectRatio::Manual;
    original.aspectTarget = 2.25;
    original.extAspectRatio = Config::AspectRatio::Expand;
    // Differs from the default only from the eighth decimal on. Rounding to a float on the way
    // through the file would turn it into the default and fail the comparison.
    original.extAspectTarget = 16.0 / 9.0;
    original.upscale2D = Config::Upscale2D::All;
    original.threePointFiltering = false;
    original.refreshRate = Config::RefreshRate::Manual;
    original.refreshRateTarget = 144;
    original.internalColorFormat = Config::InternalColorFormat::High;
    original.hardwareResolve = Config::HardwareResolve::Disabled;
    original.idleWorkActive = false;
    original.developerMode = true;

    std::istringstream stream(written(original));
    Config read;
    EXPECT_TRUE(read.read(stream));
    EXPECT_EQ(read, original);
}

// The name becomes part of the test's name, so it must be unique and made of letters, digits and
// underscores. The file text is only pointed to and has to outlive the test run. A null function
// stands for the plain defaults.
struct ReadCase {
    const char* name;
    const char* file;
    bool succeeds;
    std::function<void(Config&)> expected;  // applied to the defaults
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to show the parameter;
// without it the raw bytes of the struct would be printed.
void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }

class UserConfigurationRead : public ::testing::TestWithParam<ReadCase> {};

// A value nested past what any file of the program may hold.
const std::string& deeply_nested_file() {
    // Static because the case in the table keeps only the c_str() pointer. The 100'000 opening
    // brackets are matched by as many closing ones, so the text is well-formed and the depth alone
    // has to make it fail.
    static const std::string text =
        R"({"configuration": {"filtering": )" + std::string(100'000, '[') + std::string(100'000, ']') + "}}";
    return text;
}

TEST_P(UserConfigurationRead, gives_the_expected_record) {
    const ReadCase& c = GetParam();
    // Start from values that are not the defaults, so that a reset to the defaults shows.
    Config configuration;
    configuration.refreshRateTarget = 75;
    configuration.developerMode = true;
    Config expected;
    // This holds for failing files too: they must leave the defaults, neither the values set above
    // nor a half-read record.
    if (c.expected) c.expected(expected);

    std::istringstream stream(c.file);
    CaptureStderr();
    const bool result = configuration.read(stream);
    const std::string messages = GetCapturedStderr();

    EXPECT_EQ(result, c.succeeds);
    EXPECT_EQ(configuration, expected);
    if (c.succeeds) {
        EXPECT_EQ(messages, "");
    } else {
        // Searching backwards from position 0 can match only at the very start, which makes this a
        // prefix check.
        EXPECT_EQ(messages.rfind("JSON parsing error: ", 0), 0u) << messages;
        EXPECT_EQ(messages.back(), '\n');
    }
}

// Reading is lenient about enumerations and number ranges but strict about other kinds of value.
// An unknown name, or a value that is not a string, gives an enumeration its first row, which for
// graphicsAPI is D3D12 and not the default. Numbers convert: 2.9 becomes 2, and 1e300 becomes
// 2147483647. A number for a bool, or a bool or string for a number, fails the whole read. The
// lowest integer is spelt -2147483647 - 1 because 2147483648 does not fit a 32-bit int before the
// minus applies.
INSTANTIATE_TEST_SUITE_P(
    Files, UserConfigurationRead,
    ::testing::Values(
        ReadCase{"empty_root", "{}", true, nullptr},
        ReadCase{"empty_configuration", R"({"configuration": {}, "other": 1})", true, nullptr},
        ReadCase{"unknown_keys_are_ignored", R"({"configuration": {"shadows": "Ultra"}})", true, nullptr},
        ReadCase{"misspelt_api_reads_as_the_first_row", R"({"configuration": {"graphicsAPI": "Vulcan"}})", true,
                 [](Config& c) { c.graphicsAPI = Config::GraphicsAPI::D3D12; }},
        ReadCase{"enumeration_that_is_not_a_string", R"({"configuration": {"filtering": 1}})", true,
                 [](Config& c) { c.filtering = Config::Filtering::Nearest; }},
        ReadCase{"metal_reads_as_metal", R"({"configuration": {"graphicsAPI": "Metal"}})", true,
                 [](Config& c) { c.graphicsAPI = Config::GraphicsAPI::Metal; }},
        ReadCase{"fractional_integer_is_truncated", R"({"configuration": {"downsampleMultiplier": 2.9}})", true,
                 [](Config& c) { c.downsampleMultiplier = 2; }},
        ReadCase{"integer_for_a_double", R"({"configuration": {"aspectTarget": 2}})", true,
                 [](Config& c) { c.aspectTarget = 2.0; }},
        ReadCase{"integer_beyond_32_bits_saturates", R"({"configuration": {"refreshRateTarget": 1e300}})", true,
                 [](Config& c) { c.refreshRateTarget = 2147483647; }},
        ReadCase{"negative_integer_beyond_32_bits_saturates", R"({"configuration": {"displayBuffering": -9000000000}})",
                 true, [](Config& c) { c.displayBuffering = -2147483647 - 1; }},
        ReadCase{"number_for_a_bool", R"({"configuration": {"threePointFiltering": 1}})", false, nullptr},
        ReadCase{"bool_for_an_integer", R"({"configuration": {"refreshRateTarget": true}})", false, nullptr},
        ReadCase{"string_for_a_double", R"({"configuration": {"resolutionMultiplier": "2"}})", false, nullptr},
        ReadCase{"root_array", "[1, 2]", false, nullptr}, ReadCase{"not_json", "zorv", false, nullptr},
        ReadCase{"empty_file", "", false, nullptr},
        ReadCase{"nested_too_deep", deeply_nested_file().c_str(), false, nullptr}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

TEST(UserConfiguration, a_stream_that_cannot_be_written_fails) {
    // A stream without a buffer has its bad bit set from the start, so all output to it fails.
    std::ostream nowhere(nullptr);
    EXPECT_FALSE(Config().write(nowhere));
}

struct ValidateCase {
    const char* name;
    std::function<void(Config&)> given;
    std::function<void(Config&)> expected;  // applied to the defaults
};

void PrintTo(const ValidateCase& c, std::ostream* out) { *out << c.name; }

class UserConfigurationValidate : public ::testing::TestWithParam<ValidateCase> {};

// The expected record is not validated itself, so the table has to spell out the exact limits and
// must change along with them.
TEST_P(UserConfigurationValidate, clamps_into_the_range) {
    Config configuration;
    GetParam().given(configuration);
    Config expected;
    GetParam().expected(expected);
    configuration.validate();
    EXPECT_EQ(configuration, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Values, UserConfigurationValidate,
    ::testing::Values(ValidateCase{"downsample_0", [](Config& c) { c.downsampleMultiplier = 0; },
                                   [](Config& c) { c.downsampleMultiplier = 1; }},
                      ValidateCase{"downsample_40", [](Config& c) { c.downsampleMultiplier = 40; },
                                   [](Config& c) { c.downsampleMultiplier = 32; }},
                      ValidateCase{"display_buffering_5", [](Config& c) { c.displayBuffering = 5; },
                                   [](Config& c) { c.displayBuffering = 1; }},
                      ValidateCase{"display_buffering_minus_3", [](Config& c) { c.displayBuffering = -3; },
                                   [](Config& c) { c.displayBuffering = 0; }},
                      ValidateCase{"aspect_target_small", [](Config& c) { c.aspectTarget = 0.01; },
                                   [](Config& c) { c.aspectTarget = 0.10000000149011612; }},
                      ValidateCase{"aspect_target_large", [](Config& c) { c.extAspectTarget = 250.0; },
                                   [](Config& c) { c.extAspectTarget = 100.0; }},
                      ValidateCase{"resolution_multiplier", [](Config& c) { c.resolutionMultiplier = 33.0; },
                                   [](Config& c) { c.resolutionMultiplier = 32.0; }},
                      ValidateCase{"refresh_rate_target", [](Config& c) { c.refreshRateTarget = 5; },
                                   [](Config& c) { c.refreshRateTarget = 10; }},
                      ValidateCase{"metal_becomes_automatic",
                                   [](Config& c) { c.graphicsAPI = Config::GraphicsAPI::Metal; },
                                   [](Config& c) { c.graphicsAPI = Config::GraphicsAPI::Automatic; }},
                      ValidateCase{"color_format_3",
                                   [](Config& c) { c.internalColorFormat = Config::InternalColorFormat{3}; },
                                   [](Config& c) { c.internalColorFormat = Config::InternalColorFormat::Automatic; }},
                      ValidateCase{"negative_enumeration", [](Config& c) { c.upscale2D = Config::Upscale2D{-4}; },
                                   [](Config& c) { c.upscale2D = Config::Upscale2D::Original; }},
                      ValidateCase{"bools_are_left_alone",
                                   [](Config& c) {
                                       // Both values are the opposite of the defaults, so a
                                       // validate that reset them would show.
                                       c.threePointFiltering = false;
                                       c.developerMode = true;
                                   },
                                   [](Config& c) {
                                       c.threePointFiltering = false;
                                       c.developerMode = true;
                                   }}),
    [](const ::testing::TestParamInfo<ValidateCase>& info) { return std::string(info.param.name); });

TEST(UserConfiguration, sample_counts_follow_the_antialiasing) {
    // Values 0 to 3 give 2 to that power, so 3 means 8 samples; a value outside them falls back to
    // 1.
    const std::pair<int32_t, uint32_t> cases[] = {{0, 1}, {1, 2}, {2, 4}, {3, 8}, {7, 1}, {-1, 1}};
    for (const auto& [antialiasing, samples] : cases) {
        Config configuration;
        configuration.antialiasing = Config::Antialiasing{antialiasing};
        EXPECT_EQ(configuration.msaaSampleCount(), samples) << antialiasing;
        EXPECT_EQ(Config::sampleCountFromAntialiasing(Config::Antialiasing{antialiasing}), samples);
    }
}

TEST(UserConfiguration, automatic_resolves_to_vulkan_here_and_other_choices_stay) {
    EXPECT_EQ(Config::resolveGraphicsAPI(Config::GraphicsAPI::Automatic), Config::GraphicsAPI::Vulkan);
    // Only Automatic is replaced. Metal passes through unchanged although it is reported as
    // unsupported below, so resolving an API does not replace the support check.
    for (auto api : {Config::GraphicsAPI::D3D12, Config::GraphicsAPI::Vulkan, Config::GraphicsAPI::Metal}) {
        EXPECT_EQ(Config::resolveGraphicsAPI(api), api);
    }
    EXPECT_FALSE(Config::isGraphicsAPISupported(Config::GraphicsAPI::Metal));
    EXPECT_TRUE(Config::isGraphicsAPISupported(Config::GraphicsAPI::D3D12));
    EXPECT_TRUE(Config::isGraphicsAPISupported(Config::GraphicsAPI::Automatic));
}

}  // namespace
}  // namespace Zorv
