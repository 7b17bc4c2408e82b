/*
 * Checks the translation of SDL input in two stages: the key and modifier mappings alone, then
 * whole events sent through process_sdl_event() to an InputController. The second stage needs a
 * shown document, styled and then laid out, before the first event, because the pointer is matched
 * against layout boxes.
 */
#include "vantordoc/sdl_input.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "test_helpers.h"
#include "vantordoc/layout.h"

namespace vantordoc {
namespace {

TEST(SdlInput, keycodes_map_to_the_engine_key_identifiers) {
    struct Case {
        SDL_Keycode sdl;
        KeyIdentifier key;
    };
    // Return and keypad Enter share one identifier, so the mapping cannot be reversed. A key
    // without a counterpart, such as Caps Lock, gives Unknown.
    for (const Case& c :
         {Case{SDLK_RETURN, KeyIdentifier::Return}, Case{SDLK_KP_ENTER, KeyIdentifier::Return},
          Case{SDLK_f, KeyIdentifier::F}, Case{SDLK_ESCAPE, KeyIdentifier::Escape}, Case{SDLK_F15, KeyIdentifier::F15},
          Case{SDLK_F16, KeyIdentifier::F16}, Case{SDLK_F17, KeyIdentifier::F17}, Case{SDLK_F8, KeyIdentifier::F8},
          Case{SDLK_LEFT, KeyIdentifier::Left}, Case{SDLK_UP, KeyIdentifier::Up},
          Case{SDLK_RIGHT, KeyIdentifier::Right}, Case{SDLK_DOWN, KeyIdentifier::Down},
          Case{SDLK_TAB, KeyIdentifier::Tab}, Case{SDLK_9, digit_key(9)}, Case{SDLK_z, letter_key('Z')},
          Case{SDLK_CAPSLOCK, KeyIdentifier::Unknown}}) {
        EXPECT_EQ(key_identifier_from_sdl(c.sdl), c.key) << c.sdl;
    }
    // The numbers other layers store.
    EXPECT_EQ(static_cast<int>(KeyIdentifier::Return), 72);
    EXPECT_EQ(static_cast<int>(KeyIdentifier::F), 17);
    EXPECT_EQ(static_cast<int>(KeyIdentifier::F15), 121);
    EXPECT_EQ(static_cast<int>(KeyIdentifier::Escape), 81);
    EXPECT_EQ(static_cast<int>(KeyIdentifier::Left), 90);
    EXPECT_EQ(static_cast<int>(KeyIdentifier::Down), 93);
    // Left and right variants collapse into one bit per modifier.
    EXPECT_EQ(modifiers_from_sdl(KMOD_LSHIFT | KMOD_RCTRL), kModifierShift | kModifierCtrl);
}

TEST(SdlInput, sdl_events_drive_the_pointer_keys_text_and_wheel) {
    // The 500 px paragraph in a 50 px high box leaves room to scroll, and tab-index makes the box
    // focusable.
    testing::StyledDocument doc(
        "body { display: block; } div { display: block; width: 100px; height: 50px; "
        "overflow: auto; tab-index: auto; } p { display: block; height: 500px; }");
    Element* box = doc.add(doc.document, "div");
    doc.add(box, "p");
    doc.context.show(doc.document);
    doc.document->update_style();
    layout_document(*doc.document, 800, 600);
    InputController input(doc.context);
    std::vector<std::string> seen;
    for (const char* type : {"click", "keydown", "textinput"}) {
        box->add_event_listener(type, [&seen](Event& e) { seen.push_back(e.type + ":" + e.text); });
    }

    SDL_Event event{};
    event.type = SDL_MOUSEBUTTONDOWN;
    event.button.button = SDL_BUTTON_LEFT;
    event.button.x = 10;
    event.button.y = 10;
    EXPECT_TRUE(process_sdl_event(input, event));
    // Only the type changes, so the release keeps the button and position of the press, and the
    // pair forms a click.
    event.type = SDL_MOUSEBUTTONUP;
    EXPECT_TRUE(process_sdl_event(input, event));
    EXPECT_EQ(input.focused_element(), box);  // the tab stop the press landed in

    event = {};
    event.type = SDL_KEYDOWN;
    event.key.keysym.sym = SDLK_a;
    EXPECT_TRUE(process_sdl_event(input, event));
    event = {};
    event.type = SDL_TEXTINPUT;
    std::snprintf(event.text.text, sizeof(event.text.text), "a");
    EXPECT_TRUE(process_sdl_event(input, event));
    // Key press and typed text arrive as separate events; only the latter carries text, hence the
    // bare colons.
    EXPECT_EQ(seen, (std::vector<std::string>{"click:", "keydown:", "textinput:a"}));

    event = {};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.y = -1;  // toward the user: down
    EXPECT_TRUE(process_sdl_event(input, event));
    const float notch = box->scroll_top();
    EXPECT_GT(notch, 0.0f);
    // The first wheel event had only y set, this one only preciseY, so either must scroll: 1 + 0.5
    // notches make 1.5.
    event.wheel.y = 0;  // a high-resolution wheel's half notch
    event.wheel.preciseY = -0.5f;
    EXPECT_TRUE(process_sdl_event(input, event));
    EXPECT_FLOAT_EQ(box->scroll_top(), notch * 1.5f);

    event = {};
    event.type = SDL_KEYDOWN;
    event.key.keysym.sym = SDLK_CAPSLOCK;
    // A key that maps to Unknown is reported as not handled.
    EXPECT_FALSE(process_sdl_event(input, event));
}

}  // namespace
}  // namespace vantordoc
