/*
 * Moves code contexts and registers a mod's dependencies, imports, events and callbacks. Entries
 * are known by their position in a vector, which the name maps store, so positions must stay
 * stable once given out. A dependency has to be added before imports or events can refer to its
 * index.
 */
#include "N64Vantor/code_context.h"

#include <utility>

namespace N64Vantor {

// The exchange leaves the source as a default-constructed context, not in an unspecified
// moved-from state.
CodeContext::CodeContext(CodeContext&& other) noexcept
    : CodeContextFields(std::exchange(static_cast<CodeContextFields&>(other), CodeContextFields{})) {}

CodeContext& CodeContext::operator=(CodeContext&& other) noexcept {
    if (this != &other) {
        static_cast<CodeContextFields&>(*this) =
            std::exchange(static_cast<CodeContextFields&>(other), CodeContextFields{});
    }
    return *this;
}

bool CodeContext::add_dependency(std::string_view mod_id) {
    // The size before the append is the index the new entry will get.
    const auto [entry, added] = dependencies_by_name.try_emplace(std::string{mod_id}, dependencies.size());
    if (!added) {
        return false;
    }
    dependencies.emplace_back(mod_id);
    // Both per-dependency maps grow in step with the list, as their sizes are the range checks
    // below.
    dependency_events_by_name.resize(dependencies.size());
    imports_by_name.resize(dependencies.size());
    return true;
}

bool CodeContext::add_import(std::string_view name, std::uint64_t dependency) {
    if (dependency >= imports_by_name.size()) {
        return false;
    }
    // A repeated name maps to the newest import; the earlier entry stays, so its index remains
    // valid.
    imports_by_name[dependency].insert_or_assign(std::string{name}, imports.size());
    ImportedFunction import;
    import.name = name;
    import.section = import_section;
    import.is_function = true;
    import.dependency = dependency;
    imports.push_back(std::move(import));
    return true;
}

bool CodeContext::add_dependency_event(std::string_view event_name, std::uint64_t dependency, std::uint64_t& index) {
    if (dependency >= dependency_events_by_name.size()) {
        return false;
    }
    // A repeated event adds nothing and yields the index it got first.
    const auto [entry, added] =
        dependency_events_by_name[dependency].try_emplace(std::string{event_name}, dependency_events.size());
    if (added) {
        dependency_events.push_back({dependency, std::string{event_name}});
    }
    index = entry->second;
    return true;
}

void CodeContext::add_callback(std::uint64_t dependency_event, std::uint64_t function) {
    // Stored function first, the reverse of the parameter order.
    callbacks.push_back({function, dependency_event});
}

void CodeContext::add_event(std::string_view name) {
    // Must precede the append, while the size still equals the new event's index.
    symbols_by_name.insert_or_assign(std::string{name}, SymbolLocator{event_section, events.size()});
    events.push_back({std::string{name}, event_section, 0, true});
}

}  // namespace N64Vantor
