// The inspector's input and settings on a headless Dear ImGui.

#include <SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <cstring>
#include <filesystem>

#include "headless_imgui.h"
#include "testsupport/links.h"
#include "testsupport/temp_dir.h"
#include "zorv/debug_draw_context.h"

namespace Zorv {
namespace {

using InspectorInput = HeadlessInspector;

// Dear ImGui settles what it wants at the start of a frame, from the windows of the frame before
// and the mouse position it was last given. So each check first sends a motion, runs a frame, and
// only then looks at the answer to a second event. The fixture's window covers 0 to 200 on both
// axes: (60, 60) is inside it, (610, 510) is outside.
TEST_F(InspectorInput, takes_the_mouse_only_over_its_windows_and_never_keys_or_text_it_does_not_want) {
    frame();
    inspector->handleSdlEvent(mouseMotion(50, 50));
    frame();
    EXPECT_TRUE(inspector->handleSdlEvent(mouseMotion(60, 60))) << "over the window";

    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.scancode = SDL_SCANCODE_F1;
    EXPECT_FALSE(inspector->handleSdlEvent(key)) << "the keyboard is not wanted: F1 still reaches the application";
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    std::strcpy(text.text.text, "a");
    EXPECT_FALSE(inspector->handleSdlEvent(text));

    inspector->handleSdlEvent(mouseMotion(600, 500));
    frame();
    EXPECT_FALSE(inspector->handleSdlEvent(mouseMotion(610, 510))) << "over the game image";
}

TEST_F(InspectorInput, takes_keys_while_a_text_field_has_the_keyboard) {
    char text[8] = {};
    // Focus asked for in one frame reaches the field in a later one, and the wish for the keyboard
    // is worked out when a frame starts. The request is made once, and the further frames let it
    // take effect.
    for (int i = 0; i < 3; i++) {
        frame([&] {
            if (i == 0) ImGui::SetKeyboardFocusHere();
            ImGui::InputText("##text", text, sizeof(text));
        });
    }
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.scancode = SDL_SCANCODE_F1;
    EXPECT_TRUE(inspector->handleSdlEvent(key)) << "F1 goes to the field and does not close the inspector";
}

// Each key goes down before a frame and up before the next, so no case starts with the previous
// key still held. Only the scancode is filled in and the keycode stays zero, so the key can be
// recognised by its scancode alone. The queries run inside the frame, after newFrame has taken in
// the event.
TEST_F(InspectorInput, reads_the_debugger_keys_by_their_sdl_scancodes) {
    struct Case {
        SDL_Scancode scancode;
        Inspector::Key key;
    };
    for (const Case& c : {Case{SDL_SCANCODE_F4, Inspector::Key::F4}, Case{SDL_SCANCODE_LCTRL, Inspector::Key::LeftCtrl},
                          Case{SDL_SCANCODE_LALT, Inspector::Key::LeftAlt}}) {
        SDL_Event key{};
        key.type = SDL_KEYDOWN;
        key.key.keysym.scancode = c.scancode;
        inspector->handleSdlEvent(key);
        frame([&] {
            EXPECT_TRUE(inspector->keyPressed(c.key)) << c.scancode;
            EXPECT_TRUE(inspector->keyDown(c.key)) << c.scancode;
        });
        key.type = SDL_KEYUP;
        inspector->handleSdlEvent(key);
        frame([&] { EXPECT_FALSE(inspector->keyDown(c.key)) << c.scancode; });
    }
}

// Calls newFrame and endFrame directly, because the state between them is what the first check
// looks at.
TEST_F(InspectorInput, each_frame_is_a_frame_of_the_current_debug_draw_context) {
    inspector->newFrame();
    EXPECT_FALSE(DebugDrawContext::current->endFrameCalled());
    inspector->endFrame();
    EXPECT_TRUE(DebugDrawContext::current->endFrameCalled());
}

TEST_F(InspectorInput, keeps_its_window_layout_in_the_settings_file_it_is_given) {
    const testsupport::TempDir folder;
    const std::filesystem::path settings = folder / "zorv-imgui.ini";
    // SetUp turned the settings file off by clearing its name; this gives the inspector one before
    // its first frame.
    inspector->setIniPath(settings);
    frame();
    // Destroying the inspector makes sure the layout is written out before the file is looked for.
    inspector.reset();
    ASSERT_TRUE(std::filesystem::exists(settings));
    // The first bracket is the kind of entry, the second the title of the window that frame()
    // draws.
    EXPECT_NE(testsupport::read_file(settings).find("[Window][Window]"), std::string::npos);

    // The next inspector starts from it.
    inspector = std::make_unique<Inspector>(nullptr, nullptr, 4, window);
    inspector->setIniPath(settings);
    // This inspector has run no frame and drawn no window, so the entry can only have come from
    // the file.
    EXPECT_NE(ImGui::FindWindowSettings(ImHashStr("Window")), nullptr);
}

// A link at the settings file's name is replaced by the file, never written through, and a pipe
// there holds nothing up.
TEST_F(InspectorInput, writes_its_settings_file_anew_whatever_lies_at_its_name) {
    const testsupport::TempDir folder;
    const std::filesystem::path settings = folder / "zorv-imgui.ini";
    const std::filesystem::path elsewhere = folder.write_file("elsewhere/notes.txt", "kept");
#ifndef _WIN32
    // Opening a pipe normally waits until its other end is opened too, and nothing here opens it,
    // so a plain open at this name would hang the test.
    ASSERT_EQ(mkfifo(settings.c_str(), 0600), 0);
    inspector->setIniPath(settings);
    frame();
    inspector.reset();
    // symlink_status looks at the name itself, so in the link case below a link to a regular file
    // would not pass for one.
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(settings)));
    // Frees the name for the link, and a new inspector replaces the one destroyed to get the file
    // written.
    std::filesystem::remove(settings);
    inspector = std::make_unique<Inspector>(nullptr, nullptr, 4, window);
#endif
    // Where links cannot be made the rest is skipped; the pipe case, where it is built, has
    // already run.
    if (!testsupport::make_symlink(elsewhere, settings)) {
        GTEST_SKIP() << testsupport::no_symlinks;
    }
    inspector->setIniPath(settings);
    frame();
    inspector.reset();
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(settings)));
    EXPECT_NE(testsupport::read_file(settings).find("[Window][Window]"), std::string::npos);
    EXPECT_EQ(testsupport::read_file(elsewhere), "kept");
}

}  // namespace
}  // namespace Zorv
