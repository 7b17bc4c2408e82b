#pragma once

// The fields of a Config and the steps its operations share, for the store's own sources only.

#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "hazard_pointer.h"
#include "vantor/config/config.h"

namespace vantor::config {

// A change callback to run once the lock is released.
struct PendingCallback {
    ChangeCallback callback;
    ConfigValue new_value;
    ConfigValue old_value;
    OptionChangeContext context;

    void run() { callback(std::move(new_value), std::move(old_value), context); }
};

inline void run(std::optional<PendingCallback>& pending) {
    if (pending) {
        pending->run();
    }
}

// The values in effect as `get_option_value` sees them: a copy replaced whole on every change, so
// reads take no lock. The id index is shared between copies until the schema changes.
struct PublishedValues {
    std::shared_ptr<const IdMap<std::size_t>> index;  // option id -> position in `values`
    std::vector<ConfigValue> values;
};

struct Config::State {
    // The one lock of the store: it guards every field below. It is held only while fields are read
    // or changed, never while a change callback, on_load/on_save, a JSON converter or a load check
    // runs, since those may call back into the store. Operations that call out release it first
    // and take it again afterwards, so each of their steps is atomic on its own.
    mutable std::mutex mutex;

    std::string name;
    std::string id;
    bool requires_confirmation = false;
    std::unordered_set<std::size_t> changed_options;
    bool loaded = false;
    bool is_mod_config = false;
    std::string file_name;
    std::string mod_version;
    ConfigSchema schema;
    IdMap<ConfigValue> values;
    // Read without the lock; replaced under it by `publish_values` after every change of `values`
    // or of the schema.
    detail::HazardPointer<PublishedValues> published_values{std::make_unique<const PublishedValues>(
        PublishedValues{std::make_shared<const IdMap<std::size_t>>(), {}})};
    IdMap<ConfigValue> pending_values;
    std::unordered_map<std::size_t, ChangeCallback> change_callbacks;
    Notification on_load;
    Notification on_save;

    std::vector<OptionUiUpdate> ui_updates;
    std::unordered_set<std::size_t> disabled_options;
    std::unordered_set<std::size_t> hidden_options;
    std::unordered_map<std::size_t, std::string> detail_texts;
    std::unordered_map<std::size_t, std::unordered_set<std::uint32_t>> disabled_enum_values;

    IdMap<JsonReader> json_readers;
    IdMap<JsonWriter> json_writers;

    // Everything below expects the lock to be held.
    const ConfigOption& option_at(std::size_t position) const;
    std::size_t index_of(std::string_view id) const;  // throws for an unknown id
    ConfigValue default_value(std::string_view id) const;
    ConfigValue value_in_effect(std::string_view id) const;
    ConfigValue pending_value(std::string_view id) const;
    void update_changed_flag(std::string_view id);
    void publish_values(bool schema_changed);
    std::optional<PendingCallback> prepare_callback(std::string_view id, const ConfigValue& new_value,
                                                    const ConfigValue& old_value, OptionChangeContext context) const;
    std::optional<PendingCallback> apply_pending_value(const std::string& id);
    bool is_hidden(std::size_t position) const;
    void update_dependent_options(std::size_t position);
    void update_all_dependent_options();
    void queue_ui_update(std::size_t position, OptionUpdateKind kind);
};

ConfigValue default_of(const ConfigOption& option);

}  // namespace vantor::config
