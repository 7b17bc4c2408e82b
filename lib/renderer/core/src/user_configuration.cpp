/*
 * Holds the renderer's settings to their ranges and moves them to and from JSON. One list of keys
 * and fields drives both directions, and the type of a field picks its conversion. `read` parses a
 * stream and hands the "configuration" object to `fromJson`, which starts from the defaults;
 * `write` wraps the result of `toJson` under the same key. Neither reading nor writing applies the
 * ranges, so `validate` has to run after a read wherever they matter.
 */
#include "zorv/user_configuration.h"

#include <algorithm>
#include <cstdio>
#include <istream>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/json_depth.h"
#include "platform/utf.h"

#if defined(_WIN32)
#include "platform/dynamic_library.h"
#endif

namespace Zorv {

namespace {

using json = nlohmann::json;
using Configuration = UserConfiguration;

// The JSON strings of each enumeration, indexed by value.
constexpr std::string_view graphicsAPINames[] = {"D3D12", "Vulkan", "Metal", "Automatic"};
constexpr std::string_view resolutionNames[] = {"Original", "WindowIntegerScale", "Manual"};
constexpr std::string_view antialiasingNames[] = {"None", "MSAA2X", "MSAA4X", "MSAA8X"};
constexpr std::string_view filteringNames[] = {"Nearest", "Linear", "AntiAliasedPixelScaling"};
constexpr std::string_view aspectRatioNames[] = {"Original", "Expand", "Manual"};
constexpr std::string_view upscale2DNames[] = {"Original", "ScaledOnly", "All"};
constexpr std::string_view refreshRateNames[] = {"Original", "Display", "Manual"};
constexpr std::string_view internalColorFormatNames[] = {"Standard", "High", "Automatic"};
constexpr std::string_view hardwareResolveNames[] = {"Disabled", "Enabled", "Automatic"};

// The argument only selects the overload; its value is not used. The size of a table is also the
// range that `clampEnum` allows, so a new enumerator needs its row here before it can be stored or
// pass validation.
std::span<const std::string_view> namesOf(Configuration::GraphicsAPI) { return graphicsAPINames; }
std::span<const std::string_view> namesOf(Configuration::Resolution) { return resolutionNames; }
std::span<const std::string_view> namesOf(Configuration::Antialiasing) { return antialiasingNames; }
std::span<const std::string_view> namesOf(Configuration::Filtering) { return filteringNames; }
std::span<const std::string_view> namesOf(Configuration::AspectRatio) { return aspectRatioNames; }
std::span<const std::string_view> namesOf(Configuration::Upscale2D) { return upscale2DNames; }
std::span<const std::string_view> namesOf(Configuration::RefreshRate) { return refreshRateNames; }
std::span<const std::string_view> namesOf(Configuration::InternalColorFormat) { return internalColorFormatNames; }
std::span<const std::string_view> namesOf(Configuration::HardwareResolve) { return hardwareResolveNames; }

// Every field with its key, for the reader and the writer alike.
template <class Record, class Visitor>
void forEachField(Record& c, Visitor&& visit) {
    // These keys are the file format. If one is renamed, the value under the old key is ignored
    // and the field keeps its default.
    visit("graphicsAPI", c.graphicsAPI);
    visit("resolution", c.resolution);
    visit("displayBuffering", c.displayBuffering);
    visit("antialiasing", c.antialiasing);
    visit("resolutionMultiplier", c.resolutionMultiplier);
    visit("downsampleMultiplier", c.downsampleMultiplier);
    visit("filtering", c.filtering);
    visit("aspectRatio", c.aspectRatio);
    visit("aspectTarget", c.aspectTarget);
    visit("extAspectRatio", c.extAspectRatio);
    visit("extAspectTarget", c.extAspectTarget);
    visit("upscale2D", c.upscale2D);
    visit("threePointFiltering", c.threePointFiltering);
    visit("refreshRate", c.refreshRate);
    visit("refreshRateTarget", c.refreshRateTarget);
    visit("internalColorFormat", c.internalColorFormat);
    visit("hardwareResolve", c.hardwareResolve);
    visit("idleWorkActive", c.idleWorkActive);
    visit("developerMode", c.developerMode);
}

// A value outside the table is written as the first row's string.
template <class Enum>
json enumToJson(Enum value) {
    const auto names = namesOf(value);
    const auto index = static_cast<std::underlying_type_t<Enum>>(value);
    // The sign is tested before the cast, since a negative index would turn into a huge `size_t`.
    const bool known = index >= 0 && static_cast<std::size_t>(index) < names.size();
    return std::string(names[known ? static_cast<std::size_t>(index) : 0]);
}

// An unknown string, or a value that is not a string, reads as the first row.
template <class Enum>
Enum enumFromJson(const json& value) {
    const auto names = namesOf(Enum{});
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        for (std::size_t i = 0; i < names.size(); i++) {
            // The match is exact, including case: "vulkan" is not "Vulkan" and falls through to
            // the first row, which for the graphics API is D3D12 and not Automatic.
            if (text == names[i]) return static_cast<Enum>(i);
        }
    }
    return static_cast<Enum>(0);
}

const json& requireNumber(const json& value) {
    if (!value.is_number()) {
        // Throwing the library's own exception type lets the handler in `read` treat a wrong type
        // just like a syntax error.
        throw json::type_error::create(302, std::string("type must be number, but is ") + value.type_name(), &value);
    }
    return value;
}

// Any JSON number, a fractional one truncated. Numbers beyond 32 bits saturate instead of
// wrapping, so that `validate` clamps them like every other out-of-range value.
int32_t integerFromJson(const json& value) {
    constexpr auto lowest = std::numeric_limits<int32_t>::min();
    constexpr auto highest = std::numeric_limits<int32_t>::max();
    requireNumber(value);
    // Unsigned has to be tested first, because `is_number_integer` is true for unsigned numbers
    // too. Read as `int64_t`, 18446744073709551615 would become -1; here it gives 2147483647.
    if (value.is_number_unsigned()) {
        return static_cast<int32_t>(std::min<uint64_t>(value.get<uint64_t>(), highest));
    }
    if (value.is_number_integer()) {
        return static_cast<int32_t>(std::clamp<int64_t>(value.get<int64_t>(), lowest, highest));
    }
    // The clamp comes before the cast because converting a double outside the `int32_t` range is
    // undefined. 2.9 gives 2 and 1e12 gives 2147483647.
    return static_cast<int32_t>(std::clamp(value.get<double>(), double{lowest}, double{highest}));
}

template <class Field>
json fieldToJson(const Field& field) {
    if constexpr (std::is_enum_v<Field>) {
        return enumToJson(field);
    } else {
        return field;
    }
}

template <class Field>
void fieldFromJson(const json& value, Field& field) {
    if constexpr (std::is_enum_v<Field>) {
        field = enumFromJson<Field>(value);
    } else if constexpr (std::is_same_v<Field, bool>) {
        // Strict: a number such as 1 is not accepted for a boolean and throws a type error.
        field = value.get<bool>();
    } else if constexpr (std::is_same_v<Field, double>) {
        field = requireNumber(value).get<double>();
    } else {
        // A field of a new type stops the build here until it is given a conversion of its own.
        static_assert(std::is_same_v<Field, int32_t>);
        field = integerFromJson(value);
    }
}

template <class Enum>
void clampEnum(Enum& value) {
    // Unlike the JSON conversions, which fall back to the first row, this takes the nearest end: a
    // value past the table becomes the last row, a negative one the first.
    const auto highest = static_cast<int32_t>(namesOf(value).size()) - 1;
    value = static_cast<Enum>(std::clamp(static_cast<int32_t>(value), 0, highest));
}

#if defined(_WIN32)
// Wine's ntdll exports its version; Vulkan then runs better than its translated Direct3D 12.
bool runningUnderWine() {
    // The lookup runs once, on the first call, and later calls reuse its answer.
    static const bool wine = [] {
        platform::DynamicLibrary ntdll;
        return ntdll.load("ntdll.dll") && ntdll.symbol("wine_get_version") != nullptr;
    }();
    return wine;
}
#endif

}  // namespace

