// Dropped files over headless frames: the mod system's own installer stages them in a temporary
// mods folder while a fake stands in for the opened mods; what the prompts ask and show, and
// what each answer leaves in the folder.

#include "vantorui/dropped_files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <thread>
#include <nlohmann/json.hpp>

#include "mod_menu_fixture.h"
#include "vantorui/button.h"
#include "vantorui/file_dialog.h"
#include "vantorui/modal.h"
#include "zip_writer.h"

namespace vantorui {
namespace {

namespace fs = std::filesystem;

// Most tests here follow one path: drop_files() or the install button hands over paths, frame()
// lets the work happen, and then prompt_texts() and mods_folder() show what was asked and what is
// on disk. The counters closes and rescans, the list `listed` and the map `owners` come from the
// base fixture and stand for the opened mods, so a test can set up an installed mod without any
// file for it.
class DroppedFiles : public testing::ModMenuUi {
protected:
    void SetUp() override {
        // The list is filled before the tab opens, so the page is built with this mod in it. It
        // holds a copy, so a test that changes `installed` later has to assign `listed` again.
        listed.push_back(installed);
        open_mods_tab();
    }

    // A packed mod "Faster Menus" of the version, written outside the mods folder.
    fs::path packed_mod(const std::string& file, const std::string& version) const {
        // The id and display name are the same whatever the file is called, so
        // packed_mod("other.nvm", "1.0.0") is still "faster_menus".
        const nlohmann::json manifest = {{"game_id", testing::mod_game},  {"id", "faster_menus"},
                                         {"display_name", "Faster Menus"}, {"version", version},
                                         {"authors", {"Me"}},              {"minimum_vantor_version", "0.1.0"}};
        // Written under downloads, so anything mods_folder() reports was put there by the
        // installer or by the test itself.
        return app.write_file(fs::path{"downloads"} / file,
                              ziptest::as_text(ziptest::write_archive({{"mod.json", manifest.dump()}})));
    }
    // Every file of the mods folder with its bytes.
    std::map<std::string, std::string> mods_folder() const {
        // Sorted by file name, so two snapshots compare equal whatever order the directory is read
        // in. A staged copy left behind shows up as an extra entry.
        std::map<std::string, std::string> files;
        for (const fs::directory_entry& entry : fs::directory_iterator{app / "mods"}) {
            // Binary mode keeps the bytes of an archive unchanged on platforms that translate line
            // endings.
            std::ifstream stream{entry.path(), std::ios::binary};
            files[entry.path().filename().string()] = {std::istreambuf_iterator<char>{stream}, {}};
        }
        return files;
    }

    // The prompt on screen: the shown context that is not the configuration modal.
    static ContextId prompt() {
        // With only the modal on screen, or nothing at all, the loop finds no match and the result
        // is no_context. Tests use that to show that no question was asked.
        for (const ContextId context : get_shown_contexts()) {
            if (context != modal_context()) {
                return context;
            }
        }
        return no_context;
    }
    // The text under the element, its line breaks as "\n".
    static std::string text_of(const vantordoc::Element& element) {
        std::string text;
        // Goes depth first in document order, so "a<br/>b" gives "a\nb" and text inside nested
        // elements is joined without separators.
        for (std::size_t i = 0; i < element.child_count(); ++i) {
            const vantordoc::Element* child = element.child(i);
            if (child->is_text()) {
                text += static_cast<const vantordoc::TextElement*>(child)->text();
            } else {
                text += child->tag() == "br" ? "\n" : text_of(*child);
            }
        }
        return text;
    }
    // The displayed labels of the prompt, each in brackets.
    static std::string prompt_texts() {
        std::string texts;
        for (Label* label : find_all<Label>(prompt())) {
            // A label keeps its own display value when an ancestor is hidden, so the whole chain
            // up to the root has to be displayed for the label to count.
            bool shown = true;
            for (const Element* at = label; at != nullptr; at = at->get_parent()) {
                shown = shown && at->get_display() != 0u;
            }
            if (shown) {
                texts.append("[").append(text_of(*label->get_base())).append("]");
            }
        }
        return texts;
    }
    // Compares the shown caption exactly and returns nullptr when no button has it, so callers
    // must check the result.
    static Button* prompt_button(const std::string& text) {
        for (Button* button : find_all<Button>(prompt())) {
            if (testing::shown_text(button) == text) {
                return button;
            }
        }
        return nullptr;
    }
    static void press_prompt(const std::string& text) {
        Button* button = prompt_button(text);
        // A failed ASSERT returns from this helper only; it keeps the null button from being
        // delivered to, but the calling test goes on.
        ASSERT_NE(button, nullptr) << text;
        deliver(prompt(), button, Event::click(0.0f, 0.0f));
    }

