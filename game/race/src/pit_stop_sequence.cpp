// The pit-stop sequence, in address order: the pit object that shows the running clock and the
// status icons while two crews work through the wheel jobs of the player's request and a refuel
// object fills the tank, then marks the stop done and blinks the final time; the crews' four
// phases; the refuel count. Waits count clock units (333 a frame); the crews' start delays
// count frames.

#include <cstdint>
#include <iterator>

#include "ai_driving.h"
#include "game/flow.h"
#include "game/loader.h"
#include "vantor/console_math.h"

using namespace game;
using namespace game::race_ai;

namespace {

constexpr std::int32_t clock_units_per_frame = 333;
constexpr std::int32_t clock_units_per_second = 10000;
constexpr std::int32_t arrival_units = 20000;
constexpr std::int32_t result_frames = 128;
constexpr std::uint32_t child = 1;

// The pit object's job bits: refuel done (or none asked) and asked, then the crews' reports.
namespace job {
inline constexpr std::uint16_t refuel_done = 0x0001;
inline constexpr std::uint16_t refuel_requested = 0x0002;
inline constexpr std::uint16_t second_phases_done = 0x3000;
inline constexpr std::uint16_t fourth_phases_done = 0xC000;
inline constexpr std::uint16_t all_done = fourth_phases_done | second_phases_done | refuel_done;
inline constexpr std::uint16_t crew_a = 0x5500;  // bits 8, 10, 12, 14
inline constexpr std::uint16_t crew_b = 0xAA00;  // bits 9, 11, 13, 15
}  // namespace job

// The sound effects of the stop (source 4, centred).
constexpr std::uint32_t sound_source = 4;
constexpr std::uint32_t centred = 0x80;
constexpr std::uint32_t stop_running_effect = 21;
constexpr std::uint32_t stop_signal_effect = 3;
constexpr std::uint32_t tool_effect = 29;
constexpr std::uint32_t refuel_effect = 9;
constexpr std::uint32_t chime_effect = 31;

// Where the display sits: the clock at x 136 and 60 below the display's y, the icons 12 apart
// from the display's y, the refuel amount at x 100 beside the refuel icon.
constexpr std::int32_t clock_x = 136;
constexpr double clock_dy = 60.0;
constexpr double refuel_dy = 48.0;
constexpr std::int32_t refuel_x = 100;
constexpr std::uint32_t busy_palette = 3;
constexpr std::uint32_t done_palette = 6;

class PitObject : public GameObject {
public:
    using GameObject::GameObject;
    Field<std::uint16_t> participant_index() const { return field<std::uint16_t>(0x22); }
    Field<double> display_y() const { return position().y(); }
    Field<std::uint16_t> jobs() const { return field<std::uint16_t>(0x120); }
    Field<std::uint32_t> clock() const { return field<std::uint32_t>(0x130); }
    std::uint32_t clock_text() const { return address() + 0x140; }
};

class CrewObject : public GameObject {
public:
    using GameObject::GameObject;
    Field<std::uint16_t> participant_index() const { return field<std::uint16_t>(0x22); }
    Field<std::uint16_t> jobs() const { return field<std::uint16_t>(0x122); }  // job::crew_a or crew_b
};

class RefuelObject : public GameObject {
public:
    using GameObject::GameObject;
    Field<std::int16_t> final_amount() const { return field<std::int16_t>(0x120); }  // in tenths
};

template <typename View>
View current(std::uint8_t* rdram) {
    return {rdram, current_object_u32_800DB5D0.get(rdram)};
}

// The current object's parent, made the current parent as the steps that read it do first.
template <typename View>
View parent_of(std::uint8_t* rdram, const GameObject& object) {
    current_parent_u32_800DB5D4.set(rdram, object.parent());
    return {rdram, object.parent()};
}

void play(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t effect) {
    call(rdram, ctx, address::play_sound_effect, sound_source, effect, centred);
}
void stop(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t effect) {
    call(rdram, ctx, address::stop_sound_effect, sound_source, effect);
}

std::int32_t screen_y(double y, double dy) { return vantor::trunc_to_s32(y + dy); }

// The clock in seconds and thousandths, formatted with `format` and drawn with `palette`.
void draw_clock(std::uint8_t* rdram, vantor::RegisterContext* ctx, const PitObject& pit, std::uint32_t format,
                std::uint32_t palette) {
    const std::uint32_t clock = pit.clock().get();
    call(rdram, ctx, address::game_sprintf, pit.clock_text(), format, clock / clock_units_per_second,
         (clock % clock_units_per_second) / 10);
    call(rdram, ctx, address::queue_text, pit.clock_text(), clock_x, screen_y(pit.display_y().get(), clock_dy), 0,
         palette);
}

// Counts a wait down by a frame's clock units; true when it has run out.
bool clock_wait_over(const GameObject& object) {
    object.set_wait(object.wait() - clock_units_per_frame);
    return object.wait() <= 0;
}

// The status icons, from their bits: shown while any of `shown` is set, done once `done` is.
struct StatusIcon {
    std::uint16_t shown, done;
    std::uint32_t done_block, busy_block;  // offsets of their entry blocks in the icon table
    double dy;
};
constexpr StatusIcon status_icons[] = {
    {0x1100, 0x1000, 0x00, 0x18, 0.0},
    {0x2200, 0x2000, 0x30, 0x48, 12.0},
    {0x4400, 0x4000, 0x60, 0x78, 24.0},
    {0x8800, 0x8000, 0x90, 0xA8, 36.0},
};
constexpr std::uint32_t refuel_done_block = 0xC0;

void draw_icon(std::uint8_t* rdram, vantor::RegisterContext* ctx, const PitObject& pit, std::uint32_t block,
               std::uint32_t language, double dy, std::uint32_t palette) {
    const PitIcon icon{rdram, pit_icons_80093850 + block + PitIcon::size * language};
    call(rdram, ctx, address::queue_2d_element, icon.sprite().get(), static_cast<std::int32_t>(icon.x().get()),
         screen_y(pit.display_y().get(), dy), 0, palette);
}

// A crew's phases: a short start delay in frames with its tool sound, then a wait or a wheel
// job in clock units; each phase's end reports to the pit object.
CrewObject current_crew(std::uint8_t* rdram) { return current<CrewObject>(rdram); }

std::int16_t request_of(const std::uint8_t* rdram, const CrewObject& crew) {
    return pit_requests_s16_8015FD50[crew.participant_index().get()].get(rdram);
}

// One frame of a start delay: the tool sounds every `period` frames; true once it is over (at 0
// for the first phase, below 0 for the others).
bool delay_over(std::uint8_t* rdram, vantor::RegisterContext* ctx, const CrewObject& crew, std::int32_t period,
                bool over_at_zero) {
    if ((crew.wait() & (period - 1)) == 0) {
        play(rdram, ctx, tool_effect);
    }
    crew.set_wait(crew.wait() - 1);
    return over_at_zero ? crew.wait() <= 0 : crew.wait() < 0;
}

// The crew reports the phase's bits of its own to the pit object.
void report(std::uint8_t* rdram, const CrewObject& crew, std::uint16_t bits) {
    const PitObject pit = parent_of<PitObject>(rdram, crew);
    pit.jobs().set(static_cast<std::uint16_t>(pit.jobs().get() | (crew.jobs().get() & bits)));
}

void next(const CrewObject& crew, std::int32_t wait, std::uint32_t step) {
    crew.set_wait(wait);
    crew.set_callback(step);
}

std::int32_t start_delay(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    return static_cast<std::int32_t>(draw_random(rdram, ctx) & 7);
}
// The waits between phases and the wheel jobs: a drawn spread over their length.
std::int32_t spread_wait(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::int32_t length) {
    return static_cast<std::int32_t>(draw_random(rdram, ctx) & 0x27FF) + length;
}
constexpr std::int32_t job_units = 20000;
constexpr std::int32_t phase_wait_units = 40000;

// A phase whose start delay ends in the wheel job that the request asks of this crew, or in the
// wait without it.
void start_phase_with_job(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::int32_t period, bool over_at_zero,
                          std::uint16_t jobs, std::uint32_t job_step, std::uint32_t wait_step) {
    const CrewObject crew = current_crew(rdram);
    if (!delay_over(rdram, ctx, crew, period, over_at_zero)) {
        return;
    }
    const bool asked = (static_cast<std::uint16_t>(request_of(rdram, crew)) & jobs & crew.jobs().get()) != 0;
    next(crew, spread_wait(rdram, ctx, asked ? job_units : phase_wait_units), asked ? job_step : wait_step);
}

// A wheel job; its end is reported, then the crew waits for its next phase.
void work_wheel_job(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint16_t jobs, std::uint32_t wait_step) {
    const CrewObject crew = current_crew(rdram);
    if (clock_wait_over(crew)) {
        report(rdram, crew, jobs);
        next(crew, spread_wait(rdram, ctx, phase_wait_units), wait_step);
    }
}

// The wait before a phase; then the phase's start delay.
void wait_for_phase(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t phase_step) {
    const CrewObject crew = current_crew(rdram);
    if (clock_wait_over(crew)) {
        next(crew, start_delay(rdram, ctx), phase_step);
    }
}

void init_crew(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint16_t jobs) {
    current_crew(rdram).jobs().set(jobs);
    call(rdram, ctx, init_pit_crew);
}

}  // namespace