void UserConfiguration::validate() {
    clampEnum(graphicsAPI);
    clampEnum(resolution);
    displayBuffering = displayBuffering > 0 ? 1 : 0;
    clampEnum(antialiasing);
    resolutionMultiplier = std::clamp(resolutionMultiplier, 0.0, 32.0);
    downsampleMultiplier = std::clamp(downsampleMultiplier, 1, 32);
    clampEnum(filtering);
    clampEnum(aspectRatio);
    // The lower bound is the float 0.1 widened to double, slightly above the double 0.1, so a
    // target of exactly 0.1 is raised by a tiny amount.
    aspectTarget = std::clamp(aspectTarget, static_cast<double>(0.1f), 100.0);
    clampEnum(extAspectRatio);
    extAspectTarget = std::clamp(extAspectTarget, static_cast<double>(0.1f), 100.0);
    clampEnum(upscale2D);
    clampEnum(refreshRate);
    refreshRateTarget = std::clamp(refreshRateTarget, 10, 1000);
    clampEnum(internalColorFormat);
    clampEnum(hardwareResolve);
    // Runs after the clamp, so the check sees a real enumerator. A stored Metal becomes Automatic,
    // which `resolveGraphicsAPI` turns into a concrete choice.
    if (!isGraphicsAPISupported(graphicsAPI)) graphicsAPI = GraphicsAPI::Automatic;
}

