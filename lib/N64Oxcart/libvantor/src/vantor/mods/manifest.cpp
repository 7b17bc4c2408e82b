/*
 * Turns the JSON text of a mod's manifest into a ModManifest and, when the caller passes a store,
 * fills that store with the mod's config options and their rules. parse_mod_manifest reads the
 * keys in a fixed order and stops at the first problem, returning a ModOpenError and usually
 * naming the key or text at fault in error_param. Lookups of typed keys go through Fields, which
 * ties an object to the errors its missing or mistyped keys cause. After a failure the manifest
 * and the store may be partly filled, so neither should be used.
 */
#include "vantor/mods/manifest.h"

#include <array>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "platform/json_depth.h"
#include "vantor/config/config.h"
#include "vantor/file_io.h"
#include "vantor/mods/file_handle.h"
#include "vantor/mods/mod_list.h"

namespace vantor::mods {

ModManifest::ModManifest() = default;
ModManifest::~ModManifest() = default;
ModManifest::ModManifest(ModManifest&&) noexcept = default;
ModManifest& ModManifest::operator=(ModManifest&&) noexcept = default;

namespace {

using config::ConfigOption;
using config::ConfigOptionType;
using nlohmann::json;
using enum ModOpenError;

// describe_mod_open_error uses the numeric value of a ModOpenError as the index, so the texts must
// stay in the order of the enum, and a new error needs its text at the same place.
constexpr std::array<std::string_view, 21> open_error_texts{
    "Good",
    "Mod does not exist",
    "Mod is not a file or folder",
    "Error reading mod file(s)",
    "Mod is an invalid zip file",
    "Mod is missing a mod.json",
    "Failed to parse mod's mod.json",
    "Mod's mod.json has an invalid schema",
    "Incorrect type for field in mod.json",
    "Missing required field in config schema in mod.json",
    "Incorrect type for field in config schema in mod.json",
    "Invalid default for option in config schema in mod.json",
    "Invalid version string in mod.json",
    "Invalid minimum vantor version string in mod.json",
    "Invalid dependency string in mod.json",
    "Missing required field in mod.json",
    "Duplicate mod found",
    "Mod is for a different game",
    "Invalid disable option dependency in mod.json",
    "Invalid hidden option dependency in mod.json",
    "Duplicate enum strings found in mod.json (enum strings are case insensitive)",
};

// The option type names of "config_schema", exactly as written.
constexpr std::array<std::pair<std::string_view, ConfigOptionType>, 4> option_types{{
    {"Enum", ConfigOptionType::Enum},
    {"Number", ConfigOptionType::Number},
    {"String", ConfigOptionType::String},
    {"Bool", ConfigOptionType::Bool},
}};

std::optional<ConfigOptionType> find_option_type(std::string_view name) {
    for (const auto& [type_name, type] : option_types) {
        // The match is exact, so "enum" or "Boolean" finds nothing and read_option refuses the
        // option.
        if (type_name == name) {
            return type;
        }
    }
    return std::nullopt;
}

// What a key may hold. `integer` is narrower than `number`: 3 is both, 3.0 is only a number.
enum class Kind { string, boolean, number, integer, array, object };

template <typename T>
constexpr Kind kind_of() {
    if constexpr (std::is_same_v<T, std::string>) {
        return Kind::string;
    } else if constexpr (std::is_same_v<T, bool>) {
        return Kind::boolean;
    } else {
        // Depends on T, so it fires only when Fields::get is used with a type other than string,
        // bool or double. Supporting another type means adding a branch above.
        static_assert(std::is_same_v<T, double>);
        return Kind::number;
    }
}

bool is_kind(const json& value, Kind kind) {
    switch (kind) {
        case Kind::string:
            return value.is_string();
        case Kind::boolean:
            return value.is_boolean();
        case Kind::number:
            return value.is_number();
        case Kind::integer:
            // True for signed and unsigned integers alike, which is why read_number_data has to
            // tell the two apart itself.
            return value.is_number_integer();
        case Kind::array:
            return value.is_array();
        case Kind::object:
            return value.is_object();
    }
    return false;
}

// A member of an object; nothing for a value that is not an object.
const json* member(const json& object, const char* key) {
    if (!object.is_object()) {
        return nullptr;
    }
    const auto found = object.find(key);
    // Points into the parsed document, so the result must not outlive it. A key whose value is
    // JSON null counts as present and gives a pointer, not nullptr.
    return found == object.end() ? nullptr : &*found;
}

// The keys of one object (the manifest or one option) and what a missing or mistyped key costs.
class Fields {
public:
    // Keeps references to the object and to error_param, so both must outlive the Fields made from
    // them.
    Fields(const json& object, ModOpenError missing, ModOpenError wrong_type, std::string& error_param)
        : object_(object), missing_(missing), wrong_type_(wrong_type), error_param_(error_param) {}

