/*
 * Turns game inputs and bound fields into text: JSON names, display names, descriptions and the
 * key, button or axis glyphs shown for a binding. The per-input tables are indexed by the enum
 * value, after a range check that throws std::out_of_range. The glyph tables are built once, on
 * first use, by encoding code points as UTF-8, and get_input_field_text picks among them by the
 * field's type. Only the descriptions can change at run time.
 */
#include "vantorinput/game_input.h"

#include <array>

#include "game_input_index.h"

namespace vantorinput {

namespace {

// Entries are matched to GameInput by position alone, here and in display_names, so a change to
// the enum's order must be repeated in both. If game_input_count grows without a new entry, the
// missing name is a null pointer here and an empty string there.
constexpr std::array<const char*, game_input_count> json_names = {
    "Y_AXIS_POS",
    "Y_AXIS_NEG",
    "X_AXIS_NEG",
    "X_AXIS_POS",
    "A",
    "B",
    "Z",
    "L",
    "R",
    "START",
    "C_UP",
    "C_DOWN",
    "C_LEFT",
    "C_RIGHT",
    "DPAD_UP",
    "DPAD_DOWN",
    "DPAD_LEFT",
    "DPAD_RIGHT",
    "TOGGLE_MENU",
    "ACCEPT_MENU",
    "BACK_MENU",
    "APPLY_MENU",
    "TAB_LEFT_MENU",
    "TAB_RIGHT_MENU",
};

const std::array<std::string, game_input_count>& display_names() {
    static const std::array<std::string, game_input_count> names = {
        "Up",
        "Down",
        "Left",
        "Right",
        "A",
        "B",
        "Z",
        "L",
        "R",
        "Start",
        "C Up",
        "C Down",
        "C Left",
        "C Right",
        "D-Pad Up",
        "D-Pad Down",
        "D-Pad Left",
        "D-Pad Right",
        "Toggle Menu",
        "Accept (Menu)",
        "Back (Menu)",
        "Apply (Menu)",
        "Tab Left (Menu)",
        "Tab Right (Menu)",
    };
    return names;
}

// Returned as a mutable reference because set_game_input_description writes into the same array.
// Inputs not assigned below, such as A or START, keep an empty description until one is set.
std::array<std::string, game_input_count>& descriptions() {
    static std::array<std::string, game_input_count> texts = [] {
        std::array<std::string, game_input_count> initial{};
        auto at = [&](GameInput input) -> std::string& { return initial[static_cast<std::size_t>(input)]; };
        at(GameInput::TOGGLE_MENU) = "Open or close this configuration menu from in game.";
        at(GameInput::ACCEPT_MENU) =
            "In the vantor interface, performs the action for the currently highlighted item. Like pressing a "
            "button, or toggling a switch.";
        at(GameInput::BACK_MENU) = "In the vantor interface, returns to the header or backs out to a previous menu.";
        at(GameInput::APPLY_MENU) =
            "In the vantor interface, if changes are made to a configuration that requires applying your "
            "settings, this will apply the current changes.";
        at(GameInput::TAB_LEFT_MENU) =
            "In the vantor interface, switches the active tab to the one on the left of the current tab.";
        at(GameInput::TAB_RIGHT_MENU) =
            "In the vantor interface, switches the active tab to the one on the right of the current tab.";
        return initial;
    }();
    return texts;
}

// Encodes one code point in one to four bytes: the lead byte carries the length and the top bits,
// and each later byte carries six more. For example, 0xFF21 takes the three-byte branch and gives
// EF BC A1. The code points in this file's tables all take that branch.
std::string utf8(char32_t code) {
    std::string out;
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
    return out;
}

// Scancodes above the last named key (Right Shift, 229) have no text.
constexpr std::size_t key_name_count = 230;

// Indexed by keyboard scancode. Entries that no step below fills stay empty, and
// get_input_field_text reports those as unknown; scancode 45 is one.
const std::array<std::string, key_name_count>& key_names() {
    static const std::array<std::string, key_name_count> names = [] {
        std::array<std::string, key_name_count> table{};
        // Letters run on from scancode 4, so 26, the default key for Y_AXIS_POS, has i = 22 and
        // shows W.
        for (int i = 0; i < 26; ++i) {
            table[4 + i] = utf8(0xFF21 + i);  // A to Z, fullwidth
        }
        for (int i = 0; i < 9; ++i) {
            table[30 + i] = utf8(0xFF11 + i);  // 1 to 9, fullwidth
        }
        // Zero follows 9 in scancode order but precedes 1 in Unicode, so it can't be part of the
        // loop above.
        table[39] = utf8(0xFF10);
        for (int i = 0; i < 12; ++i) {
            table[58 + i] = utf8(0x2460 + i);  // F1 to F12
            // The second block of function keys is spelled out in plain letters: scancode 106 has
            // i = 2 and becomes F15.
            table[104 + i] = std::string("F").append(std::to_string(13 + i));
        }
        constexpr std::pair<int, char32_t> others[] = {
            {40, 0x242E}, {41, 0x242F}, {42, 0x242D}, {43, 0x242B}, {44, 0x243A}, {57, 0x242C}, {70, 0x2430},
            {71, 0x2431}, {72, 0x2432}, {73, 0x2434}, {74, 0x2435}, {75, 0x2436}, {76, 0x2437}, {77, 0x2438},
            {78, 0x2439}, {79, 0x23F5}, {80, 0x23F4}, {81, 0x23F7}, {82, 0x23F6}, {83, 0x2433},
        };
        for (const auto& [scancode, code] : others) {
            table[scancode] = utf8(code);
        }
        table[225] = std::string("L").append(utf8(0x2429));
        table[229] = std::string("R").append(utf8(0x2429));
        return table;
    }();
    return names;
}

// N is deduced from the braced list, so a table's size follows its contents and the bounds check
// on buttons needs no separate count.
template <std::size_t N>
std::array<std::string, N> glyphs(const char32_t (&codes)[N]) {
    std::array<std::string, N> out;
    for (std::size_t i = 0; i < N; ++i) {
        out[i] = utf8(codes[i]);
    }
    return out;
}

// The position is the button id; the 21 entries cover ids 0 to 20.
const auto& button_glyphs() {
    static const auto table = glyphs({
        0x21A7, 0x21A6, 0x21A4, 0x21A5, 0x21FA, 0x21F9, 0x21FB, 0x21BA, 0x21BB, 0x2198, 0x2199,
        0x219F, 0x21A1, 0x219E, 0x21A0, 0x21E5, 0x2276, 0x2277, 0x2278, 0x2279, 0x21E7,
    });
    return table;
}

// Per axis (left X, left Y, right X, right Y, left trigger, right trigger): positive, then negative.
const auto& axis_glyphs() {
    static const auto table = glyphs({
        0x21C0,
        0x21BC,
        0x21C2,
        0x21BE,
        0x21C1,
        0x21BD,
        0x21C3,
        0x21BF,
        0x2196,
        0x21DC,
        0x2197,
        0x21DD,
    });
    return table;
}

constexpr std::string_view unknown_text = "UNKNOWN";

}  // namespace

const std::string& get_game_input_name(GameInput input) { return display_names()[checked_game_input_index(input)]; }

// The reference is to the live entry, so it shows any text set later. A c_str() pointer taken from
// it must not be used after the description is set again.
const std::string& get_game_input_description(GameInput input) {
    return descriptions()[checked_game_input_index(input)];
}

void set_game_input_description(GameInput input, std::string description) {
    descriptions()[checked_game_input_index(input)] = std::move(description);
}

const char* get_game_input_json_name(GameInput input) { return json_names[checked_game_input_index(input)]; }

bool is_game_input_hidden(GameInput) {
    // No input is hidden: every one has a row on the controls page.
    return false;
}

// This only answers the question: InputStore::clear_input_binding does not consult it, so a caller
// that wants these two inputs to stay bound must ask here first.
bool is_game_input_clearable(GameInput input) {
    return input != GameInput::TOGGLE_MENU && input != GameInput::ACCEPT_MENU;
}

// The range test relies on the menu inputs sitting together in the enum, with TOGGLE_MENU first
// and TAB_RIGHT_MENU last. A menu input added outside that span would not be recognised.
bool is_menu_game_input(GameInput input) {
    return input >= GameInput::TOGGLE_MENU && input <= GameInput::TAB_RIGHT_MENU;
}

// The returned view points into static tables or a literal, so it stays valid after the call. An
// unbound field gives empty text, while a bound one without a glyph gives UNKNOWN, which lets a
// caller tell them apart.
std::string_view get_input_field_text(const InputField& field) {
    const int32_t id = field.input_id;
    switch (field.input_type) {
        case InputType::None:
            return {};
        case InputType::Keyboard:
            // The sign is tested before the cast, since a negative id would turn into a huge
            // unsigned index.
            if (id >= 0 && static_cast<std::size_t>(id) < key_name_count && !key_names()[id].empty()) {
                return key_names()[id];
            }
            return unknown_text;
        case InputType::ControllerDigital:
            if (id >= 0 && static_cast<std::size_t>(id) < button_glyphs().size()) {
                return button_glyphs()[id];
            }
            return unknown_text;
        case InputType::ControllerAnalog:
            if (id != 0 && id >= -6 && id <= 6) {
                // Each axis owns two neighbouring glyphs, positive first. For id -2, axis is 1 and
                // the index is 1 * 2 + 1 = 3; for id +5, it is 4 * 2 + 0 = 8.
                const int axis = (id > 0 ? id : -id) - 1;
                return axis_glyphs()[axis * 2 + (id > 0 ? 0 : 1)];
            }
            return unknown_text;
        case InputType::Mouse:
        default:
            return unknown_text;
    }
}

}  // namespace vantorinput
