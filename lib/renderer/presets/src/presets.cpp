/*
 * Reads and writes the scene, material, light and draw-call presets as JSON. Each preset handles
 * the shared "enabled" first and then its own keys, mostly through visit functions that pass each
 * field to a Reader or a Writer. Missing keys take default values, a few required ones make
 * readJson return false, and values of the wrong type raise the library's errors. Draw-call
 * presets are accepted in two forms but written in the newer one.
 */
#include "zorv/presets.h"

#include <nlohmann/json.hpp>

using nlohmann::json;

namespace Zorv {

namespace {

// A keyed read of something that is not an object raises the library's own error, as value()
// does, before the key is looked for.
const json* findMember(const json& object, const char* key) {
    if (!object.is_object()) (void)object.value(key, false);
    // The result points into `object` and lasts as long as that member does. A key that is present
    // with a null value still counts as found.
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// Elements by position through the library, so that a short array or a non-array raises its
// errors; elements past the last one read are ignored.
Vector3 readVector(const json& object, const char* key, Vector3 absent) {
    const json* value = findMember(object, key);
    // The absent value replaces a missing key, not a malformed one.
    if (value == nullptr) return absent;
    return {value->at(0).get<float>(), value->at(1).get<float>(), value->at(2).get<float>()};
}

Vector4 readVector(const json& object, const char* key, Vector4 absent) {
    const json* value = findMember(object, key);
    if (value == nullptr) return absent;
    return {value->at(0).get<float>(), value->at(1).get<float>(), value->at(2).get<float>(), value->at(3).get<float>()};
}

// The element order here must stay the order in which readVector takes them.
json vectorJson(Vector3 v) { return json::array({v.x, v.y, v.z}); }
json vectorJson(Vector4 v) { return json::array({v.x, v.y, v.z, v.w}); }

// Each record's fields in one table of (key, member), read with their absent values and written
// by the same list, so the two forms cannot drift apart.
template <class Record, class Visit>
void visitMaterial(Record& m, Visit&& visit) {
    // Record is deduced as const when writing, so one list serves both directions. The third
    // argument must have exactly the field's type, because the visitors deduce a single type from
    // both: 0 instead of 0u for a uint32_t would not compile. These values also repeat the
    // initialisers in MaterialDescription; change both together, or a missing key will differ from
    // a fresh record.
    visit("rspLightDiffuseMix", m.rspLightDiffuseMix, 0.0f);
    visit("ignoreNormalFactor", m.ignoreNormalFactor, 0.0f);
    visit("uvDetailScale", m.uvDetailScale, 0.0f);
    visit("reflectionFactor", m.reflectionFactor, 0.0f);
    visit("reflectionFresnelFactor", m.reflectionFresnelFactor, 0.0f);
    visit("roughnessFactor", m.roughnessFactor, 0.0f);
    visit("refractionFactor", m.refractionFactor, 0.0f);
    visit("shadowCatcherFactor", m.shadowCatcherFactor, 0.0f);
    visit("specularColor", m.specularColor, Vector3{1.0f, 1.0f, 1.0f});
    visit("specularExponent", m.specularExponent, 1.0f);
    visit("solidAlphaMultiplier", m.solidAlphaMultiplier, 1.0f);
    visit("shadowAlphaMultiplier", m.shadowAlphaMultiplier, 1.0f);
    visit("depthOrderBias", m.depthOrderBias, 0.0f);
    visit("depthDecalBias", m.depthDecalBias, 0.0f);
    visit("shadowRayBias", m.shadowRayBias, 0.0f);
    visit("selfLight", m.selfLight, Vector3{});
    visit("lightGroupMaskBits", m.lightGroupMaskBits, 0u);
    visit("diffuseColorMix", m.diffuseColorMix, Vector4{});
    // Without this key no bit is set, so the fields above are read but none is marked for use.
    visit("enabledAttributes", m.enabledAttributes, 0u);
}

template <class Record, class Visit>
void visitLight(Record& l, Visit&& visit) {
    // Covers what lies inside a light's "description"; its name and "enabled" sit beside that
    // object and are handled by PresetLights. The values repeat the initialisers in
    // LightDescription.
    visit("position", l.position, Vector3{});
    visit("direction", l.direction, Vector3{0.0f, -10.0f, 0.0f});
    visit("diffuseColor", l.diffuseColor, Vector3{1.0f, 1.0f, 1.0f});
    visit("attenuationRadius", l.attenuationRadius, 500.0f);
    visit("pointRadius", l.pointRadius, 5.0f);
    visit("spotFalloffCosine", l.spotFalloffCosine, 1.0f);
    visit("spotMaxCosine", l.spotMaxCosine, 1.0f);
    visit("specularColor", l.specularColor, Vector3{0.5f, 0.5f, 0.5f});
    visit("shadowOffset", l.shadowOffset, 5.0f);
    visit("attenuationExponent", l.attenuationExponent, 1.0f);
    visit("flickerIntensity", l.flickerIntensity, 0.0f);
    visit("groupBits", l.groupBits, 1u);
}

template <class Record, class Visit>
void visitScene(Record& s, Visit&& visit) {
    // These keys lie directly in the preset's object, next to "enabled", not in a nested
    // description.
    visit("estimateAmbientLight", s.estimateAmbientLight, true);
    visit("ambientLightIntensity", s.ambientLightIntensity, 0.03f);
    visit("ambientBaseColor", s.ambientBaseColor, Vector3{});
    visit("ambientNoGIColor", s.ambientNoGIColor, Vector3{});
    visit("eyeLightDiffuseColor", s.eyeLightDiffuseColor, Vector3{});
    visit("eyeLightSpecularColor", s.eyeLightSpecularColor, Vector3{});
    visit("giDiffuseStrength", s.giDiffuseStrength, 0.0f);
    visit("giBackgroundStrength", s.giBackgroundStrength, 0.0f);
    visit("tonemapExposure", s.tonemapExposure, 0.0f);
    visit("tonemapWhite", s.tonemapWhite, 0.0f);
    visit("tonemapBlack", s.tonemapBlack, 0.0f);
    visit("minLuminance", s.minLuminance, 0.0f);
    visit("luminanceRange", s.luminanceRange, 0.0f);
    visit("lumaUpdateTime", s.lumaUpdateTime, 0.0f);
}

// The material preset's own keys after "description".
template <class Record, class Visit>
void visitMaterialPreset(Record& m, Visit&& visit) {
    // Read from the preset's own object, so these keys cannot clash with those inside
    // "description".
    visit("lightPresetName", m.lightPresetName, std::string());
    visit("lightPrimColorTint", m.lightPrimColorTint, 0.0f);
    visit("lightPrimAlphaAttenuation", m.lightPrimAlphaAttenuation, 0.0f);
    visit("lightEnvColorTint", m.lightEnvColorTint, 0.0f);
    visit("lightEnvAlphaAttenuation", m.lightEnvAlphaAttenuation, 0.0f);
    visit("lightScale", m.lightScale, 1.0f);
    visit("interpolationEnabled", m.interpolationEnabled, true);
}

// Reads every field of a record from `object`, each with its absent value.
struct Reader {
    // Borrowed, so a Reader must not outlive the json it was made from; here each one lives for a
    // single visit.
    const json& object;

    template <class T>
    void operator()(const char* key, T& field, const T& absent) const {
        // Vectors are stored as arrays and need readVector; the other types are converted by the
        // library, so an integer 1 reads into a float as 1.0.
        if constexpr (std::is_same_v<T, Vector3> || std::is_same_v<T, Vector4>) {
            field = readVector(object, key, absent);
        } else {
            field = object.value(key, absent);
        }
    }
};

// Writes every field; vectors and floats as floating-point numbers, the words as unsigned.
struct Writer {
    // The visit changes this json in place. Keys it does not name are left as they were.
    json& object;

    // The absent value is ignored: fields at their default are written too, so a saved preset
    // keeps its values even if the defaults change later.
    template <class T>
    void operator()(const char* key, const T& field, const T&) const {
        if constexpr (std::is_same_v<T, Vector3> || std::is_same_v<T, Vector4>) {
            object[key] = vectorJson(field);
        } else {
            object[key] = field;
        }
    }
};

// Accepts older and newer spellings, testing textures and combiner words separately, so a key may
// mix them. Fields not found stay zero.
DrawCallKey readKey(const json& object) {
    DrawCallKey key;
    if (findMember(object, "textureHashes") != nullptr) {
        // The older form hashed textures another way: all ones matches no draw call with a texture.
        key.tmemHashes.fill(DrawCallKey::noTextureMatch);
    } else {
        // Fewer than eight hashes leave the remaining positions zero, and those past the eighth
        // are ignored.
        const auto hashes = object.value("tmemHashes", std::vector<uint64_t>());
        for (size_t i = 0; i < hashes.size() && i < DrawCallKey::hashCount; i++) key.tmemHashes[i] = hashes[i];
    }
    if (findMember(object, "combine") != nullptr) {
        // The low half is combineL and the high half combineH: 0x0000000500000003 gives 3 and 5.
        const uint64_t combine = object.value("combine", uint64_t{0});
        key.combineL = static_cast<uint32_t>(combine);
        key.combineH = static_cast<uint32_t>(combine >> 32);
    } else {
        key.combineL = object.value("combineL", 0u);
        key.combineH = object.value("combineH", 0u);
    }
    key.otherModeL = object.value("otherModeL", 0u);
    key.otherModeH = object.value("otherModeH", 0u);
    key.geometryMode = object.value("geometryMode", 0u);
    return key;
}

// Writes the newer spelling whichever one was read. zeroTail is left out because it has to stay
// zero for hashing.
json keyJson(const DrawCallKey& key) {
    // The library makes an object from a list of pairs whose first elements are strings.
    return {{"tmemHashes", key.tmemHashes}, {"combineL", key.combineL},     {"combineH", key.combineH},
            {"otherModeL", key.otherModeL}, {"otherModeH", key.otherModeH}, {"geometryMode", key.geometryMode}};
}

// A missing word masks out all its bits, and a missing "attribute" selects no test. The values are
// positional and must follow the member order of DrawCallMask.
DrawCallMask readMask(const json& object) {
    return {object.value("otherModeL", 0u), object.value("otherModeH", 0u), object.value("geometryMode", 0u),
            object.value("attribute", uint64_t{0})};
}

json maskJson(const DrawCallMask& mask) {
    return {{"otherModeL", mask.otherModeL},
            {"otherModeH", mask.otherModeH},
            {"geometryMode", mask.geometryMode},
            {"attribute", mask.attribute}};
}

}  // namespace

// A preset that does not say whether it is enabled is read as disabled.
bool PresetBase::readJson(const json& object) {
    enabled = object.value("enabled", false);
    return true;
}

bool PresetBase::writeJson(json& object) const {
    // A null json becomes an object at this first keyed write, so callers may pass a fresh one.
    object["enabled"] = enabled;
    return true;
}

bool PresetScene::readJson(const json& object) {
    if (!PresetBase::readJson(object)) return false;
    visitScene(*this, Reader{object});
    return true;
}

bool PresetScene::writeJson(json& object) const {
    if (!PresetBase::writeJson(object)) return false;
    visitScene(*this, Writer{object});
    return true;
}

// A missing "description" stops the read before any material field is touched; one that is not an
// object raises an error instead.
bool PresetMaterial::readJson(const json& object) {
    if (!PresetBase::readJson(object)) return false;
    const json* descriptionJson = findMember(object, "description");
    if (descriptionJson == nullptr) return false;
    visitMaterial(description, Reader{*descriptionJson});
    visitMaterialPreset(*this, Reader{object});
    return true;
}

bool PresetMaterial::writeJson(json& object) const {
    if (!PresetBase::writeJson(object)) return false;
    // Replaces whatever "description" held before. The reference is finished with before more keys
    // are added to `object`.
    json& descriptionJson = object["description"] = json::object();
    visitMaterial(description, Writer{descriptionJson});
    visitMaterialPreset(*this, Writer{object});
    return true;
}

// Adds to the lights already held instead of clearing them first, so reading into a filled preset
// merges the two sets by name.
bool PresetLights::readJson(const json& object) {
    if (!PresetBase::readJson(object)) return false;
    const json* lightsJson = findMember(object, "lights");
    if (lightsJson == nullptr) return false;
    // Elements are handled in stored order, which is what lets a later one win. An element that is
    // not an object raises an error instead of being skipped.
    for (const json& element : *lightsJson) {
        const json* name = findMember(element, "name");
        const json* descriptionJson = findMember(element, "description");
        const json* enabledJson = findMember(element, "enabled");
        if (name == nullptr || descriptionJson == nullptr || enabledJson == nullptr) continue;
        auto lightName = name->get<std::string>();
        if (lightName.empty()) continue;
        // Filled completely before it is stored, so an error in a description leaves no half-read
        // light in the map.
        LightEntry entry;
        visitLight(entry.description, Reader{*descriptionJson});
        entry.enabled = enabledJson->get<bool>();
        lights.insert_or_assign(std::move(lightName), entry);
    }
    return true;
}

bool PresetLights::writeJson(json& object) const {
    if (!PresetBase::writeJson(object)) return false;
    json& lightsJson = object["lights"] = json::array();
    // The map iterates by name, so lights are written in name order whatever order they were read
    // in.
    for (const auto& [name, entry] : lights) {
        json descriptionJson = json::object();
        visitLight(entry.description, Writer{descriptionJson});
        lightsJson.push_back({{"name", name}, {"description", std::move(descriptionJson)}, {"enabled", entry.enabled}});
    }
    return true;
}

// The older "filter" takes precedence: when it is present, "key" and "mask" are not looked at.
bool PresetDrawCall::readJson(const json& object) {
    if (!PresetBase::readJson(object)) return false;
    if (const json* filterJson = findMember(object, "filter")) {
        filter = readKey(*filterJson);
        // The older form compared every bit of the words; its test bits are a signed 32-bit
        // number, widened with its sign.
        const auto tests = filterJson->value("enabledAttributes", int32_t{0});
        // An "enabledAttributes" of 384 has bits 7 and 8 set and so selects the combiner and
        // texture tests; -1 widens to all 64 bits set.
        mask = {~0u, ~0u, ~0u, static_cast<uint64_t>(static_cast<int64_t>(tests))};
    } else {
        const json* keyJson = findMember(object, "key");
        const json* maskJson = findMember(object, "mask");
        // With neither object present the filter is all zeros and the mask selects no test, so the
        // preset accepts any key.
        filter = keyJson != nullptr ? readKey(*keyJson) : DrawCallKey{};
        mask = maskJson != nullptr ? readMask(*maskJson) : DrawCallMask{};
    }
    materialPresetName = object.value("materialPresetName", std::string());
    return true;
}

// A preset read from the older form is saved with its full word masks and widened test bits
// spelled out. Pass an object without a "filter" member, as readJson would prefer that to the
// "key" written here.
bool PresetDrawCall::writeJson(json& object) const {
    if (!PresetBase::writeJson(object)) return false;
    object["key"] = keyJson(filter);
    object["mask"] = maskJson(mask);
    object["materialPresetName"] = materialPresetName;
    return true;
}

}  // namespace Zorv