    ModOpenError fail(ModOpenError error, std::string_view param) const {
        // Allowed in a const method because the member is a reference: the caller's string
        // changes, not this object.
        error_param_ = param;
        return error;
    }

    // The value of `key` when it is of `kind`; null when the key is absent, which fails only when
    // it is required.
    ModOpenError find(const char* key, Kind kind, bool required, const json*& value) const {
        // `value` is set on every path, and it is non-null only when the key exists with the right
        // kind. Callers may therefore test the pointer alone.
        value = member(object_, key);
        if (value == nullptr) {
            return required ? fail(missing_, key) : Good;
        }
        // A JSON null ends up here as a wrong type, even for an optional key; leaving the key out
        // is the only way to get the default.
        if (!is_kind(*value, kind)) {
            // Without this reset, get() would try to convert a value of the wrong kind, and the
            // JSON library throws on that.
            value = nullptr;
            return fail(wrong_type_, key);
        }
        return Good;
    }

    // Leaves `out` as it was when the key is absent.
    template <typename T>
    ModOpenError get(const char* key, bool required, T& out) const {
        const json* value = nullptr;
        const ModOpenError error = find(key, kind_of<T>(), required, value);
        // Tests the pointer and not the error, because an absent optional key returns Good with no
        // value to read.
        if (value != nullptr) {
            out = value->get<T>();
        }
        return error;
    }

