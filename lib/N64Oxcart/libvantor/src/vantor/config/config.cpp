/*
 * Holds a configuration's options, their values in effect and, when confirmation is required, a
 * second set of pending values. A change is stored under the state's mutex, and the option's
 * callback is copied out there and run after the lock is released. Each write to the values in
 * effect here also publishes a new snapshot, which `get_option_value` reads without the lock. With
 * confirmation, edits stay pending until `apply_option_change` or `apply_changes` copies them
 * over, or `revert_changes` overwrites them. Options must be added before their values can be set
 * or callbacks attached.
 */
#include <stdexcept>
#include <utility>

#include "../ascii.h"
#include "config_state.h"
#include "vantor/file_io.h"

namespace vantor::config {

namespace {

// The id becomes a file name once ".json" is appended, so anything that is not a plain file name
// throws before it is stored.
std::string checked_config_id(std::string id) {
    if (!is_plain_file_name(id)) {
        throw std::invalid_argument("Configuration id must be a plain file name: '" + id + "'");
    }
    return id;
}

// The data alternative that goes with each option type.
bool data_matches_type(const ConfigOption& option) {
    switch (option.type) {
        case ConfigOptionType::Enum:
            return std::holds_alternative<EnumOptionData>(option.data);
        case ConfigOptionType::Number:
            return std::holds_alternative<NumberOptionData>(option.data);
        case ConfigOptionType::String:
            return std::holds_alternative<StringOptionData>(option.data);
        case ConfigOptionType::Bool:
            return std::holds_alternative<BoolOptionData>(option.data);
    }
    // Reached only by a type value outside the enumeration; `add_option` then rejects the option.
    return false;
}

}  // namespace

// Takes the default from whichever alternative `data` holds, without looking at `type`;
// `add_option` has checked by then that the two agree.
ConfigValue default_of(const ConfigOption& option) {
    return std::visit([](const auto& data) { return ConfigValue{data.default_value}; }, option.data);
}

// ---- Choice lists ----

std::size_t find_enum_choice(const std::vector<EnumChoice>& choices, std::string_view key) {
    // The first match wins, and the list's size stands for "not found", so callers must compare
    // the result with `choices.size()` before indexing.
    for (std::size_t i = 0; i < choices.size(); ++i) {
        if (ascii_equal_ignoring_case(choices[i].key, key)) {
            return i;
        }
    }
    return choices.size();
}

std::size_t find_enum_choice_value(const std::vector<EnumChoice>& choices, std::uint32_t value) {
    for (std::size_t i = 0; i < choices.size(); ++i) {
        if (choices[i].value == value) {
            return i;
        }
    }
    return choices.size();
}

// True when a new choice would clash with none in the list. With {"Low", 0} present, ("LOW", 1)
// fails on the key because letter case is ignored, ("High", 0) fails on the value, and ("High", 1)
// passes.
bool check_enum_choice(const std::vector<EnumChoice>& choices, std::string_view key, std::uint32_t value) {
    return find_enum_choice(choices, key) == choices.size() && find_enum_choice_value(choices, value) == choices.size();
}

// ---- State helpers (lock held) ----

const ConfigOption& Config::State::option_at(std::size_t position) const {
    if (position >= schema.options.size()) {
        throw std::out_of_range("Option index out of range: " + std::to_string(position));
    }
    return schema.options[position];
}

// Throws for an unknown id, unlike the value lookups below, which answer with a
// default-constructed value.
std::size_t Config::State::index_of(std::string_view option_id) const {
    const auto it = schema.id_to_index.find(option_id);
    if (it == schema.id_to_index.end()) {
        throw std::out_of_range("Option ID not found: " + std::string(option_id));
    }
    return it->second;
}

ConfigValue Config::State::default_value(std::string_view option_id) const {
    const auto it = schema.id_to_index.find(option_id);
    return it == schema.id_to_index.end() ? ConfigValue{} : default_of(schema.options[it->second]);
}

// An option without a stored value falls back to its default; an id outside the schema gives a
// default-constructed `ConfigValue`.
ConfigValue Config::State::value_in_effect(std::string_view option_id) const {
    const auto it = values.find(option_id);
    return it == values.end() ? default_value(option_id) : it->second;
}

ConfigValue Config::State::pending_value(std::string_view option_id) const {
    const auto it = pending_values.find(option_id);
    return it == pending_values.end() ? default_value(option_id) : it->second;
}

// Compares rather than just marking, so undoing an edit by hand clears the flag: with 50 in
// effect, pending 80 inserts the position and pending 50 erases it again.
void Config::State::update_changed_flag(std::string_view option_id) {
    const std::size_t position = index_of(option_id);
    if (pending_value(option_id) != value_in_effect(option_id)) {
        changed_options.insert(position);
    } else {
        changed_options.erase(position);
    }
}

// Builds a whole new snapshot from the values in effect, so a reader meets either the old set or
// the new one, not a mixture. The caller holds the lock and has already updated `values`.
void Config::State::publish_values(bool schema_changed) {
    auto next = std::make_unique<PublishedValues>();
    // The id map is copied only when the schema changed; otherwise the new snapshot shares the
    // previous one's. Passing false after adding an option would leave that option out of the
    // snapshot.
    next->index = schema_changed ? std::make_shared<const IdMap<std::size_t>>(schema.id_to_index)
                                 : published_values.current().index;
    // One slot per option, filled through the id map. If an id is added at position 0 and again at
    // 2, the map names only 2; slot 0 stays default-constructed and no lookup by id reaches it.
    next->values.resize(schema.options.size());
    for (const auto& [option_id, position] : *next->index) {
        next->values[position] = value_in_effect(option_id);
    }
    published_values.publish(std::move(next));
}

std::optional<PendingCallback> Config::State::prepare_callback(std::string_view option_id, const ConfigValue& new_value,
                                                               const ConfigValue& old_value,
                                                               OptionChangeContext context) const {
    const auto position = schema.id_to_index.find(option_id);
    if (position == schema.id_to_index.end()) {
        return std::nullopt;
    }
    const auto callback = change_callbacks.find(position->second);
    // Equal values normally mean nothing to report. Load is exempt, since `load_config` passes the
    // same value as old and new and still wants the callback to run.
    if (callback == change_callbacks.end() || (context != OptionChangeContext::Load && new_value == old_value)) {
        return std::nullopt;
    }
    // Holds copies of the callback and both values, so it stays valid after the caller lets go of
    // the lock.
    return PendingCallback{callback->second, new_value, old_value, context};
}

// Moves one option's pending value into effect. With 50 in effect and 80 pending, 80 is stored and
// published and the callback gets new 80, old 50. The changed flag is left to the callers:
// `apply_option_change` erases one, `apply_changes` clears them all.
std::optional<PendingCallback> Config::State::apply_pending_value(const std::string& option_id) {
    ConfigValue old_value = value_in_effect(option_id);
    ConfigValue new_value = pending_value(option_id);
    values.insert_or_assign(option_id, new_value);
    publish_values(false);
    return prepare_callback(option_id, new_value, old_value, OptionChangeContext::Applied);
}

// ---- Construction ----

Config::Config(std::string name, std::string id, bool requires_confirmation) : state_{std::make_unique<State>()} {
    state_->name = std::move(name);
    state_->id = checked_config_id(std::move(id));
    state_->requires_confirmation = requires_confirmation;
    state_->file_name = state_->id + ".json";
}

// A mod's configuration starts without an id. Until `set_id` supplies one there is no path for its
// file, and both `save_config` and `load_config` return false.
Config::Config() : state_{std::make_unique<State>()} {
    state_->name = "Mod Config";
    state_->is_mod_config = true;
    state_->file_name = ".json";
}

Config::~Config() = default;
// Moving hands over the whole state, mutex included. The source is left without one, so apart from
// destroying it or assigning to it, nothing may be called on it.
Config::Config(Config&&) noexcept = default;
Config& Config::operator=(Config&&) noexcept = default;

void Config::set_id(std::string id) {
    // Checked before the lock and before any assignment, so a rejected id leaves the old id and
    // file name in place.
    std::string checked = checked_config_id(std::move(id));
    std::lock_guard lock{state_->mutex};
    // The file name must be built first, as the next line moves the text out of `checked`.
    state_->file_name = checked + ".json";
    state_->id = std::move(checked);
}

void Config::set_mod_version(std::string version) {
    std::lock_guard lock{state_->mutex};
    state_->mod_version = std::move(version);
}

std::string Config::name() const {
    std::lock_guard lock{state_->mutex};
    return state_->name;
}

std::string Config::id() const {
    std::lock_guard lock{state_->mutex};
    return state_->id;
}

std::string Config::file_name() const {
    std::lock_guard lock{state_->mutex};
    return state_->file_name;
}

std::string Config::mod_version() const {
    std::lock_guard lock{state_->mutex};
    return state_->mod_version;
}

bool Config::requires_confirmation() const {
    std::lock_guard lock{state_->mutex};
    return state_->requires_confirmation;
}

bool Config::is_mod_config() const {
    std::lock_guard lock{state_->mutex};
    return state_->is_mod_config;
}

// Also true after a load that found no usable file and fell back to the defaults.
bool Config::is_loaded() const {
    std::lock_guard lock{state_->mutex};
    return state_->loaded;
}

// Runs at the end of a load that read a document, after every option's own callback. A load that
// falls back to the defaults does not call it.
void Config::set_on_load(Notification callback) {
    std::lock_guard lock{state_->mutex};
    state_->on_load = std::move(callback);
}

// Runs after every save attempt, including one that wrote no file.
void Config::set_on_save(Notification callback) {
    std::lock_guard lock{state_->mutex};
    state_->on_save = std::move(callback);
}

// ---- Schema ----

void Config::add_option(ConfigOption option) {
    if (!data_matches_type(option)) {
        throw std::invalid_argument("Option data does not match its type: " + option.id);
    }
    // Read now because `option` is moved into the list further down.
    const ConfigValue initial = default_of(option);
    std::lock_guard lock{state_->mutex};
    State& s = *state_;
    // A repeated id keeps both options in the list; the id then names the newest one.
    s.schema.id_to_index.insert_or_assign(option.id, s.schema.options.size());
    s.values.insert_or_assign(option.id, initial);
    if (s.requires_confirmation) {
        s.pending_values.insert_or_assign(option.id, initial);
    }
    // The id was mapped to the size before this push: with two options present, the third gets
    // position 2 and lands there. Publishing has to follow, because the snapshot is sized from
    // this list and would otherwise have no slot for the new position.
    s.schema.options.push_back(std::move(option));
    s.publish_values(true);
}

void Config::add_enum_option(std::string id, std::string name, std::string description, std::vector<EnumChoice> choices,
                             std::uint32_t default_value, bool hidden) {
    add_option({std::move(id), std::move(name), std::move(description), hidden, ConfigOptionType::Enum,
                EnumOptionData{std::move(choices), default_value}});
}

void Config::add_number_option(std::string id, std::string name, std::string description, double min, double max,
                               double step, std::int32_t precision, bool percent, double default_value, bool hidden) {
    add_option({std::move(id), std::move(name), std::move(description), hidden, ConfigOptionType::Number,
                NumberOptionData{min, max, step, precision, percent, default_value}});
}

void Config::add_percent_option(std::string id, std::string name, std::string description, double default_value,
                                bool hidden) {
    // Whole percents from 0 to 100. Precision 0 also makes the built-in file form an integer, cut
    // toward zero: 72.9 is saved as 72.
    add_number_option(std::move(id), std::move(name), std::move(description), 0.0, 100.0, 1.0, 0, true, default_value,
                      hidden);
}

void Config::add_bool_option(std::string id, std::string name, std::string description, bool default_value,
                             bool hidden) {
    add_option({std::move(id), std::move(name), std::move(description), hidden, ConfigOptionType::Bool,
                BoolOptionData{default_value}});
}

ConfigSchema Config::get_schema() const {
    std::lock_guard lock{state_->mutex};
    return state_->schema;
}

// Returned by copy, since a reference into the list could dangle once the lock is released and
// another option is added.
ConfigOption Config::get_option(std::size_t index) const {
    std::lock_guard lock{state_->mutex};
    return state_->option_at(index);
}

ConfigOption Config::get_option_by_id(std::string_view id) const {
    std::lock_guard lock{state_->mutex};
    return state_->schema.options[state_->index_of(id)];
}

bool Config::has_option(std::string_view id) const {
    std::lock_guard lock{state_->mutex};
    return state_->schema.id_to_index.contains(id);
}

ConfigValue Config::get_option_default_value(std::string_view id) const {
    std::lock_guard lock{state_->mutex};
    return state_->default_value(id);
}

// ---- Values ----

ConfigValue Config::get_option_value(std::string_view id) const {
    // Game hooks read options on every frame from several threads: no lock here.
    return state_->published_values.read([id](const PublishedValues& published) {
        // Index and values come from the same snapshot, so a position found in one fits the other.
        // An unknown id gives a default-constructed value.
        const auto found = published.index->find(id);
        return found == published.index->end() ? ConfigValue{} : published.values[found->second];
    });
}

// Pending values are kept only with confirmation. Without it this returns the option's default,
// not the value in effect.
ConfigValue Config::get_temp_option_value(std::string_view id) const {
    std::lock_guard lock{state_->mutex};
    return state_->pending_value(id);
}

// Writes to the pending values when confirmation is required, otherwise straight to the values in
// effect. An unknown id is ignored.
void Config::set_option_value(std::string_view id, ConfigValue value) {
    std::optional<PendingCallback> callback;
    std::size_t position = 0;
    {
        std::lock_guard lock{state_->mutex};
        State& s = *state_;
        auto& store = s.requires_confirmation ? s.pending_values : s.values;
        const auto entry = store.find(id);
        if (entry == store.end()) {
            return;
        }
        // Copied rather than moved in, because `value` is needed again for the callback.
        ConfigValue old_value = std::exchange(entry->second, value);
        position = s.index_of(id);
        if (s.requires_confirmation) {
            s.update_changed_flag(id);
        } else {
            s.publish_values(false);
        }
        callback =
            s.prepare_callback(id, value, old_value,
                               s.requires_confirmation ? OptionChangeContext::Pending : OptionChangeContext::Applied);
    }
    // Run without the lock, so the callback may use methods that take it. Dependent options are
    // updated afterwards, under a fresh lock, and so take account of what the callback changed.
    run(callback);
    std::lock_guard lock{state_->mutex};
    state_->update_dependent_options(position);
}

void Config::apply_option_change(std::string_view id) {
    std::optional<PendingCallback> callback;
    {
        std::lock_guard lock{state_->mutex};
        State& s = *state_;
        // Without confirmation there is no pending value: applying would reset the option to its default.
        const auto position = s.schema.id_to_index.find(id);
        if (!s.requires_confirmation || position == s.schema.id_to_index.end()) {
            return;
        }
        callback = s.apply_pending_value(std::string(id));
        s.changed_options.erase(position->second);
    }
    run(callback);
}

// Puts every pending value into effect, then saves. Without confirmation the values are already in
// effect and only the save is left; the result is whether the file was written.
bool Config::apply_changes() {
    if (requires_confirmation()) {
        for (std::size_t position = 0;; ++position) {
            std::optional<PendingCallback> callback;
            {
                std::lock_guard lock{state_->mutex};
                // The size is read again on each pass because the lock is dropped for the
                // callback, which may add options; those are then covered too.
                if (position >= state_->schema.options.size()) {
                    state_->changed_options.clear();
                    break;
                }
                callback = state_->apply_pending_value(state_->schema.options[position].id);
            }
            run(callback);
        }
    }
    return save_config(to_json());
}

// Copies the values in effect back over the pending ones. With 50 in effect and 80 pending,
// pending becomes 50 and the callback gets new 50, old 80 as a Pending change. Nothing is
// published, as the values in effect do not move.
void Config::revert_changes() {
    if (!requires_confirmation()) {
        return;
    }
    {
        std::lock_guard lock{state_->mutex};
        state_->changed_options.clear();
    }
    for (std::size_t position = 0;; ++position) {
        std::optional<PendingCallback> callback;
        {
            std::lock_guard lock{state_->mutex};
            State& s = *state_;
            if (position >= s.schema.options.size()) {
                break;
            }
            // Valid only while the lock is held: a callback that adds an option may reallocate the
            // list, so each pass looks the id up anew.
            const std::string& option_id = s.schema.options[position].id;
            ConfigValue old_value = s.pending_value(option_id);
            ConfigValue new_value = s.value_in_effect(option_id);
            s.pending_values.insert_or_assign(option_id, new_value);
            callback = s.prepare_callback(option_id, new_value, old_value, OptionChangeContext::Pending);
        }
        run(callback);
    }
    std::lock_guard lock{state_->mutex};
    State& s = *state_;
    // Done after the last callback, for every option whether or not it differed, so the interface
    // is refreshed from the final values.
    for (std::size_t position = 0; position < s.schema.options.size(); ++position) {
        s.queue_ui_update(position, OptionUpdateKind::Value);
    }
    s.update_all_dependent_options();
}

bool Config::has_pending_changes() const {
    std::lock_guard lock{state_->mutex};
    return !state_->changed_options.empty();
}

void Config::add_change_callback(std::string_view id, ChangeCallback callback) {
    std::lock_guard lock{state_->mutex};
    // The option must exist already, as `index_of` throws for an unknown id. A second callback for
    // the same option replaces the first.
    state_->change_callbacks.insert_or_assign(state_->index_of(id), std::move(callback));
}

}  // namespace vantor::config
