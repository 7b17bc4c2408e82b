// How the runtime's graphics configuration becomes the renderer's user configuration, and the
// scale the context reports.

#include <gtest/gtest.h>

#include "halvane/renderer_context.h"
#include "zorv/zorv_context.h"

namespace vantorui::renderer {
namespace {

using Zorv::UserConfiguration;

// Sets just the two options that decide the multipliers. The other fields keep their defaults, so
// a case in the table below differs from the next by res and ds alone.
halvane::renderer::GraphicsConfig resolution(uint32_t res, uint32_t ds) {
    halvane::renderer::GraphicsConfig config;
    config.res_option = res;
    config.ds_option = ds;
    return config;
}

// In Manual mode the figures fit (res + 1) times ds, with a ds of 0 counted as 1: res 1 and ds 2
// give 2 * 2 = 4.0 with a downsample of 2, while res 0 and ds 0 give 1.0 and 1. With res 2 the
// window decides the scale, so ds 4 is ignored and the downsample goes back to 1.
TEST(GraphicsConfigMapping, resolution_options_set_the_multipliers) {
    struct Case {
        uint32_t res;
        uint32_t ds;
        UserConfiguration::Resolution mode;
        double multiplier;
        int32_t downsample;
    };
    // The multiplier before the mapping is 7: WindowIntegerScale keeps it.
    for (const Case& c : {Case{1, 0, UserConfiguration::Resolution::Manual, 2.0, 1},
                          Case{0, 3, UserConfiguration::Resolution::Manual, 3.0, 3},
                          Case{1, 2, UserConfiguration::Resolution::Manual, 4.0, 2},
                          Case{0, 0, UserConfiguration::Resolution::Manual, 1.0, 1},
                          Case{2, 4, UserConfiguration::Resolution::WindowIntegerScale, 7.0, 1}}) {
        UserConfiguration user;
        // Starts from a value that no Manual case expects, so a mapping that failed to write the
        // multiplier would show up as 7.
        user.resolutionMultiplier = 7.0;
        map_graphics_config(resolution(c.res, c.ds), user, false);
        EXPECT_EQ(user.resolution, c.mode) << c.res << " " << c.ds;
        EXPECT_EQ(user.resolutionMultiplier, c.multiplier) << c.res << " " << c.ds;
        EXPECT_EQ(user.downsampleMultiplier, c.downsample) << c.res << " " << c.ds;
        EXPECT_EQ(user.displayBuffering, 1);
    }
}

// One user object goes through all three mappings, so each call has to overwrite what the one
// before it left. Option 0 comes last, which means Original must replace Expand rather than merely
// survive as an initial value.
TEST(GraphicsConfigMapping, hud_placement_16_9_is_exact_in_double_precision) {
    halvane::renderer::GraphicsConfig config;
    UserConfiguration user;
    config.hr_option = 1;
    map_graphics_config(config, user, false);
    EXPECT_EQ(user.extAspectRatio, UserConfiguration::AspectRatio::Manual);
    // EXPECT_EQ compares doubles without a tolerance. The literal is the double nearest to 16/9,
    // so a ratio worked out in float and then widened would fail here.
    EXPECT_EQ(user.extAspectTarget, 1.7777777777777777);
    // The default target is a different double, which proves that the mapping wrote the target and
    // did not leave the default in place.
    EXPECT_NE(user.extAspectTarget, UserConfiguration::defaultAspectTarget);
    config.hr_option = 2;
    map_graphics_config(config, user, false);
    EXPECT_EQ(user.extAspectRatio, UserConfiguration::AspectRatio::Expand);
    config.hr_option = 0;
    map_graphics_config(config, user, false);
    EXPECT_EQ(user.extAspectRatio, UserConfiguration::AspectRatio::Original);
}

TEST(GraphicsConfigMapping, copies_the_plain_options_and_maps_colour_and_api) {
    halvane::renderer::GraphicsConfig config;
    config.ar_option = 2;
    config.msaa_option = 1;
    config.rr_option = 2;
    config.rr_manual_value = 144;
    UserConfiguration user;
    using Format = UserConfiguration::InternalColorFormat;
    // Indexed by hpfb_option. The last entry is the raw number 3, so the mapping must pass that
    // value through as it is and not clamp it or turn it into Automatic.
    const Format formats[] = {Format::Automatic, Format::High, Format::Standard, static_cast<Format>(3)};
    for (uint32_t hpfb = 0; hpfb < 4; hpfb++) {
        config.hpfb_option = hpfb;
        map_graphics_config(config, user, false);
        EXPECT_EQ(user.internalColorFormat, formats[hpfb]) << hpfb;
    }
    // These fields come from options that stay the same through the loop, so checking them once
    // after the last mapping is enough.
    EXPECT_EQ(user.aspectRatio, UserConfiguration::AspectRatio::Manual);
    EXPECT_EQ(user.antialiasing, UserConfiguration::Antialiasing::MSAA2X);
    EXPECT_EQ(user.refreshRate, UserConfiguration::RefreshRate::Manual);
    EXPECT_EQ(user.refreshRateTarget, 144);

    using API = UserConfiguration::GraphicsAPI;
    // Indexed by api_option. The fifth entry covers a number past the known APIs: 4 must become
    // Automatic.
    const API apis[] = {API::Automatic, API::D3D12, API::Vulkan, API::Metal, API::Automatic};
    for (uint32_t api = 0; api < 5; api++) {
        config.api_option = api;
        // Put back on each round, because the mapping with true at the end of the previous round
        // has overwritten it. The call with false must then leave Metal alone whatever api_option
        // says.
        user.graphicsAPI = API::Metal;
        map_graphics_config(config, user, false);
        EXPECT_EQ(user.graphicsAPI, API::Metal) << "only creation maps the API";
        map_graphics_config(config, user, true);
        EXPECT_EQ(user.graphicsAPI, apis[api]) << api;
    }
}

// The way back from the table in the test above: the number given for an API is the api_option
// that selects it, so the two directions must be changed together.
TEST(GraphicsConfigMapping, the_runtime_numbers_apis_from_automatic) {
    using API = UserConfiguration::GraphicsAPI;
    EXPECT_EQ(runtime_graphics_api(API::D3D12), 1u);
    EXPECT_EQ(runtime_graphics_api(API::Vulkan), 2u);
    EXPECT_EQ(runtime_graphics_api(API::Metal), 3u);
    EXPECT_EQ(runtime_graphics_api(API::Automatic), 0u);
}

TEST(GraphicsConfigMapping, records_differ_in_any_of_their_eleven_fields) {
    const halvane::renderer::GraphicsConfig base;
    EXPECT_TRUE(same_graphics_config(base, base));
    // Alters one field in a copy of the defaults and reports whether the comparison notices. It
    // relies on the new value differing from the default, so a field whose default became 1 would
    // need another value here. A field added to the record needs its own line below.
    auto changed = [&](auto change) {
        halvane::renderer::GraphicsConfig other = base;
        change(other);
        return !same_graphics_config(base, other);
    };
    EXPECT_TRUE(changed([](auto& c) { c.developer_mode = true; }));
    EXPECT_TRUE(changed([](auto& c) { c.res_option = 1; }));
    EXPECT_TRUE(changed([](auto& c) { c.wm_option = 1; }));
    EXPECT_TRUE(changed([](auto& c) { c.hr_option = 1; }));
    EXPECT_TRUE(changed([](auto& c) { c.api_option = 1; }));
    EXPECT_TRUE(changed([](auto& c) { c.ar_option = 1; }));
    EXPECT_TRUE(changed([](auto& c) { c.msaa_option = 1; }));
    EXPECT_TRUE(changed([](auto& c) { c.rr_option = 1; }));
    EXPECT_TRUE(changed([](auto& c) { c.hpfb_option = 1; }));
    EXPECT_TRUE(changed([](auto& c) { c.rr_manual_value = 1; }));
    EXPECT_TRUE(changed([](auto& c) { c.ds_option = 1; }));
}

// The window figures fit the height divided by 240 and rounded up, with 1 as the least: 1080 / 240
// = 4.5 gives 5, 241 gives 2, and a height of 0 still gives 1.
TEST(ResolutionScale, follows_the_resolution_mode) {
    UserConfiguration user;
    user.resolution = UserConfiguration::Resolution::WindowIntegerScale;
    EXPECT_EQ(resolution_scale(user, 1080), 5.0f);
    EXPECT_EQ(resolution_scale(user, 240), 1.0f);
    EXPECT_EQ(resolution_scale(user, 241), 2.0f);
    EXPECT_EQ(resolution_scale(user, 0), 1.0f);
    user.resolution = UserConfiguration::Resolution::Manual;
    user.resolutionMultiplier = 3.0;
    // Manual takes the multiplier and ignores the height, which would have given 5 here.
    EXPECT_EQ(resolution_scale(user, 1080), 3.0f);
    user.resolution = UserConfiguration::Resolution::Original;
    // The multiplier is still 3.0 at this point, so Original has to ignore it as well as the
    // height.
    EXPECT_EQ(resolution_scale(user, 1080), 1.0f);
}

}  // namespace
}  // namespace vantorui::renderer
