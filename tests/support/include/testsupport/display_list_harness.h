#pragma once

// Running display lists in tests: a console memory, the renderer state with its processor and a
// ring of workloads, the neighbours' fakes, microcodes the database is taught in the test, and a
// way to install a GBI family without identifying a microcode.
//
// The fakes are neutral: the port's values are those of a game that shows nothing special
// (flags off, factor 1, full brightness), the texture cache knows no texture (slot 0, scale 1),
// the emulator and user configurations are the default ones, no enhancement is on, there are no presets and the debugger is never
// paused.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

#include "testsupport/gbi_encoders.h"
#include "testsupport/physical_rdram.h"
#include "zorv/display_list_processor.h"
#include "zorv/gbi_database.h"
#include "zorv/port_values.h"
#include "zorv/present_queue.h"
#include "zorv/renderer_settings.h"
#include "zorv/state.h"
#include "zorv/texture_cache_lookup.h"
#include "zorv/user_configuration.h"
#include "zorv/workload_queue.h"

namespace testsupport {

// The port's values, set by the test; what the renderer publishes back is kept.
class FakePort final : public Zorv::PortValues {
public:
    bool get_view_flag() const override { return viewFlag; }
    bool get_race_flag() const override { return raceFlag; }
    bool get_card_box_flag() const override { return cardBoxFlag; }
    double get_viewport_scale_x() const override { return viewportScaleX; }
    double get_viewport_scale_y() const override { return viewportScaleY; }
    // The whole native screen: coordinates pass unchanged.
    std::int32_t map_x_to_viewport(std::int32_t x) const override { return x; }
    std::int32_t map_y_to_viewport(std::int32_t y) const override { return y; }
    float to_viewport_x(float x) const override { return x; }
    float to_viewport_y(float y) const override { return y; }
    float get_draw_distance_factor() const override { return drawDistanceFactor; }
    void publish_draw_distance_values(float m22, float m32) override { publishedDrawDistance = {m22, m32}; }
    void publish_view_pair(float scaleZ, float translateZ) override { publishedViewPair = {scaleZ, translateZ}; }
    bool get_view_values(std::array<float, 5>& out) const override {
        out = viewValues;
        return viewValuesValid;
    }
    bool get_motion_blur_camera(std::array<double, 3>& out) const override {
        out = motionBlurCamera;
        return motionBlurCameraValid;
    }
    float get_blend_amount() const override { return blendAmount; }
    bool original_frame_rate_only() const override { return originalFrameRateOnly; }

    bool viewFlag = false;
    bool raceFlag = false;
    bool cardBoxFlag = false;
    double viewportScaleX = 1.0;
    double viewportScaleY = 1.0;
    float drawDistanceFactor = 1.0f;
    std::array<float, 5> viewValues = {};
    bool viewValuesValid = false;
    std::array<double, 3> motionBlurCamera = {};
    bool motionBlurCameraValid = false;
    float blendAmount = 1.0f;
    bool originalFrameRateOnly = false;
    std::array<float, 2> publishedDrawDistance = {};
    std::array<float, 2> publishedViewPair = {};
};

// Binds the process to a fake for the scope's lifetime.
class PortBinding {
public:
    explicit PortBinding(Zorv::PortValues& values) { Zorv::bindPort(&values); }
    ~PortBinding() { Zorv::bindPort(nullptr); }
    PortBinding(const PortBinding&) = delete;
    PortBinding& operator=(const PortBinding&) = delete;
};

// A texture cache that holds nothing.
class FakeTextureCache final : public Zorv::TextureCacheLookup {
public:
    bool useTexture(std::uint64_t, std::uint64_t, Zorv::TextureUse& out) override {
        useCount++;
        out = {};
        return false;
    }
    bool hasReplacementHash(std::uint64_t) override { return false; }

    std::uint32_t useCount = 0;
};

// Synthetic segment bytes: `size` bytes from a seed, different for every seed.
void writeSegment(PhysicalRdram& rdram, std::uint32_t offset, std::uint32_t size, std::uint32_t seed);
// The one-shot XXH3-64 of `size` host bytes at the offset, as the database hashes a prefix.
std::uint64_t prefixHash(PhysicalRdram& rdram, std::uint32_t offset, std::uint32_t size);
// A database row for the segment at the offset, naming these microcodes; an empty list is a
// measuring row (its hash all ones).
Zorv::GBIDatabaseEntry databaseRow(PhysicalRdram& rdram, std::uint32_t offset, std::uint32_t size,
                                   std::span<const std::string_view> names);
inline Zorv::GBIDatabaseEntry databaseRow(PhysicalRdram& rdram, std::uint32_t offset, std::uint32_t size,
                                          std::initializer_list<std::string_view> names) {
    return databaseRow(rdram, offset, size, std::span<const std::string_view>(names.begin(), names.size()));
}

// A microcode the database is taught: synthetic text and data segments and a row for each.
struct Microcode {
    std::uint32_t textAddress = 0;
    std::uint32_t dataAddress = 0;
};
Microcode teachMicrocode(PhysicalRdram& rdram, std::string_view name, std::uint32_t textAddress,
                         std::uint32_t dataAddress, std::uint32_t textSize = 0x1000, std::uint32_t dataSize = 0x800);
// The same over a game's console memory (the addresses physical all the same).
Microcode teachMicrocode(Rdram& memory, std::string_view name, std::uint32_t textAddress, std::uint32_t dataAddress,
                         std::uint32_t textSize = 0x1000, std::uint32_t dataSize = 0x800);

// The renderer state over a fresh console memory, with its processor and workload ring, the fake
// port bound. The MI interrupt register and the runtime's interrupt checks are recorded.
class DisplayListHarness {
public:
    DisplayListHarness();
    ~DisplayListHarness();

    // Installs a family's GBI as a task start would, without a microcode to identify.
    void useFamily(Zorv::GBIFamily family);
    // Writes the commands at the offset and runs them as a task.
    void run(std::uint32_t address, std::span<const GBICommand> commands);

    Zorv::Workload& workload() { return state.currentWorkload(); }

    // How often the state called the runtime's interrupt check since construction.
    static inline std::uint32_t interruptChecks = 0;

    PhysicalRdram rdram;
    std::uint32_t miIntr = 0;
    FakePort port;
    FakeTextureCache textureCache;
    Zorv::EmulatorConfiguration emulatorConfig;
    Zorv::UserConfiguration userConfig;
    // Not started: presents are queued and never consumed.
    Zorv::PresentQueue presentQueue;
    Zorv::WorkloadQueue workloadQueue;
    Zorv::DisplayListProcessor processor;
    Zorv::State state;

private:
    PortBinding portBinding_{port};
};

}  // namespace testsupport
