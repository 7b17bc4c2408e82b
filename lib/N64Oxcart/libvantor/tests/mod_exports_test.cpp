// The exports through which a mod reads its configuration and version, moves the save file, asks
// for paths and asks about its dependencies, called as mod code calls them: arguments in a0 to a2,
// on console memory of the real shape with the mod heap in it.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "mod_fixture.h"
#include "console_memory.h"
#include "testsupport/temp_dir.h"
#include "vantor/exports.h"
#include "vantor/heap.h"
#include "vantor/mods.h"
#include "vantor/rdram.h"
#include "vantor/runtime.h"
#include "vantor/save.h"

namespace {

namespace fs = std::filesystem;
namespace mods = vantor::mods;
using vantor::config::ConfigValue;
using vantor::RegisterContext;

// Calls the exports by name with a register context, as translated mod code would, and checks the
// result registers, console memory and the save path. The console memory is reserved once for the
// suite, while each test gets a new heap in it, a new application folder and the two mods opened
// afresh. An argument string is written to console memory and its address put in a0 before the
// export is looked up and run on behalf of mod m. The mods live in the program's own manager, so
// TearDown has to close them before the next test.
constexpr std::uint32_t argument_address = 0x80100000;  // below the heap

// Mod m (options n, b, s, e; declares lib 1.2.0) and mod lib, opened on the program's manager,
// with the mod heap from 0x81000000.
class ModExports : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        console_memory.reserve();
        mods::register_mod_exports();
    }
    static void TearDownTestSuite() { console_memory.release(); }

    void SetUp() override {
        ::testing::internal::CaptureStdout();
        vantor::init_heap(rdram(), 0x81000000u);
        vantor::set_app_folder(folder.path());
        {
            std::lock_guard lock{mods::mod_mutex()};
            mods::manager().add_game(mod_test::game);
        }
        mods::init_mod_system();
        nlohmann::json m = mod_test::manifest("m");
        // The part after the colon is the lowest version of lib that m accepts.
        m["dependencies"] = {"lib:1.2.0"};
        m["config_schema"] = {{"options",
                               {{{"id", "n"}, {"name", "N"}, {"type", "Number"}},
                                {{"id", "b"}, {"name", "B"}, {"type", "Bool"}},
                                {{"id", "s"}, {"name", "S"}, {"type", "String"}},
                                {{"id", "e"}, {"name", "E"}, {"type", "Enum"}, {"options", {"a", "b", "c", "d"}}}}}};
        folder.write_file("mods/m/mod.json", m.dump());
        folder.write_file("mods/lib/mod.json", mod_test::manifest("lib").dump());
        ASSERT_TRUE(mods::refresh_mods());
        ::testing::internal::GetCapturedStdout();
        std::lock_guard lock{mods::mod_mutex()};
        // Looked up by id, since the tests should not depend on the order in which the folder's
        // mods were opened.
        mod = mods::manager().opened_mod_indices.at("m");
        lib = mods::manager().opened_mod_indices.at("lib");
        vantor::reset_register_context(ctx);
    }
    void TearDown() override { mod_test::close_program_mods(); }

    static std::uint8_t* rdram() { return console_memory.rdram(); }
    // Console memory is kept as host-order 32-bit words, so the byte order within a word is
    // reversed and the address is flipped with 3: the byte at 0x80100000 lies at offset 0x100003,
    // the one at 0x80100003 at offset 0x100000.
    static std::uint8_t byte_at(std::uint32_t address) { return rdram()[(address ^ 3u) - 0x80000000u]; }

    void set_option(const char* id, ConfigValue value) { mods::get_mod_config("m")->set_option_value(id, value); }

    // Calls the export with a0 = a console string holding `argument`.
    void call(const char* name, const std::string& argument) {
        // Runs one step past the text to write the closing NUL; an earlier, longer argument may
        // still lie there.
        for (std::size_t i = 0; i <= argument.size(); ++i) {
            const std::uint8_t byte = i < argument.size() ? static_cast<std::uint8_t>(argument[i]) : 0;
            rdram()[((argument_address + i) ^ 3u) - 0x80000000u] = byte;
        }
        // The cast sign-extends the address into the 64-bit register, the form in which the
        // console holds a 32-bit address.
        ctx.r4 = static_cast<std::int32_t>(argument_address);
        call(name);
    }
    void call(const char* name) {
        // Extended exports also take the index of the calling mod, which is how they know whose
        // options or paths are meant. A name not found among them is tried as a base export, which
        // gets the registers alone.
        if (vantor::ExtendedGameFunction* ext = vantor::find_ext_export(name); ext != nullptr) {
            ext(rdram(), &ctx, mod);
        } else {
            ASSERT_NE(vantor::find_base_export(name), nullptr) << name;
            vantor::find_base_export(name)(rdram(), &ctx);
        }
    }

    // The console string at v0.
    std::string result_string() const {
        std::string text;
        for (auto address = static_cast<std::uint32_t>(ctx.r2); byte_at(address) != 0; ++address) {
            text.push_back(static_cast<char>(byte_at(address)));
        }
        return text;
    }

    static inline console_test::ConsoleMemory console_memory;
    testsupport::TempDir folder;
    std::size_t mod = 0;
    std::size_t lib = 0;
    RegisterContext ctx;
};

