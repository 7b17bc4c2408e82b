#pragma once

// The configuration store: one page of the port's options, or the options of one mod. It keeps the
// schema, the values in effect, optional pending values that wait for the user to apply them,
// change callbacks, rules that disable or hide options depending on others, the queue of UI
// refreshes, and the page's JSON file.
//
// Thread safety: the UI edits a store while game threads read it, so every operation is safe to
// call from any thread. Operations that hand out schema data return copies. Change callbacks,
// on_load/on_save, JSON converters and load checks run without the store's lock held, so they may
// call back into the store.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

namespace vantor::config {

// Empty, enum choice value, number, string, bool. Equal when the same alternative holds equal
// contents (so a NaN number never equals itself).
using ConfigValue = std::variant<std::monostate, std::uint32_t, double, std::string, bool>;

enum class ConfigOptionType : std::int32_t { Enum = 1, Number = 2, String = 3, Bool = 4 };

struct EnumChoice {
    std::uint32_t value = 0;
    std::string key;   // written to the file
    std::string name;  // shown to the user
};

struct EnumOptionData {
    std::vector<EnumChoice> choices;
    std::uint32_t default_value = 0;  // a choice value, not a position
};

struct NumberOptionData {
    double min = 0.0;
    double max = 0.0;
    double step = 0.0;
    std::int32_t precision = 0;  // decimal places shown; 0 also stores the value as an integer
    bool percent = false;
    double default_value = 0.0;
};

struct StringOptionData {
    std::string default_value;
};

struct BoolOptionData {
    bool default_value = false;
};

// The alternative always agrees with the option's type.
using ConfigOptionData = std::variant<EnumOptionData, NumberOptionData, StringOptionData, BoolOptionData>;

struct ConfigOption {
    std::string id;  // unique within the configuration, also the key in the file
    std::string name;
    std::string description;
    bool hidden = false;  // never shown
    ConfigOptionType type = ConfigOptionType::Enum;
    ConfigOptionData data;
};

// Hash maps keyed by option id that can be searched with a string_view.
struct IdHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view id) const noexcept { return std::hash<std::string_view>{}(id); }
};
template <typename T>
using IdMap = std::unordered_map<std::string, T, IdHash, std::equal_to<>>;

// Options that depend on a controlling option, by schema position.
struct OptionRuleSet {
    std::unordered_map<std::size_t, std::unordered_set<std::size_t>> dependents;  // controlling -> dependents
    std::unordered_map<std::size_t, std::vector<ConfigValue>> rule_values;        // dependent -> matching values
};

struct ConfigSchema {
    std::vector<ConfigOption> options;  // display order
    IdMap<std::size_t> id_to_index;
    OptionRuleSet disabled_from;
    OptionRuleSet hidden_from;
};

enum class OptionChangeContext { Load = 0, Pending = 1, Applied = 2 };

// What a UI row of an option has to refresh.
enum class OptionUpdateKind : std::uint32_t {
    Disabled = 0,
    Hidden = 1,
    DetailText = 2,
    DisabledChoices = 3,
    Value = 4,
    Description = 5,
};

struct OptionUiUpdate {
    std::uint64_t option_index = 0;
    std::vector<OptionUpdateKind> kinds;  // in queueing order, repeats kept
};

using ChangeCallback = std::function<void(ConfigValue new_value, ConfigValue old_value, OptionChangeContext context)>;
using Notification = std::function<void()>;
// A reader of an option's own gets the stored value and the text a log line quotes it as (a number
// beyond a double's range as the file spells it, where the value holds an infinity).
using JsonReader = std::function<ConfigValue(const nlohmann::json& value, std::string_view shown)>;
using JsonWriter = std::function<nlohmann::json(const ConfigValue&)>;
using DocumentCheck = std::function<bool(const nlohmann::json&)>;

// Position of the first choice whose key equals `key`, ASCII letters compared without case;
// choices.size() when there is none.
std::size_t find_enum_choice(const std::vector<EnumChoice>& choices, std::string_view key);
// Position of the first choice with `value`; choices.size() when there is none.
std::size_t find_enum_choice_value(const std::vector<EnumChoice>& choices, std::uint32_t value);
// True when a choice with this key and value can join the list: it is empty, or neither the key
// (compared as above) nor the value is taken.
bool check_enum_choice(const std::vector<EnumChoice>& choices, std::string_view key, std::uint32_t value);

// Registers `dependent` under `controlling`; a second rule for the same dependent replaces its values.
void add_option_rule(OptionRuleSet& rule_set, std::size_t dependent, std::size_t controlling,
                     std::vector<ConfigValue> values);
// For every dependent of `controlling`: whether `value` is one of its rule values.
std::unordered_map<std::size_t, bool> evaluate_option_rules(const OptionRuleSet& rule_set, std::size_t controlling,
                                                            const ConfigValue& value);