    // Older than the 1.2.0 that most tests drop, so a replacement prompt can show both versions.
    vantor::mods::ModDetails installed = testing::fake_mod("faster_menus", "1.1.0");
};

TEST_F(DroppedFiles, files_chosen_with_install_mods_install_as_dropped_ones_and_a_cancelled_dialog_does_nothing) {
    const struct {
        // The cancelled case has to come first: rescans is not reset between the passes, so it
        // reads 0 after the first and 1 after the second.
        bool chosen;
        bool installed;
    } cases[] = {{false, false}, {true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen);
        const std::vector<fs::path> files =
            c.chosen ? std::vector{packed_mod("faster_menus.nvm", "1.2.0")} : std::vector<fs::path>{};
        // The answer arrives on another thread, as a dialog's may. Joining it before the chooser
        // returns keeps the captured references valid and makes sure the answer is waiting when
        // the next frame runs.
        set_file_chooser([&](platform::FileDialogMode, platform::FileDialogCallback done) {
            std::thread{[&, done = std::move(done)] { done({c.chosen, files}); }}.join();
        });
        press(menu().get_install_button());
        frame();  // the dialog's answer
        frame();  // the refresh it asked for
        EXPECT_EQ(mods_folder().contains("faster_menus.nvm"), c.installed);
        EXPECT_EQ(rescans, c.installed ? 1 : 0);
    }
    // The chooser refers to variables of the loop, so it is taken out before anything can call it
    // again.
    set_file_chooser({});
}

TEST_F(DroppedFiles, install_mods_pressed_while_its_dialog_is_open_opens_no_second_one) {
    int dialogs = 0;
    platform::FileDialogCallback open_dialog;
    set_file_chooser([&](platform::FileDialogMode, platform::FileDialogCallback done) {
        ++dialogs;
        // Keeping the callback without calling it is what leaves the dialog open for the second
        // press.
        open_dialog = std::move(done);
    });
    press(menu().get_install_button());
    frame();
    press(menu().get_install_button());
    EXPECT_EQ(dialogs, 1) << "the open one comes to the front instead";
    open_dialog({});  // cancelled
    frame();
    press(menu().get_install_button());
    EXPECT_EQ(dialogs, 2) << "the next press after the answer asks again";
    // The second dialog is answered too, so that the test leaves none open.
    open_dialog({});
    frame();
    set_file_chooser({});
}

TEST_F(DroppedFiles, a_replacement_asks_first_with_cancel_focused_and_cancel_leaves_the_folder_as_it_was) {
    // These bytes are no archive, so nothing about the installed mod can be read from the file
    // itself.
    app.write_file("mods/faster_menus.nvm", "the installed bytes");
    const auto before = mods_folder();
    installed.display_name = "Faster Menus";
    listed = {installed};
    // Without an owner for the file, the prompt knows neither name nor version and shows "?
    // (0.0.0)" beside the new mod. With one, the id leads to the listed mod at 1.1.0, and as both
    // names are "Faster Menus" the line gives the name once with both versions.
    const struct {
        bool owned;
        std::string line;
    } cases[] = {
        {false, "? (0.0.0) -> Faster Menus (1.2.0)"},
        {true, "Faster Menus (1.1.0 -> 1.2.0)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // Owners outlive a pass, so each case starts from an empty map.
        owners.clear();
        if (c.owned) {
            owners["faster_menus.nvm"] = "faster_menus";
        }
        drop_files({packed_mod("faster_menus.nvm", "1.2.0")});
        frame();
        EXPECT_EQ(prompt_texts(), "[Overwrite Mods?][" + c.line + "][Overwrite][Cancel]");
        {
            // The focused element is asked for with the prompt's context open, and the braces
            // close it again before the button is pressed.
            const ContextScope scope{prompt()};
            EXPECT_EQ(prompt().get_focused_element(), prompt_button("Cancel"));
        }
        press_prompt("Cancel");
        // Equality covers both halves of a cancel: the old bytes are untouched and the staged copy
        // is gone.
        EXPECT_EQ(mods_folder(), before);
    }
    // Cancelling must not cost the player the opened mods; they are closed only for a real
    // replacement.
    EXPECT_EQ(closes, 0);
}

TEST_F(DroppedFiles, overwrite_closes_the_opened_mods_replaces_the_file_and_rescans) {
    app.write_file("mods/faster_menus.nvm", "the installed bytes");
    const fs::path dropped = packed_mod("faster_menus.nvm", "1.2.0");
    drop_files({dropped});
    frame();
    press_prompt("Overwrite");
    frame();
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(rescans, 1);
    const auto files = mods_folder();
    EXPECT_EQ(files.size(), 1u) << "neither the staged nor the old copy is left";
    // The dropped file is read after the install, so this also needs the installer to copy it and
    // not move it: a moved file would read as empty and the comparison would fail.
    std::ifstream stream{dropped, std::ios::binary};
    EXPECT_EQ(files.at("faster_menus.nvm"), std::string(std::istreambuf_iterator<char>{stream}, {}));
}

TEST_F(DroppedFiles, errors_are_shown_together_and_nothing_of_the_drop_is_installed) {
    // One good mod between the test and two bad files: the good one is staged, but a single error
    // is enough to give up the whole drop.
    drop_files({packed_mod("faster_menus.nvm", "1.2.0"), app.write_file("a.txt", "text"),
                app.write_file("b.bin", "bytes")});
    frame();
    // One prompt carries both errors, one per line, in the order the files were dropped.
    EXPECT_EQ(prompt_texts(),
              "[Error Installing Mods][a.txt is not a valid zip or mod.\nb.bin is not a valid zip or mod.][OK]");
    EXPECT_TRUE(mods_folder().empty()) << "the staged mod is deleted";
    EXPECT_EQ(rescans, 0);
}

TEST_F(DroppedFiles, a_new_mod_installs_without_a_question_and_a_failed_rename_is_reported) {
    drop_files({packed_mod("faster_menus.nvm", "1.2.0")});
    frame();
    EXPECT_EQ(prompt(), no_context);
    EXPECT_EQ(closes, 0) << "nothing installed was replaced";
    EXPECT_EQ(rescans, 1);
    EXPECT_TRUE(mods_folder().contains("faster_menus.nvm"));

    // Starts from the services in use and swaps the commit alone, so staging still runs for real
    // and only the last step fails.
    ModMenuServices failing = mod_menu_services();
    failing.commit_mod_installation = [](const vantor::mods::ModInstallState&, std::vector<std::string>& errors) {
        errors = {"Unable to rename a", "Unable to rename b"};
    };
    set_mod_menu_services(std::move(failing));
    // No file of this name is in the mods folder, so no question comes first and the failing
    // commit is reached within the one frame.
    drop_files({packed_mod("other.nvm", "1.0.0")});
    frame();
    EXPECT_EQ(prompt_texts(), "[Error Installing Mods][Unable to rename a\nUnable to rename b][OK]");
}

TEST_F(DroppedFiles, an_empty_drop_opens_the_mods_tab_and_refreshes_and_a_drop_during_a_game_does_nothing) {
    // With nothing on screen, the drop has to bring up the modal itself.
    hide_all_contexts();
    drop_files({});
    frame();
    const TabbedModal& modal = config::get_config_modal();
    // Looks the tab up by its id, so the test does not depend on where the Mods tab stands among
    // the others.
    EXPECT_EQ(modal.get_tabs()[static_cast<std::size_t>(modal.get_current_tab())].id, "mods");
    EXPECT_EQ(get_shown_contexts(), std::vector<ContextId>{modal_context()});
    EXPECT_EQ(rescans, 1);

    // Hidden again, so that an empty list of contexts below shows the drop opened nothing.
    hide_all_contexts();
    game_started = true;
    drop_files({packed_mod("faster_menus.nvm", "1.2.0")});
    EXPECT_TRUE(get_shown_contexts().empty());
    EXPECT_TRUE(mods_folder().empty());
}

// The program as it starts: the launcher on screen, no Mods page built yet.
class DroppedBeforeTheModsTab : public DroppedFiles {
protected:
    // Does not call the parent's SetUp(), which would open the tab and list a mod; here both have
    // to come from the drop.
    void SetUp() override {
        start_with_mods_tab();
        // The rescan finds what the mods folder holds.
        ModMenuServices scanning = mod_menu_services();
        // Replaces the fake's refresh, so it has to count the rescan itself. The listing is
        // rebuilt from file names: "faster_menus.nvm" has the stem "faster_menus", which the page
        // shows as "Mod faster_menus".
        scanning.refresh_mods = [this] {
            ++rescans;
            listed.clear();
            for (const auto& file : mods_folder()) {
                listed.push_back(testing::fake_mod(fs::path{file.first}.stem().string()));
            }
        };
        set_mod_menu_services(std::move(scanning));
    }
};

TEST_F(DroppedBeforeTheModsTab, the_dropped_mod_is_listed_when_the_tab_opens_and_a_later_visit_rescans_no_more) {
    // Makes sure the page is really missing beforehand; otherwise the drop would only refresh one
    // that exists.
    ASSERT_EQ(get_mod_menu(), nullptr);
    drop_files({packed_mod("faster_menus.nvm", "1.2.0")});
    frame();
    ASSERT_NE(get_mod_menu(), nullptr);
    EXPECT_EQ(entry_names(), std::vector<std::string>{"Mod faster_menus"});
    EXPECT_EQ(rescans, 1);

    // Leaves the tab and comes back, so the page is visited a second time with the count still
    // expected at 1.
    config::select_config_tab("general");
    frame();
    config::select_config_tab("mods");
    frame();
    EXPECT_EQ(entry_names(), std::vector<std::string>{"Mod faster_menus"});
    EXPECT_EQ(rescans, 1);
}

}  // namespace
}  // namespace vantorui