TEST_F(ModExports, read_the_calling_mods_options_as_integers_and_doubles) {
    struct Case {
        const char* option;
        ConfigValue value;
        std::int64_t as_u32;
        double as_double;
    };
    // Numbers lose their fraction towards zero, so -2.9 gives -2, and 1e12, too large for 32 bits,
    // gives -2147483648. An enum of 0xFFFFFFFF fills the register as -1 but is 4294967295 as a
    // double. Strings and unknown options read as zero.
    const Case cases[] = {
        {"n", 2.9, 2, 2.9},
        {"n", -2.9, -2, -2.9},
        {"n", 1e12, -2147483648, 1e12},
        {"b", true, 1, 1.0},
        {"b", false, 0, 0.0},
        {"s", std::string{"7"}, 0, 0.0},
        {"e", std::uint32_t{3}, 3, 3.0},
        {"e", std::uint32_t{0xFFFFFFFF}, -1, 4294967295.0},
        {"unknown", ConfigValue{}, 0, 0.0},
    };
    for (const Case& c : cases) {
        set_option(c.option, c.value);
        // A stale value, so that an expected 0 has to be written by the export.
        ctx.r2 = 0x7777;
        call("vantor_get_config_u32", c.option);
        EXPECT_EQ(ctx.r2, c.as_u32) << c.option;
        call("vantor_get_config_double", c.option);
        EXPECT_EQ(ctx.f0.d, c.as_double) << c.option;
    }
}

TEST_F(ModExports, hand_a_string_option_back_in_a_heap_block_with_room_for_its_nul) {
    // Leaves non-zero bytes where the blocks will lie, so a misplaced NUL shows.
    void* dirty = vantor::heap_allocate(rdram(), 4096);
    std::memset(dirty, 0xFF, 4096);
    vantor::heap_release(rdram(), dirty);

    // The lengths sit on both sides of a block boundary: 15 characters and a NUL fill 16 bytes
    // exactly, while 16 and a NUL need 17 and so the next size up.
    for (const std::string text : {"fifteen bytes..", "sixteen bytes..."}) {
        set_option("s", text);
        call("vantor_get_config_string", "s");
        ASSERT_NE(ctx.r2, 0);
        const auto address = static_cast<std::uint32_t>(ctx.r2);
        EXPECT_EQ(result_string(), text);
        EXPECT_EQ(byte_at(address + static_cast<std::uint32_t>(text.size())), 0);
        // The block asked for is 16 or 32 bytes: a fragment of 32 or 64 with its header.
        const auto* fragment = reinterpret_cast<const vantor::HeapFragment*>(
            vantor::host_address(rdram(), address) - vantor::heap_fragment_header);
        EXPECT_EQ(fragment->size, text.size() < 16 ? 32u : 64u) << text;

        // The block's address goes straight from v0 to a0; the one-argument call leaves a0 as set
        // here.
        ctx.r4 = ctx.r2;
        call("vantor_free_config_string");
    }

    // n is a Number, and an option that is not a string gives a null address instead of a block.
    call("vantor_get_config_string", "n");
    EXPECT_EQ(ctx.r2, 0);
    ctx.r4 = 0;
    call("vantor_free_config_string");  // nothing to free
}