// The running clock of the stop, a frame on.
GAME_FUNCTION(draw_pit_timer) {
    const PitObject pit = current<PitObject>(rdram);
    pit.clock().set(pit.clock().get() + clock_units_per_frame);
    draw_clock(rdram, ctx, pit, pit_clock_format_800AAE20, busy_palette);
}

// The pit object of the car standing in its bay: where its display sits, the stop's sounds, and
// the clock from 0.
GAME_FUNCTION(pit_stop_start_step) {
    const PitObject pit = current<PitObject>(rdram);
    const CarObject car = parent_of<CarObject>(rdram, pit);
    const auto index = static_cast<std::uint16_t>(car.car_number().get() - 1u);
    pit.participant_index().set(index);
    pit.display_y().set(index != 0 ? 128.0 : game_mode_s16_800E884C.get(rdram) == 4 ? 24.0 : 96.0);
    play(rdram, ctx, stop_running_effect);
    play(rdram, ctx, stop_signal_effect);
    pit.set_wait(arrival_units);
    pit.clock().set(0);
    pit.set_callback(address::pit_stop_arrive_step);
}

// The clock runs while the crews arrive; then the two crews start, and the refuel when the
// request asks for fuel.
GAME_FUNCTION(pit_stop_arrive_step) {
    const PitObject pit = current<PitObject>(rdram);
    if (!clock_wait_over(pit)) {
        call(rdram, ctx, draw_pit_timer);
        return;
    }
    pit.jobs().set(0);
    const std::uint32_t crew_id = pit.id() + 1;
    call(rdram, ctx, address::create_game_object, address::pit_crew_a_step, crew_id, child);
    call(rdram, ctx, address::create_game_object, address::pit_crew_b_step, crew_id, child);
    const auto request = static_cast<std::uint16_t>(pit_requests_s16_8015FD50[pit.participant_index().get()].get(rdram));
    if ((request & pit_service::refuel_units) != 0) {
        pit.jobs().set(job::refuel_requested);
        call(rdram, ctx, address::create_game_object, address::refuel_start_step, pit.id() + 2, child);
    } else {
        pit.jobs().set(job::refuel_done);
    }
    pit.set_callback(address::pit_stop_work_step);
    call(rdram, ctx, draw_pit_timer);
}

