// A mod's code behind its handle: native libraries built by this test's CMake file (one folder per
// variant, see CMakeLists.txt), MIPS code translated at load time, the native libraries a manifest
// lists, and the lookups of exports and events through the handle.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "../../N64Vantor/tests/mips_encoding.h"
#include "N64Vantor/mips.h"
#include "game_sections.h"
#include "mod_fixture.h"
#include "platform/dynamic_library.h"
#include "testsupport/rdram.h"
#include "testsupport/temp_dir.h"
#include "vantor/app_folder.h"
#include "vantor/code_queries.h"
#include "vantor/mods.h"
#include "vantor/mods/code_handle.h"
#include "vantor/translated_code.h"

namespace {

namespace fs = std::filesystem;
namespace mods = vantor::mods;
using mods::ModCodeError;
using N64Vantor::CodeContext;
using N64Vantor::Relocation;
using vantor::GameFunction;
using vantor::RegisterContext;

// A native library's file name on this system.
std::string native(const std::string& stem) { return stem + platform::native_library_extension; }

fs::path native_mods(const char* variant) { return fs::path{NATIVE_MODS_DIR} / variant; }
// The library's path is derived from the mod's file name by the program's own function, so the
// tests look where the program would look.
fs::path offline_library(const char* variant) {
    return mods::offline_library_path(native_mods(variant) / "x.offline.nvm");
}

// The links are given by position, so their order has to follow the members of ModCodeLinks. The
// first event index is the one value that differs between tests; it is the program-wide index of
// the mod's event 0.
mods::ModCodeLinks runtime_links(std::uint32_t first_event_index) {
    return {first_event_index, mods::vantor_trigger_event, vantor::get_function, vantor::cop0_status_write,
            vantor::cop0_status_read,  vantor::switch_error,        vantor::do_break,
            vantor::game_section_addresses()};
}

// r4 is the register of a MIPS function's first argument, hence the parameter's name.
RegisterContext fresh_context(std::int64_t a0 = 0) {
    RegisterContext ctx;
    vantor::reset_register_context(ctx);
    ctx.r4 = a0;
    return ctx;
}

// Calls a mod function the way game code would, with the argument in r4 and the result taken from
// r2. std::get throws if the value holds something other than a plain function pointer. A null
// rdram will do for functions that touch no console memory.
std::int64_t run(const mods::ModFunctionValue& function, std::int64_t a0, std::uint8_t* rdram = nullptr) {
    RegisterContext ctx = fresh_context(a0);
    std::get<GameFunction*>(function)(rdram, &ctx);
    return ctx.r2;
}

// The native mod's description: function 0 unnamed, function 1 exported as "exported".
CodeContext native_mod_context() {
    CodeContext context;
    // Two sections, so that section 1 can be given an address and relocations of its own.
    context.sections.resize(2);
    context.functions.resize(2);
    context.functions[1].name = "exported";
    return context;
}

// A reader of the variables the program writes into a native library.
class LibraryView {
public:
    // Opening a library that this process already has loaded yields the same image, so values
    // written through a live code handle can be read here.
    explicit LibraryView(const fs::path& path) { EXPECT_TRUE(library_.load(path)) << library_.error(); }
    template <typename T>
    T& variable(const char* name) const {
        // The symbol has to exist and be of type T: the pointer is cast and dereferenced as it
        // comes.
        return *static_cast<T*>(library_.symbol(name));
    }

private:
    platform::DynamicLibrary library_;
};

// Shared by the two recorders below, in call order. A test clears it just before the calls it
// wants to see.
std::vector<std::string> calls;
void record_import(std::uint8_t*, RegisterContext*) { calls.push_back("import"); }
void record_listener(std::uint8_t*, RegisterContext*) { calls.push_back("listener"); }

TEST(NativeCodeHandle, a_library_with_every_symbol_is_valid_and_receives_the_runtime_links) {
    const CodeContext context = native_mod_context();
    mods::DynamicLibraryCodeHandle handle{offline_library("full"), context, runtime_links(40)};
    ASSERT_TRUE(handle.is_valid());
    EXPECT_EQ(handle.api_version(), 1);
    EXPECT_EQ(handle.first_event_index(), 40u);

    const LibraryView view{offline_library("full")};
    // A second set of links equals the one given to the handle, since both hold the addresses of
    // the same functions and tables; the pointers can therefore be compared directly.
    const mods::ModCodeLinks links = runtime_links(40);
    EXPECT_EQ(view.variable<std::uint32_t>("base_event_index"), 40u);
    EXPECT_EQ(view.variable<decltype(links.trigger_event)>("vantor_trigger_event"), links.trigger_event);
    EXPECT_EQ(view.variable<decltype(links.get_function)>("get_function"), links.get_function);
    EXPECT_EQ(view.variable<decltype(links.cop0_status_write)>("cop0_status_write"), links.cop0_status_write);
    EXPECT_EQ(view.variable<decltype(links.cop0_status_read)>("cop0_status_read"), links.cop0_status_read);
    EXPECT_EQ(view.variable<decltype(links.switch_error)>("switch_error"), links.switch_error);
    EXPECT_EQ(view.variable<decltype(links.do_break)>("do_break"), links.do_break);
    EXPECT_EQ(view.variable<std::int32_t*>("reference_section_addresses"), links.game_section_addresses);

    // mod_func_0 adds the value of a helper library that only the library's run path finds.
    EXPECT_EQ(run(handle.function_at(0), 1), 0x5EED + 1);

    handle.set_section_address(1, 0x81000410);
    // The symbol is an array, so the address of its first element is taken to reach element 1. The
    // signed element is converted to unsigned for the comparison, which makes this a match of bit
    // patterns.
    EXPECT_EQ((&view.variable<std::int32_t>("section_addresses"))[1], 0x81000410);

    // "exported" calls import 0, then triggers the mod's first event.
    handle.bind_import(0, record_import);
    EXPECT_EQ(view.variable<GameFunction*>("imported_funcs"), &record_import);
    // 41 entries make index 40 the last valid one, and 40 is where the mod's event 0 lands with a
    // first event index of 40.
    mods::resize_event_table(41);
    mods::add_event_callback(40, 0, record_listener);
    calls.clear();
    run(handle.function_at(1), 0);
    // The event table is global, so the listener is removed before another test can trigger it.
    mods::clear_event_table();
    EXPECT_EQ(calls, (std::vector<std::string>{"import", "listener"}));
}

TEST(NativeCodeHandle, takes_only_jump_relocations_into_game_sections_as_reference_calls) {
    // The game's tables have to be started before linking, because reference calls are resolved to
    // game functions through them.
    game_sections::GameTables tables;
    tables.start_game();
    // A relocation of type 4 is a jump; the tests vary its section, its offset and whether it
    // refers to the game's symbols.
    const auto jump = [](std::uint16_t section, std::uint32_t offset, bool reference = true) {
        return Relocation{0, offset, 0, section, 4, reference};
    };
    CodeContext context = native_mod_context();
    // Of the six relocations two count. The import and event sections are not game sections, the
    // type 2 entry is no jump, and the first entry of section 1 is not a reference. That leaves
    // section 0 offset 0x40 as reference 0 and section 1 offset 0x10 as reference 1, so the
    // numbering runs on across the mod's sections.
    context.sections[0].relocations = {jump(N64Vantor::import_section, 0), jump(0, 0x40),
                                       Relocation{0, 0x40, 0, 0, 2, true}, jump(N64Vantor::event_section, 0)};
    context.sections[1].relocations = {jump(0, 0x10, false), jump(1, 0x10)};
    mods::DynamicLibraryCodeHandle handle{offline_library("full"), context, runtime_links(0)};
    ASSERT_TRUE(handle.is_valid());
    std::string detail;
    ASSERT_EQ(handle.link_reference_symbols(context, detail), ModCodeError::Good);

    const LibraryView view{offline_library("full")};
    GameFunction* const* references = &view.variable<GameFunction*>("reference_symbol_funcs");
    EXPECT_EQ(game_sections::tag_of(references[0]), 101);
    EXPECT_EQ(game_sections::tag_of(references[1]), 201);

    // No game function lies at this place, so linking fails, and the detail names the section in
    // decimal and the offset in hexadecimal.
    context.sections[1].relocations.push_back(jump(3, 0x1F0));
    EXPECT_EQ(handle.link_reference_symbols(context, detail), ModCodeError::InvalidReferenceSymbol);
    EXPECT_EQ(detail, "section: 3 func offset: 0x1f0");
}

TEST(NativeCodeHandle, is_refused_without_a_symbol_and_judged_by_its_api_version) {
    struct Case {
        const char* variant;
        bool valid;
        std::int32_t api_version;
        ModCodeError manifest_error;  // when a manifest lists it as "x.offline"
        std::string detail;
    };
    // The handle and the manifest judge differently. A missing or wrong version leaves the handle
    // valid but is an error for the manifest, while a missing do_break makes the handle invalid
    // and does not trouble the manifest. A version of -1 means that none could be read.
    const Case cases[] = {
        {"full", true, 1, ModCodeError::Good, ""},
        {"no_version", true, -1, ModCodeError::NoSpecifiedApiVersion, native("x.offline")},
        {"version_2", true, 2, ModCodeError::UnsupportedApiVersion, native("x.offline") + ":2"},
        {"no_do_break", false, 1, ModCodeError::Good, ""},
        {"missing", false, -1, ModCodeError::FailedToLoadNativeLibrary, native("x.offline")},
    };
    for (const Case& c : cases) {
        const mods::DynamicLibraryCodeHandle handle{offline_library(c.variant), native_mod_context(),
                                                    runtime_links(7)};
        EXPECT_EQ(handle.is_valid(), c.valid) << c.variant;
        EXPECT_EQ(handle.api_version(), c.api_version) << c.variant;

        mods::OpenedMod mod{{}, {}, {}, {}, {}, true};
        // The libraries are looked for in the folder that holds this path, which is how a variant
        // is chosen.
        mod.manifest.root_path = native_mods(c.variant) / "m.nvm";
        // No functions are listed, so only opening the library and its API version can go wrong.
        mod.manifest.native_libraries = {{"x.offline", {}}};
        std::string detail;
        EXPECT_EQ(mods::load_native_libraries(mod, detail), c.manifest_error) << c.variant;
        EXPECT_EQ(detail, c.detail) << c.variant;
        EXPECT_EQ(mod.native_libraries.size(), 1u) << "kept even when it did not open: " << c.variant;
    }

    // A library short of a symbol gets nothing written into it.
    const LibraryView view{offline_library("no_do_break")};
    // The handles above were given 7 as their first event index, so 0xFFFFFFFF cannot have come
    // from their links.
    EXPECT_EQ(view.variable<std::uint32_t>("base_event_index"), 0xFFFFFFFFu);
    EXPECT_EQ(view.variable<void*>("vantor_trigger_event"), nullptr);
    EXPECT_EQ(view.variable<void*>("get_function"), nullptr);
    EXPECT_EQ(view.variable<void*>("reference_section_addresses"), nullptr);
}

TEST(ManifestLibraries, record_the_functions_of_every_library_and_stop_at_the_first_fault) {
    struct Case {
        const char* what;
        const char* variant;  // the folder the mod lies in
        std::vector<mods::NativeLibraryManifest> libraries;
        ModCodeError error;
        std::string detail;
        std::vector<std::string> exports;
    };
    // Functions are recorded one at a time, so those before a fault stay: with "f", "g" listed and
    // "g" absent, "f" remains. The last case names a library that does exist, as the first case
    // opens lib from the same folder; it is refused because its path leads out of the mod's
    // folder.
    const Case cases[] = {
        {"two libraries", "full", {{"lib", {"f"}}, {"x.offline", {"mod_func_0"}}}, ModCodeError::Good, "",
         {"f", "mod_func_0"}},
        {"missing", "version_2", {{"lib", {"f"}}}, ModCodeError::FailedToLoadNativeLibrary, native("lib"), {}},
        {"listed twice", "full", {{"lib", {"f", "f"}}}, ModCodeError::DuplicateExport, "f", {"f"}},
        {"absent function", "full", {{"lib", {"f", "g"}}}, ModCodeError::FailedToFindNativeExport, "lib:g", {"f"}},
        {"in two libraries", "full", {{"lib", {"exported"}}, {"x.offline", {"exported"}}},
         ModCodeError::DuplicateExport, "exported", {"exported"}},
        {"outside the mod's folder", "version_2", {{"../full/lib", {"f"}}}, ModCodeError::FailedToLoadNativeLibrary,
         native("../full/lib"), {}},
    };
    for (const Case& c : cases) {
        mods::OpenedMod mod{{}, {}, {}, {}, {}, true};
        mod.manifest.root_path = native_mods(c.variant) / "m.nvm";
        mod.manifest.native_libraries = c.libraries;
        // An entry left from before. No expected list contains it, so loading must drop old
        // exports even when it then fails.
        mod.native_exports.emplace("stale", nullptr);
        std::string detail;
        EXPECT_EQ(mods::load_native_libraries(mod, detail), c.error) << c.what;
        EXPECT_EQ(detail, c.detail) << c.what;
        std::vector<std::string> exports;
        for (const auto& [name, function] : mod.native_exports) {
            exports.push_back(name);
        }
        // Sorted so that the comparison does not depend on the order in which the map is walked.
        std::ranges::sort(exports);
        EXPECT_EQ(exports, c.exports) << c.what;
    }
}

// A body of MIPS code in one section at 0x80000000: f0 gives 2 * a0, f1 gives a0 + 7, f2 calls
// import 0, f3 calls the game function at offset 0x40 of game section 0, f4 the one at 0x1F0 of
// game section 3, which does not exist.
CodeContext live_mod_context() {
    using namespace mips;
    // The instruction after a jump sits in its delay slot and runs before the jump takes effect,
    // so f0 and f1 compute their result after jr. The jal targets are 0 because the relocations
    // below say where the calls go.
    const std::vector<std::vector<std::uint32_t>> bodies = {
        {jr(ra), addu(v0, a0, a0)},
        {jr(ra), addiu(v0, a0, 7)},
        {jal(0), nop, jr(ra), nop},
        {jal(0), nop, jr(ra), nop},
        {jal(0), nop, jr(ra), nop},
    };
    CodeContext context;
    context.sections.resize(1);
    context.sections[0].vram = 0x80000000;
    std::uint32_t vram = 0x80000000;
    for (const auto& body : bodies) {
        N64Vantor::CodeFunction function;
        function.vram = vram;
        for (const std::uint32_t instruction : body) {
            function.words.push_back(__builtin_bswap32(instruction));  // stored big-endian
        }
        // The index is taken before the push_back, when the size is still the index the new
        // function will get.
        context.functions_by_vram[vram] = {context.functions.size()};
        context.functions.push_back(std::move(function));
        // Four bytes per instruction: bodies of 2, 2, 4, 4 and 4 words start at 0x80000000,
        // 0x80000008, 0x80000010, 0x80000020 and 0x80000030.
        vram += 4 * static_cast<std::uint32_t>(body.size());
    }
    context.sections[0].size = vram - 0x80000000;
    // Each address is that of the jal opening f2, f3 or f4. A change in the length of an earlier
    // body moves them, and these numbers must then follow.
    context.sections[0].relocations = {Relocation{0x80000010, 0, 0, N64Vantor::import_section, 4, true},
                                       Relocation{0x80000020, 0x40, 0, 0, 4, true},
                                       Relocation{0x80000030, 0x1F0, 0, 3, 4, true}};
    context.functions[1].name = "exported";
    return context;
}

// The translator's flags are reset first, so the result does not hang on what ran before. No hooks
// are passed, and the first event index is 40, as the tests below expect.
std::unique_ptr<mods::LiveVantorizerCodeHandle> translate(const CodeContext& context) {
    N64Vantor::reset_live_translator_flags();
    return std::make_unique<mods::LiveVantorizerCodeHandle>(context, runtime_links(40), mods::FunctionHookSlots{},
                                                            mods::FunctionHookSlots{}, std::vector<std::uint64_t>{},
                                                            false);
}

TEST(LiveCodeHandle, runs_the_translated_functions_and_links_their_calls) {
    game_sections::GameTables tables;
    tables.start_game();
    testsupport::Rdram rdram{1u << 16};
    const CodeContext context = live_mod_context();
    const auto handle = translate(context);
    ASSERT_TRUE(handle->is_valid());
    EXPECT_EQ(handle->api_version(), 1);
    EXPECT_EQ(handle->first_event_index(), 40u);
    // 21 + 21 gives 42 here, and 21 + 7 gives 28 for the next function.
    EXPECT_EQ(run(handle->function_at(0), 21, rdram.base()), 42);
    EXPECT_EQ(run(handle->function_at(1), 21, rdram.base()), 28);

    // The import is bound after translation, so the translated call has to go through a slot that
    // can still be filled.
    handle->bind_import(0, record_import);
    calls.clear();
    run(handle->function_at(2), 0, rdram.base());
    EXPECT_EQ(calls, std::vector<std::string>{"import"});

    std::string detail;
    // References are linked in order: the one in f3 resolves, then the one in f4 fails. The error
    // does not undo the first, so f3 still reaches the game function and returns its tag, 101.
    EXPECT_EQ(handle->link_reference_symbols(context, detail), ModCodeError::InvalidReferenceSymbol);
    EXPECT_EQ(detail, "section: 3 func offset: 0x1f0");
    EXPECT_EQ(run(handle->function_at(3), 0, rdram.base()), 101) << "linked before the missing one";
}

TEST(LiveCodeHandle, stops_at_the_first_function_it_cannot_translate) {
    CodeContext context = live_mod_context();
    // Only f2 is replaced; f0 and f1 before it stay translatable, and f3 and f4 come after the
    // fault.
    context.functions[2].words = {__builtin_bswap32(0x0000000Cu), __builtin_bswap32(mips::jr(mips::ra)), 0};  // syscall
    ::testing::internal::CaptureStderr();
    const auto handle = translate(context);
    ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(handle->is_valid());
    // function_at can be asked on an invalid handle too; a function that was not reached gives a
    // null pointer instead of code.
    EXPECT_EQ(std::get<GameFunction*>(handle->function_at(3)), nullptr) << "never begun";
}

TEST(OpenedModLookups, find_the_mods_own_export_first_and_offset_its_events) {
    mods::OpenedMod mod{{}, {}, {}, {}, {}, true};
    mod.code_handle = translate(live_mod_context());
    mod.exports = {{"exported", 1}};
    // "exported" is present in both maps on purpose, with a different function in each, so the
    // lookup shows which map wins; "native" can be found only here.
    mod.native_exports = {{"exported", record_import}, {"native", record_listener}};
    mod.events = {{"first", 0}, {"third", 2}};

    mods::ModFunctionValue function;
    ASSERT_TRUE(mods::find_export_function(mod, "exported", function));
    // Function 1 of the mod's code, not record_import, which the native map holds under the same
    // name.
    EXPECT_EQ(function, mod.code_handle->function_at(1));
    ASSERT_TRUE(mods::find_export_function(mod, "native", function));
    EXPECT_EQ(std::get<GameFunction*>(function), &record_listener);
    EXPECT_FALSE(mods::find_export_function(mod, "nothing", function));

    std::uint64_t index = 0;
    ASSERT_TRUE(mods::find_event_index(mod, "third", index));
    // The handle's first event index, 40, plus the event's own index in the mod, 2.
    EXPECT_EQ(index, 42u);
    EXPECT_FALSE(mods::find_event_index(mod, "nothing", index));
}

TEST(OpenedModLookups, name_an_import_by_its_dependency_and_function) {
    const testsupport::TempDir folder;
    // The app folder is set before the mod system starts, so that mods are looked for in the
    // temporary folder.
    vantor::set_app_folder(folder.path());
    {
        std::lock_guard lock{mods::mod_mutex()};
        mods::manager().add_game(mod_test::game);
    }
    folder.write_file("mods/a/mod.json", mod_test::manifest("a").dump());
    mods::init_mod_system();
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(mods::refresh_mods());
    ::testing::internal::GetCapturedStdout();
    {
        // The lock is taken again only to change the opened mod; it is not held while the mods are
        // refreshed or the names are looked up.
        std::lock_guard lock{mods::mod_mutex()};
        N64Vantor::CodeContext& context = mods::manager().opened_mods.at(0).code_context;
        context.add_dependency("lib");
        context.add_dependency("other");
        // The two orders are crossed: import 0 belongs to dependency 1 and import 1 to dependency
        // 0. A lookup that used the import's index as the dependency's would answer "other" for
        // import 1 instead of "lib".
        context.add_import("f", 1);
        context.add_import("g", 0);
    }
    const mods::ModImportNames names = mods::get_mod_import_names(0, 1);
    EXPECT_EQ(names.dependency_id, "lib");
    EXPECT_EQ(names.function_name, "g");
    EXPECT_EQ(mods::get_mod_import_names(0, 0).dependency_id, "other");
    // The opened mods belong to the whole program, so they are closed before the temporary folder
    // goes away.
    mod_test::close_program_mods();
}

}  // namespace