    // A version text; `invalid` with the text as parameter when Version::from_string refuses it.
    ModOpenError get_version(const char* key, ModOpenError invalid, Version& out) const {
        std::string text;
        // The key is required here, so an absent version gives the missing-field error and
        // `invalid` is kept for text that is present but malformed.
        if (const ModOpenError error = get(key, true, text); error != Good) {
            return error;
        }
        return Version::from_string(text, out) ? Good : fail(invalid, text);
    }

private:
    const json& object_;
    ModOpenError missing_;
    ModOpenError wrong_type_;
    std::string& error_param_;
};

// Pairs the top-level object with the manifest errors; option_fields does the same for one config
// option, so the same lookup reports which level was wrong.
Fields manifest_fields(const json& object, std::string& error_param) {
    return Fields{object, MissingManifestField, IncorrectManifestFieldType, error_param};
}

Fields option_fields(const json& object, std::string& error_param) {
    return Fields{object, MissingConfigSchemaField, IncorrectConfigSchemaType, error_param};
}

ModOpenError read_enum_data(const Fields& fields, config::EnumOptionData& data) {
    const json* options = nullptr;
    if (const ModOpenError error = fields.find("options", Kind::array, false, options); error != Good) {
        return error;
    }
    // "options" may be left out. The list of choices then stays empty, and a "default" that is
    // given cannot match and fails further down.
    if (options != nullptr) {
        std::vector<std::string> keys;
        if (!read_string_array(*options, keys)) {
            return fields.fail(IncorrectConfigSchemaType, "options");
        }
        for (std::string& key : keys) {
            // The value of a choice is its position in the list: "Low", "Medium", "High" become 0,
            // 1 and 2. Reordering the strings in a manifest therefore changes what a number means.
            const auto value = static_cast<std::uint32_t>(data.choices.size());
            // Compares with the choices added so far, so it is the later of two clashing strings
            // that fails.
            if (!config::check_enum_choice(data.choices, key, value)) {
                return fields.fail(DuplicateEnumStrings, "options");
            }
            // Copied before `key` is moved from on the next line; key and display name start out
            // equal.
            std::string name = key;
            data.choices.push_back({value, std::move(key), std::move(name)});
        }
    }
    const json* default_value = nullptr;
    if (const ModOpenError error = fields.find("default", Kind::string, false, default_value); error != Good) {
        return error;
    }
    if (default_value != nullptr) {
        const std::size_t choice = config::find_enum_choice(data.choices, default_value->get_ref<const std::string&>());
        // find_enum_choice reports no match as the size of the list, so this test has to come
        // before the list is indexed.
        if (choice == data.choices.size()) {
            return fields.fail(InvalidConfigSchemaDefault, "default");
        }
        // The default is kept as the number of the choice, not as its text: "High" in Low, Medium,
        // High is stored as 2.
        data.default_value = data.choices[choice].value;
    }
    return Good;
}

ModOpenError read_number_data(const Fields& fields, config::NumberOptionData& data) {
    // Keys that are absent leave the values NumberOptionData starts with, as get() writes only
    // what it finds.
    for (const auto& [key, target] :
         {std::pair<const char*, double*>{"min", &data.min}, std::pair<const char*, double*>{"max", &data.max},
          std::pair<const char*, double*>{"step", &data.step}}) {
        if (const ModOpenError error = fields.get(key, false, *target); error != Good) {
            return error;
        }
    }
    const json* precision = nullptr;
    if (const ModOpenError error = fields.find("precision", Kind::integer, false, precision); error != Good) {
        return error;
    }
    if (precision != nullptr) {
        // The low 32 bits, whether the file wrote a signed or an unsigned integer.
        const auto bits = precision->is_number_unsigned() ? precision->get<std::uint64_t>()
                                                          : static_cast<std::uint64_t>(precision->get<std::int64_t>());
        // Narrowing by way of unsigned keeps the low bits for either sign: -1 stays -1, and
        // 4294967298, which is 2 to the power of 32 plus 2, becomes 2.
        data.precision = static_cast<std::int32_t>(static_cast<std::uint32_t>(bits));
    }
    if (const ModOpenError error = fields.get("percent", false, data.percent); error != Good) {
        return error;
    }
    return fields.get("default", false, data.default_value);
}

// One element of "options", checked in full.
ModOpenError read_option(const json& element, std::string& error_param, ConfigOption& option) {
    // An element that is not an object needs no check of its own: member() finds nothing in it, so
    // the required "id" is reported as missing.
    const Fields fields = option_fields(element, error_param);
    for (const auto& [key, required, target] :
         {std::tuple<const char*, bool, std::string*>{"id", true, &option.id},
          std::tuple<const char*, bool, std::string*>{"name", true, &option.name},
          std::tuple<const char*, bool, std::string*>{"description", false, &option.description}}) {
        if (const ModOpenError error = fields.get(key, required, *target); error != Good) {
            return error;
        }
    }
    std::string type_name;
    if (const ModOpenError error = fields.get("type", true, type_name); error != Good) {
        return error;
    }
    const std::optional<ConfigOptionType> type = find_option_type(type_name);
    if (!type) {
        return fields.fail(IncorrectConfigSchemaType, "type");
    }
    option.type = *type;
    option.hidden = false;

    // Each case stores the alternative of option.data that belongs to option.type. read_rule
    // relies on this pairing when it takes the choices of an enum option with std::get.
    switch (*type) {
        case ConfigOptionType::Enum: {
            config::EnumOptionData data;
            const ModOpenError error = read_enum_data(fields, data);
            // Stored even when reading failed; read_config_schema drops the option on an error, so
            // a half-read one does not reach the store.
            option.data = std::move(data);
            return error;
        }
        case ConfigOptionType::Number: {
            config::NumberOptionData data;
            const ModOpenError error = read_number_data(fields, data);
            option.data = data;
            return error;
        }
        case ConfigOptionType::String: {
            config::StringOptionData data;
            const ModOpenError error = fields.get("default", false, data.default_value);
            option.data = std::move(data);
            return error;
        }
        case ConfigOptionType::Bool: {
            config::BoolOptionData data;
            const ModOpenError error = fields.get("default", false, data.default_value);
            option.data = data;
            return error;
        }
    }
    return Good;
}

// Selects the key, the error and the Config method in read_rule; the two rules are otherwise read
// alike.
enum class RuleKind { disabled, hidden };

// The "disabled_from" or "hidden_from" rule of one (already checked) option, added to `config`.
ModOpenError read_rule(const json& element, RuleKind kind, const config::ConfigSchema& schema, config::Config& config,
                       std::string& error_param) {
    const char* key = kind == RuleKind::disabled ? "disabled_from" : "hidden_from";
    const ModOpenError invalid =
        kind == RuleKind::disabled ? InvalidDisableOptionDependency : InvalidHiddenOptionDependency;
    const json* rule = member(element, key);
    if (rule == nullptr) {
        return Good;
    }
    // A rule that is not an object gives null for both members and so fails the check below.
    const json* other_id = member(*rule, "id");
    const json* matches = member(*rule, "matches");
    const auto other = other_id != nullptr && other_id->is_string()
                           ? schema.id_to_index.find(other_id->get_ref<const std::string&>())
                           : schema.id_to_index.end();
    // Covers an "id" that is absent, not a string or not the name of an option, as well as a
    // missing "matches".
    if (other == schema.id_to_index.end() || matches == nullptr) {
        error_param = key;
        return invalid;
    }

    const ConfigOption& controlling = schema.options[other->second];
    std::vector<config::ConfigValue> values;
    // The controlling option decides the form of "matches": one boolean for Bool, an array of
    // strings for Enum. For Number and String options, or a form that does not fit, `values` stays
    // empty and the rule is refused.
    if (controlling.type == ConfigOptionType::Bool && matches->is_boolean()) {
        values.emplace_back(matches->get<bool>());
    } else if (controlling.type == ConfigOptionType::Enum) {
        const auto& choices = std::get<config::EnumOptionData>(controlling.data).choices;
        std::vector<std::string> words;
        read_string_array(*matches, words);
        // The values end at the first word that names no choice.
        for (const std::string& word : words) {
            // With the choices Low and High, matching High, Mid, Low keeps just the value 1. With
            // Mid in first place nothing is kept and the rule is invalid.
            const std::size_t choice = config::find_enum_choice(choices, word);
            if (choice == choices.size()) {
                break;
            }
            values.emplace_back(choices[choice].value);
        }
    }
    if (values.empty()) {
        error_param = key;
        return invalid;
    }

    // member() cannot return null here: read_option has already required a string "id" of this
    // element.
    const std::string& option_id = member(element, "id")->get_ref<const std::string&>();
    if (kind == RuleKind::disabled) {
        config.add_disabled_from_rule(option_id, other->first, std::move(values));
    } else {
        config.add_hidden_from_rule(option_id, other->first, std::move(values));
    }
    return Good;
}

ModOpenError read_config_schema(const Fields& fields, std::string& error_param, config::Config* config) {
    const json* schema = nullptr;
    if (const ModOpenError error = fields.find("config_schema", Kind::object, false, schema);
        error != Good || schema == nullptr) {
        return error;
    }
    const json* options = member(*schema, "options");
    // The schema as a whole is optional, but once it is there it must have "options". An empty
    // array is accepted and adds nothing.
    if (options == nullptr) {
        return fields.fail(MissingConfigSchemaField, "options");
    }
    if (!options->is_array()) {
        return fields.fail(IncorrectManifestFieldType, "options");
    }

    for (const json& element : *options) {
        ConfigOption option;
        if (const ModOpenError error = read_option(element, error_param, option); error != Good) {
            return error;
        }
        // Without a store the options are still checked in full and then dropped.
        if (config != nullptr) {
            config->add_option(std::move(option));
        }
    }
    // Rules need the option index of the store, so a caller that passes no store gets no check of
    // "disabled_from" or "hidden_from".
    if (config == nullptr) {
        return Good;
    }

    // Rules may name any option, also a later one, so they are read once all are in the store.
    const config::ConfigSchema store_schema = config->get_schema();
    for (const json& element : *options) {
        // For each option the disabled rule is read first, so it is the one reported when both are
        // invalid.
        for (const RuleKind kind : {RuleKind::disabled, RuleKind::hidden}) {
            if (const ModOpenError error = read_rule(element, kind, store_schema, *config, error_param);
                error != Good) {
                return error;
            }
        }
    }
    return Good;
}

// Called once for the required and once for the optional dependencies; both go into the same list
// and differ only in the `optional` flag.
ModOpenError read_dependencies(const Fields& fields, const char* key, bool optional, ModManifest& manifest) {
    const json* list = nullptr;
    if (const ModOpenError error = fields.find(key, Kind::array, false, list); error != Good || list == nullptr) {
        return error;
    }
    std::vector<std::string> texts;
    if (!read_string_array(*list, texts)) {
        return fields.fail(IncorrectManifestFieldType, key);
    }
    for (const std::string& text : texts) {
        ModDependency dependency;
        if (!parse_dependency_string(text, dependency)) {
            return fields.fail(InvalidDependencyString, text);
        }
        dependency.optional = optional;
        // Must come before the push, while the size is still the index of the new entry, and
        // before mod_id is moved away. A repeated id stays in the list twice, but the table keeps
        // its first index; required ones are read first, so they win over optional ones.
        manifest.dependencies_by_id.try_emplace(dependency.mod_id, manifest.dependencies.size());
        manifest.dependencies.push_back(std::move(dependency));
    }
    return Good;
}

ModOpenError read_native_libraries(const Fields& fields, ModManifest& manifest) {
    const json* libraries = nullptr;
    if (const ModOpenError error = fields.find("native_libraries", Kind::object, false, libraries);
        error != Good || libraries == nullptr) {
        return error;
    }
    // Iterates in the sorted key order of nlohmann::json, not in the order of the file: libraries
    // written as "b", "a" are stored as "a", "b".
    for (const auto& [name, functions] : libraries->items()) {
        NativeLibraryManifest library{name, {}};
        if (!read_string_array(functions, library.function_names)) {
            return fields.fail(IncorrectManifestFieldType, "native_libraries");
        }
        manifest.native_libraries.push_back(std::move(library));
    }
    return Good;
}

bool is_identifier_start(char c) { return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// Digits count only after the first character. The explicit ASCII ranges keep the result
// independent of the locale.
bool is_identifier_char(char c) { return is_identifier_start(c) || (c >= '0' && c <= '9'); }

bool is_dependency_id(std::string_view id) {
    // These two are accepted whole although neither is an identifier. Otherwise "my_mod2" passes,
    // while "2mod", "my-mod" and an empty id fail.
    if (id == "*" || id == ".") {
        return true;
    }
    if (id.empty() || !is_identifier_start(id.front())) {
        return false;
    }
    for (const char c : id.substr(1)) {
        if (!is_identifier_char(c)) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string describe_mod_open_error(ModOpenError error) {
    const auto code = static_cast<std::int32_t>(error);
    // Codes without a text fall through to the numbered message: the table holds 0 to 20, so 21
    // gives "Unknown mod opening error: 21".
    if (code >= 0 && static_cast<std::size_t>(code) < open_error_texts.size()) {
        return std::string{open_error_texts[static_cast<std::size_t>(code)]};
    }
    return "Unknown mod opening error: " + std::to_string(code);
}

bool is_valid_mod_id(std::string_view id) {
    // The order matters, since front() may only be called on a non-empty id. The dot rules refuse
    // ".mod" and "a..b" but let "a.b" through.
    return is_plain_file_name(id) && id.front() != '.' && id.find("..") == std::string_view::npos;
}

bool parse_dependency_string(std::string_view text, ModDependency& out) {
    // Splits at the first colon: "base:1.2.0" gives the id "base" and the version 1.2.0. With no
    // colon the whole text is the id and the version stays as a default Version.
    const std::size_t colon = text.find(':');
    const std::string_view id = text.substr(0, colon);
    Version version;
    if (!is_dependency_id(id) ||
        (colon != std::string_view::npos && !Version::from_string(text.substr(colon + 1), version))) {
        return false;
    }
    // Written only after id and version have both passed, so a refused text leaves `out`
    // unchanged.
    out.mod_id = id;
    out.version = std::move(version);
    return true;
}

ModOpenError parse_mod_manifest(ModManifest& manifest, std::span<const std::uint8_t> bytes, std::string& error_param,
                                config::Config* config) {
    // Nesting is checked on the raw bytes, before a document is built from them.
    if (platform::json_nests_deeper_than({reinterpret_cast<const char*>(bytes.data()), bytes.size()})) {
        error_param = "mod.json " + std::string{platform::json_too_deep_problem};
        return FailedToParseManifest;
    }
    // With exceptions off, malformed text yields a discarded value instead of a throw. Comments in
    // the JSON count as malformed.
    const json document = json::parse(bytes.begin(), bytes.end(), nullptr, /*allow_exceptions=*/false,
                                      /*ignore_comments=*/false);
    if (document.is_discarded()) {
        return FailedToParseManifest;
    }
    // Well-formed JSON whose top level is an array or a plain value gets the schema error, not the
    // parse error.
    if (!document.is_object()) {
        return InvalidManifestSchema;
    }
    const Fields fields = manifest_fields(document, error_param);

    std::string game_id;
    if (const ModOpenError error = fields.get("game_id", true, game_id); error != Good) {
        return error;
    }
    // The manifest names one game as a string, but game_ids is a list; whatever it held before is
    // replaced.
    manifest.game_ids = {std::move(game_id)};

    if (const ModOpenError error = fields.get("id", true, manifest.mod_id); error != Good) {
        return error;
    }
    // Having the right type is not enough: an id that is_valid_mod_id refuses ends the parse
    // before the remaining keys are read.
    if (!is_valid_mod_id(manifest.mod_id)) {
        return fields.fail(InvalidManifestSchema, "id");
    }

    for (const auto& [key, required, target] :
         {std::tuple<const char*, bool, std::string*>{"display_name", true, &manifest.display_name},
          std::tuple<const char*, bool, std::string*>{"description", false, &manifest.description},
          std::tuple<const char*, bool, std::string*>{"short_description", false, &manifest.short_description}}) {
        if (const ModOpenError error = fields.get(key, required, *target); error != Good) {
            return error;
        }
    }

    if (const ModOpenError error = fields.get_version("version", InvalidVersionString, manifest.version);
        error != Good) {
        return error;
    }

    const json* authors = nullptr;
    // Required, so Good guarantees a non-null pointer for the dereference below. An empty array
    // still meets this requirement.
    if (const ModOpenError error = fields.find("authors", Kind::array, true, authors); error != Good) {
        return error;
    }
    if (!read_string_array(*authors, manifest.authors)) {
        return fields.fail(IncorrectManifestFieldType, "authors");
    }

    // Has its own error so that it can be told apart from the mod's own version.
    // prepare_mod_for_load later compares this value with the running version.
    if (const ModOpenError error =
            fields.get_version("minimum_vantor_version", InvalidMinimumVersionString, manifest.minimum_vantor_version);
        error != Good) {
        return error;
    }
    if (const ModOpenError error = fields.get("enabled_by_default", false, manifest.enabled_by_default);
        error != Good) {
        return error;
    }
    if (const ModOpenError error = fields.get("custom_gamemode", false, manifest.custom_gamemode); error != Good) {
        return error;
    }
    // Required before optional: read_dependencies keeps the first index for an id, so this order
    // decides which entry a lookup by id finds.
    if (const ModOpenError error = read_dependencies(fields, "dependencies", false, manifest); error != Good) {
        return error;
    }
    if (const ModOpenError error = read_dependencies(fields, "optional_dependencies", true, manifest); error != Good) {
        return error;
    }
    if (const ModOpenError error = read_native_libraries(fields, manifest); error != Good) {
        return error;
    }
    // Comes last, so the store is touched only after the rest of the manifest has been accepted.
    return read_config_schema(fields, error_param, config);
}

}  // namespace vantor::mods