// The four wheel icons, busy or done by the crews' reports, and the refuel icon once the asked
// refuel is done. Outside the three languages the icons of the first are drawn.
GAME_FUNCTION(draw_pit_status_icons) {
    const PitObject pit = current<PitObject>(rdram);
    const std::uint16_t jobs = pit.jobs().get();
    // The game reads past the icon table's blocks for a language index above 2.
    std::uint32_t language = language_u16_80093790.get(rdram);
    if (language >= PitIcon::languages) {
        language = 0;
    }
    for (const StatusIcon& icon : status_icons) {
        if ((jobs & icon.shown) == 0) {
            continue;
        }
        const bool done = (jobs & icon.done) != 0;
        draw_icon(rdram, ctx, pit, done ? icon.done_block : icon.busy_block, language, icon.dy,
                  done ? done_palette : busy_palette);
    }
    if ((jobs & job::refuel_requested) != 0 && (jobs & job::refuel_done) != 0) {
        draw_icon(rdram, ctx, pit, refuel_done_block, language, refuel_dy, done_palette);
    }
}

// While the crews and the refuel work: the icons and the clock, until every report is in.
GAME_FUNCTION(pit_stop_work_step) {
    const PitObject pit = current<PitObject>(rdram);
    if ((pit.jobs().get() & job::all_done) == job::all_done) {
        pit.set_wait(arrival_units);
        play(rdram, ctx, stop_signal_effect);
        pit.set_callback(address::pit_stop_leave_step);
    }
    call(rdram, ctx, draw_pit_status_icons);
    call(rdram, ctx, draw_pit_timer);
}

