// The pit-stop sequence under the real object runner: the pit object's display and sounds, the
// crews' reports, the refuel count, the blinking result, and the stop marked done.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "game/addresses.h"
#include "game/race.h"
#include "game/sections.h"
#include "testsupport/screen_rig.h"

namespace {

namespace address = game::address;
using testsupport::Element2d;
using testsupport::FrameRecord;
using testsupport::RoutineCall;

constexpr std::uint32_t car_id = 0x1010;
// The crews of a pit object take its id plus one, which for participant 1 is also the id of
// participant 2's pit object. A look-up by id is therefore unambiguous only while one stop is
// running.
constexpr std::uint32_t pit_id = car_id + 8;
constexpr std::uint32_t icon_texts = 0x80300000;  // a text per icon table entry: its block and language
constexpr std::uint32_t language = 0x80093790;

// Lets the real pit steps run frame by frame and judges them by what they leave behind: texts
// drawn, sounds asked for, objects created and flags set. Planted strings make each text tell its
// source, so the helpers can find a phase of the stop by searching the recorded frames.
class PitStopSequence : public testsupport::ScreenTest {
protected:
    PitStopSequence() {
        // Binds every main-code function whose address lies from draw_pit_timer to refuel_step,
        // both included. A pit routine outside that range would need its own binding.
        for (const game::FunctionEntry& entry : game::main_code_section().functions) {
            if (entry.address >= address::draw_pit_timer && entry.address <= address::refuel_step) {
                bind(entry.address, entry.function);
            }
        }
        // The bound routine below captures nothing, so it finds the running fixture through this
        // static pointer. It must be set before a frame runs, and the destructor clears it again.
        active_ = this;
        bind(address::next_random, [](std::uint8_t*, vantor::RegisterContext* ctx) { ctx->r2 = 0; });
        bind(address::stop_sound_effect, [](std::uint8_t*, vantor::RegisterContext* ctx) {
            active_->rig.fakes.record("stop_sound_effect",
                                      {static_cast<std::uint32_t>(ctx->r4), static_cast<std::uint32_t>(ctx->r5)});
        });
        // The leading letter tells the texts apart: none for the running clock, T for the final
        // time, and F, G and H for the fuel amount.
        rdram.write_string(0x800AAE20, "%d.%03d");
        rdram.write_string(0x800AAE2C, "T%d.%03d");
        rdram.write_string(0x800AAE38, "F%d");
        rdram.write_string(0x800AAE48, "G%d");
        rdram.write_string(0x800AAE54, "H%d");
        // Nine blocks of three languages, each entry eight bytes with a text pointer first. The
        // text names its own place, so "b8l0" on the screen means block 8 in language 0. For the
        // wheel jobs, an even block is the icon when done and the odd one after it the icon when
        // busy.
        for (std::uint32_t block = 0; block < 9; ++block) {
            for (std::uint32_t l = 0; l < 3; ++l) {
                const std::uint32_t entry = 0x80093850 + 0x18 * block + 8 * l;
                const std::uint32_t text = icon_texts + 0x10 * (3 * block + l);
                rdram.write_string(text, {'b', static_cast<char>('0' + block), 'l', static_cast<char>('0' + l)});
                rdram.write_u32(entry, text);
                rdram.write_u16(entry + 4, static_cast<std::uint16_t>(10 * block + l));
            }
        }
    }
    ~PitStopSequence() override { active_ = nullptr; }

    // The car of participant `number` standing in its bay with the player's request, and its pit
    // object as the player's pit step creates it.
    std::uint32_t start_stop(std::uint16_t number, std::uint16_t request, std::uint16_t fuel = 0) {
        // The car must exist with its number and request in place before the first frame, when the
        // start step runs. The car carries its number counted from 1, while ids and tables are
        // offset by the number less one.
        const std::uint32_t car = rig.create(address::empty_step, car_id + number - 1u);
        rdram.write_u16(car + 0x22, number);
        rdram.write_u16(0x8015FD50 + 2 * (number - 1u), request);
        rdram.write_u16(0x8015FDC8 + 22 * (number - 1u) + 0x12, fuel);
        return rig.create(address::pit_stop_start_step, pit_id + number - 1u, car);
    }
    // Runs frames until the pit object has ended; the frames run.
    int run_stop(std::uint32_t id = pit_id) {
        // The limit of 2000 frames keeps a stop that never ends from hanging the run. The tests go
        // on only with a positive result.
        return rig.run_until([&] { return rig.object_with_id(id) == 0; }, 2000);
    }

