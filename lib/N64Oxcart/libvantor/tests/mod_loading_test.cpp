// Loading the enabled mods at game start, on a fake runtime: console memory of the real shape, a
// synthetic ROM whose game section lies at ROM 0x1000, and a host game function built like the
// translated game code, with room for an entry jump.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "../../N64Vantor/tests/mips_encoding.h"
#include "console_memory.h"
#include "mod_fixture.h"
#include "testsupport/symbol_file_writer.h"
#include "testsupport/synthetic_rom.h"
#include "vantor/games.h"
#include "vantor/mods/code_handle.h"
#include "vantor/mods/events.h"
#include "vantor/mods/hook_wrappers.h"
#include "vantor/overlays.h"
#include "vantor/runtime.h"

namespace {

namespace mods = vantor::mods;
using vantor::RegisterContext;

// Hooks and replacements name a game function by this ROM address together with its RAM address.
constexpr std::uint32_t section_rom = 0x1000;
constexpr std::uint32_t section_ram = 0x80000400;

// Does the same as the MIPS that SetUp writes to the ROM. A call with 5 therefore gives 6 both
// from this function and from its MIPS translated again, while a mod's replacement gives 42.
__attribute__((noinline, patchable_function_entry(16))) void game_function(std::uint8_t*, RegisterContext* ctx) {
    ctx->r2 = ctx->r4 + 1;
}

// Through a pointer the compiler cannot see through, as a landed caller reaches the entry.
std::int64_t call(vantor::GameFunction* function, std::int64_t a0, std::uint8_t* rdram) {
    // Without volatile the compiler could work out the result from the body it knows and never
    // reach the entry, so a jump written there at run time would go unnoticed.
    vantor::GameFunction* volatile target = function;
    RegisterContext ctx;
    vantor::reset_register_context(ctx);
    ctx.r4 = a0;
    // The cast makes the value negative, so it is sign-extended into the 64-bit register, as the
    // console holds its 32-bit addresses. Mod code that saves registers writes below this address.
    ctx.r29 = static_cast<std::int32_t>(0x80700000u);  // a stack in console memory
    target(rdram, &ctx);
    return ctx.r2;
}

std::string as_text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// The most significant byte comes first, as in the ROM and in a mod's code image: `addiu
// $v0,$zero,42` is 0x2402002A and becomes 24 02 00 2A.
std::vector<std::uint8_t> big_endian(std::initializer_list<std::uint32_t> words) {
    std::vector<std::uint8_t> bytes;
    for (const std::uint32_t word : words) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            bytes.push_back(static_cast<std::uint8_t>(word >> shift));
        }
    }
    return bytes;
}

// `addiu $v0,$zero,42; jr $ra; nop`, padded to `size` bytes.
std::vector<std::uint8_t> returns_42(std::size_t size) {
    // Three instructions make 12 bytes, so `size` must be at least 12 or the resize would cut the
    // code off. The zeros added after them are nops in MIPS.
    std::vector<std::uint8_t> code = big_endian({mips::addiu(mips::v0, mips::zero, 42), mips::jr(mips::ra), mips::nop});
    code.resize(size, 0);
    return code;
}

// SetUp registers the one game function and notes its entry bytes, a test adds mods and calls
// load(), and TearDown takes the load back. The entry of game_function and the tables of the
// runtime are shared by the whole process, so each test has to leave them as it found them.
class ModLoading : public mod_test::ModFolderTest {
protected:
    // Reserved once for the whole suite, so its contents carry over from test to test. A test that
    // checks a word in it has to write that word first.
    static void SetUpTestSuite() { memory.reserve(); }
    static void TearDownTestSuite() { memory.release(); }

