// The course guide of a player's view: it follows the player's car through the track's list of
// sign sections, flashes a section's sign when the car enters it heading along the course, and
// warns with a caption and a beep a second while the car heads against the course.

#include "sprite_steps.h"

#include "game/flow.h"
#include "game/graphics.h"
#include "game/loader.h"

namespace {

using namespace game;
using namespace game::presentation;

constexpr std::uint32_t sign_id = 0x1421;
constexpr std::uint32_t wrong_way_caption = 134;
constexpr std::uint32_t wrong_way_effect = 40;
constexpr std::int32_t beep_ticks = 10000;
constexpr std::int32_t blink_ticks = 2000;
constexpr std::int16_t sign_blinks = 8;
// How far ahead of the expected entry the guide looks for the car's section.
constexpr std::int16_t entries_searched = 3;

// The player object as the guide reads it: where the guide starts on the list.
Field<std::int16_t> guide_start_section(const RacePlayer& player) {
    return {player.rdram(), player.address() + 0x15A};
}

bool player_started(const std::uint8_t* rdram, std::uint16_t player) {
    return (pause_mask_u16_8015FC30.get(rdram) & player) != 0;
}

// Whether the car heads along the course in its section: the section's direction against the
// player's heading, wrapped into the course's range.
bool on_course(const std::uint8_t* rdram, const RacePlayer& player, std::int16_t section) {
    double d = static_cast<double>(section_directions_f32_80162268[static_cast<std::uint16_t>(section)].get(rdram)) -
               (static_cast<double>(player.yaw().get()) - guide_heading_offset_f64_800AADE8.get(rdram));
    if (variant_marker_u16_800E886E.get(rdram) == course_reversed_marker) {
        d += guide_reverse_offset_f64_800AADF0.get(rdram);
    }
    if (d < 0.0) {
        d += guide_wrap_f64_800AADF8.get(rdram);
    }
    const double limit = guide_wrap_limit_f64_800AAE00.get(rdram);
    if (d > limit) {
        d -= limit;
    }
    return d >= 0.0 && d <= guide_on_course_limit_f64_800AAE08.get(rdram);
}

std::int16_t after(const CourseGuide& guide, std::int16_t index) {
    return index >= guide.last_entry().get() ? 0 : static_cast<std::int16_t>(index + 1);
}

// A new section: the expected entry or one of the two after it is matched (its sign requested
// when heading along the course); re-entering the entry matched last steps the guide back.
void track_section(const CourseGuide& guide, std::int16_t section, bool along) {
    std::int16_t index = guide.next_entry().get();
    for (std::int16_t tried = 0; tried < entries_searched; ++tried, index = after(guide, index)) {
        if (guide.entry(index).section().get() == section) {
            guide.matched_entry().set(index);
            guide.next_entry().set(after(guide, index));
            if (along) {
                guide.sign_request().set(guide.entry(index).sign().get() | CourseGuide::new_sign);
            }
            return;
        }
    }
    const std::int16_t matched = guide.matched_entry().get();
    if (guide.entry(matched).section().get() == section) {
        guide.next_entry().set(matched);
        guide.matched_entry().set(matched == 0 ? guide.last_entry().get() : static_cast<std::int16_t>(matched - 1));
    }
}

}  // namespace

