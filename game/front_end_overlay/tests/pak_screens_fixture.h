#pragma once

// The controller-pak screens on the screen rig: a pak visit's controller object created as its
// calling menu creates it (request 5, or 2 for the series load), steps to reach and buttons to
// press, a stand-in of the name entry that hands a chosen name over at once, and the series
// state that a slot packs, with the 103 bytes it packs to.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "front_end_fixture.h"
#include "game/flow.h"
#include "game/flow_chains.h"
#include "game/input.h"
#include "game/loader.h"
#include "game/presentation.h"
#include "game/race.h"
#include "game/scheduler.h"

namespace front_end_test {

inline constexpr std::uint32_t pak_image = 0x801CB120;
inline constexpr std::uint32_t pak_settings_part = 0x801CB320;

// The name the stand-in hands over, and the name it was offered (the creator's word at its start).
inline std::uint32_t entered_name = 0;
inline std::uint32_t offered_name = 0;
inline void hand_over_name(std::uint8_t* rdram, vantor::RegisterContext*) {
    const game::GameObject entry{rdram, game::current_object_u32_800DB5D0.get(rdram)};
    const game::GameObject creator{rdram, entry.parent()};
    offered_name = static_cast<std::uint32_t>(creator.wait());
    creator.set_wait(static_cast<std::int32_t>(entered_name));
    entry.set_callback(game::address::kill_current_object);
}

inline std::uint32_t name_word(const char (&name)[5]) {
    return static_cast<std::uint32_t>(name[0]) << 24 | static_cast<std::uint32_t>(name[1]) << 16 |
           static_cast<std::uint32_t>(name[2]) << 8 | static_cast<std::uint32_t>(name[3]);
}

class PakScreenTest : public FrontEndTest {
protected:
    PakScreenTest() { rig.bind(game::address::start_name_entry_screen, hand_over_name); }

    // The visit's controller, created by its menu with `request`.
    void start(std::uint32_t step, std::uint32_t id = 0x4001, std::int16_t request = 5) {
        menus().set_value(game::MenuState::called_screen_request, request);
        menus().set_value(game::MenuState::called_screen_answer, 0);
        controller = rig.create(step, id);
    }
    std::uint32_t step() const { return rdram.read_u32(controller); }
    std::int16_t field(std::uint32_t offset) const { return rdram.read_s16(controller + offset); }
    // Runs frames until the controller's step is `step`.
    void reach(std::uint32_t wanted, int limit = 120) {
        ASSERT_GE(rig.run_until([&] { return step() == wanted; }, limit), 0) << std::hex << "never reached " << wanted;
    }
    void press(std::uint16_t buttons, std::uint32_t pad = 0) {
        rig.press(buttons, pad);
        rig.run_frame();
    }
    // From the screen's menu: the first item's record cursor moved `down` rows, A, yes.
    void choose_record_and_confirm(std::uint32_t cursor_step, std::uint32_t confirm_step, int down,
                                   std::uint32_t pad = 0) {
        press(button::a, pad);
        ASSERT_EQ(step(), cursor_step);
        for (int i = 0; i < down; ++i) {
            press(button::down, pad);
        }
        press(button::a, pad);
        ASSERT_EQ(step(), confirm_step);
        press(button::right, pad);
        press(button::a, pad);
    }
    std::int16_t answer() { return menus().value(game::MenuState::called_screen_answer); }

    // A series in progress: every value that a slot packs, with values above 255 where a halfword
    // is stored as its low byte.
    struct Series {
        std::uint16_t car = 7;
        std::int16_t next_race = 4;
        std::int16_t sub_mode = 1;
        std::uint16_t variant = 0x0102;
        std::uint16_t first_setting = 300;
    };
    void write_series(const Series& series) {
        std::uint8_t* base = rdram.base();
        game::player_model_u16_800E8850[0].set(base, series.car);
        game::event_number_s16_800E886A.set(base, series.next_race);
        game::game_sub_mode_s16_800E884E.set(base, series.sub_mode);
        game::variant_marker_u16_800E886E.set(base, series.variant);
        for (std::uint32_t i = 0; i < 8; ++i) {
            game::entrant_model_u16_800E8858[i].set(base, static_cast<std::uint16_t>(1 + i));
            game::participant_order_s16_8015FC78[i].set(base, static_cast<std::int16_t>(7 - i));
            for (std::uint32_t r = 0; r < 8; ++r) {
                rdram.write_u8(series_places + 8 * i + r, static_cast<std::uint8_t>((i + r) % 8));
            }
        }
        for (std::uint32_t i = 0; i < 4; ++i) {
            rdram.write_u16(0x8015FD80 + 2 * i, static_cast<std::uint16_t>(20 + i));
            rdram.write_u8(game::race_conditions_8015FD68 + i, static_cast<std::uint8_t>(40 + i));
        }
        for (std::uint32_t i = 0; i < 11; ++i) {
            rdram.write_u16(setting_record(0) + 2 * i,
                            static_cast<std::uint16_t>(i == 0 ? series.first_setting : 2 * i));
        }
        game::time_limit_left_s32_8015FC40.set(base, 0x00B71B00);
    }
    // The 103 bytes that `write_series` packs to, in the slot's order.
    std::vector<std::uint8_t> packed_series(const Series& series) const {
        std::vector<std::uint8_t> bytes;
        for (std::uint32_t i = 0; i < 8; ++i) {
            bytes.push_back(static_cast<std::uint8_t>(1 + i));
        }
        for (std::uint32_t i = 0; i < 4; ++i) {
            bytes.push_back(static_cast<std::uint8_t>(20 + i));
        }
        for (std::uint32_t i = 0; i < 64; ++i) {
            bytes.push_back(static_cast<std::uint8_t>((i / 8 + i % 8) % 8));
        }
        for (std::uint32_t i = 0; i < 11; ++i) {
            bytes.push_back(static_cast<std::uint8_t>(i == 0 ? series.first_setting : 2 * i));
        }
        for (std::uint32_t i = 0; i < 8; ++i) {
            bytes.push_back(static_cast<std::uint8_t>(7 - i));
        }
        for (std::uint32_t i = 0; i < 4; ++i) {
            bytes.push_back(static_cast<std::uint8_t>(40 + i));
        }
        for (const std::uint8_t b : {0x00, 0xB7, 0x1B, 0x00}) {
            bytes.push_back(b);
        }
        return bytes;
    }
    static std::uint32_t setting_record(std::uint32_t player) { return 0x8015FD98 + 22 * player; }

    static constexpr std::uint32_t series_places = 0x8015FCC8;
    std::uint32_t controller = 0;
};

}  // namespace front_end_test
