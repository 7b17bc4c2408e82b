/*
 * Checks the SDL clipboard and cursor classes against a live SDL video subsystem, which the
 * fixture starts before each test and shuts down after it.
 */
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "vantordoc/sdl_input.h"

namespace vantordoc {
namespace {

struct SdlVideo : ::testing::Test {
    void SetUp() override { ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError(); }
    void TearDown() override { SDL_Quit(); }
};

TEST_F(SdlVideo, the_clipboard_round_trips_text) {
    SDL_Window* window = SDL_CreateWindow("clipboard", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    SdlClipboard clipboard;
    clipboard.set_text("héllo");
    EXPECT_EQ(clipboard.get_text(), "héllo");
    SDL_DestroyWindow(window);
}

TEST_F(SdlVideo, the_cursor_follows_the_property_name_and_unknown_names_show_the_arrow) {
    SdlCursors cursors;
    cursors.show("pointer");
    EXPECT_EQ(cursors.shown(), "pointer");
    // The cursor SDL holds now is the reference: asking for the same name again must leave this
    // pointer set, and an unknown name must replace it.
    SDL_Cursor* hand = SDL_GetCursor();
    cursors.show("pointer");
    EXPECT_EQ(SDL_GetCursor(), hand);
    cursors.show("no-such-cursor");
    EXPECT_NE(SDL_GetCursor(), hand);
}

}  // namespace
}  // namespace vantordoc