    void SetUp() override {
        // The game function's MIPS: `addiu $v0,$a0,1; jr $ra; nop`.
        testsupport::SyntheticRom rom{0x2000};
        rom.write(section_rom, big_endian({mips::addiu(mips::v0, mips::a0, 1), mips::jr(mips::ra), mips::nop}));
        vantor::set_rom_image(rom.bytes());
        // The section has to be registered before the overlays are initialised, and loading it
        // then binds the game function to its RAM address. Done for each test because the section
        // is a member of the fixture and has a new lifetime each time.
        vantor::overlays::register_section_table(&section, 1, 1, &overlay_index, 1);
        vantor::overlays::init_overlays();
        vantor::overlays::load_overlays(section_rom, section_ram, section.size);
        // Must happen before the first load, since entry_restored() takes these bytes as the
        // unpatched state.
        std::memcpy(original_entry.data(), reinterpret_cast<const void*>(game_function), original_entry.size());
        game.mod_game_id = mod_test::game;
        vantor::Version version;
        ASSERT_TRUE(vantor::Version::from_string("1.0.0", version));
        vantor::set_project_version(version);
    }

    void TearDown() override {
        // Also runs when a test stops early at a failed assertion. Otherwise the shared game
        // function could keep a jump into the code of a mod that is gone.
        manager.reset_loaded_state();
        vantor::set_rom_image({});
    }

    // A code mod of one symbol file and its code image, enabled.
    void add_code_mod(const std::string& id, const testsupport::SymbolFile& symbols,
                      const std::vector<std::uint8_t>& binary, nlohmann::json document = {}) {
        // The default argument `{}` is a JSON null and stands for the plain manifest of this id.
        if (document.is_null()) {
            document = mod_test::manifest(id);
        }
        add_manifest_mod(document, {{"mod_syms.bin", as_text(symbols.bytes())}, {"mod_binary.bin", as_text(binary)}});
    }

    std::vector<mods::ModLoadError> load() {
        // Mods added since the last load get their place and enabled state here, so it has to come
        // before the load. Mods from earlier in the test that are still open are loaded again as
        // well.
        manager.apply_mod_list();
        return manager.load_enabled_mods(game, "", memory.rdram(), mods::mod_load_address, ram_used);
    }

    // Adds a mod, last in the order, that imports "x" from the game, which has no such export.
    std::vector<mods::ModLoadError> load_with_missing_import();

    // Uses the display name of an opened mod and falls back to the bare id. An error without a mod
    // therefore starts with ": ", and the detail is put in brackets only if there is one.
    std::string error_line(const mods::ModLoadError& error) const {
        const auto details = manager.find_mod_details(error.mod_id);
        std::string line =
            (details ? details->display_name : error.mod_id) + ": " + mods::describe_mod_load_error(error.error);
        return error.detail.empty() ? line : line + " (" + error.detail + ")";
    }

    std::string lines(const std::vector<mods::ModLoadError>& errors) const {
        std::string text;
        for (const mods::ModLoadError& error : errors) {
            text += error_line(error) + "\n";
        }
        return text;
    }

    // The entry jump takes 12 bytes, so comparing 16 covers all of it and shows that nothing
    // behind it was changed either.
    bool entry_restored() const {
        return std::memcmp(original_entry.data(), reinterpret_cast<const void*>(game_function),
                           original_entry.size()) == 0;
    }

    // Static, because it has to outlive the fixture object that is made for each test.
    static inline console_test::ConsoleMemory memory;
    vantor::TranslatedFunction function{game_function, 0, 12};
    // Points at the member above, so the two must live equally long.
    vantor::TranslatedSection section{section_rom, section_ram, 0x100, &function, 1, nullptr, 0, 0};
    std::uint32_t overlay_index = 0xFFFFFFFFu;
    std::array<std::uint8_t, 16> original_entry{};
    vantor::GameEntry game;
    std::uint32_t ram_used = 0;
};

// Describes one function of 12 bytes at the start, which fits the code of returns_42. `rom` is an
// offset into the mod's code image, and the bss takes up no bytes there.
testsupport::SymbolSection code_section(std::uint32_t size, std::uint32_t bss = 0, std::uint32_t rom = 0) {
    return {.flags = 0,
            .rom_offset = rom,
            .vram = 0x80000000,
            .size = size,
            .bss_size = bss,
            .functions = {{0, 12}},
            .relocations = {}};
}

