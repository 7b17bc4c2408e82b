// The code context's own operations: the dependency, import, event and callback records that a
// symbol file and the hook wrappers fill through them, and moving a context.

#include "N64Vantor/code_context.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

namespace {

using N64Vantor::CodeContext;

// Fills a CodeContext through its add operations and checks both the ordered lists and the name
// maps beside them. A list position serves as the identifier: imports and dependency events refer
// to a dependency by it, and the maps lead from a name back to it. The operations treat repeated
// names differently, which the tests pin down one by one, and the last test checks what a move
// leaves behind.
TEST(CodeContext, a_repeated_dependency_is_recorded_once_with_one_map_per_distinct_id) {
    CodeContext context;
    EXPECT_TRUE(context.add_dependency("lib"));
    EXPECT_TRUE(context.add_dependency("*"));
    EXPECT_FALSE(context.add_dependency("lib"));

    EXPECT_EQ(context.dependencies, (std::vector<std::string>{"lib", "*"}));
    EXPECT_EQ(context.dependencies_by_name.at("lib"), 0u);
    EXPECT_EQ(context.dependencies_by_name.at("*"), 1u);
    // The maps are indexed by dependency, so their number must match the two distinct ids. The
    // refused third call adds none.
    EXPECT_EQ(context.imports_by_name.size(), 2u);
    EXPECT_EQ(context.dependency_events_by_name.size(), 2u);
}

// Repeats are not merged here, unlike dependencies. The earlier "f" of dependency 0 stays in the
// list at index 0, but its name now leads to index 2.
TEST(CodeContext, imports_are_kept_in_order_and_a_repeated_name_maps_to_the_newest) {
    CodeContext context;
    context.add_dependency("a");
    context.add_dependency("b");
    EXPECT_TRUE(context.add_import("f", 0));
    EXPECT_TRUE(context.add_import("f", 1));
    EXPECT_TRUE(context.add_import("f", 0));

    ASSERT_EQ(context.imports.size(), 3u);
    for (const N64Vantor::ImportedFunction& import : context.imports) {
        EXPECT_EQ(import.name, "f");
        EXPECT_EQ(import.section, N64Vantor::import_section);
        EXPECT_EQ(import.section_offset, 0u);
        EXPECT_TRUE(import.is_function);
    }
    EXPECT_EQ(context.imports[1].dependency, 1u);
    EXPECT_EQ(context.imports_by_name[0].at("f"), 2u);
    // Each dependency has its own map, so the later "f" for dependency 0 leaves this entry at 1.
    EXPECT_EQ(context.imports_by_name[1].at("f"), 1u);

    // No map exists for a dependency that was never recorded.
    EXPECT_FALSE(context.add_import("g", 2));
    EXPECT_EQ(context.imports.size(), 3u);
}

// A repeat succeeds and hands back the index of the existing event, where add_dependency returns
// false for one.
TEST(CodeContext, a_dependency_event_is_recorded_once_per_dependency_and_name) {
    CodeContext context;
    context.add_dependency("a");
    context.add_dependency("b");
    std::uint64_t index = 99;
    EXPECT_TRUE(context.add_dependency_event("e", 0, index));
    EXPECT_EQ(index, 0u);
    EXPECT_TRUE(context.add_dependency_event("e", 1, index));
    EXPECT_EQ(index, 1u);
    EXPECT_TRUE(context.add_dependency_event("e", 0, index));
    EXPECT_EQ(index, 0u);

    // The value 99 is no index in use, so it shows that a refused call leaves the output
    // untouched.
    index = 99;
    EXPECT_FALSE(context.add_dependency_event("e", 2, index));
    EXPECT_EQ(index, 99u);
    ASSERT_EQ(context.dependency_events.size(), 2u);
    EXPECT_EQ(context.dependency_events[1].dependency, 1u);
    EXPECT_EQ(context.dependency_events[1].event_name, "e");
    // The stored index counts through the one list shared by all dependencies, which is why the
    // first event of dependency 1 has index 1.
    EXPECT_EQ(context.dependency_events_by_name[1].at("e"), 1u);
}

TEST(CodeContext, events_are_listed_in_order_and_found_by_their_newest_name) {
    CodeContext context;
    context.add_event("start");
    context.add_event("stop");
    context.add_event("start");

    ASSERT_EQ(context.events.size(), 3u);
    EXPECT_EQ(context.events[2].name, "start");
    EXPECT_EQ(context.events[2].section, N64Vantor::event_section);
    EXPECT_TRUE(context.events[2].is_function);
    // The name leads to a section and an index within it; the second "start" has replaced index 0
    // with 2.
    const N64Vantor::SymbolLocator& start = context.symbols_by_name.at("start");
    EXPECT_EQ(start.section, N64Vantor::event_section);
    EXPECT_EQ(start.index, 2u);
    EXPECT_EQ(context.symbols_by_name.at("stop").index, 1u);

    // The arguments are the dependency event, then the function. Neither 4 nor 7 exists in this
    // context, so the callback is stored without a lookup of either.
    context.add_callback(4, 7);
    ASSERT_EQ(context.callbacks.size(), 1u);
    EXPECT_EQ(context.callbacks[0].function_index, 7u);
    EXPECT_EQ(context.callbacks[0].dependency_event, 4u);
}

TEST(CodeContext, moving_a_context_leaves_the_source_new_and_empty) {
    CodeContext source;
    source.add_dependency("a");
    source.add_event("e");
    source.functions.resize(2);
    // Each flag is set to the opposite of its value in a new context, so that a reset can be told
    // from a flag left alone.
    source.allow_call_addends = false;
    source.lookup_all_calls = true;
    source.trace_entries = true;

    CodeContext moved{std::move(source)};
    EXPECT_EQ(moved.functions.size(), 2u);
    EXPECT_FALSE(moved.allow_call_addends);
    // Reading the source after the move is intended. A member-wise move would only copy the flags
    // and leave them changed in the source, but here they must return to their initial values.
    EXPECT_TRUE(source.dependencies.empty());
    EXPECT_TRUE(source.dependencies_by_name.empty());
    EXPECT_TRUE(source.symbols_by_name.empty());
    EXPECT_TRUE(source.functions.empty());
    EXPECT_TRUE(source.allow_call_addends);
    EXPECT_FALSE(source.lookup_all_calls);
    EXPECT_FALSE(source.trace_entries);

    CodeContext assigned;
    // Move assignment has to keep the same promise as the move constructor, including the reset of
    // the source's flags.
    assigned = std::move(moved);
    EXPECT_EQ(assigned.events.size(), 1u);
    EXPECT_TRUE(moved.events.empty());
    EXPECT_TRUE(moved.allow_call_addends);
}

}  // namespace
