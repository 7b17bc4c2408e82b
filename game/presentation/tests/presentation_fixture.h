#pragma once

// The race presentation on the screen rig: every function of its part of the section list bound
// at its address, the real matrices, sine, cosine, square root and viewport lookup beside it, a
// direction routine that computes exact degrees, and the game data its functions read (formats
// that show their arguments, captions, camera constants) written where the game keeps them.
// A race is a scene object, a player car under it and the race player object under the car, all
// idle until a test runs a step as one of them.

#include <cstdint>
#include <string>
#include <vector>

#include "game/addresses.h"
#include "game/car_records.h"
#include "game/presentation.h"
#include "testsupport/screen_rig.h"

namespace presentation_test {

inline constexpr std::uint32_t player_object_id = 0x10E0;
inline constexpr std::uint32_t notice_id = 0x1801;
// The player's camera record and lap tables (where the race player set-up puts them).
inline constexpr std::uint32_t player_camera = 0x8008E7D0;
inline constexpr std::uint32_t lap_times = 0x8015FDF8;
inline constexpr std::uint32_t lap_rows = 0x80160450;

// The texts that the formats of the game data print, for language 0.
inline constexpr const char* zero_time = "-:--.---";
// The lap rows' labels per language ("LAP %d", "TOUR %d", "RUNDE %d") and the other formats are
// the arguments in brackets, so a test reads what a function passed.
std::string time_text(std::uint32_t milliseconds);
// Caption `number` of every language: `text`, written at `text_address`, shown at (x, y).
void write_caption(testsupport::Rdram& rdram, std::uint32_t number, std::uint32_t text_address, const char* text,
                   std::int16_t x, std::int16_t y);

struct Race {
    std::uint32_t scene;
    std::uint32_t car;
    game::RacePlayer player;
};

class PresentationTest : public testsupport::ScreenTest {
protected:
    PresentationTest();

    // A race scene, a car (on section 0 at the origin) and the race player object of player
    // `number`, full-screen unless `split`; the car is the current parent.
    Race start_race(std::uint16_t number = 1, bool split = false);
    game::CarObject car(const Race& race) { return {rdram.base(), race.car}; }
    void place_car(const Race& race, double x, double z, std::uint16_t section = 0);

    // Runs `function` once as the step of `object`, with the car of `race` as the current parent
    // when one is given.
    void run_as(std::uint32_t object, vantor::GameFunction* function, const std::vector<testsupport::Argument>& args = {});
    std::uint32_t result_as(std::uint32_t object, vantor::GameFunction* function,
                            const std::vector<testsupport::Argument>& args = {});

    // The game function of `object`'s step.
    vantor::GameFunction* step_of(std::uint32_t object);

    // A child of `parent` whose first step is `step`, as the race objects create their notices.
    std::uint32_t create_child(std::uint32_t parent, std::uint32_t step, std::uint32_t id = notice_id);

    // The texts the frames queued, as "text@x,y font/palette".
    std::vector<std::string> texts_of_frame(int frame) const;
    std::vector<std::string> last_frame_texts() const { return texts_of_frame(rig.fakes.frame().number); }

    // Effect numbers played, in order; and with the frame (counted from `first`) of each.
    std::vector<std::uint32_t> effects_played() const;
    std::vector<std::pair<int, std::uint32_t>> effects_from(int first) const;
};

// The text of an element as tests compare it.
std::string describe(const testsupport::Element2d& element);

}  // namespace presentation_test
