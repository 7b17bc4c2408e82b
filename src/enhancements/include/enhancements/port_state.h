#pragma once

// Once per VI the port works out what the game is showing and sets the renderer's shared values
// to match: the card box of the boxed menus and whether to stretch it, race detection, the fade
// when a race ends and the one at race start, the game's own 4:3 aspect ratio outside races
// (through the runtime's graphics configuration; the options page keeps the user's choice), the
// far-plane factor and the depth-of-field start; it also applies a one-word data fix and the
// credits patch. The game's viewport set-up feeds it through `log_viewport`, which also turns
// the game's boxed 3D view into a full-screen one.
//
// `update` runs on the VI thread and `log_viewport` on the game's graphics thread; the words they
// share are relaxed atomics (a value one VI late is absorbed by the thresholds of 3 and more VIs).

#include <atomic>
#include <cstdint>
#include <optional>
#include <string_view>

#include "enhancements/credits.h"
#include "enhancements/port_switches.h"

namespace vantor {

class GameOptionSource;
class RendererSharedState;
class TrackView;

// Writes the leading halfword at `entry`, then clears each of its three 24-byte text rows (+8,
// +32, +56) and copies `text` into it, at most 23 characters, so each row stays terminated.
void write_credit_entry(std::uint8_t* rdram, std::uint32_t entry, std::uint16_t leading, std::string_view text);

class PortStateTracker {
public:
    PortStateTracker(PortSwitches switches, const GameOptionSource& options, RendererSharedState& shared,
                     const TrackView& track, CreditLines credits = port_credit_lines, LogStreams logs = {});

    // The VI callback's last step; nothing happens without an RDRAM base.
    void update(std::uint8_t* rdram);
    // The game's viewport set-up, each time it sets up a camera.
    void log_viewport(std::uint8_t* rdram);

    std::uint32_t vi_count() const { return vi_count_.load(std::memory_order_relaxed); }

private:
    void patch_credits(std::uint8_t* rdram);
    void update_card_box(std::uint32_t step);
    bool detect_race(std::uint32_t step, std::optional<float>& blend);
    void update_track_effects();
    void update_race_start_fade(std::uint32_t step, bool race, std::optional<float>& blend);
    void update_remap(std::uint32_t step, bool race);
    void update_aspect_ratio(bool race);

    PortSwitches switches_;
    const GameOptionSource& options_;
    RendererSharedState& shared_;
    const TrackView& track_;
    CreditLines credits_;
    LogStreams logs_;

    // Shared with the viewport hook.
    std::atomic<std::uint32_t> vi_count_{0};
    std::atomic<std::uint32_t> race_view_vi_{0};
    std::atomic<std::uint32_t> race_view_count_{0};
    std::atomic<std::uint32_t> windowed_view_vi_{0};
    std::atomic<bool> remap_viewport_{false};

    // VI thread only.
    std::uint32_t last_logged_step_ = 0;
    std::uint32_t previous_step_ = 0;
    std::uint32_t intro_start_ = 0;
    std::int32_t box_top_ = 0, box_bottom_ = 0;
    std::uint32_t last_race_view_count_ = 0, race_view_vis_ = 0;
    std::uint32_t last_track_count_ = 0, track_vi_ = 0;
    bool settled_ = false;
    bool leaving_ = false;
    std::uint32_t exit_phase_ = 0, exit_start_ = 0;
    std::uint32_t fade_phase_ = 0, fade_start_ = 0;
    bool race_seen_ = false;
    std::uint32_t race_mark_ = 0;
    bool aspect_forced_ = false;
    std::uint32_t saved_aspect_ = 1;
    bool last_remap_ = false;
    int last_logged_race_ = -1;

    // Graphics thread only.
    std::uint64_t view_signature_ = 0;
};

PortStateTracker& process_port_state();

// The calls of the VI callback and of the translated game.
void update_port_state_per_vi();
void log_viewport(std::uint8_t* rdram);

}  // namespace vantor
