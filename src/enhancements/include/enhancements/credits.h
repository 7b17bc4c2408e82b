#pragma once

// The credits lines that the per-VI step rewrites. The game's credits data holds a 15-character
// organisation line and an 18-character publisher line; where both stand as the first text rows
// of the two entries, the port writes its own credit (a 10-character phrase and the port
// author's 8-character name) over them. A maintainer sets the four texts from the cartridge and
// the port; while any is empty the credits stay as the game has them.

#include <string_view>

namespace vantor {

struct CreditLines {
    std::string_view game_organisation;  // 15 characters
    std::string_view game_publisher;     // 18 characters
    std::string_view port_phrase;        // 10 characters
    std::string_view port_author;        // 8 characters

    bool complete() const {
        return !game_organisation.empty() && !game_publisher.empty() && !port_phrase.empty() && !port_author.empty();
    }
};

inline constexpr CreditLines port_credit_lines{
    .game_organisation = "",
    .game_publisher = "",
    .port_phrase = "PC PORT BY",
    .port_author = "",
};

}  // namespace vantor