// The dependency "*" stands for the game itself, and the import refers to it by index 0. Since the
// other opened mods come earlier in the order, the failure has to undo the work done for them too.
std::vector<mods::ModLoadError> ModLoading::load_with_missing_import() {
    testsupport::SymbolFile importing;
    importing.sections = {code_section(12)};
    importing.dependencies = {"*"};
    importing.imports = {{"x", 0}};
    add_code_mod("importing", importing, returns_42(12));
    return load();
}

// A section's space is its size, its bss and 1024 bytes, rounded up to 16. The first needs 100 + 8
// + 1024 = 1132, so 1136; the second needs 256 + 1024 = 1280; the other mod needs 1124, so again
// 1136.
TEST_F(ModLoading, places_sections_on_16_byte_boundaries_with_a_gap_and_registers_their_functions) {
    testsupport::SymbolFile first;
    // The second section starts at byte 100 of the code image, straight after the first, although
    // the two lie 1136 bytes apart in memory.
    first.sections = {code_section(100, 8), code_section(256, 0, 100)};
    std::vector<std::uint8_t> first_binary = returns_42(100);
    const std::vector<std::uint8_t> second_part = returns_42(256);
    first_binary.insert(first_binary.end(), second_part.begin(), second_part.end());
    add_code_mod("first", first, first_binary);
    testsupport::SymbolFile second;
    second.sections = {code_section(100)};
    add_code_mod("second", second, returns_42(100));
    // Left over from an earlier run: the bss must come out zero.
    vantor::write_u32(memory.rdram(), mods::mod_load_address + 100, 0xFFFFFFFFu);

    const auto errors = load();
    ASSERT_TRUE(errors.empty()) << lines(errors);
    const auto& placed = manager.opened_mods;
    EXPECT_EQ(placed[0].section_addresses, (std::vector<std::int32_t>{static_cast<std::int32_t>(0x81000000),
                                                                      static_cast<std::int32_t>(0x81000000 + 1136)}));
    EXPECT_EQ(placed[1].section_addresses[0], static_cast<std::int32_t>(0x81000000 + 1136 + 256 + 1024));
    // The sum is 3552: the gap after the last section counts as used too.
    EXPECT_EQ(ram_used, 1136u + 1280u + 1136u);
    // Offsets 100 and 104 are the two words of the 8-byte bss, right behind the section's 100
    // bytes of code.
    EXPECT_EQ(vantor::read_u32(memory.rdram(), mods::mod_load_address + 100), 0u);
    EXPECT_EQ(vantor::read_u32(memory.rdram(), mods::mod_load_address + 104), 0u);
    // Looked up by console address, which shows that the functions were registered at the places
    // computed above and not just copied there.
    EXPECT_EQ(call(vantor::get_function(0x81000000), 0, memory.rdram()), 42);
    EXPECT_EQ(call(vantor::get_function(0x81000000 + 1136 + 1280), 0, memory.rdram()), 42);
}

