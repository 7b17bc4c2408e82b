/*
 * Keeps the disabled and hidden state of options in step with the values of other options, and
 * queues what changed for the UI. Rules are stored by option position; updating a controlling
 * option compares each direct dependent with the current sets and touches only those that differ.
 * The Config methods take the store's mutex and then work on State, whose own helpers expect it to
 * be held. Changes collect in ui_updates until take_ui_updates hands them over.
 */
#include <algorithm>
#include <utility>

#include "config_state.h"

namespace vantor::config {

// Values are kept per dependent, not per pair of options, so a second rule for the same dependent
// in this set replaces its list while both controlling options stay linked to it.
void add_option_rule(OptionRuleSet& rule_set, std::size_t dependent, std::size_t controlling,
                     std::vector<ConfigValue> values) {
    rule_set.dependents[controlling].insert(dependent);
    rule_set.rule_values.insert_or_assign(dependent, std::move(values));
}

// Gives an entry for each dependent, false included, because the caller needs the false ones to
// lift an earlier state. With the values {1, 3}, a value of 3 yields true and 2 yields false; an
// option that controls nothing yields an empty map.
std::unordered_map<std::size_t, bool> evaluate_option_rules(const OptionRuleSet& rule_set, std::size_t controlling,
                                                            const ConfigValue& value) {
    std::unordered_map<std::size_t, bool> matches;
    const auto dependents = rule_set.dependents.find(controlling);
    if (dependents == rule_set.dependents.end()) {
        return matches;
    }
    for (const std::size_t dependent : dependents->second) {
        const auto values = rule_set.rule_values.find(dependent);
        matches[dependent] = values != rule_set.rule_values.end() &&
                             std::find(values->second.begin(), values->second.end(), value) != values->second.end();
    }
    return matches;
}

// ---- State helpers (lock held) ----

bool Config::State::is_hidden(std::size_t position) const {
    return option_at(position).hidden || hidden_options.contains(position);
}

// Goes one level deep: rules test values, not the disabled or hidden state, so a change made here
// cannot trigger further rules.
void Config::State::update_dependent_options(std::size_t position) {
    const std::string& option_id = option_at(position).id;
    // In a config that requires confirmation the rules follow the pending value, so dependents
    // react before the change is applied.
    const ConfigValue value = requires_confirmation ? pending_value(option_id) : value_in_effect(option_id);

    for (const auto& [dependent, match] : evaluate_option_rules(schema.disabled_from, position, value)) {
        if (match == disabled_options.contains(dependent)) {
            continue;
        }
        if (match) {
            disabled_options.insert(dependent);
        } else {
            disabled_options.erase(dependent);
        }
        queue_ui_update(dependent, OptionUpdateKind::Disabled);
    }

    for (const auto& [dependent, match] : evaluate_option_rules(schema.hidden_from, position, value)) {
        // An option hidden by its schema stays hidden whatever the rules say; past that test,
        // is_hidden reflects hidden_options alone.
        if (option_at(dependent).hidden || is_hidden(dependent) == match) {
            continue;
        }
        if (match) {
            hidden_options.insert(dependent);
        } else {
            hidden_options.erase(dependent);
        }
        queue_ui_update(dependent, OptionUpdateKind::Hidden);
    }
}

void Config::State::update_all_dependent_options() {
    for (std::size_t position = 0; position < schema.options.size(); ++position) {
        update_dependent_options(position);
    }
}

// Holds at most one entry per option and appends the kind to it. Kinds are not deduplicated:
// disabling and re-enabling an option before the queue is taken leaves Disabled in it twice.
void Config::State::queue_ui_update(std::size_t position, OptionUpdateKind kind) {
    const auto entry = std::find_if(ui_updates.begin(), ui_updates.end(),
                                    [&](const OptionUiUpdate& update) { return update.option_index == position; });
    if (entry != ui_updates.end()) {
        entry->kinds.push_back(kind);
    } else {
        ui_updates.push_back({position, {kind}});
    }
}

// ---- Rules ----

void Config::add_disabled_from_rule(std::string_view id, std::string_view other_id, std::vector<ConfigValue> values) {
    std::lock_guard lock{state_->mutex};
    State& s = *state_;
    // Both ids are resolved before the call, so an unknown one throws with the rule set untouched.
    // The rule has no effect until the dependents of other_id are next updated.
    add_option_rule(s.schema.disabled_from, s.index_of(id), s.index_of(other_id), std::move(values));
}

// No lock here: the overload it forwards to takes the mutex, which is not recursive.
void Config::add_disabled_from_rule(std::string_view id, std::string_view other_id, std::uint32_t value) {
    add_disabled_from_rule(id, other_id, std::vector<ConfigValue>{value});
}

void Config::add_disabled_from_rule(std::string_view id, std::string_view other_id, std::uint32_t value,
                                    std::uint32_t other_value) {
    add_disabled_from_rule(id, other_id, std::vector<ConfigValue>{value, other_value});
}

void Config::add_hidden_from_rule(std::string_view id, std::string_view other_id, std::vector<ConfigValue> values) {
    std::lock_guard lock{state_->mutex};
    State& s = *state_;
    add_option_rule(s.schema.hidden_from, s.index_of(id), s.index_of(other_id), std::move(values));
}

void Config::add_hidden_from_rule(std::string_view id, std::string_view other_id, std::uint32_t value) {
    add_hidden_from_rule(id, other_id, std::vector<ConfigValue>{value});
}

void Config::add_hidden_from_rule(std::string_view id, std::string_view other_id, std::uint32_t value,
                                  std::uint32_t other_value) {
    add_hidden_from_rule(id, other_id, std::vector<ConfigValue>{value, other_value});
}

void Config::update_dependent_options(std::size_t position) {
    std::lock_guard lock{state_->mutex};
    state_->update_dependent_options(position);
}

// ---- UI state ----

bool Config::is_option_disabled(std::size_t position) const {
    std::lock_guard lock{state_->mutex};
    return state_->disabled_options.contains(position);
}

// Shares disabled_options with the rules, so the last writer wins: the next update of a
// controlling option can undo what is set here.
void Config::set_option_disabled(std::string_view id, bool disabled) {
    std::lock_guard lock{state_->mutex};
    State& s = *state_;
    const std::size_t position = s.index_of(id);
    if (disabled == s.disabled_options.contains(position)) {
        return;
    }
    if (disabled) {
        s.disabled_options.insert(position);
    } else {
        s.disabled_options.erase(position);
    }
    s.queue_ui_update(position, OptionUpdateKind::Disabled);
}

bool Config::is_option_hidden(std::size_t position) const {
    std::lock_guard lock{state_->mutex};
    return state_->is_hidden(position);
}

void Config::set_option_hidden(std::string_view id, bool hidden) {
    std::lock_guard lock{state_->mutex};
    State& s = *state_;
    const std::size_t position = s.index_of(id);
    if (s.schema.options[position].hidden || s.is_hidden(position) == hidden) {
        return;
    }
    if (hidden) {
        s.hidden_options.insert(position);
    } else {
        s.hidden_options.erase(position);
    }
    s.queue_ui_update(position, OptionUpdateKind::Hidden);
}

void Config::set_option_detail_text(std::string_view id, std::string text) {
    std::lock_guard lock{state_->mutex};
    State& s = *state_;
    const std::size_t position = s.index_of(id);
    s.detail_texts.insert_or_assign(position, std::move(text));
    s.queue_ui_update(position, OptionUpdateKind::DetailText);
}

// Returns a copy, since the stored text may be replaced once the lock is released; an option
// without a text gives an empty string.
std::string Config::get_option_detail_text(std::size_t position) const {
    std::lock_guard lock{state_->mutex};
    const auto text = state_->detail_texts.find(position);
    return text == state_->detail_texts.end() ? std::string{} : text->second;
}

void Config::set_option_description(std::string_view id, std::string text) {
    std::lock_guard lock{state_->mutex};
    State& s = *state_;
    const std::size_t position = s.index_of(id);
    s.schema.options[position].description = std::move(text);
    s.queue_ui_update(position, OptionUpdateKind::Description);
}

// Queues an update even when the value was already in the requested state, unlike
// set_option_disabled.
void Config::set_enum_value_disabled(std::string_view id, std::uint32_t value, bool disabled) {
    std::lock_guard lock{state_->mutex};
    State& s = *state_;
    const std::size_t position = s.index_of(id);
    auto& disabled_values = s.disabled_enum_values[position];
    if (disabled) {
        disabled_values.insert(value);
    } else {
        disabled_values.erase(value);
    }
    s.queue_ui_update(position, OptionUpdateKind::DisabledChoices);
}

bool Config::is_enum_value_disabled(std::size_t position, std::uint32_t value) const {
    std::lock_guard lock{state_->mutex};
    const auto values = state_->disabled_enum_values.find(position);
    return values != state_->disabled_enum_values.end() && values->second.contains(value);
}

void Config::queue_ui_update(std::size_t position, OptionUpdateKind kind) {
    std::lock_guard lock{state_->mutex};
    state_->queue_ui_update(position, kind);
}

// Empties the queue under the same lock, so an update is handed out once and later ones start a
// new entry.
std::vector<OptionUiUpdate> Config::take_ui_updates() {
    std::lock_guard lock{state_->mutex};
    return std::exchange(state_->ui_updates, {});
}

}  // namespace vantor::config