// The crews leave; then the participant's stop is done and its sound ends.
GAME_FUNCTION(pit_stop_leave_step) {
    const PitObject pit = current<PitObject>(rdram);
    if (clock_wait_over(pit)) {
        const CarObject car = parent_of<CarObject>(rdram, pit);
        const RaceParticipant participant = participant_of(rdram, car.car_number().get());
        set_bits(participant.flags(), participant_flag::pit_stop_done);
        stop(rdram, ctx, stop_running_effect);
        pit.set_wait(0);
        pit.set_callback(address::pit_stop_result_step);
    }
    call(rdram, ctx, draw_pit_status_icons);
    call(rdram, ctx, draw_pit_timer);
}

// The final time blinks, 16 frames on and 16 off, with a chime every 32 frames; after 128 frames
// the pit object ends.
GAME_FUNCTION(pit_stop_result_step) {
    const PitObject pit = current<PitObject>(rdram);
    const std::int32_t frame = pit.wait();
    if ((frame & 16) == 0) {
        draw_clock(rdram, ctx, pit, pit_final_clock_format_800AAE2C, done_palette);
    }
    if ((frame & 31) == 0) {
        play(rdram, ctx, chime_effect);
    }
    pit.set_wait(frame + 1);
    if (pit.wait() == result_frames) {
        pit.set_callback(address::kill_current_object);
    }
}

// A crew joins the pit object's participant and waits a few frames before its first phase.
GAME_FUNCTION(init_pit_crew) {
    const CrewObject crew = current_crew(rdram);
    crew.participant_index().set(parent_of<PitObject>(rdram, crew).participant_index().get());
    next(crew, start_delay(rdram, ctx), address::pit_crew_phase1_step);
}

// Phase 1: the start delay, then the crew's first wheel job if asked, else a wait.
GAME_FUNCTION(pit_crew_phase1_step) {
    start_phase_with_job(rdram, ctx, 8, true, pit_service::first_jobs, address::pit_crew_phase1_work_step,
                         address::pit_crew_phase2_wait_step);
}

// The first wheel job; its end is reported, then the crew waits.
GAME_FUNCTION(pit_crew_phase1_work_step) {
    work_wheel_job(rdram, ctx, pit_service::first_jobs, address::pit_crew_phase2_wait_step);
}

// The wait before phase 2.
GAME_FUNCTION(pit_crew_phase2_wait_step) { wait_for_phase(rdram, ctx, address::pit_crew_phase2_step); }

