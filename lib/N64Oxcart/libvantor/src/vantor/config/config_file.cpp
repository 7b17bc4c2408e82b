#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <utility>

#include "config_state.h"
#include "platform/utf.h"
#include "vantor/app_folder.h"
#include "vantor/file_io.h"
#include "vantor/json_file.h"
#include "vantor/runtime.h"

namespace vantor::config {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Truncates toward zero; values past the 32-bit range saturate and NaN becomes 0 instead of
// being undefined.
std::int32_t truncate_to_int32(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    if (value <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
        return std::numeric_limits<std::int32_t>::min();
    }
    if (value >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
        return std::numeric_limits<std::int32_t>::max();
    }
    return static_cast<std::int32_t>(value);
}

// The built-in file form of a value; none when the member is to be left out (an enum value that
// matches no choice, or a value of the wrong alternative).
std::optional<json> encode_value(const ConfigOption& option, const ConfigValue& value) {
    switch (option.type) {
        case ConfigOptionType::Enum: {
            const auto& choices = std::get<EnumOptionData>(option.data).choices;
            const auto* choice_value = std::get_if<std::uint32_t>(&value);
            const std::size_t choice = choice_value ? find_enum_choice_value(choices, *choice_value) : choices.size();
            if (choice == choices.size()) {
                return std::nullopt;
            }
            return json(choices[choice].key);
        }
        case ConfigOptionType::Number: {
            const auto* number = std::get_if<double>(&value);
            if (!number) {
                return std::nullopt;
            }
            if (std::get<NumberOptionData>(option.data).precision == 0) {
                return json(truncate_to_int32(*number));
            }
            return json(*number);
        }
        case ConfigOptionType::String:
            if (const auto* text = std::get_if<std::string>(&value)) {
                return json(*text);
            }
            return std::nullopt;
        case ConfigOptionType::Bool:
            if (const auto* flag = std::get_if<bool>(&value)) {
                return json(*flag);
            }
            return std::nullopt;
    }
    return std::nullopt;
}

// The value a member of the file gives, or none when its JSON type is wrong for the option or an
// enum member names no choice. Numbers are not rounded to the option's step; `value_problem`
// checks their range.
std::optional<ConfigValue> read_member(const ConfigOption& option, const json& member) {
    switch (option.type) {
        case ConfigOptionType::Enum: {
            const auto& choices = std::get<EnumOptionData>(option.data).choices;
            if (member.is_string()) {
                const std::size_t choice = find_enum_choice(choices, member.get_ref<const std::string&>());
                if (choice != choices.size()) {
                    return choices[choice].value;
                }
            }
            return std::nullopt;
        }
        case ConfigOptionType::Number:
            return member.is_number() ? std::optional<ConfigValue>{member.get<double>()} : std::nullopt;
        case ConfigOptionType::String:
            return member.is_string() ? std::optional<ConfigValue>{member.get<std::string>()} : std::nullopt;
        case ConfigOptionType::Bool:
            return member.is_boolean() ? std::optional<ConfigValue>{member.get<bool>()} : std::nullopt;
    }
    return ConfigValue{};
}

const char* expected_form(const ConfigOption& option) {
    switch (option.type) {
        case ConfigOptionType::Enum:
            return "not one of its choices";
        case ConfigOptionType::Number:
            return "not a number";
        case ConfigOptionType::String:
            return "not a string";
        case ConfigOptionType::Bool:
            return "not true or false";
    }
    return "not of its type";
}

std::string number_text(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.15g", value);
    return text;
}

// Why a value read for the option cannot be taken, or empty: a number must be finite and within
// the option's range (a volume of a billion percent would clip every sample), an enum value one
// of its choices, and every value of the option's kind.
std::string value_problem(const ConfigOption& option, const ConfigValue& value) {
    switch (option.type) {
        case ConfigOptionType::Enum: {
            const auto& choices = std::get<EnumOptionData>(option.data).choices;
            const auto* choice = std::get_if<std::uint32_t>(&value);
            return choice && find_enum_choice_value(choices, *choice) != choices.size() ? "" : expected_form(option);
        }
        case ConfigOptionType::Number: {
            const auto* number = std::get_if<double>(&value);
            if (!number) {
                return expected_form(option);
            }
            const auto& data = std::get<NumberOptionData>(option.data);
            if (!std::isfinite(*number)) {
                return "not a finite number";
            }
            // A mod's schema may give its bounds the other way round; they span the same range.
            const double lowest = std::min(data.min, data.max);
            const double highest = std::max(data.min, data.max);
            if (*number < lowest || *number > highest) {
                return "outside " + number_text(lowest) + " to " + number_text(highest);
            }
            return {};
        }
        case ConfigOptionType::String:
            return std::holds_alternative<std::string>(value) ? "" : expected_form(option);
        case ConfigOptionType::Bool:
            return std::holds_alternative<bool>(value) ? "" : expected_form(option);
    }
    return {};
}

// A member that is there but cannot be taken says so: the next save replaces it with the default.
// A number beyond a double's range, the member or one inside it, is shown as the file spells it
// (`overflowed`, by the JSON pointer of its place; `at` is the member's).
constexpr std::size_t longest_shown = 80;

void report_unreadable_member(const fs::path& path, const ConfigOption& option, const json& member,
                              const OverflowedNumbers& overflowed, const std::string& at, const std::string& problem) {
    const std::string shown = json_excerpt(member, longest_shown, &overflowed, at);
    std::fprintf(stderr, "[config] %s: \"%s\" is %s, %s; using the default\n", path.string().c_str(),
                 platform::log_text(option.id).c_str(), platform::log_text(shown).c_str(), problem.c_str());
}

// A missing member takes the default silently: the file is older than the option. What a reader
// of the option's own gives is held to the same rules as the built-in conversion.
ConfigValue parse_option_value(const fs::path& path, const ConfigOption& option, const JsonReader& reader,
                               const json* member, const OverflowedNumbers& overflowed, const std::string& at) {
    const json missing;
    if (!reader && member == nullptr) {
        return default_of(option);
    }
    std::string problem;
    const std::optional<ConfigValue> value =
        reader
            ? std::optional<ConfigValue>{reader(
                  member ? *member : missing, json_excerpt(member ? *member : missing, longest_shown, &overflowed, at))}
            : read_member(option, *member);
    if (value) {
        problem = value_problem(option, *value);
        if (problem.empty()) {
            return *value;
        }
    } else {
        problem = expected_form(option);
    }
    report_unreadable_member(path, option, member ? *member : missing, overflowed, at, problem);
    return default_of(option);
}

// The shape a configuration needs: an object, and for a mod an object "storage". A document
// without it is treated like an unreadable file.
std::string document_shape_problem(const json& document, bool is_mod_config) {
    if (!document.is_object()) {
        return "is not a JSON object";
    }
    if (is_mod_config) {
        const auto storage = document.find("storage");
        if (storage == document.end() || !storage->is_object()) {
            return "has no \"storage\" object";
        }
    }
    return {};
}

// A number literal beyond a double's range costs only its own option (read as an infinity, which
// no option takes), not the whole page.
struct Document {
    json value;
    OverflowedNumbers overflowed;
};

std::optional<Document> read_document(const fs::path& path, bool is_mod_config) {
    Document document;
    if (!read_json_file(
            path, "[config]", "using the defaults",
            [is_mod_config](const json& parsed) { return document_shape_problem(parsed, is_mod_config); },
            document.value, &document.overflowed)) {
        return std::nullopt;
    }
    return document;
}

// The file of a configuration; none while a mod configuration has no id yet.
std::optional<fs::path> config_path(const Config::State& state) {
    if (!is_plain_file_name(state.id)) {
        return std::nullopt;
    }
    return get_config_folder(state.is_mod_config) /
           fs::path(std::u8string(state.file_name.begin(), state.file_name.end()));
}

}  // namespace

