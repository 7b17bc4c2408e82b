// Track lighting: each track has eight lighting variants (fog and lights); a race's lighting
// controller applies the variant that the game mode and the player's settings choose, and then
// either lets the third pad step through the variants or, in the 24-lap race, runs the day cycle
// that moves the lighting on every eight laps of the leader while the lighting level ramps.

#include "presentation_steps.h"

#include "game/car.h"
#include "game/race.h"

namespace {

using namespace game;
using namespace game::presentation;

constexpr std::uint16_t fogged_variant = track_fog_on;  // the fog mode of every variant but 0
constexpr std::int32_t number_shown_frames = 150;
constexpr std::int32_t ramp_ticks = 100000;
constexpr std::int16_t day_cycle_laps = 24;
constexpr std::uint16_t last_phase = 4;
constexpr std::uint16_t selector_pad = 2;
constexpr std::uint16_t variant_up = 0x8000;    // A
constexpr std::uint16_t variant_down = 0x4000;  // B

std::uint16_t variant(const std::uint8_t* rdram) { return flow_cleared_u16_8015FD64.get(rdram); }

// The record of variant `v` in the current track's list.
std::uint32_t variant_record(const std::uint8_t* rdram, std::uint16_t v) {
    return load<std::uint32_t>(rdram, lighting_list_u32_8015FD6C.get(rdram) + 4u * v);
}

void apply_current_variant(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    call(rdram, ctx, apply_lighting_variant, variant_record(rdram, variant(rdram)));
}

void set_variant(std::uint8_t* rdram, std::uint16_t v) { flow_cleared_u16_8015FD64.set(rdram, v); }

std::uint8_t setting(const std::uint8_t* rdram, std::uint32_t index) {
    return load<std::uint8_t>(rdram, race_conditions_8015FD68 + index);
}

// The leader's completed laps, 0 before the start.
std::int32_t leader_laps(const std::uint8_t* rdram) {
    return std::max<std::int32_t>(leader_laps_s16_8016090E.get(rdram), 0);
}

// The day cycle's phase is over on a multiple of eight laps: the next phase starts, or after the
// last one the controller ends.
void end_phase_on_eighth_lap(std::uint8_t* rdram, const LightingController& controller) {
    if ((leader_laps(rdram) & 7) != 0) {
        return;
    }
    if (controller.phase().get() == last_phase) {
        end_object(controller);
    } else {
        controller.set_callback(address::start_day_cycle_phase);
    }
}

// The transitions of the day cycle between two phase variants, and whether the lighting level
// ramps up or down while the later variants of the transition are applied.
struct Transition {
    std::uint8_t from, to;
    std::uint32_t sequence;
    std::int16_t ramp;
};
constexpr Transition transitions[] = {
    {0, 4, dawn_transition_8008EE00, 0},
    {4, 0, dusk_transition_8008EE08, 0},
    {4, 7, nightfall_transition_8008EE10, 1},
    {7, 4, daybreak_transition_8008EE18, -1},
};

}  // namespace

// Applies the variant record a0 with the lights of the current variant.
GAME_FUNCTION(apply_lighting_variant) {
    const auto [record] = arguments<std::uint32_t>(rdram, ctx);
    const std::uint16_t v = variant(rdram);
    track_fog_mode_u16_8011A620.set(rdram, v != 0 ? fogged_variant : 0);
    fog_color_u32_8011A624.set(rdram, load<std::uint32_t>(rdram, record));
    fog_far_s32_8011A628.set(rdram, load<std::int32_t>(rdram, record + 4));
    const std::uint32_t lights = variant_lights_8008ECF8 + 8u * v;
    const std::uint32_t count = load<std::uint32_t>(rdram, lights);
    const std::uint32_t source = load<std::uint32_t>(rdram, lights + 4);
    call(rdram, ctx, address::copy_light_set, view_ambient_light_8011A5A0, source, count);
    call(rdram, ctx, address::set_menu_preview_words, source, count);
}

// Makes track a0's variant list current and applies the current variant.
GAME_FUNCTION(select_track_lighting) {
    const auto [track] = arguments<std::uint32_t>(rdram, ctx);
    lighting_list_u32_8015FD6C.set(rdram, track_lighting_lists_u32_8008EDF0[track].get(rdram));
    apply_current_variant(rdram, ctx);
}