TEST_F(ModExports, give_the_mods_version_and_paths) {
    ctx.r4 = static_cast<std::int32_t>(argument_address);
    ctx.r5 = static_cast<std::int32_t>(argument_address + 4);
    ctx.r6 = static_cast<std::int32_t>(argument_address + 8);
    // The export answers through the three addresses alone, so v0 must still hold this afterwards.
    ctx.r2 = 0x7777;
    call("vantor_get_mod_version");
    EXPECT_EQ(vantor::read_u32(rdram(), argument_address), 1u);
    EXPECT_EQ(vantor::read_u32(rdram(), argument_address + 4), 2u);
    EXPECT_EQ(vantor::read_u32(rdram(), argument_address + 8), 3u);
    EXPECT_EQ(ctx.r2, 0x7777);

    call("vantor_get_mod_folder_path");
    EXPECT_EQ(result_string(), fs::absolute(folder / "mods").string());
    // m is a folder mod, so its file path is the folder mods/m itself, while the folder path above
    // is the one that contains it.
    call("vantor_get_mod_file_path");
    EXPECT_EQ(result_string(), fs::absolute(folder / "mods" / "m").string());
    vantor::set_save_file_path("", "velorix");
    call("vantor_get_save_file_path");
    EXPECT_EQ(result_string(), fs::absolute(vantor::get_save_file_path()).string());
}

TEST_F(ModExports, move_the_save_file_into_the_mods_own_save_folder) {
    vantor::init_saving(rdram(), 1, "velorix");
    call("vantor_change_save_file", "save2");
    EXPECT_EQ(vantor::get_save_file_path(), folder / "saves" / "m" / "save2.bin");
    EXPECT_TRUE(fs::is_directory(folder / "saves" / "m"));
    // The save thread has to end before the temporary folder goes away. The flag is global and is
    // lowered again for the tests that follow.
    vantor::exit_flag = true;
    vantor::join_save_thread();
    vantor::exit_flag = false;
}

TEST_F(ModExports, tell_whether_a_dependency_is_declared_loaded_and_new_enough) {
    call("vantor_is_dependency_met", "lib");
    EXPECT_EQ(ctx.r2, mods::dependency_not_loaded);
    {
        std::lock_guard lock{mods::mod_mutex()};
        // An entry in this map is what makes lib count as loaded here; no code of it is loaded.
        // close_program_mods clears the map again.
        mods::manager().loaded_mod_indices.insert_or_assign("lib", lib);
    }
    // Measured against the declared 1.2.0: 1.1.9 falls short, while the suffix of 1.2.0-beta does
    // not count against it.
    const struct {
        const char* loaded;
        std::int64_t status;
    } cases[] = {{"1.1.9", mods::dependency_too_old}, {"1.2.0-beta", mods::dependency_met}};
    for (const auto& c : cases) {
        {
            std::lock_guard lock{mods::mod_mutex()};
            ASSERT_TRUE(vantor::Version::from_string(c.loaded, mods::manager().opened_mods[lib].manifest.version));
        }
        call("vantor_is_dependency_met", "lib");
        EXPECT_EQ(ctx.r2, c.status) << c.loaded;
    }
    call("vantor_is_dependency_met", "m");
    EXPECT_EQ(ctx.r2, mods::dependency_not_declared);
}

}  // namespace