fs::path get_config_folder(bool is_mod_config) {
    fs::path folder = get_app_folder();
    if (is_mod_config) {
        folder /= "mod_config";
    }
    return folder;
}

void Config::set_option_json_reader(std::string_view id, JsonReader reader) {
    std::lock_guard lock{state_->mutex};
    state_->json_readers.insert_or_assign(std::string(id), std::move(reader));
}

void Config::set_option_json_writer(std::string_view id, JsonWriter writer) {
    std::lock_guard lock{state_->mutex};
    state_->json_writers.insert_or_assign(std::string(id), std::move(writer));
}

json Config::to_json() const {
    // Take what is needed under the lock; writers run without it.
    struct Entry {
        ConfigOption option;
        ConfigValue value;
        JsonWriter writer;
    };
    std::vector<Entry> entries;
    bool is_mod = false;
    std::string mod_id;
    std::string mod_version;
    {
        std::lock_guard lock{state_->mutex};
        const State& s = *state_;
        entries.reserve(s.schema.options.size());
        for (const ConfigOption& option : s.schema.options) {
            const auto writer = s.json_writers.find(option.id);
            entries.push_back(
                {option, s.value_in_effect(option.id), writer == s.json_writers.end() ? JsonWriter{} : writer->second});
        }
        is_mod = s.is_mod_config;
        mod_id = s.id;
        mod_version = s.mod_version;
    }

    json values = json::object();
    for (const Entry& entry : entries) {
        if (entry.writer) {
            values[entry.option.id] = entry.writer(entry.value);
        } else if (auto encoded = encode_value(entry.option, entry.value)) {
            values[entry.option.id] = std::move(*encoded);
        }
    }
    if (!is_mod) {
        return values;
    }
    return json{{"mod_id", mod_id},
                {"mod_version", mod_version},
                {"vantor_version", get_project_version().to_string()},
                {"storage", std::move(values)}};
}