// The application folder, or its "mod_config" folder for mod configurations.
std::filesystem::path get_config_folder(bool is_mod_config);

class Config {
public:
    // A page configuration; `id` names its file and must be a plain file name.
    Config(std::string name, std::string id, bool requires_confirmation);
    // A mod configuration, named later through set_id.
    Config();
    ~Config();
    // A moved-from Config may only be destroyed or assigned to.
    Config(Config&&) noexcept;
    Config& operator=(Config&&) noexcept;

    // Mod configurations: the id comes from the mod and must be a plain file name (no separators,
    // no "." or ".."), since it names a file in the "mod_config" folder; others throw
    // std::invalid_argument and keep the previous id.
    void set_id(std::string id);
    void set_mod_version(std::string version);

    std::string name() const;
    std::string id() const;
    std::string file_name() const;
    std::string mod_version() const;
    bool requires_confirmation() const;
    bool is_mod_config() const;
    bool is_loaded() const;

    void set_on_load(Notification callback);
    void set_on_save(Notification callback);

    // Schema. add_option throws std::invalid_argument when the data does not match the type.
    void add_option(ConfigOption option);
    void add_enum_option(std::string id, std::string name, std::string description, std::vector<EnumChoice> choices,
                         std::uint32_t default_value, bool hidden = false);
    void add_number_option(std::string id, std::string name, std::string description, double min, double max,
                           double step, std::int32_t precision, bool percent, double default_value,
                           bool hidden = false);
    void add_percent_option(std::string id, std::string name, std::string description, double default_value,
                            bool hidden = false);
    void add_bool_option(std::string id, std::string name, std::string description, bool default_value,
                         bool hidden = false);

    ConfigSchema get_schema() const;
    // Throws std::out_of_range "Option index out of range: <index>".
    ConfigOption get_option(std::size_t index) const;
    // Throws std::out_of_range "Option ID not found: <id>".
    ConfigOption get_option_by_id(std::string_view id) const;
    bool has_option(std::string_view id) const;
    ConfigValue get_option_default_value(std::string_view id) const;  // empty for an unknown id

    // Values. Unknown ids read as their default (empty) and are ignored when set.
    ConfigValue get_option_value(std::string_view id) const;
    ConfigValue get_temp_option_value(std::string_view id) const;
    void set_option_value(std::string_view id, ConfigValue value);
    void apply_option_change(std::string_view id);
    bool apply_changes();  // applies every pending value, then saves; the save's result
    void revert_changes();
    bool has_pending_changes() const;
    void add_change_callback(std::string_view id, ChangeCallback callback);

    // Rules: option `id` is disabled (hidden) while option `other_id` holds one of `values`. They take
    // effect the next time the controlling option is set, loaded or reverted.
    void add_disabled_from_rule(std::string_view id, std::string_view other_id, std::vector<ConfigValue> values);
    void add_disabled_from_rule(std::string_view id, std::string_view other_id, std::uint32_t value);
    void add_disabled_from_rule(std::string_view id, std::string_view other_id, std::uint32_t value,
                                std::uint32_t other_value);
    void add_hidden_from_rule(std::string_view id, std::string_view other_id, std::vector<ConfigValue> values);
    void add_hidden_from_rule(std::string_view id, std::string_view other_id, std::uint32_t value);
    void add_hidden_from_rule(std::string_view id, std::string_view other_id, std::uint32_t value,
                              std::uint32_t other_value);
    void update_dependent_options(std::size_t position);

    // UI state. Ids must name options (else std::out_of_range as get_option_by_id).
    bool is_option_disabled(std::size_t position) const;
    void set_option_disabled(std::string_view id, bool disabled);
    bool is_option_hidden(std::size_t position) const;
    void set_option_hidden(std::string_view id, bool hidden);
    void set_option_detail_text(std::string_view id, std::string text);
    std::string get_option_detail_text(std::size_t position) const;
    void set_option_description(std::string_view id, std::string text);
    void set_enum_value_disabled(std::string_view id, std::uint32_t value, bool disabled);
    bool is_enum_value_disabled(std::size_t position, std::uint32_t value) const;
    void queue_ui_update(std::size_t position, OptionUpdateKind kind);
    // Hands the queued updates to the UI, in order of first queueing, and empties the queue.
    std::vector<OptionUiUpdate> take_ui_updates();

    // Converters that replace the built-in JSON conversion of one option in either direction.
    void set_option_json_reader(std::string_view id, JsonReader reader);
    void set_option_json_writer(std::string_view id, JsonWriter writer);

    // The file.
    nlohmann::json to_json() const;
    bool save_config(const nlohmann::json& document);
    bool load_config(const DocumentCheck& check = {});

    struct State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace vantor::config
