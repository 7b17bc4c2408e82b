#pragma once

// The base of every renderer preset: a named set of renderer settings applied on top of what the
// game's display lists ask for. Each preset has an `enabled` flag and a JSON form.
//
// Reading raises nlohmann-json's own exceptions for values of the wrong type (a number that is a
// string, a vector that is too short, a keyed read of something that is not an object); no preset
// catches them, the caller decides. A missing key takes a fixed default, and `readJson` returns
// false only when a key the preset cannot do without is missing.

#include <nlohmann/json_fwd.hpp>

namespace Zorv {

struct PresetBase {
    PresetBase() = default;
    PresetBase(const PresetBase&) = default;
    PresetBase& operator=(const PresetBase&) = default;
    virtual ~PresetBase() = default;

    // Reads "enabled" (false when absent). Fields not read keep their values.
    virtual bool readJson(const nlohmann::json& json);
    // Fills the given object; always succeeds.
    virtual bool writeJson(nlohmann::json& json) const;

    bool operator==(const PresetBase&) const = default;

    bool enabled = false;
};

}  // namespace Zorv