UserConfiguration::GraphicsAPI UserConfiguration::resolveGraphicsAPI(GraphicsAPI api) {
    if (api != GraphicsAPI::Automatic) return api;
#if defined(_WIN32)
    return runningUnderWine() ? GraphicsAPI::Vulkan : GraphicsAPI::D3D12;
#else
    return GraphicsAPI::Vulkan;
#endif
}

bool UserConfiguration::isGraphicsAPISupported(GraphicsAPI api) { return api != GraphicsAPI::Metal; }

uint32_t UserConfiguration::msaaSampleCount() const { return sampleCountFromAntialiasing(antialiasing); }

uint32_t UserConfiguration::sampleCountFromAntialiasing(Antialiasing antialiasing) {
    switch (antialiasing) {
        case Antialiasing::MSAA2X:
            return 2;
        case Antialiasing::MSAA4X:
            return 4;
        case Antialiasing::MSAA8X:
            return 8;
        // None lands here, as would a value outside the enumeration: one sample per pixel.
        default:
            return 1;
    }
}

nlohmann::json UserConfiguration::toJson() const {
    json object = json::object();
    forEachField(*this, [&object](const char* key, const auto& field) { object[key] = fieldToJson(field); });
    return object;
}

// Starting from the defaults means that an absent key gives the default and not the value held
// before. An exception from a field leaves the fields before it already filled in; `read` answers
// that by resetting everything.
void UserConfiguration::fromJson(const nlohmann::json& object) {
    *this = UserConfiguration();
    forEachField(*this, [&object](const char* key, auto& field) {
        // The lookup on a const object requires the key to exist, hence the test. `contains` is
        // false for anything but an object, so {"configuration": 5} yields the defaults without an
        // error.
        if (object.contains(key)) fieldFromJson(object[key], field);
    });
}

bool UserConfiguration::read(std::istream& stream) {
    const std::string text{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
    // Checked on the raw text, before the parser builds a tree from it.
    if (platform::json_nests_deeper_than(text)) {
        std::fprintf(stderr, "JSON parsing error: the file %s\n", std::string(platform::json_too_deep_problem).c_str());
        *this = UserConfiguration();
        return false;
    }
    try {
        const json root = json::parse(text);
        // An object without the key counts as a successful read of the defaults. Empty text, by
        // contrast, is a parse error and returns false.
        if (root.is_object() && !root.contains("configuration")) {
            *this = UserConfiguration();
        } else {
            // A root that is not an object makes `at` throw the library's type error.
            fromJson(root.at("configuration"));
        }
    } catch (const json::exception& error) {
        // The library's message quotes the bytes it stopped at.
        std::fprintf(stderr, "JSON parsing error: %s\n", platform::log_text(error.what()).c_str());
        *this = UserConfiguration();
        // One field of the wrong type ends up here as well, so it discards the whole
        // configuration, not just that field.
        return false;
    }
    return !stream.bad();
}

bool UserConfiguration::write(std::ostream& stream) const {
    json root = json::object();
    root["configuration"] = toJson();
    stream << root.dump(4) << '\n';
    // Flushing first lets an error that shows only when the buffer is written out reach the test
    // below.
    stream.flush();
    return !stream.bad();
}

}  // namespace Zorv