// Chooses the track's list by the course's direction and sets the sign sprite up.
GAME_FUNCTION(init_course_guide) {
    const CourseGuide guide = self<CourseGuide>(rdram);
    const RacePlayer player = make_parent_current<RacePlayer>(guide);
    name_object(rdram, ctx, guide, course_guide_name_800AAB58);
    guide.player().set(player.player().get());
    guide.warning_y().set(static_cast<double>(player.view_scale().get()) * 96.0 + static_cast<double>(player.hud_base().get()));
    const auto track = static_cast<std::uint32_t>(track_number_s16_800E8868.get(rdram));
    const bool reversed = variant_marker_u16_800E886E.get(rdram) == course_reversed_marker;
    guide.list().set((reversed ? reverse_guide_lists_u32_8008F6F4 : guide_lists_u32_8008F6D4)[track].get(rdram));
    const std::int16_t count = (reversed ? reverse_guide_counts_s16_8008F726 : guide_counts_s16_8008F716)[track].get(rdram);
    guide.last_entry().set(static_cast<std::int16_t>(count - 1));
    guide.matched_entry().set(guide.last_entry().get());
    guide.next_entry().set(0);
    guide.sign_request().set(0);
    guide.beep_timer().set(0);
    guide.seen_section().set(guide_start_section(player).get());
    create_child(rdram, ctx, address::init_course_sign, sign_id);
    guide.set_callback(address::run_course_guide);
}

// Follows the car through the list and warns while it heads against the course.
GAME_FUNCTION(run_course_guide) {
    const CourseGuide guide = self<CourseGuide>(rdram);
    const RacePlayer player = make_parent_current<RacePlayer>(guide);
    const std::int16_t section = player.last_section().get();
    const bool along = on_course(rdram, player, section);
    if (section != guide.seen_section().get()) {
        track_section(guide, section, along);
        guide.seen_section().set(section);
    }
    if (along || !player_started(rdram, guide.player().get())) {
        return;
    }
    const Caption warning = caption(rdram, wrong_way_caption);
    queue_2d_element(rdram, ctx, warning.text().get(), warning.x().get(), screen(guide.warning_y().get()), 6, 4);
    guide.beep_timer().set(guide.beep_timer().get() - frame_time(rdram));
    if (guide.beep_timer().get() < 1) {
        guide.beep_timer().set(beep_ticks);
        play_effect(rdram, ctx, wrong_way_effect);
    }
}

// Sets the sign sprite up in the player's view, scaled down in a split view.
GAME_FUNCTION(init_course_sign) {
    const CourseSign sign = self<CourseSign>(rdram);
    const RacePlayer player{rdram, GameObject{rdram, sign.parent()}.parent()};
    current_parent_u32_800DB5D4.set(rdram, player.address());
    name_object(rdram, ctx, sign, course_sign_name_800AAB64);
    call(rdram, ctx, address::init_sprite_object, course_sign_sprite_8008F738);
    sign.variant().set(0);
    sign.blinks_left().set(0);
    sign.player().set(player.player().get());
    sign.position().z().set(static_cast<double>(player.view_left().get()));
    const float scale = player.view_scale().get();
    sign.position().y().set(static_cast<double>(SpriteObjectDesc{rdram, course_sign_sprite_8008F738}.y() * scale));
    add_layer(sign, player.layer().get());
    if (scale != 1.0f) {
        sign.scale().set(0.75f);
    }
    sign.set_callback(address::show_course_sign);
}

// Flashes a newly requested sign four times, 0.2 s on and 0.2 s off.
GAME_FUNCTION(show_course_sign) {
    const CourseSign sign = self<CourseSign>(rdram);
    const CourseGuide guide = make_parent_current<CourseGuide>(sign);
    if (guide.sign_request().get() != sign.variant().get()) {
        guide.sign_request().set(guide.sign_request().get() & ~CourseGuide::new_sign);
        restart_animation(sign, guide.sign_request().get());
        sign.blink_timer().set(0);
        sign.blinks_left().set(sign_blinks);
    }
    if (sign.blinks_left().get() != 0) {
        sign.blink_timer().set(sign.blink_timer().get() - frame_time(rdram));
        if (sign.blink_timer().get() < 0) {
            sign.blink_timer().set(blink_ticks);
            sign.blinks_left().set(static_cast<std::int16_t>(sign.blinks_left().get() - 1));
        }
    }
    if ((sign.blinks_left().get() & 1) != 0 && player_started(rdram, sign.player().get())) {
        animate_and_draw(rdram, ctx);
    }
}