    // The texts drawn over the run that begin with `prefix`, in order.
    std::vector<std::string> texts(const std::string& prefix) const {
        // A text shown on several frames is listed once for each of them, so the size of the
        // result measures how long it was visible.
        std::vector<std::string> out;
        for (const FrameRecord& frame : rig.fakes.frames()) {
            for (const Element2d& element : frame.elements) {
                if (element.text.rfind(prefix, 0) == 0) {
                    out.push_back(element.text);
                }
            }
        }
        return out;
    }
    // The first frame that drew `text`, or 0.
    int first_frame_with(const std::string& text) const {
        for (const FrameRecord& frame : rig.fakes.frames()) {
            for (const Element2d& element : frame.elements) {
                if (element.text == text) {
                    return frame.number;
                }
            }
        }
        return 0;
    }
    // The frames that drew the clock (at x 136).
    int clock_frames() const {
        int frames = 0;
        for (const FrameRecord& frame : rig.fakes.frames()) {
            frames += static_cast<int>(std::count_if(frame.elements.begin(), frame.elements.end(),
                                                     [](const Element2d& element) { return element.x == 136; }));
        }
        return frames;
    }
    std::vector<std::uint32_t> effects(const std::string& routine) const {
        std::vector<std::uint32_t> out;
        for (const RoutineCall& call : rig.fakes.calls_to(routine)) {
            // Argument 1 is the effect number in both the play and the stop routine, so the same
            // helper serves both.
            out.push_back(call.args.at(1));
        }
        return out;
    }

private:
    static inline PitStopSequence* active_ = nullptr;
};

TEST_F(PitStopSequence, the_display_sits_by_the_participant_and_the_game_mode) {
    const struct {
        std::uint16_t number;
        std::int16_t mode;
        double y;
    } cases[] = {{1, 4, 24.0}, {1, 1, 96.0}, {2, 4, 128.0}, {2, 1, 128.0}};
    // The earlier pit objects are still alive when the next case starts, and participant 1 appears
    // twice with the same id. The checks therefore use the address returned for the case, not a
    // search by id.
    for (const auto& c : cases) {
        rdram.write_u16(0x800E884C, static_cast<std::uint16_t>(c.mode));
        const std::uint32_t pit = start_stop(c.number, 0x0001);
        rig.run_frame();
        EXPECT_EQ(rdram.read_f64(pit + 0x48), c.y) << c.number << " in game mode " << c.mode;
        EXPECT_EQ(rdram.read_u16(pit + 0x22), c.number - 1u);
    }
    const std::vector<RoutineCall> first{{"play_sound_effect", {4, 21, 0x80}}, {"play_sound_effect", {4, 3, 0x80}}};
    EXPECT_EQ(rig.fakes.frames().at(1).calls, first);
}

TEST_F(PitStopSequence, the_crews_start_on_the_61st_frame_of_arrival_with_the_pit_objects_id_plus_one) {
    const std::uint32_t pit = start_stop(1, 0x0300);
    // The crews must not exist yet after 61 frames, and the next frame must bring both. The clock
    // is drawn from the second frame on, which makes 61 showings in the 62 frames run.
    rig.run_frames(61);  // the start, then 60 frames of arrival with 20 units left
    EXPECT_EQ(rig.object_with_id(pit_id + 1), 0u);
    rig.run_frame();
    std::vector<std::uint32_t> crews;
    for (const auto& object : rig.objects()) {
        if (object.id == pit_id + 1) {
            crews.push_back(object.object);
            EXPECT_EQ(object.parent, pit);
        }
    }
    EXPECT_EQ(crews.size(), 2u);
    EXPECT_EQ(rdram.read_u16(pit + 0x120) & 0x0003, 0x0001) << "no fuel asked: the refuel is done at once";
    EXPECT_EQ(rig.object_with_id(pit_id + 2), 0u) << "and no refuel object";
    EXPECT_EQ(clock_frames(), 61) << "the clock ran on every frame of arrival";
}

TEST_F(PitStopSequence, a_stop_without_fuel_ends_with_the_participant_serviced_and_no_refuel_icon) {
    start_stop(1, 0x0300);
    ASSERT_GT(run_stop(), 0);
    EXPECT_TRUE(texts("b8").empty()) << "the refuel icon";
    EXPECT_TRUE(texts("F").empty());
    EXPECT_EQ(rdram.read_u8(0x80162758) & 0x01, 0x01) << "the stop is done";
    EXPECT_EQ(effects("stop_sound_effect"), (std::vector<std::uint32_t>{21}));
    // The first two sounds, 21 and 3, belong to the start of the stop, so the tools are the third.
    // Sound 21 is the one stopped at the end.
    EXPECT_EQ(effects("play_sound_effect").at(2), 29u) << "the crews' tools";
}

TEST_F(PitStopSequence, a_crew_without_its_wheel_job_shows_its_icon_done_at_once) {
    start_stop(1, 0x0100);  // crew A's first job only
    ASSERT_GT(run_stop(), 0);
    // Icon 1 (crew A's first job): busy (block 1), then done (block 0).
    EXPECT_GT(first_frame_with("b1l0"), 0);
    // An icon that was never drawn has first frame 0, so this comparison also fails if the done
    // icon does not appear at all.
    EXPECT_GT(first_frame_with("b0l0"), first_frame_with("b1l0"));
    // Icon 2 (crew B's first job, not asked): done from its first showing.
    EXPECT_GT(first_frame_with("b2l0"), 0);
    EXPECT_EQ(first_frame_with("b3l0"), 0);
}

TEST_F(PitStopSequence, two_units_of_fuel_count_up_from_the_current_amount_for_301_frames) {
    start_stop(1, 0x0002, 7);
    ASSERT_GT(run_stop(), 0);
    const std::vector<std::string> shown = texts("F");
    ASSERT_EQ(shown.size(), 301u);
    // The amount is the final 70 less the part still to come, in whole numbers: 99667 / 5000 is
    // cut to 19, so the first frame shows 51. At the end nothing is left to subtract.
    EXPECT_EQ(shown.front(), "F51") << "70 less 99667 / 5000";
    EXPECT_EQ(shown.back(), "F70");
    EXPECT_GT(first_frame_with("b8l0"), 0) << "the refuel icon once the refuel is done";
    const std::vector<std::uint32_t> played = effects("play_sound_effect");
    EXPECT_EQ(std::count(played.begin(), played.end(), 9u), 1);
    // The order matters here: the refuel sound 9 is stopped first, and sound 21 runs on until
    // later in the stop.
    EXPECT_EQ(effects("stop_sound_effect"), (std::vector<std::uint32_t>{9, 21}));
}

TEST_F(PitStopSequence, the_final_time_blinks_with_four_chimes_and_the_pit_object_ends_after_128_frames) {
    start_stop(1, 0x0000);
    ASSERT_GT(run_stop(), 0);
    const std::vector<std::string> final_times = texts("T");
    ASSERT_EQ(final_times.size(), 64u) << "16 frames on, 16 off, four times";
    EXPECT_EQ(std::count(final_times.begin(), final_times.end(), final_times.front()), 64) << "the clock stopped";
    const std::vector<std::uint32_t> played = effects("play_sound_effect");
    EXPECT_EQ(std::count(played.begin(), played.end(), 31u), 4);
    // The result's first frame, counted from the last frame of the running clock.
    const int first_final = first_frame_with(final_times.front());
    int last_running = 0;
    for (const FrameRecord& frame : rig.fakes.frames()) {
        for (const Element2d& element : frame.elements) {
            // The running clock and the final time share x 136, so the leading T is what separates
            // them. The two checks after the loop then show that the result follows the clock
            // without an empty frame and lasts 4 * (16 + 16) = 128 frames.
            if (element.x == 136 && element.text.front() != 'T') {
                last_running = frame.number;
            }
        }
    }
    EXPECT_EQ(first_final, last_running + 1);
    EXPECT_EQ(rig.frame_number() - first_final, 128) << "128 result frames, then the object is gone";
}

TEST_F(PitStopSequence, outside_the_three_languages_the_icons_are_the_first_languages_and_no_amount_is_shown) {
    // The table has columns for languages 0 to 2, so 5 falls outside it. The icons fall back to
    // column 0, while the amount is left undrawn in all three forms. The refuel itself still runs,
    // as its done icon and the done flag show.
    rdram.write_u16(language, 5);
    start_stop(1, 0x0002, 7);
    ASSERT_GT(run_stop(), 0);
    EXPECT_GT(first_frame_with("b8l0"), 0);
    EXPECT_GT(first_frame_with("b2l0"), 0);
    EXPECT_TRUE(texts("F").empty() && texts("G").empty() && texts("H").empty());
    EXPECT_EQ(rdram.read_u8(0x80162758) & 0x01, 0x01);
}

}  // namespace