// Phase 2: the start delay; its end is reported, then the crew waits.
GAME_FUNCTION(pit_crew_phase2_step) {
    const CrewObject crew = current_crew(rdram);
    if (delay_over(rdram, ctx, crew, 8, false)) {
        report(rdram, crew, job::second_phases_done);
        next(crew, 10000, address::pit_crew_phase3_wait_step);
    }
}

// The wait before phase 3.
GAME_FUNCTION(pit_crew_phase3_wait_step) { wait_for_phase(rdram, ctx, address::pit_crew_phase3_step); }

// Phase 3: a longer start delay, then the crew's second wheel job if asked, else a wait.
GAME_FUNCTION(pit_crew_phase3_step) {
    start_phase_with_job(rdram, ctx, 16, false, pit_service::second_jobs, address::pit_crew_phase3_work_step,
                         address::pit_crew_phase4_wait_step);
}

// The second wheel job; its end is reported, then the crew waits.
GAME_FUNCTION(pit_crew_phase3_work_step) {
    work_wheel_job(rdram, ctx, pit_service::second_jobs, address::pit_crew_phase4_wait_step);
}

// The wait before phase 4.
GAME_FUNCTION(pit_crew_phase4_wait_step) { wait_for_phase(rdram, ctx, address::pit_crew_phase4_step); }

// Phase 4: the start delay; its end is reported and the crew leaves.
GAME_FUNCTION(pit_crew_phase4_step) {
    const CrewObject crew = current_crew(rdram);
    if (delay_over(rdram, ctx, crew, 8, false)) {
        report(rdram, crew, job::fourth_phases_done);
        crew.set_callback(address::kill_current_object);
    }
}

// Crew A, with the jobs of its mask.
GAME_FUNCTION(pit_crew_a_step) { init_crew(rdram, ctx, job::crew_a); }

// Crew B, with the jobs of its mask.
GAME_FUNCTION(pit_crew_b_step) { init_crew(rdram, ctx, job::crew_b); }

// The refuel: 50000 clock units per unit asked, up to ten times the current amount (100 from an
// empty tank), with its sound.
GAME_FUNCTION(refuel_start_step) {
    const RefuelObject refuel = current<RefuelObject>(rdram);
    const PitObject pit = parent_of<PitObject>(rdram, refuel);
    const std::uint32_t index = pit.participant_index().get();
    const auto request = static_cast<std::uint16_t>(pit_requests_s16_8015FD50[index].get(rdram));
    refuel.set_wait(static_cast<std::int32_t>(request & pit_service::refuel_units) * 50000);
    const std::uint16_t amount =
        CarSpecification{rdram, pit_setups_8015FDC8 + CarSpecification::size * index}.fuel_class().get();
    refuel.final_amount().set(static_cast<std::int16_t>(amount != 0 ? amount * 10 : 100));
    play(rdram, ctx, refuel_effect);
    refuel.set_callback(address::refuel_step);
}

// Each frame of the refuel the amount shown rises towards the final amount; when the time is up
// the refuel is reported done and ends.
GAME_FUNCTION(refuel_step) {
    const RefuelObject refuel = current<RefuelObject>(rdram);
    const PitObject pit = parent_of<PitObject>(rdram, refuel);
    refuel.set_wait(refuel.wait() - clock_units_per_frame);
    if (refuel.wait() < 0) {
        stop(rdram, ctx, refuel_effect);
        pit.jobs().set(static_cast<std::uint16_t>(pit.jobs().get() | job::refuel_done));
        refuel.set_callback(address::kill_current_object);
    }
    const std::int32_t shown = refuel.final_amount().get() - refuel.wait() / 5000;
    const std::uint32_t language = language_u16_80093790.get(rdram);
    if (language >= std::size(refuel_formats_800AAE38)) {
        return;
    }
    StackFrame frame{ctx, 0x40};
    const std::uint32_t text = frame.address(0x20);
    call(rdram, ctx, address::game_sprintf, text, refuel_formats_800AAE38[language], shown);
    call(rdram, ctx, address::queue_text, text, refuel_x, screen_y(pit.display_y().get(), refuel_dy), 0, busy_palette);
}
