/*
 * Checks the decisions the renderer takes while it starts: driver workarounds, the graphics API,
 * memory and thread limits, the MSAA level, register masks and the user folder. Most are functions
 * of plain values, so expected results sit in tables and need no graphics device. The two
 * parameterised suites run one body over many rows, and for the API choice a scripted set of
 * trials answers the chooser and records the order of its calls. The last tests construct an
 * Application over a temporary folder. Where they move the user data folder they do so first,
 * because construction already creates the folder inside it.
 */
#include "zorv/setup_rules.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "testsupport/environment.h"
#include "testsupport/temp_dir.h"
#include "zorv/application.h"

namespace Zorv {
namespace {

using API = UserConfiguration::GraphicsAPI;
using Resolve = UserConfiguration::HardwareResolve;

// One row of the vendor table: what the device and the user's configuration say, followed by the
// two decisions expected from them.
struct WorkaroundCase {
    // Also becomes the suffix of the test's name, so it must be unique in the suite and hold only
    // letters, digits and underscores, as GoogleTest requires.
    const char* name;
    uint32_t vendor;
    // Four 16-bit parts, the highest first. 0x1800142B080004 splits into 0x18, 0x14, 0x2B08 and
    // 0x4, which is 24.20.11016.4. Packed this way, versions compare correctly as plain integers.
    uint64_t driverVersion;
    const char* deviceName;
    bool preferHDR;
    API configuredAPI;
    Resolve hardwareResolve;
    bool fallBackToVulkan;
    bool useHardwareResolve;
};

// GoogleTest finds this through the argument's namespace and uses it to show the parameter.
// Without it a failing row would be printed as raw bytes.
void PrintTo(const WorkaroundCase& c, std::ostream* stream) { *stream << c.name; }

class DriverWorkarounds : public ::testing::TestWithParam<WorkaroundCase> {};

// The configured resolve mode goes in twice: as the setting itself, and as the flag in the last
// argument that says whether hardware resolve is on to begin with. The decision can turn that flag
// off, and the Disabled row shows that it stays off when it starts so.
TEST_P(DriverWorkarounds, follow_the_vendor_table) {
    const WorkaroundCase& c = GetParam();
    brell::RenderDeviceDescription description;
    description.vendor = c.vendor;
    description.driverVersion = c.driverVersion;
    description.name = c.deviceName;
    brell::RenderDeviceCapabilities capabilities;
    capabilities.preferHDR = c.preferHDR;
    UserConfiguration configuration;
    configuration.graphicsAPI = c.configuredAPI;
    configuration.hardwareResolve = c.hardwareResolve;
    const DriverWorkaround workaround =
        decideDriverWorkaround(description, capabilities, configuration, c.hardwareResolve != Resolve::Disabled);
    EXPECT_EQ(workaround.fallBackToVulkan, c.fallBackToVulkan);
    EXPECT_EQ(workaround.useHardwareResolve, c.useHardwareResolve);
}

constexpr uint32_t amd = 0x1002;
constexpr uint32_t intel = 0x8086;
constexpr uint32_t nvidia = 0x10DE;
constexpr const char* rx7900 = "AMD Radeon RX 7900 XTX";

// Rows come in pairs around each border, so an off-by-one in a version comparison fails one of the
// two. Past the old AMD driver, falling back takes an RX 7000 name, HDR and an Automatic API
// together, and the rows that drop HDR or choose D3D12 get no fall-back. The other vendor has
// version 0, which shows that a low version alone means nothing without a matching vendor.
INSTANTIATE_TEST_SUITE_P(
    Vendors, DriverWorkarounds,
    ::testing::Values(
        // 24.20.11016.4 falls back even when D3D12 was chosen.
        WorkaroundCase{"amd_old_driver", amd, 0x1800142B080004, "AMD Radeon RX 6800", false, API::D3D12,
                       Resolve::Automatic, true, true},
        WorkaroundCase{"amd_rx7000_hdr_automatic", amd, 0x1800142B080005, rx7900, true, API::Automatic,
                       Resolve::Automatic, true, true},
        WorkaroundCase{"amd_rx7000_trademark_name", amd, 0x1800142B080005, "AMD Radeon(TM) RX 7600", true,
                       API::Automatic, Resolve::Automatic, true, true},
        WorkaroundCase{"amd_rx7000_chosen_d3d12", amd, 0x1800142B080005, rx7900, true, API::D3D12, Resolve::Automatic,
                       false, true},
        WorkaroundCase{"amd_rx7000_without_hdr", amd, 0x1800142B080005, rx7900, false, API::Automatic,
                       Resolve::Automatic, false, true},
        // Below 31.0.101.2116.
        WorkaroundCase{"intel_old_driver", intel, 0x1F000000650843, "Intel Arc A770", false, API::D3D12,
                       Resolve::Automatic, true, true},
        WorkaroundCase{"intel_first_good_driver", intel, 0x1F000000650844, "Intel Arc A770", false, API::D3D12,
                       Resolve::Automatic, false, true},
        // 32.0.15.6589 resolves well in hardware, 32.0.15.6590 does not.
        WorkaroundCase{"nvidia_6589_keeps_resolve", nvidia, 0x200000000F19BD, "NVIDIA GeForce RTX 4080", false,
                       API::Automatic, Resolve::Automatic, false, true},
        WorkaroundCase{"nvidia_6590_drops_resolve", nvidia, 0x200000000F19BE, "NVIDIA GeForce RTX 4080", false,
                       API::Automatic, Resolve::Automatic, false, false},
        WorkaroundCase{"nvidia_enabled_keeps_resolve", nvidia, 0x200000000F19BE, "NVIDIA GeForce RTX 4080", false,
                       API::Automatic, Resolve::Enabled, false, true},
        WorkaroundCase{"nvidia_disabled", nvidia, 0x200000000F19BD, "NVIDIA GeForce RTX 4080", false, API::Automatic,
                       Resolve::Disabled, false, false},
        // 30.0.14.7514 falls back, but only when the API was left to the renderer.
        WorkaroundCase{"nvidia_old_driver_automatic", nvidia, 0x1E0000000E1D5A, "NVIDIA GeForce GTX 1080", false,
                       API::Automatic, Resolve::Automatic, true, true},
        WorkaroundCase{"nvidia_old_driver_chosen_d3d12", nvidia, 0x1E0000000E1D5A, "NVIDIA GeForce GTX 1080", false,
                       API::D3D12, Resolve::Automatic, false, true},
        WorkaroundCase{"other_vendor", 0x10005, 0, "llvmpipe", false, API::Automatic, Resolve::Automatic, false, true}),
    [](const ::testing::TestParamInfo<WorkaroundCase>& info) { return std::string(info.param.name); });

// The graphics API choice on plain values: the platform, the configured API, whether the DXIL is
// embedded, whether the compiler can give Direct3D 12 its shaders, and which APIs have a device.
enum class Platform { Linux, Windows, Wine };

// One row of the API choice: the facts and the scripted device answers, then the calls and the
// outcome expected. An outcome can be right for the wrong reason, which is why the steps are
// compared as well.
struct ChoiceCase {
    const char* name;
    Platform platform;
    API configured;
    bool dxilEmbedded;
    bool compiler;
    bool vulkanDevice;
    bool d3d12Device;
    const char* steps;  // each note printed, then "try <API>" for each attempt
    API api;
    APIAttempt attempt;
    const char* note;  // why the other API was not tried
    bool compiles;     // whether the shaders were asked for
};

// Serves the same purpose as the printer for WorkaroundCase: a failing row is shown by its name.
void PrintTo(const ChoiceCase& c, std::ostream* stream) { *stream << c.name; }

// Answers the chooser from a table row in place of real devices, and keeps a record of what was
// asked. It holds the row by reference, so the row must outlive it; the parameter does, as
// GoogleTest keeps it for the whole test.
class PlainTrials final : public GraphicsAPITrials {
public:
    explicit PlainTrials(const ChoiceCase& c) : c(c) {}
    // Notes the question before answering, so asked becomes true even when embedded DXIL makes a
    // compiler unnecessary. That is why the embedded rows that reach D3D12 expect compiles to be
    // true with no compiler.
    bool direct3D12Shaders() override {
        asked = true;
        return c.dxilEmbedded || c.compiler;
    }
    APIAttempt attempt(API api, const char* note) override {
        // The note is written ahead of the attempt it explains, so steps reads like the printed
        // log. A first attempt with nothing to explain passes null.
        if (note != nullptr) steps += note;
        steps += std::string("try ") + graphicsAPIName(api) + "\n";
        switch (api) {
            case API::Vulkan:
                return c.vulkanDevice ? APIAttempt::Device : APIAttempt::NoDevice;
            case API::D3D12:
                // Tested before the device flag: on Linux the interface itself is absent, which is
                // a different result from an interface that finds no device.
                if (c.platform == Platform::Linux) return APIAttempt::NoInterface;
                return c.d3d12Device ? APIAttempt::Device : APIAttempt::NoDevice;
            // Metal ends here, and so would Automatic. The chooser therefore has to settle on a
            // concrete API before it makes an attempt.
            default:
                return APIAttempt::NotSupported;
        }
    }
    const ChoiceCase& c;
    std::string steps;
    bool asked = false;
};

class GraphicsAPIChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(GraphicsAPIChoice, follows_the_platform_the_configuration_and_what_each_try_gives) {
    const ChoiceCase& c = GetParam();
    // Wine counts as having both APIs, like Windows, but its automatic choice is Vulkan, like
    // Linux. On Windows the automatic API is only a preference: without embedded DXIL the expected
    // first attempt is Vulkan.
    const GraphicsAPIFacts facts{.bothAPIs = c.platform != Platform::Linux,
                                 .automatic = c.platform == Platform::Windows ? API::D3D12 : API::Vulkan,
                                 .configured = c.configured,
                                 .dxilEmbedded = c.dxilEmbedded};
    PlainTrials trials(c);
    const GraphicsAPIOutcome outcome = chooseGraphicsAPI(facts, trials);
    EXPECT_EQ(trials.steps, c.steps);
    EXPECT_EQ(outcome.api, c.api);
    EXPECT_EQ(outcome.attempt, c.attempt);
    // Compares the text, not the pointers, and takes two nulls as equal. Null and an empty string
    // differ, so a row without a note must say nullptr.
    EXPECT_STREQ(outcome.note, c.note);
    // Pins down when the shaders are asked for, since asking may mean compiling them. A choice
    // that ends with Vulkan on its first attempt must not ask.
    EXPECT_EQ(trials.asked, c.compiles);
}

// Comes back in the outcome's note and is not part of steps, because no second attempt follows
// that could carry it. The fall-back notes, by contrast, are handed to the attempt they introduce.
constexpr const char* noTakeOver = "Unable to initialize a Vulkan device. D3D12 cannot take over without its shaders.\n";
constexpr APIAttempt device = APIAttempt::Device;
constexpr APIAttempt noDevice = APIAttempt::NoDevice;

// Take windows_automatic_without_vulkan: no DXIL is embedded, so Vulkan is tried first and gives
// NoDevice. The shaders are then asked for, the compiler can supply them, and D3D12 is tried with
// the fall-back note and finds a device. With no compiler the choice stays at Vulkan with
// NoDevice. An explicit Vulkan or D3D12 is not replaced for lack of a device; D3D12 gives way only
// when its shaders cannot be had.
INSTANTIATE_TEST_SUITE_P(
    Platforms, GraphicsAPIChoice,
    ::testing::Values(
        // Vulkan is all Linux has: nothing to fall back to, and an explicit D3D12 finds no interface.
        ChoiceCase{"linux_automatic", Platform::Linux, API::Automatic, false, false, true, false, "try Vulkan\n",
                   API::Vulkan, device, nullptr, false},
        ChoiceCase{"linux_without_vulkan", Platform::Linux, API::Automatic, false, false, false, false,
                   "try Vulkan\n", API::Vulkan, noDevice, nullptr, false},
        ChoiceCase{"linux_d3d12", Platform::Linux, API::D3D12, false, false, true, false, "try D3D12\n", API::D3D12,
                   APIAttempt::NoInterface, nullptr, false},
        // Without embedded DXIL, Automatic takes Vulkan and compiles only for the fall-back.
        ChoiceCase{"windows_automatic", Platform::Windows, API::Automatic, false, true, true, true, "try Vulkan\n",
                   API::Vulkan, device, nullptr, false},
        ChoiceCase{"windows_automatic_without_vulkan", Platform::Windows, API::Automatic, false, true, false, true,
                   "try Vulkan\n" "Unable to initialize a Vulkan device. Falling back to D3D12.\ntry D3D12\n",
                   API::D3D12, device, nullptr, true},
        ChoiceCase{"windows_automatic_without_vulkan_or_compiler", Platform::Windows, API::Automatic, false, false,
                   false, true, "try Vulkan\n", API::Vulkan, noDevice, noTakeOver, true},
        ChoiceCase{"windows_automatic_embedded", Platform::Windows, API::Automatic, true, false, true, true,
                   "try D3D12\n", API::D3D12, device, nullptr, true},
        ChoiceCase{"windows_automatic_embedded_without_d3d12", Platform::Windows, API::Automatic, true, false, true,
                   false, "try D3D12\n" "Unable to initialize a D3D12 device. Falling back to Vulkan.\ntry Vulkan\n",
                   API::Vulkan, device, nullptr, true},
        // An explicit D3D12 compiles its shaders, falls back to Vulkan without them, and not for want of a device.
        ChoiceCase{"windows_d3d12", Platform::Windows, API::D3D12, false, true, true, true, "try D3D12\n",
                   API::D3D12, device, nullptr, true},
        ChoiceCase{"windows_d3d12_without_compiler", Platform::Windows, API::D3D12, false, false, true, true,
                   "Unable to compile the D3D12 shaders. Falling back to Vulkan.\ntry Vulkan\n", API::Vulkan, device,
                   nullptr, true},
        ChoiceCase{"windows_d3d12_without_compiler_or_vulkan", Platform::Windows, API::D3D12, false, false, false,
                   true, "Unable to compile the D3D12 shaders. Falling back to Vulkan.\ntry Vulkan\n", API::Vulkan,
                   noDevice, nullptr, true},
        ChoiceCase{"windows_d3d12_embedded_without_device", Platform::Windows, API::D3D12, true, false, true, false,
                   "try D3D12\n", API::D3D12, noDevice, nullptr, true},
        ChoiceCase{"windows_vulkan_without_device", Platform::Windows, API::Vulkan, false, true, false, true,
                   "try Vulkan\n", API::Vulkan, noDevice, nullptr, false},
        ChoiceCase{"windows_metal", Platform::Windows, API::Metal, true, true, true, true, "try Metal\n", API::Metal,
                   APIAttempt::NotSupported, nullptr, false},
        // Under Wine Automatic is Vulkan, which falls back to D3D12 only where it has shaders.
        ChoiceCase{"wine_automatic", Platform::Wine, API::Automatic, true, false, true, true, "try Vulkan\n",
                   API::Vulkan, device, nullptr, false},
        ChoiceCase{"wine_automatic_embedded_without_vulkan", Platform::Wine, API::Automatic, true, false, false, true,
                   "try Vulkan\n" "Unable to initialize a Vulkan device. Falling back to D3D12.\ntry D3D12\n",
                   API::D3D12, device, nullptr, true},
        ChoiceCase{"wine_without_vulkan_or_compiler", Platform::Wine, API::Automatic, false, false, false, true,
                   "try Vulkan\n", API::Vulkan, noDevice, noTakeOver, true},
        ChoiceCase{"wine_d3d12_with_the_stand_in_compiler", Platform::Wine, API::D3D12, false, false, true, true,
                   "Unable to compile the D3D12 shaders. Falling back to Vulkan.\ntry Vulkan\n", API::Vulkan, device,
                   nullptr, true}),
    [](const ::testing::TestParamInfo<ChoiceCase>& info) { return std::string(info.param.name); });

// Two thirds are rounded down: 2 GiB is 0x80000000, and two thirds of that is 0x55555555 and a
// fraction. For 512 MiB the share would be about 341 MiB, so the lower bound takes over, as it
// does for a reported size of 0. The bound stops mattering at 768 MiB.
TEST(ReplacementPoolLimit, is_two_thirds_of_video_memory_and_never_below_512_mib) {
    // The ull suffix makes the products 64 bits wide. 16 GiB does not fit in 32 bits.
    constexpr uint64_t gib = 1024ull * 1024 * 1024;
    EXPECT_EQ(replacementPoolLimit(16 * gib), 0x2AAAAAAAAull);
    EXPECT_EQ(replacementPoolLimit(2 * gib), 0x55555555ull);
    EXPECT_EQ(replacementPoolLimit(512ull * 1024 * 1024), 512ull * 1024 * 1024);
    EXPECT_EQ(replacementPoolLimit(0), 512ull * 1024 * 1024);
}

// The figures fit half the threads for compiling, two fewer than all for pipelines and a quarter
// for streaming, none of them below 1: 8 threads give 4, 6 and 2.
TEST(WorkerThreads, follow_the_hardware_thread_count) {
    struct Case {
        uint32_t threads;
        uint32_t compile;
        int32_t pipeline;
        uint32_t stream;
    };
    // One and two threads test the lower bound. Taking 2 from an unsigned 1 would wrap to a huge
    // count, so the pipeline figure has to be bounded with care.
    for (const Case& c : {Case{1, 1, 1, 1}, Case{2, 1, 1, 1}, Case{4, 2, 2, 1}, Case{8, 4, 6, 2}}) {
        const WorkerThreadCounts counts = workerThreadCounts(c.threads);
        EXPECT_EQ(counts.shaderCompile, c.compile) << c.threads;
        EXPECT_EQ(counts.uberShaderPipeline, c.pipeline) << c.threads;
        EXPECT_EQ(counts.textureStream, c.stream) << c.threads;
    }
}

// The result is a power of two's exponent, not a sample count: 1 stands for 2x, 2 for 4x and 3 for
// 8x. The counts are bits in a mask and must follow on without a gap, so 4x offered without 2x
// gives 0.
TEST(MaxMsaa, is_the_highest_count_both_formats_offer) {
    namespace Count = brell::RenderSampleCount;
    EXPECT_EQ(maxMsaaFromSampleCounts(Count::COUNT_1), 0);
    EXPECT_EQ(maxMsaaFromSampleCounts(Count::COUNT_1 | Count::COUNT_4), 0);
    EXPECT_EQ(maxMsaaFromSampleCounts(Count::COUNT_1 | Count::COUNT_2), 1);
    EXPECT_EQ(maxMsaaFromSampleCounts(Count::COUNT_1 | Count::COUNT_2 | Count::COUNT_4), 2);
    EXPECT_EQ(maxMsaaFromSampleCounts(Count::COUNT_1 | Count::COUNT_2 | Count::COUNT_4 | Count::COUNT_8), 3);
}

// Setting all bits on input makes a missing or too narrow mask visible in any register. The second
// register keeps 24 bits, the third 12, and the fourth, fifth and seventh 10; the rest pass
// through whole. The expected values follow the order of the input array, so the order matters as
// much as the masks.
TEST(VIRegisters, are_masked_to_the_bits_the_vi_has) {
    uint32_t allOnes[14];
    std::fill(std::begin(allOnes), std::end(allOnes), 0xFFFFFFFFu);
    const VI vi = maskVIRegisters(allOnes);
    const VI expected{0xFFFFFFFF, 0x00FFFFFF, 0xFFF,      0x3FF,      0x3FF,      0xFFFFFFFF, 0x3FF,
                      0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    EXPECT_FALSE(vi.differs(expected));
}

TEST(ApplicationUserFolder, a_file_in_the_folders_place_leaves_the_renderer_without_user_files) {
    testsupport::TempDir data;
    // An ordinary file takes the name the folder would need, so creating the folder fails without
    // any change to permissions.
    data.write_file("zorv", "not a folder");
    // Must come before the Application is constructed, because the constructor looks for its
    // folder under the user data folder. Where that folder cannot be moved, the test is skipped
    // and does not touch the user's real one.
    if (!testsupport::move_user_data_folder(data.path())) {
        GTEST_SKIP() << testsupport::user_data_folder_is_fixed;
    }
    // Capturing starts before construction, since the constructor is what reports the error, and
    // ends right after it so that later output is not swallowed.
    testing::internal::CaptureStderr();
    Application app(Application::Core{}, ApplicationConfiguration{"zorv", {}, true, false});
    const std::string errors = testing::internal::GetCapturedStderr();
    // The failure must not escape the constructor as an exception. The application exists, but its
    // paths are empty, and saving answers false.
    EXPECT_TRUE(app.userPaths.isEmpty());
    EXPECT_TRUE(app.userPaths.configurationPath.empty());
    EXPECT_NE(errors.find("create_directories"), std::string::npos) << errors;
    EXPECT_FALSE(app.saveConfiguration());
}

TEST(ApplicationUserFolder, is_made_at_construction_even_without_the_configuration_file) {
    // Declared before the application and therefore destroyed after it, so the folder outlasts the
    // object that uses it.
    testsupport::TempDir data;
    if (!testsupport::move_user_data_folder(data.path())) {
        GTEST_SKIP() << testsupport::user_data_folder_is_fixed;
    }
    Application app(Application::Core{}, ApplicationConfiguration{"zorv", {}, true, false});
    // Checked before loading or saving is tried, so only the constructor can have made the folder.
    EXPECT_TRUE(std::filesystem::is_directory(data / "zorv"));
    EXPECT_FALSE(app.loadConfiguration());
    EXPECT_FALSE(app.saveConfiguration());
    // The refused save must also leave nothing behind: the folder is there, but no configuration
    // file is in it.
    EXPECT_FALSE(std::filesystem::exists(data / "zorv" / "zorv.json"));
}

}  // namespace
}  // namespace Zorv

namespace Zorv {
namespace {

// The folder is passed in directly, so the user data folder need not be moved and the test has no
// reason to skip.
TEST(ApplicationUserFolder, with_the_configuration_file_enabled_saves_and_reads_it_back) {
    testsupport::TempDir data;
    Application writer(Application::Core{}, ApplicationConfiguration{"zorv", data / "user", false, true});
    writer.userConfig.refreshRateTarget = 144;
    // An assertion that ends the test, because the reader below has nothing to read if the save
    // failed.
    ASSERT_TRUE(writer.saveConfiguration());
    ASSERT_TRUE(std::filesystem::exists(data / "user" / "zorv.json"));

    // A second application with its own configuration object, so the 144 it ends up with has to
    // come from the file and not from the writer's memory.
    Application reader(Application::Core{}, ApplicationConfiguration{"zorv", data / "user", false, true});
    EXPECT_TRUE(reader.loadConfiguration());
    EXPECT_EQ(reader.userConfig.refreshRateTarget, 144);
}

}  // namespace
}  // namespace Zorv
