/*
 * Maps names to game functions and event indices. The register functions fill the export tables
 * and the find functions read them; no lock guards either, so registration must not overlap with
 * lookups on other threads.
 */
#include "vantor/exports.h"

#include <functional>
#include <string>
#include <unordered_map>

#include "vantor/fnv1a.h"

namespace vantor {

namespace {

template <typename Value>
using NameMap = std::unordered_map<std::string, Value, Fnv1aHash, std::equal_to<>>;

struct Registries {
    NameMap<GameFunction*> base_exports;
    NameMap<ExtendedGameFunction*> ext_exports;
    // The game declares no events for mods in this program.
    NameMap<std::int64_t> base_events;
};

// Built on first use, so registering from another source's static initialiser works whatever the
// initialisation order.
Registries& registries() {
    static Registries instance;
    return instance;
}

template <typename Value>
Value find_in(const NameMap<Value>& map, std::string_view name, Value missing) {
    const auto found = map.find(name);
    return found == map.end() ? missing : found->second;
}

}  // namespace

// The first registration of a name wins; try_emplace ignores a later one.
void register_base_export(std::string_view name, GameFunction* function) {
    registries().base_exports.try_emplace(std::string{name}, function);
}

void register_ext_export(std::string_view name, ExtendedGameFunction* function) {
    registries().ext_exports.try_emplace(std::string{name}, function);
}

GameFunction* find_base_export(std::string_view name) {
    return find_in<GameFunction*>(registries().base_exports, name, nullptr);
}

ExtendedGameFunction* find_ext_export(std::string_view name) {
    return find_in<ExtendedGameFunction*>(registries().ext_exports, name, nullptr);
}

// Gives -1 for an unknown name, as 0 could be a real index.
std::int64_t get_base_event_index(std::string_view name) {
    return find_in<std::int64_t>(registries().base_events, name, -1);
}

std::uint64_t count_base_events() { return registries().base_events.size(); }

}  // namespace vantor