bool Config::save_config(const json& document) {
    std::optional<fs::path> path;
    Notification on_save;
    {
        std::lock_guard lock{state_->mutex};
        path = config_path(*state_);
        on_save = state_->on_save;
    }

    // Texts that are not UTF-8 are written as U+FFFD rather than failing every later save.
    const bool saved = path && write_json_file(*path, document);
    if (on_save) {
        on_save();
    }
    return saved;
}

bool Config::load_config(const DocumentCheck& check) {
    std::optional<fs::path> path;
    bool is_mod = false;
    bool confirm = false;
    {
        std::lock_guard lock{state_->mutex};
        path = config_path(*state_);
        is_mod = state_->is_mod_config;
        confirm = state_->requires_confirmation;
    }
    if (!path) {
        return false;
    }

    const std::optional<Document> document = read_document(*path, is_mod);
    if (!document) {
        revert_changes();  // does nothing without confirmation
        if (!is_mod) {
            apply_changes();  // writes a file holding the defaults
        }
        std::lock_guard lock{state_->mutex};
        State& s = *state_;
        s.update_all_dependent_options();
        s.ui_updates.clear();
        s.loaded = true;
        return true;
    }
    if (check && !check(document->value)) {
        return false;
    }

    const json& storage = is_mod ? document->value.at("storage") : document->value;
    const json::json_pointer storage_pointer{is_mod ? "/storage" : ""};
    for (std::size_t position = 0;; ++position) {
        ConfigOption option;
        JsonReader reader;
        {
            std::lock_guard lock{state_->mutex};
            const State& s = *state_;
            if (position >= s.schema.options.size()) {
                break;
            }
            option = s.schema.options[position];
            if (const auto found = s.json_readers.find(option.id); found != s.json_readers.end()) {
                reader = found->second;
            }
        }

        const auto member = storage.find(option.id);
        const ConfigValue value =
            parse_option_value(*path, option, reader, member == storage.end() ? nullptr : &*member,
                               document->overflowed, (storage_pointer / option.id).to_string());

        std::optional<PendingCallback> callback;
        {
            std::lock_guard lock{state_->mutex};
            State& s = *state_;
            s.values.insert_or_assign(option.id, value);
            s.publish_values(false);
            if (confirm) {
                s.pending_values.insert_or_assign(option.id, value);
            }
            // Load runs each option's callback once, even though the value did not "change".
            callback = s.prepare_callback(option.id, value, value, OptionChangeContext::Load);
        }
        run(callback);
    }

    Notification on_load;
    {
        std::lock_guard lock{state_->mutex};
        State& s = *state_;
        s.update_all_dependent_options();
        s.ui_updates.clear();
        s.loaded = true;
        on_load = s.on_load;
    }
    if (on_load) {
        on_load();
    }
    return true;
}

}  // namespace vantor::config
