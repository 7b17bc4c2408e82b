/*
 * Reads and writes the profiles, bindings and controller links of an input store as JSON. Loading
 * first adds the built-in profiles, then applies the file's profiles and last its controller
 * links, since a link names its profile by key and is dropped when that key is not in the store.
 * Bad entries are reported on stderr and skipped or replaced by device defaults one at a time, so
 * a damaged part does not discard the rest. Saving works from one snapshot and writes links by key
 * again. The overloads without a store at the end use the process-wide one.
 */
#include "vantorinput/controls_file.h"

#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>

#include "platform/utf.h"
#include "vantor/json_file.h"
#include "vantorinput/input_store.h"
#include "vantorinput/profiles.h"

namespace vantorinput {

namespace {

using nlohmann::json;

// Lines about what a file holds start with the file they are about.
class Warnings {
public:
    explicit Warnings(std::string source) : source_(std::move(source)) {}
    explicit Warnings(const std::filesystem::path& path) : source_(platform::path_text(path)) {}

    // Messages may quote keys and names from the file, so they pass through platform::log_text
    // before they are printed.
    void operator()(const std::string& message) const {
        std::fprintf(stderr, "[input] %s: %s\n", source_.c_str(), platform::log_text(message).c_str());
    }

private:
    std::string source_;
};

template <typename T>
std::optional<T> read_integer(const json& value) {
    // Unsigned must be tested first, because is_number_integer is also true for unsigned numbers
    // and a value above the int64_t range would not survive the second branch. For a uint32_t,
    // 4294967295 is accepted, while 4294967296, -1 and 1.0 give nothing.
    if (value.is_number_unsigned()) {
        if (const auto number = value.get<uint64_t>(); std::in_range<T>(number)) {
            return static_cast<T>(number);
        }
    } else if (value.is_number_integer()) {
        if (const auto number = value.get<int64_t>(); std::in_range<T>(number)) {
            return static_cast<T>(number);
        }
    }
    return std::nullopt;
}

// The upper bound for types read from a file, which relies on ControllerAnalog being the last
// kind; a kind added after it is refused until this changes.
constexpr uint32_t last_input_type = static_cast<uint32_t>(InputType::ControllerAnalog);

// A binding, or why it cannot be one.
struct ReadBinding {
    std::optional<InputField> field;
    std::string problem;
};

ReadBinding read_binding(const json& value) {
    constexpr const char* malformed = "is not an object with integer \"input_type\" and \"input_id\"";
    if (!value.is_object()) {
        return {std::nullopt, malformed};
    }
    const auto type = value.find("input_type");
    const auto id = value.find("input_id");
    if (type == value.end() || id == value.end()) {
        return {std::nullopt, malformed};
    }
    const auto type_number = read_integer<uint32_t>(*type);
    const auto id_number = read_integer<int32_t>(*id);
    if (!type_number || !id_number) {
        return {std::nullopt, malformed};
    }
    // Saved back, an unknown type would stay in the file for good.
    if (*type_number > last_input_type) {
        return {std::nullopt, "has \"input_type\" " + std::to_string(*type_number) + ", which names no kind of input"};
    }
    // The id is checked for fitting an int32_t and nothing more; ids out of range for their kind
    // read as released in get_input_field_value.
    return {InputField{static_cast<InputType>(*type_number), *id_number}, {}};
}

json write_binding(const InputField& field) {
    json binding = json::object();
    binding["input_id"] = field.input_id;
    // Stored as a number, so reordering InputType would change the meaning of saved files.
    binding["input_type"] = static_cast<uint32_t>(field.input_type);
    return binding;
}

// Any device but Keyboard, None included, is written as Controller.
const char* device_name(InputDevice device) { return device == InputDevice::Keyboard ? "Keyboard" : "Controller"; }

// Missing: no device. "Keyboard": Keyboard. Any other string or value: Controller.
InputDevice read_device(const json& element, const std::string& where, const Warnings& warn) {
    const auto found = element.find("device");
    if (found == element.end()) {
        return InputDevice::None;
    }
    if (!found->is_string()) {
        warn(where + ": \"device\" is not a string; reading it as Controller");
        return InputDevice::Controller;
    }
    const std::string& name = found->get_ref<const std::string&>();
    if (name == "Keyboard") {
        return InputDevice::Keyboard;
    }
    if (name != "Controller") {
        warn(where + ": \"device\" \"" + name + "\" names no device; reading it as Controller");
    }
    return InputDevice::Controller;
}

// A missing member gives an empty string silently and a wrong type gives one with a warning;
// load_input_profiles then skips a profile whose key or name is empty.
std::string read_text(const json& element, const char* member, const std::string& where, const Warnings& warn) {
    const auto found = element.find(member);
    if (found == element.end()) {
        return {};
    }
    if (!found->is_string()) {
        warn(where + ": \"" + member + "\" is not a string");
        return {};
    }
    return found->get<std::string>();
}

bool read_flag(const json& element, const char* member, const std::string& where, const Warnings& warn) {
    const auto found = element.find(member);
    if (found == element.end()) {
        return false;
    }
    if (!found->is_boolean()) {
        warn(where + ": \"" + member + "\" is not a boolean; using false");
        return false;
    }
    return found->get<bool>();
}

void reset_to_device_defaults(InputStore& store, int32_t profile, InputDevice device) {
    for (std::size_t i = 0; i < game_input_count; ++i) {
        store.reset_input_binding(profile, device, static_cast<GameInput>(i));
    }
}

// get_input_profile yields nothing for an unknown index, and the label then shows an empty key.
std::string profile_label(const InputStore& store, int32_t profile) {
    const auto record = store.get_input_profile(profile);
    return "profile \"" + (record ? record->key : std::string()) + "\"";
}

// All five members must be present and valid, or there is no identity. The hash is not looked for,
// since make_controller_guid computes it again from the numbers.
std::optional<ControllerGuid> read_identity(const json& guid) {
    const auto serial = guid.find("serial");
    if (serial == guid.end() || !serial->is_string()) {
        return std::nullopt;
    }
    std::optional<uint32_t> numbers[4];
    const char* names[4] = {"vendor", "product", "version", "crc16"};
    for (int i = 0; i < 4; ++i) {
        if (const auto found = guid.find(names[i]); found != guid.end()) {
            numbers[i] = read_integer<uint32_t>(*found);
        }
        if (!numbers[i]) {
            return std::nullopt;
        }
    }
    return make_controller_guid(serial->get<std::string>(), *numbers[0], *numbers[1], *numbers[2], *numbers[3]);
}

// The profiles must already be in the store, because links are resolved by key here. A missing
// member or an unknown profile skips the entry without a warning; a member of the wrong type is
// reported.
void load_controllers(InputStore& store, const json& controllers, const Warnings& warn) {
    for (std::size_t i = 0; i < controllers.size(); ++i) {
        const json& element = controllers[i];
        const std::string where = "controller " + std::to_string(i);
        if (!element.is_object()) {
            warn(where + " is not an object; skipped");
            continue;
        }
        const auto guid = element.find("guid");
        const auto profile = element.find("profile");
        if (guid == element.end() || profile == element.end()) {
            continue;
        }
        if (!guid->is_object() || !profile->is_string()) {
            warn(where + ": \"guid\" is not an object or \"profile\" not a string; skipped");
            continue;
        }
        const int32_t index = store.find_input_profile(profile->get<std::string>());
        if (index == no_profile) {
            continue;
        }
        const auto identity = read_identity(*guid);
        if (!identity) {
            warn(where + ": \"guid\" lacks a text \"serial\" or a 32-bit unsigned number; skipped");
            continue;
        }
        store.add_known_controller(*identity, index);
    }
}

}  // namespace

bool read_json_file(const std::filesystem::path& path, json& value) {
    return vantor::read_json_file(path, "[input]", "using the default bindings", {}, value);
}

bool write_json_file(const std::filesystem::path& path, const json& value) {
    // A controller serial or a key from a caller may hold bytes that are not UTF-8.
    return vantor::write_json_file(path, value);
}

namespace {

// Returns false, with nothing changed, when the value is not an object or lacks the member, and
// load_input_profiles then resets the profile. Otherwise it returns true, and each input has been
// handled on its own: a valid array sets its slots, anything else falls through to the device
// defaults.
bool read_profile_mappings(InputStore& store, const json& object, int32_t profile, InputDevice device,
                           const char* member, const Warnings& warn) {
    if (!object.is_object()) {
        return false;
    }
    const auto found = object.find(member);
    if (found == object.end()) {
        return false;
    }
    const json& mappings = *found;
    // No return here: the loop below then looks up no names and gives every input its defaults.
    if (!mappings.is_object()) {
        warn(profile_label(store, profile) + ": \"" + member + "\" is not an object; using the defaults");
    }
    for (std::size_t i = 0; i < game_input_count; ++i) {
        const auto input = static_cast<GameInput>(i);
        const char* name = get_game_input_json_name(input);
        if (mappings.is_object()) {
            if (const auto slots = mappings.find(name); slots != mappings.end()) {
                if (slots->is_array()) {
                    ReadBinding read[2];
                    // An input has two slots, so further array entries are ignored.
                    const std::size_t count = std::min<std::size_t>(2, slots->size());
                    const ReadBinding* bad = nullptr;
                    // Both entries are read before either is stored, so one bad entry sends the
                    // whole input to its defaults instead of mixing the two. The first problem
                    // found is the one reported.
                    for (std::size_t j = 0; j < count; ++j) {
                        read[j] = read_binding((*slots)[j]);
                        bad = bad != nullptr || read[j].field ? bad : &read[j];
                    }
                    if (bad == nullptr) {
                        // Slots past the array's end keep their bindings.
                        for (std::size_t j = 0; j < count; ++j) {
                            store.set_input_binding(profile, input, j, *read[j].field);
                        }
                        // Skips the defaults below. An empty array also ends here, with count 0,
                        // and leaves both slots as they were.
                        continue;
                    }
                    warn(profile_label(store, profile) + ": a binding of \"" + name + "\" " + bad->problem +
                         "; using the defaults");
                } else {
                    warn(profile_label(store, profile) + ": \"" + name + "\" is not an array; using the defaults");
                }
            }
        }
        // Reached when the input is absent, not an array or has a bad entry. A device with a
        // single default sets slot 0 and leaves slot 1 alone.
        const std::vector<InputField>& defaults = store.defaults().get(device, input);
        for (std::size_t j = 0; j < std::min<std::size_t>(2, defaults.size()); ++j) {
            store.set_input_binding(profile, input, j, defaults[j]);
        }
    }
    return true;
}

}  // namespace

bool load_profile_mappings(InputStore& store, const json& object, int32_t profile, InputDevice device,
                           const char* member) {
    // No path is known here, so warnings carry a general label.
    return read_profile_mappings(store, object, profile, device, member, Warnings{std::string{"controls file"}});
}

// Returns true when the file was taken in its full form or as the version-less one, and false when
// it could not be read or lacks a profiles or controllers array. False does not mean an untouched
// store: the built-ins have their bindings by then, and profiles read before a missing controllers
// array stay.
bool load_input_profiles(InputStore& store, const std::filesystem::path& path) {
    store.add_builtin_profiles();
    const int32_t keyboard_sp = store.get_sp_keyboard_profile_index();
    const int32_t controller_sp = store.get_sp_controller_profile_index();

    json root;
    const Warnings warn{path};
    if (!read_json_file(path, root)) {
        reset_to_device_defaults(store, keyboard_sp, InputDevice::Keyboard);
        reset_to_device_defaults(store, controller_sp, InputDevice::Controller);
        return false;
    }

    // Only the presence of version matters; its value is not compared. A root that is not an
    // object also comes here, where both reads fail and both profiles get their defaults.
    if (!root.is_object() || !root.contains("version")) {
        // The version-less form holds only the two single-player profiles.
        if (!read_profile_mappings(store, root, keyboard_sp, InputDevice::Keyboard, "keyboard", warn)) {
            reset_to_device_defaults(store, keyboard_sp, InputDevice::Keyboard);
        }
        if (!read_profile_mappings(store, root, controller_sp, InputDevice::Controller, "controller", warn)) {
            reset_to_device_defaults(store, controller_sp, InputDevice::Controller);
        }
        return true;
    }

    // A file that lacks a built-in profile must still leave it usable: Toggle Menu and Accept
    // would otherwise be unbound.
    bool keyboard_sp_read = false;
    bool controller_sp_read = false;
    const auto reset_unread_builtins = [&] {
        if (!keyboard_sp_read) {
            reset_to_device_defaults(store, keyboard_sp, InputDevice::Keyboard);
        }
        if (!controller_sp_read) {
            reset_to_device_defaults(store, controller_sp, InputDevice::Controller);
        }
    };

    const auto profiles = root.find("profiles");
    if (profiles == root.end() || !profiles->is_array()) {
        if (profiles != root.end()) {
            warn("\"profiles\" is not an array; using the default bindings");
        }
        reset_unread_builtins();
        return false;
    }
    for (std::size_t i = 0; i < profiles->size(); ++i) {
        const json& element = (*profiles)[i];
        const std::string where = "profile " + std::to_string(i);
        if (!element.is_object()) {
            warn(where + " is not an object; skipped");
            continue;
        }
        const std::string key = read_text(element, "key", where, warn);
        const std::string name = read_text(element, "name", where, warn);
        const InputDevice device = read_device(element, where, warn);
        const bool custom = read_flag(element, "custom", where, warn);
        // These three are required; an entry that lacks one is skipped, with no warning when the
        // member is simply absent.
        if (key.empty() || name.empty() || device == InputDevice::None) {
            continue;
        }
        // A key already in the store (a built-in, or a repeat in the file) keeps its name, device
        // and custom flag; only its bindings are read again.
        const int32_t index = store.add_input_profile(key, name, device, custom);
        if (!read_profile_mappings(store, element, index, device, "mappings", warn)) {
            reset_to_device_defaults(store, index, device);
        }
        // A profile whose mappings were missing counts as read too, as it has just received its
        // defaults.
        keyboard_sp_read = keyboard_sp_read || index == keyboard_sp;
        controller_sp_read = controller_sp_read || index == controller_sp;
    }
    // Runs after the loop, as any entry in it may be the one that supplies a built-in.
    reset_unread_builtins();

    const auto controllers = root.find("controllers");
    if (controllers == root.end() || !controllers->is_array()) {
        if (controllers != root.end()) {
            warn("\"controllers\" is not an array; no controller links read");
        }
        return false;
    }
    load_controllers(store, *controllers, warn);
    return true;
}

bool save_input_profiles(const InputStore& store, const std::filesystem::path& path) {
    // Profiles and links come from the same snapshot, so the profile indices in the links match
    // the list being written, and later changes to the store do not affect the file.
    const InputStoreSnapshot snapshot = store.snapshot();

    json profiles = json::array();
    for (const InputProfile& profile : snapshot.profiles) {
        json mappings = json::object();
        for (std::size_t i = 0; i < game_input_count; ++i) {
            const auto& slots = profile.mappings[i];
            mappings[get_game_input_json_name(static_cast<GameInput>(i))] =
                json::array({write_binding(slots[0]), write_binding(slots[1])});
        }
        json element = json::object();
        element["custom"] = profile.custom;
        element["device"] = device_name(profile.device);
        element["key"] = profile.key;
        element["mappings"] = std::move(mappings);
        element["name"] = profile.name;
        profiles.push_back(std::move(element));
    }

    json controllers = json::array();
    for (const ControllerEntry& entry : snapshot.controllers) {
        if (entry.profile_index < 0 || static_cast<std::size_t>(entry.profile_index) >= snapshot.profiles.size()) {
            continue;  // a link to no profile could not be read back
        }
        json guid = json::object();
        guid["crc16"] = entry.guid.crc16;
        guid["product"] = entry.guid.product;
        guid["serial"] = entry.guid.serial;
        guid["vendor"] = entry.guid.vendor;
        guid["version"] = entry.guid.version;
        json element = json::object();
        element["guid"] = std::move(guid);
        // The key is saved rather than the index, because an index is just a position in this list
        // and may differ after the next load.
        element["profile"] = snapshot.profiles[entry.profile_index].key;
        controllers.push_back(std::move(element));
    }

    json root = json::object();
    root["controllers"] = std::move(controllers);
    root["profiles"] = std::move(profiles);
    // Without this member load_input_profiles would take the file for the version-less form and
    // look for keyboard and controller at the top level.
    root["version"] = controls_file_version;
    return write_json_file(path, root);
}

bool load_input_profiles(const std::filesystem::path& path) { return load_input_profiles(input_store(), path); }

bool save_input_profiles(const std::filesystem::path& path) { return save_input_profiles(input_store(), path); }

bool load_profile_mappings(const json& object, int32_t profile, InputDevice device, const char* member) {
    return load_profile_mappings(input_store(), object, profile, device, member);
}

}  // namespace vantorinput
