// The launcher and the game-mode menu over headless frames, with a chooser standing in for the
// file dialog, synthetic cartridge images and a fake mod system: the start entry's two states,
// what each chosen file gives, the entries that open the configuration modal, and the game modes.

#include "vantorui/launcher.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <list>
#include <string>
#include <thread>
#include <vector>

#include "menus_fixture.h"
#include "testsupport/synthetic_rom.h"
#include "testsupport/waiting.h"
#include "vantor/games.h"
#include "vantorui/config_menu.h"
#include "vantorui/file_dialog.h"
#include "vantorui/game_mode_menu.h"
#include "vantorui/mod_menu.h"

namespace vantorui {
namespace {

// The registered game and the test images share this name. An image with another name is reported
// as the wrong game, and one with this name but another digest as the wrong version.
constexpr const char* header_name = "VXTEST";

// Adds a registered game, its matching ROM image and a replaceable file chooser to the menus. A
// case optionally stores the ROM or fills the fakes first, then calls start_launcher; menu(),
// entry() and press() need the launcher that call builds.
class Launcher : public testing::MenusUi {
protected:
    Launcher() {
        // The valid-ROM set only grows: each test has a game of its own.
        game_id = std::string{"test."} + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        vantor::GameEntry entry;
        // Members are initialised before the constructor body runs, so `rom` already has its final
        // contents and this digest is the one the game accepts.
        entry.rom_hash = rom.digest();
        entry.internal_name = header_name;
        entry.display_name = "Test Game";
        entry.game_id = game_id;
        entry.mod_game_id = "test";
        vantor::register_game(entry);
    }
    // Some cases install choosers that capture their locals by reference, so none may stay
    // installed once the case has returned.
    ~Launcher() override { set_file_chooser({}); }

    void start_launcher() {
        build_tabs();
        start_menus(game_id);
    }
    // The cases call this before start_launcher, so the launcher is built when the ROM has already
    // been checked.
    void store_valid_rom() {
        rom.write_file(vantor::stored_rom_path(game_id));
        vantor::check_stored_roms();
    }
    // The dialog answers with the file (cancelled for an empty path), from a thread of its own.
    void choose(const std::filesystem::path& path) {
        // The path is captured by value because the chooser runs later, at the press, when the
        // argument of choose() may be gone.
        set_file_chooser([path](platform::FileDialogMode, platform::FileDialogCallback done) {
            const platform::FileDialogResult answer{
                !path.empty(), path.empty() ? std::vector<std::filesystem::path>{} : std::vector{path}};
            // The join means the answer has been handed over before the chooser returns and no
            // thread outlives the call.
            std::thread{[answer, done = std::move(done)] { done(answer); }}.join();
        });
    }

    GameOptionsMenu* menu() const { return get_launcher_menu()->get_game_options_menu(); }
    // With the indexes of titles(): 0 is the start entry, 1 Controls, 2 Settings, 3 Mods and 4
    // Exit. at() throws on an index past the end.
    GameOption* entry(std::size_t index) const { return menu()->get_options().at(index); }
    std::vector<std::string> titles() const {
        std::vector<std::string> found;
        for (const GameOption* option : menu()->get_options()) {
            found.push_back(option->get_title());
        }
        return found;
    }
    // A press, as the entry's click delivers it, with the launcher open.
    static void press(Element* element) {
        const ContextScope scope{get_launcher_context()};
        element->handle_event(Event::click(0.0f, 0.0f));
    }
    // The start entry pressed, and frames until the choice has its answer (the dialog's at the
    // next frame, the check's from a thread of its own after its box); what the error box said.
    std::string press_start_and_answer() {
        ::testing::internal::CaptureStdout();
        press(menu()->get_start_option());
        EXPECT_TRUE(menu()->is_choosing_rom());
        // The condition itself runs the frames, since the answer is only taken up by a frame. A
        // timeout is an EXPECT, so control still reaches the line that ends the stdout capture.
        EXPECT_TRUE(testsupport::wait_until([&] {
            frame();
            return !menu()->is_choosing_rom();
        })) << "the choice has its answer";
        return ::testing::internal::GetCapturedStdout();
    }

