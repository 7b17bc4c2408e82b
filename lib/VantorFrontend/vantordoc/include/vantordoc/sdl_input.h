#pragma once

// SDL2 to the engine: keycodes to key identifiers, SDL events into an InputController, the
// system clipboard, and the system cursor for a `cursor` property value.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "vantordoc/input.h"

union SDL_Event;
struct SDL_Cursor;

namespace vantordoc {

// Unknown for keys the engine has no identifier for.
KeyIdentifier key_identifier_from_sdl(std::int32_t sdl_keycode);
std::uint32_t modifiers_from_sdl(std::uint16_t sdl_modifiers);

// Feeds one SDL event to the controller; false for events it has no use for. Mouse buttons map
// left, right, middle to 0, 1, 2; the wheel's notches count positive down and right.
bool process_sdl_event(InputController& input, const SDL_Event& event);

// SDL's clipboard; needs SDL's video subsystem.
class SdlClipboard final : public Clipboard {
public:
    std::string get_text() override;
    void set_text(std::string_view text) override;
};

// Shows the system cursor a `cursor` value names ("pointer", "text", "move", "not-allowed",
// "wait", "crosshair", "ew-resize", "ns-resize"; anything else is the arrow), changing it only
// when the name changes. Needs SDL's video subsystem.
class SdlCursors {
public:
    SdlCursors() = default;
    ~SdlCursors();
    SdlCursors(const SdlCursors&) = delete;
    SdlCursors& operator=(const SdlCursors&) = delete;

    void show(std::string_view name);
    const std::string& shown() const { return shown_; }

private:
    static constexpr std::size_t kCursorCount = 9;
    std::array<SDL_Cursor*, kCursorCount> cursors_{};
    std::string shown_ = "\x01";  // no name yet
};

}  // namespace vantordoc