TEST_F(ModLoading, a_replacement_jumps_from_the_game_entry_and_a_later_failure_restores_it) {
    testsupport::SymbolFile replacing;
    replacing.sections = {code_section(12)};
    replacing.replacements = {{0, section_rom, section_ram, 0}};
    add_code_mod("replacing", replacing, returns_42(12));
    // Taken after SetUp has bound the game function and before a mod adds bindings, so that an
    // equal count later means the mod's were removed.
    const std::size_t game_bindings = vantor::function_count();

    const auto errors = load();
    ASSERT_TRUE(errors.empty()) << lines(errors);
    const auto* entry = reinterpret_cast<const std::uint8_t*>(game_function);
    // The entry becomes x86-64 code: 48 B8 loads the eight bytes that follow into rax, and FF E0
    // jumps there. That is 2 + 8 + 2 = 12 bytes, within the room left at the entry.
    EXPECT_EQ(entry[0], 0x48);
    EXPECT_EQ(entry[1], 0xB8);
    std::uint64_t target = 0;
    std::memcpy(&target, entry + 2, sizeof target);
    EXPECT_EQ(target, reinterpret_cast<std::uint64_t>(
                          std::get<vantor::GameFunction*>(manager.opened_mods[0].code_handle->function_at(0))));
    EXPECT_EQ(entry[10], 0xFF);
    EXPECT_EQ(entry[11], 0xE0);
    // The lookup by console address still leads to the game function, whose entry now passes the
    // call on: 42 instead of 5 + 1.
    EXPECT_EQ(call(vantor::get_function(section_ram), 5, memory.rdram()), 42);

    // A second load while these mods run is refused and changes nothing.
    std::uint32_t second_used = 7;
    // second_used starts at 7 so that the zero checked below is known to be written by the refused
    // load.
    const auto again = manager.load_enabled_mods(game, "", memory.rdram(), mods::mod_load_address, second_used);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].error, mods::ModLoadFailureCode::FailedToLoadCode);
    EXPECT_EQ(again[0].detail, "Code mod loading internal error");
    EXPECT_EQ(second_used, 0u);
    // Still 42, so the refusal did not take back the first load.
    EXPECT_EQ(call(game_function, 5, memory.rdram()), 42);

    manager.reset_loaded_state();
    EXPECT_TRUE(entry_restored());
    // The function is called again instead of only comparing its bytes, to show that the original
    // code really runs.
    EXPECT_EQ(call(game_function, 5, memory.rdram()), 6);
    EXPECT_EQ(vantor::function_count(), game_bindings) << "the mod's address is unbound";

    // Now with a mod later in the order whose import does not exist.
    const auto failures = load_with_missing_import();
    ASSERT_EQ(failures.size(), 1u) << lines(failures);
    EXPECT_EQ(error_line(failures[0]), "Mod importing: Failed to load mod code (Imported function not found:*:x)");
    EXPECT_TRUE(entry_restored());
    EXPECT_EQ(call(game_function, 5, memory.rdram()), 6);
    EXPECT_FALSE(manager.mods_loaded());
    EXPECT_EQ(mods::event_table_size(), 0u);
    EXPECT_EQ(mods::hook_table_size(), 0u);
}

TEST_F(ModLoading, a_return_hook_runs_in_the_game_function_translated_again_and_a_failed_load_takes_it_back) {
    // The hook imports a function that the runtime offers as an export of the game, so the exports
    // must be registered before the load resolves it.
    mods::register_hook_exports();
    // The low 16 bits are zero, so a single lui forms the address in the hook code. It lies
    // between the test stack at 0x80700000 and the mods at 0x81000000, clear of both.
    constexpr std::uint32_t seen = 0x80800000;
    // Stores what `vantorhook_get_return_s32` gives at `seen`.
    const std::vector<std::uint8_t> hook_code = big_endian({
        mips::addiu(mips::sp, mips::sp, -24),
        mips::sw(mips::ra, 20, mips::sp),
        mips::jal(0),
        mips::nop,
        mips::lui(mips::t0, seen >> 16),
        mips::sw(mips::v0, 0, mips::t0),
        mips::lw(mips::ra, 20, mips::sp),
        mips::jr(mips::ra),
        mips::addiu(mips::sp, mips::sp, 24),
    });
    testsupport::SymbolFile hooking;
    // The 36 bytes are the nine instructions above. The relocation at offset 8 is for the third of
    // them, the jal, whose target stays 0 until the load fills in the imported function.
    hooking.sections = {{.flags = 0,
                         .rom_offset = 0,
                         .vram = 0x80000000,
                         .size = 36,
                         .bss_size = 0,
                         .functions = {{0, 36}},
                         .relocations = {{8, 4, 0, 0xFFFFFFFEu}}}};
    hooking.dependencies = {"*"};
    hooking.imports = {{"vantorhook_get_return_s32", 0}};
    // The last field is 1 for this hook on the return; the hook in the test of the failures has 0.
    hooking.hooks = {{0, section_rom, section_ram, 1}};
    add_code_mod("hooking", hooking, hook_code);

    const auto errors = load();
    ASSERT_TRUE(errors.empty()) << lines(errors);
    vantor::write_u32(memory.rdram(), seen, 0);
    // The result is still 6 because the hook only looks at it. The value stored at `seen` proves
    // that the hook ran, and that it ran after the function had set its result.
    EXPECT_EQ(call(game_function, 5, memory.rdram()), 6);
    EXPECT_EQ(vantor::read_u32(memory.rdram(), seen), 6u);
    manager.reset_loaded_state();
    EXPECT_TRUE(entry_restored());

    const auto failures = load_with_missing_import();
    ASSERT_EQ(failures.size(), 1u) << lines(failures);
    EXPECT_TRUE(entry_restored());
    EXPECT_EQ(mods::event_table_size(), 0u);
    EXPECT_EQ(mods::hook_table_size(), 0u);
    // Cleared again because the word still holds the 6 of the first call. If it stays 0 while the
    // call gives 6, the hook is gone and the function works without it.
    vantor::write_u32(memory.rdram(), seen, 0);
    EXPECT_EQ(call(game_function, 5, memory.rdram()), 6);
    EXPECT_EQ(vantor::read_u32(memory.rdram(), seen), 0u);
}