    testsupport::SyntheticRom rom = std::move(testsupport::SyntheticRom{0x4000}.set_name(header_name));
    std::string game_id;
};

TEST_F(Launcher, without_a_stored_rom_it_asks_for_one_and_a_valid_one_only_retitles_the_start_entry) {
    start_launcher();
    EXPECT_EQ(get_shown_contexts(), std::vector<ContextId>{get_launcher_context()});
    EXPECT_EQ(titles(), (std::vector<std::string>{"Load ROM", "Controls", "Settings", "Mods", "Exit"}));
    EXPECT_EQ(testing::shown_text(get_launcher_menu()->get_version_label()), "v0.1.0");
    EXPECT_EQ(testing::shown_text(get_launcher_menu()->get_title_container()), "Velorix Vantorized");

    // The digest registered is that of `rom` itself, while this file holds the same image in
    // swapped byte order, so it is accepted only if the order is normalised before the comparison.
    choose(rom.write_file(app / "picked.v64", testsupport::RomByteOrder::swapped16));
    EXPECT_EQ(press_start_and_answer(), "");
    EXPECT_EQ(entry(0)->get_title(), "Start Game");
    EXPECT_TRUE(starts.empty()) << "the next press starts the game";
    EXPECT_TRUE(std::filesystem::exists(vantor::stored_rom_path(game_id)));

    press(entry(0));
    EXPECT_EQ(starts, (std::vector<std::pair<std::string, std::string>>{{game_id, ""}}));
    // Checked before another frame: the fake start only records the call, so no game has started,
    // and a frame with nothing shown would bring the launcher back.
    EXPECT_TRUE(get_shown_contexts().empty());
}

TEST_F(Launcher, a_valid_stored_rom_makes_the_first_entry_start_the_game) {
    store_valid_rom();
    start_launcher();
    EXPECT_EQ(entry(0)->get_title(), "Start Game");
}

TEST_F(Launcher, a_file_that_is_no_valid_rom_is_reported_and_the_entry_keeps_asking) {
    // Same header name as the registered game but other contents, so the name matches and the
    // digest does not.
    testsupport::SyntheticRom other_version{0x4000, 7};
    other_version.set_name(header_name);
    testsupport::SyntheticRom other_game{0x4000, 9};
    other_game.set_name("ANOTHER GAME");
    // Each file fails at a later step than the one before: opening, format, name, then version.
    // "another.z64" differs in digest too, yet is reported by its name, which shows that the name
    // is judged first.
    const struct {
        std::filesystem::path file;
        std::string shown;
    } cases[] = {
        {app.write_file("empty.z64", ""), "[ERROR] Failed to open ROM file.\n"},
        {app.write_file("short.z64", "\x80\x37\x12"), "[ERROR] This is not a valid ROM file.\n"},
        {other_game.write_file(app / "another.z64"), "[ERROR] This ROM is not the correct game.\n"},
        {other_version.write_file(app / "other.z64"),
         "[ERROR] This ROM is the correct game, but the wrong version.\n"
         "This project requires the NTSC-U N64 version of the game.\n"},
        {"", ""},  // cancelled
    };
    start_launcher();
    // One launcher serves all the cases, so each press also shows that the failure before it left
    // the entry usable.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.string());
        choose(c.file);
        EXPECT_EQ(press_start_and_answer(), c.shown);
        EXPECT_EQ(entry(0)->get_title(), "Load ROM");
    }
    EXPECT_FALSE(std::filesystem::exists(vantor::stored_rom_path(game_id)));
    EXPECT_TRUE(starts.empty());
}

TEST_F(Launcher, a_press_while_a_choice_is_open_opens_no_second_dialog) {
    start_launcher();
    int dialogs = 0;
    platform::FileDialogCallback open_dialog;
    // This chooser keeps the callback instead of answering, so the choice stays open until the
    // case calls it.
    set_file_chooser([&](platform::FileDialogMode, platform::FileDialogCallback done) {
        ++dialogs;
        open_dialog = std::move(done);
    });
    press(menu()->get_start_option());
    frame();
    press(menu()->get_start_option());
    EXPECT_EQ(dialogs, 1);
    open_dialog({});  // cancelled
    frame();
    EXPECT_FALSE(menu()->is_choosing_rom());
    press(menu()->get_start_option());
    EXPECT_EQ(dialogs, 2) << "the next press after the answer asks again";
    // The second choice is answered as well, so the case does not end with one still open.
    open_dialog({});
    frame();
}

TEST_F(Launcher, a_press_while_the_mods_dialog_is_open_opens_no_rom_dialog) {
    start_launcher();
    std::vector<platform::FileDialogMode> asked;
    platform::FileDialogCallback open_dialog;
    set_file_chooser([&](platform::FileDialogMode mode, platform::FileDialogCallback done) {
        asked.push_back(mode);
        open_dialog = std::move(done);
    });
    open_file_dialog_multiple([](bool, const std::list<std::filesystem::path>&) {});  // Install Mods'
    press(menu()->get_start_option());
    EXPECT_EQ(asked, std::vector{platform::FileDialogMode::Multiple}) << "the open one comes to the front instead";
    // The refused press must not leave the menu choosing, since no answer to it would ever arrive.
    EXPECT_FALSE(menu()->is_choosing_rom());
    open_dialog({});  // cancelled
    frame();
    press(menu()->get_start_option());
    EXPECT_EQ(asked, (std::vector{platform::FileDialogMode::Multiple, platform::FileDialogMode::Single}));
    open_dialog({});
    frame();
}

TEST_F(Launcher, controls_opens_the_modal_on_its_tab_in_place_of_the_launcher_which_comes_back_after) {
    start_launcher();
    press(entry(1));
    EXPECT_EQ(get_shown_contexts(), std::vector<ContextId>{config::get_config_modal_context()});
    const TabbedModal& modal = config::get_config_modal();
    EXPECT_EQ(modal.get_tabs()[static_cast<std::size_t>(modal.get_current_tab())].id, "controls");
    // The mod game id comes from the registered entry's mod_game_id, not from the per-test
    // game_id.
    EXPECT_EQ(get_game_mod_id(), "test");

    {
        const ContextScope scope{config::get_config_modal_context()};
        config::get_config_modal().close();
    }
    // Closing the modal leaves nothing shown; the frame is what brings the launcher back, as no
    // game has started.
    frame();
    EXPECT_EQ(get_shown_contexts(), std::vector<ContextId>{get_launcher_context()});
    press(entry(4));
    EXPECT_EQ(quits, 1);
}

TEST_F(Launcher, an_enabled_game_mode_mod_lists_the_base_game_first_and_the_base_entry_starts_with_no_mode) {
    vantor::mods::ModDetails skins = testing::game_mode_mod("skins", "Skins");
    skins.custom_gamemode = false;
    // The fake counts mods that are both a game mode and enabled: rally gives 1, drift is disabled
    // and skins is no game mode, so the count is 1 and the menu opens.
    mods = {{testing::game_mode_mod("rally", "Rally Mode"), true},
            {testing::game_mode_mod("drift", "Drift Mode"), false},
            {skins, true}};
    store_valid_rom();
    start_launcher();
    press(menu()->get_start_option());
    EXPECT_TRUE(starts.empty()) << "the menu chooses first";
    frame();

    GameModeMenu* modes = get_launcher_menu()->get_game_mode_menu();
    ASSERT_NE(modes, nullptr);
    std::vector<std::string> listed;
    for (const GameModeOption* option : modes->get_options()) {
        // The base game has an empty mode id, so it is listed as "=Test Game", with the display
        // name the constructor registered.
        listed.push_back(option->get_game_mode_id() + "=" + testing::shown_text(option->get_name_label()));
    }
    EXPECT_EQ(listed, (std::vector<std::string>{"=Test Game", "rally=Rally Mode"}));
    EXPECT_EQ(menu()->get_display(), 0u) << "the entries are hidden meanwhile";

    press(modes->get_options().front());
    EXPECT_EQ(starts, (std::vector<std::pair<std::string, std::string>>{{game_id, ""}}));
    EXPECT_TRUE(get_shown_contexts().empty());
}

TEST_F(Launcher, with_only_a_disabled_game_mode_mod_the_start_entry_starts_at_once) {
    mods = {{testing::game_mode_mod("drift", "Drift Mode"), false}};
    store_valid_rom();
    start_launcher();
    press(menu()->get_start_option());
    EXPECT_EQ(starts, (std::vector<std::pair<std::string, std::string>>{{game_id, ""}}));
    // The count of enabled modes is 0 here, and the menu is not even created.
    EXPECT_EQ(get_launcher_menu()->get_game_mode_menu(), nullptr);
}

TEST_F(Launcher, the_latest_game_mode_is_preselected_and_back_returns_to_the_start_entry) {
    mods = {{testing::game_mode_mod("rally", "Rally Mode"), true}};
    latest_game_mode = "rally";
    store_valid_rom();
    start_launcher();
    press(menu()->get_start_option());
    frame();
    GameModeMenu* modes = get_launcher_menu()->get_game_mode_menu();
    EXPECT_EQ(modes->get_selected_mode(), "rally");
    // Option 0 is the base game and option 1 is rally, so the focus has to follow the stored mode
    // rather than fall on the first option.
    EXPECT_EQ(get_engine_input()->focused_element(), modes->get_options()[1]->get_base());

    {
        const ContextScope scope{get_launcher_context()};
        modes->handle_event(Event::menu_action(MenuAction::Back));
    }
    EXPECT_EQ(modes->get_display(), 0u);
    EXPECT_NE(menu()->get_display(), 0u);
    EXPECT_EQ(get_engine_input()->focused_element(), menu()->get_start_option()->get_base());
    EXPECT_TRUE(starts.empty());
}

}  // namespace
}  // namespace vantorui