// Picks the race's variant from the game mode and the lighting settings, and what follows: the
// selector, the day cycle of a 24-lap race, or nothing.
GAME_FUNCTION(init_lighting_controller) {
    const LightingController controller = self<LightingController>(rdram);
    const std::int16_t mode = game_mode_s16_800E884C.get(rdram);
    const std::int16_t sub_mode = game_sub_mode_s16_800E884E.get(rdram);
    const bool day_cycle = race_class_s16_8015FC38.get(rdram) == day_cycle_laps;
    const bool second_setting = sub_mode == 1 || sub_mode == 2;
    const std::uint32_t cycle_or_end = day_cycle ? address::start_day_cycle_phase : address::kill_current_object;
    switch (mode) {
        case 1:
            if (!day_cycle) {
                set_variant(rdram, setting(rdram, second_setting ? 3 : 0));
                controller.set_callback(address::lighting_selector_step);
                break;
            }
            controller.phase().set(0);
            controller.ramp_direction().set(0);
            if (sub_mode == 3) {
                set_variant(rdram, setting(rdram, 0));
                controller.set_callback(address::start_day_cycle_phase);
            } else if (second_setting || sub_mode == 4) {
                set_variant(rdram, setting(rdram, second_setting ? 3 : 0));
                controller.set_callback(address::lighting_selector_step);
            }
            // Any other sub-mode keeps the variant and runs this step again.
            break;
        case 4:
        case 5:
            set_variant(rdram, setting(rdram, 0));
            controller.set_callback(cycle_or_end);
            break;
        case 8:
        case 9:
        case 10:
            controller.set_callback(cycle_or_end);
            break;
        case 2:
        case 3:
        case 6:
        case 7:
            set_variant(rdram, 0);
            controller.set_callback(address::lighting_selector_step);
            break;
        default:
            break;
    }
    if (variant(rdram) == top_lighting) {
        race_condition_s16_8015FD60.set(rdram, top_lighting);
    }
    apply_current_variant(rdram, ctx);
}

// A on the third pad raises the variant, B lowers it (A at the top counts as not pressed); the
// variant's number shows for 150 frames after each change.
GAME_FUNCTION(lighting_selector_step) {
    const LightingController controller = self<LightingController>(rdram);
    const std::uint16_t pressed = pad_pressed_u16_800F1410[selector_pad].get(rdram);
    const std::uint16_t v = variant(rdram);
    bool changed = false;
    if ((pressed & variant_up) != 0 && v < top_lighting) {
        set_variant(rdram, static_cast<std::uint16_t>(v + 1));
        changed = true;
    } else if ((pressed & variant_down) != 0 && v > 0) {
        set_variant(rdram, static_cast<std::uint16_t>(v - 1));
        changed = true;
    }
    if (changed) {
        apply_current_variant(rdram, ctx);
        controller.display_frames().set(number_shown_frames);
    }
    if (controller.display_frames().get() > 0) {
        if (const auto format = for_language(rdram, lighting_number_formats_800AA6F0)) {
            StackFrame frame{ctx, 0x40};
            const std::uint32_t text = frame.address(0x20);
            print(rdram, ctx, text, *format, static_cast<std::uint32_t>(variant(rdram)));
            queue_text(rdram, ctx, text, 48, 208, 0, 0);
        }
        controller.display_frames().set(controller.display_frames().get() - 1);
    }
}

// Starts the day cycle's next phase: a transition between the variants at its start and at the
// next phase's, or a plain wait.
GAME_FUNCTION(start_day_cycle_phase) {
    (void)ctx;
    const LightingController controller = self<LightingController>(rdram);
    const std::uint16_t k = controller.phase().get();
    controller.quarter().set(-1);
    controller.phase().set(static_cast<std::uint16_t>(k + 1));
    controller.set_callback(address::wait_day_cycle_phase);
    // The last phase's following byte is the first byte of the lighting list's address, which
    // matches no transition.
    const std::uint8_t from = setting(rdram, k);
    const std::uint8_t to = setting(rdram, k + 1u);
    for (const Transition& transition : transitions) {
        if (transition.from != from || transition.to != to) {
            continue;
        }
        if (transition.ramp != 0) {
            controller.ramp_timer().set(ramp_ticks);
            controller.ramp_direction().set(transition.ramp);
        }
        controller.sequence().set(transition.sequence);
        controller.set_callback(address::run_day_cycle_transition);
        break;
    }
}

// Applies the transition's variant for each quarter of the phase (two leader laps each) and ramps
// the lighting level one step per ten seconds while the later variants show.
GAME_FUNCTION(run_day_cycle_transition) {
    const LightingController controller = self<LightingController>(rdram);
    const std::int32_t laps = leader_laps(rdram);
    if (controller.quarter().get() == 3) {
        end_phase_on_eighth_lap(rdram, controller);
    } else {
        const auto quarter = static_cast<std::int16_t>((laps & 7) / 2);
        if (quarter != controller.quarter().get()) {
            set_variant(rdram, load<std::uint16_t>(rdram, controller.sequence().get() + 2u * quarter));
            controller.quarter().set(quarter);
            apply_current_variant(rdram, ctx);
        }
    }
    speed_row_rule_s16_8015FD62.set(rdram, 0);
    const std::int16_t direction = controller.ramp_direction().get();
    const std::uint16_t v = variant(rdram);
    if ((direction > 0 && v >= 6) || (direction < 0 && v <= 5)) {
        controller.ramp_timer().set(controller.ramp_timer().get() - frame_time(rdram));
        if (controller.ramp_timer().get() < 0) {
            controller.ramp_timer().set(ramp_ticks);
            speed_row_rule_s16_8015FD62.set(rdram, 1);
            const auto level = static_cast<std::int16_t>(race_condition_s16_8015FD60.get(rdram) + direction);
            race_condition_s16_8015FD60.set(rdram, level);
            if ((direction > 0 && level >= top_lighting) || (direction < 0 && level <= 0)) {
                controller.ramp_direction().set(0);
            }
        }
    }
}

// Waits out a phase without a transition.
GAME_FUNCTION(wait_day_cycle_phase) {
    (void)ctx;
    end_phase_on_eighth_lap(rdram, self<LightingController>(rdram));
}