// The rows run one after another on the same fixture, so each must be cleaned up before the next
// arranges its mods. The texts are compared whole, since the player sees them.
TEST_F(ModLoading, failures_read_as_the_error_box_shows_them) {
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::string line;
    };
    // Called below with 0x80000404, the second instruction of the function that starts at
    // 0x80000400. A hook must name the start of a function, so the load fails, with an error that
    // carries no mod id.
    const auto with_hook = [this](std::uint32_t vram) {
        testsupport::SymbolFile file;
        file.sections = {code_section(12)};
        file.hooks = {{0, section_rom, vram, 0}};
        add_code_mod("hooking", file, returns_42(12));
    };
    const Case cases[] = {
        {"unknown game", [this] { game.mod_game_id = "other"; }, "other: Invalid game"},
        {"two patch mods",
         [this] {
             // The two files hold no real patch data. The load is refused for having two patch
             // mods, and the error goes to the later one and names the earlier one in its detail.
             add_manifest_mod(mod_test::manifest("p1"), {{"patch.bps", "x"}});
             add_manifest_mod(mod_test::manifest("p2"), {{"patch.bps", "y"}});
         },
         "Mod p2: ROM patch mod conflict (conflicts with Mod p1)"},
        {"old dependency",
         [this] {
             // 1.1.5 is lower than the 1.2.0 that the other mod asks for. The error belongs to the
             // mod with the demand, not to the library.
             nlohmann::json lib = mod_test::manifest("lib");
             lib["version"] = "1.1.5";
             add_manifest_mod(lib);
             nlohmann::json user = mod_test::manifest("user");
             user["dependencies"] = {"lib:1.2.0"};
             add_manifest_mod(user);
         },
         "Mod user: Wrong dependency version (requires mod \"lib\" 1.2.0, got 1.1.5)"},
        {"hook where no function starts", [&] { with_hook(0x80000404); },
         ": Failed to load mod code (Function to be hooked does not exist:section: 0x1000 func: 0x80000404)"},
        {"section past the code image",
         [this] {
             testsupport::SymbolFile file;
             // Starts at byte 8 and takes 12, so it ends at 20 in a code image of 12 bytes. The
             // function is removed from it so that the section's own range is what fails.
             file.sections = {code_section(12, 0, 8)};
             file.sections[0].functions.clear();
             add_code_mod("short", file, returns_42(12));
         },
         "Mod short: Failed to load mod code (Failed to parse mod symbol file)"},
    };
    for (const Case& c : cases) {
        c.arrange();
        const auto errors = load();
        ASSERT_EQ(errors.size(), 1u) << c.what << "\n" << lines(errors);
        EXPECT_EQ(error_line(errors[0]), c.line) << c.what;
        EXPECT_FALSE(manager.mods_loaded()) << c.what;
        // The next row expects exactly one error, which mods left over from this row could add to.
        manager.close_all_mods();
        game.mod_game_id = mod_test::game;
    }
}

