// Faults met while mod code runs: an event or hook slot past its table, a hook result read outside
// a hook, and bad arguments to the mod exports end the program with status 1 after the error is
// shown.

#include <gtest/gtest.h>

#include <cstdio>
#include <mutex>
#include <string>

#include "testsupport/death_tests.h"
#include "testsupport/rdram.h"
#include "testsupport/standard_streams.h"
#include "vantor/exports.h"
#include "vantor/mods.h"
#include "vantor/mods/code_handle.h"
#include "vantor/mods/events.h"

namespace {

namespace mods = vantor::mods;
using testing::ExitedWithCode;

// The initializer makes the call while the program's globals are set up, so no test below has to;
// the variable itself is not read.
[[maybe_unused]] const bool threadsafe_death_tests = testsupport::use_threadsafe_death_tests();

// The faults report on standard output, which the dying child joins to standard error.
using testsupport::join_standard_output_to_error;

// Default construction alone is not relied on for the register state; every test here resets the
// registers first and then sets the ones it needs.
vantor::RegisterContext fresh_context() {
    vantor::RegisterContext ctx;
    vantor::reset_register_context(ctx);
    return ctx;
}

// Each index used is the first one past its table: a table of 7 holds events 0 to 6, and a table
// of 3 holds hook slots 0 to 2.
TEST(ModCallbackFaults, an_index_past_its_table_ends_the_program) {
    vantor::RegisterContext ctx = fresh_context();
    mods::resize_event_table(7);
    // The comma expression runs in the dying child, so this process keeps its own output streams.
    // The expected text is a regular expression looked for anywhere in the child's standard error,
    // which is why the streams are joined before the call.
    EXPECT_EXIT((join_standard_output_to_error(), mods::vantor_trigger_event(nullptr, &ctx, 7)), ExitedWithCode(1),
                "Event 7 triggered, but only 7 events have been registered!\n"
                "Encountered an error with loaded mods: event index out of bounds\n"
                "Exiting with exit status '1'. Function vantor_trigger_event");
    mods::clear_event_table();
    // With the table cleared the size is 0, so even index 0 is out of range.
    EXPECT_EXIT((join_standard_output_to_error(), mods::vantor_trigger_event(nullptr, &ctx, 0)), ExitedWithCode(1),
                "Event 0 triggered, but only 0 events have been registered!");

    mods::resize_hook_table(3);
    EXPECT_EXIT((join_standard_output_to_error(), mods::run_hook(nullptr, &ctx, 3)), ExitedWithCode(1),
                "Hook slot 3 triggered, but only 3 hook slots have been registered!\n"
                "Encountered an error with loaded mods: hook slot out of bounds\n"
                "Exiting with exit status '1'. Function run_hook");
}

TEST(ModCallbackFaults, a_hook_result_read_outside_a_hook_ends_the_program) {
    mods::register_hook_exports();
    vantor::RegisterContext ctx = fresh_context();
    // The export is found by name, which needs register_hook_exports to have run; it is then
    // called directly, with no hook running around it.
    EXPECT_EXIT((join_standard_output_to_error(), vantor::find_base_export("vantorhook_get_return_u8")(nullptr, &ctx)),
                ExitedWithCode(1),
                "vantorhook_get_return_u8 called while no hook function runs on this thread!\n"
                "Encountered an error with loaded mods: hook return value read outside a hook");
}

TEST(ModCallbackFaults, a_call_into_an_absent_optional_dependency_names_the_function_and_ends_the_program) {
    {
        // The lock covers this block alone, so it is released before the handler is called below.
        std::lock_guard lock{mods::mod_mutex()};
        mods::ModManifest manifest;
        manifest.mod_id = "user";
        manifest.display_name = "Mod user";
        mods::manager().add_opened_mod(std::move(manifest), {}, {}, {}, {});
        N64Vantor::CodeContext& context = mods::manager().opened_mods.back().code_context;
        // Dependencies and imports are numbered in the order they are added: "*" is 0 and "lib" is
        // 1, while import 0 is "g" from "*" and import 1 is "f" from "lib".
        context.add_dependency("*");
        context.add_dependency("lib");
        context.add_import("g", 0);
        context.add_import("f", 1);
    }
    vantor::RegisterContext ctx = fresh_context();
    // The handler takes one packed number, the import index in the upper 32 bits and the mod index
    // in the lower 32, so 1 << 32 is import 1 of mod 0.
    const std::uint64_t import_1_of_mod_0 = std::uint64_t{1} << 32;
    EXPECT_EXIT(mods::unmet_dependency_handler(nullptr, &ctx, import_1_of_mod_0), ExitedWithCode(1),
                "Fatal error in mod \"Mod user\": Called function \"f\" in unmet optional dependency \"lib\"");
    // The manager is shared by the whole program; a mod left open here would shift the mod indexes
    // that later tests count on.
    std::lock_guard lock{mods::mod_mutex()};
    mods::manager().close_all_mods();
}

TEST(ModExportFaults, a_string_argument_that_leaves_console_memory_or_never_ends_ends_the_program) {
    mods::register_mod_exports();
    testsupport::Rdram rdram;
    vantor::RegisterContext ctx = fresh_context();
    vantor::ExtendedGameFunction* get_u32 = vantor::find_ext_export("vantor_get_config_u32");
    ctx.r4 = 0x1000;  // below console memory
    EXPECT_EXIT(get_u32(rdram.base(), &ctx, 0), ExitedWithCode(1),
                "Fatal error in mod - vantor_get_config_u32: the string at 0x00001000 is not terminated");
    // 5000 characters put the terminator beyond the 4096 bytes that are searched, although the
    // whole string lies in console memory.
    rdram.write_string(0x80010000, std::string(5000, 'x'));
    // Going through int32_t sign-extends the address in the wider register, as the console holds
    // its 32-bit addresses.
    ctx.r4 = static_cast<std::int32_t>(0x80010000);
    EXPECT_EXIT(get_u32(rdram.base(), &ctx, 0), ExitedWithCode(1), "not terminated within 4096 bytes");
}

TEST(ModExportFaults, a_save_file_name_that_is_not_a_plain_name_ends_the_program) {
    mods::register_mod_exports();
    testsupport::Rdram rdram;
    vantor::RegisterContext ctx = fresh_context();
    vantor::ExtendedGameFunction* change = vantor::find_ext_export("vantor_change_save_file");
    // The names cover both separators, a bare "..", a ".." in the middle of a name and the empty
    // name. The pattern's ".*" matches any of them, the empty one included, so one expectation
    // serves all.
    for (const char* name : {"../x", "a/b", "a\\b", "..", "x..y", ""}) {
        rdram.write_string(0x80010000, name);
        ctx.r4 = static_cast<std::int32_t>(0x80010000);
        EXPECT_EXIT(change(rdram.base(), &ctx, 0), ExitedWithCode(1),
                    "Fatal error in mod - vantor_change_save_file: \".*\" is not a plain file name")
            << name;
    }
}

}  // namespace
