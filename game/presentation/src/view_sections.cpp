// The view section of a camera: the section of the current track's list nearest its eye in the
// x-z plane, found by a full search or followed one section a frame.

#include "presentation_steps.h"

namespace {

using namespace game;
using namespace game::presentation;

// Farther than any section.
constexpr double beyond_every_section = 4294967296.0;
constexpr std::int32_t look_around = 7;

TrackViewSection view_section(std::uint8_t* rdram, std::uint32_t list, std::int32_t index) {
    return {rdram, list + TrackViewSection::size * static_cast<std::uint32_t>(index)};
}

double squared_distance(const TrackViewSection& section, double x, double z) {
    const Vector3d centre = section.centre();
    return (centre.x - x) * (centre.x - x) + (centre.z - z) * (centre.z - z);
}

}  // namespace

// Finds the section nearest (x, z) (the double in a2:a3 and the one at sp + 0x10), stores its
// index at the halfword a0 and the track's last section index; v0 = the index, -1 without a track.
GAME_FUNCTION(locate_view_section) {
    const auto [result, x, z] = arguments<std::uint32_t, double, double>(rdram, ctx);
    const std::uint32_t list = current_track_u32_80114580.get(rdram);
    if (list == 0) {
        set_result(ctx, static_cast<std::uint32_t>(-1));
        return;
    }
    double best = beyond_every_section;
    std::int32_t nearest = -1;
    std::int32_t count = 0;
    while (view_section(rdram, list, count).display_lists() != 0) {
        const double distance = squared_distance(view_section(rdram, list, count), x, z);
        // Of equal distances the first in the list stays.
        if (distance < best) {
            best = distance;
            nearest = count;
        }
        ++count;
    }
    last_section_s16_80114588.set(rdram, static_cast<std::int16_t>(count - 1));
    store<std::int16_t>(rdram, result, static_cast<std::int16_t>(nearest));
    set_result(ctx, static_cast<std::uint32_t>(nearest));
}

// Moves the index at the halfword a0 one section toward a nearer one of the seven ahead and the
// seven behind (x, z as `locate_view_section`); v0 = the index, -1 without a track.
GAME_FUNCTION(follow_view_section) {
    const auto [current, x, z] = arguments<std::uint32_t, double, double>(rdram, ctx);
    const std::uint32_t list = current_track_u32_80114580.get(rdram);
    if (list == 0) {
        set_result(ctx, static_cast<std::uint32_t>(-1));
        return;
    }
    const std::int32_t last = last_section_s16_80114588.get(rdram);
    std::int32_t index = load<std::int16_t>(rdram, current);
    const double here = squared_distance(view_section(rdram, list, index), x, z);
    double best = beyond_every_section;
    std::int32_t direction = 0;
    // Ahead first: a section behind wins only when it is strictly nearer than all of them.
    for (const std::int32_t step : {1, -1}) {
        std::int32_t visited = index;
        for (std::int32_t k = 0; k < look_around; ++k) {
            visited += step;
            if (visited > last) {
                visited = 0;
            } else if (visited < 0) {
                visited = last;
            }
            const double distance = squared_distance(view_section(rdram, list, visited), x, z);
            if (distance < best) {
                best = distance;
                direction = step;
            }
        }
    }
    if (best < here) {
        index += direction;
        if (index < 0) {
            index = last;
        } else if (index > last) {
            index = 0;
        }
        store<std::int16_t>(rdram, current, static_cast<std::int16_t>(index));
    }
    set_result(ctx, static_cast<std::uint32_t>(index));
}

// Finds the view section of view record a0 from its eye into its +0x54; v0 as `locate_view_section`.
GAME_FUNCTION(locate_view_record_section) {
    const RaceCamera camera{rdram, argument(rdram, ctx, 0)};
    set_result(ctx, call(rdram, ctx, locate_view_section, camera.view_section().address(), camera.eye_x().get(),
                         camera.eye_z().get()));
}

// Follows the view section of view record a0 from its eye; v0 as `follow_view_section`.
GAME_FUNCTION(follow_view_record_section) {
    const RaceCamera camera{rdram, argument(rdram, ctx, 0)};
    set_result(ctx, call(rdram, ctx, follow_view_section, camera.view_section().address(), camera.eye_x().get(),
                         camera.eye_z().get()));
}