TEST(HookWrapperContext, names_sections_and_functions_by_number_and_copies_the_words_of_the_code_image) {
    // Functions and relocations are flat lists shared by the sections. The fourth and fifth values
    // of a section say where its part begins, and the part ends where the next section's begins:
    // functions 0 and 1 belong to the first, 2 to 4 to the second.
    mods::HookWrapperSource source;
    source.sections = {{0x10, 0x80001000, 3, 0, 0, true}, {0x40, 0x80002000, 4, 2, 1, false}};
    source.functions = {{0, 8}, {8, 6}, {0, 4}, {4, 4}, {4, 4}};
    source.relocations = {{4, 2, 0x20, 4}, {0, N64Vantor::event_section, 7, 2}};
    std::vector<std::uint8_t> image(0x50);
    // Each byte holds its own offset, so a copied word shows where in the image it came from.
    for (std::size_t i = 0; i < image.size(); ++i) {
        image[i] = static_cast<std::uint8_t>(i);
    }
    N64Vantor::CodeContext context;
    ASSERT_TRUE(mods::build_hook_wrapper_context(context, source, image));

    ASSERT_EQ(context.sections.size(), 2u);
    EXPECT_EQ(context.sections[1].name, "patch_section_1");
    EXPECT_TRUE(context.sections[0].relocatable);
    EXPECT_FALSE(context.sections[1].relocatable);
    EXPECT_EQ(context.section_functions, (std::vector<std::vector<std::uint64_t>>{{0, 1}, {2, 3, 4}}));
    EXPECT_EQ(context.functions[4].name, "patch_function_4");
    EXPECT_EQ(context.functions[1].vram, 0x80001008u);
    // 6 / 4 is rounded down, and the two bytes left over are dropped.
    EXPECT_EQ(context.functions[1].words.size(), 1u) << "a size of 6 holds one whole word";
    std::uint32_t first_word = 0;
    // Function 1 lies at offset 8 of a section that starts at 0x10 in the image, hence 0x18.
    std::memcpy(&first_word, image.data() + 0x18, 4);
    EXPECT_EQ(context.functions[1].words[0], first_word) << "as stored, not swapped";
    // Functions 3 and 4 both start at offset 4, and the lookup by address has to keep both, in the
    // order of their indexes.
    EXPECT_EQ(context.functions_by_vram.at(0x80002004), (std::vector<std::uint64_t>{3, 4}));

    ASSERT_EQ(context.sections[0].relocations.size(), 1u);
    EXPECT_EQ(context.sections[0].relocations[0].vram, 0x80001004u);
    // An ordinary relocation gets symbol index 0. For one that targets the event section, the
    // value 7 is taken as the index of the event as well as the offset.
    EXPECT_EQ(context.sections[0].relocations[0].symbol_index, 0u);
    const N64Vantor::Relocation& event = context.sections[1].relocations.at(0);
    EXPECT_EQ(event.target_section, N64Vantor::event_section);
    EXPECT_EQ(event.symbol_index, 7u);
    EXPECT_EQ(event.target_offset, 7u);
    EXPECT_TRUE(event.targets_reference);

    // A function reaching past the code image is refused.
    source.functions[4].size = 0x100;
    EXPECT_FALSE(mods::build_hook_wrapper_context(context, source, image));
    // The context still held the five functions of the first call, so a failed build must also
    // clear what was there before.
    EXPECT_TRUE(context.functions.empty());
}

}  // namespace
