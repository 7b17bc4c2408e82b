#pragma once

// The game's frame rate and its replays. Its scheduler passes the retrace message to a half-rate
// client only every second VI; with the "frame_rate" option at "60 FPS" every client gets every
// retrace. While a replay or the intro plays, the renderer must show only the game's own frames,
// so the race-input poll tells it so. The poll also keeps, for ports 0 and 1, what the last poll
// did with the replay stream (the pedal hook reads it). Game threads only.

#include <cstdint>

#include "enhancements/port_switches.h"
#include "vantor/register_context.h"

namespace vantor {

class GameOptionSource;
class RendererSharedState;

enum class ReplayPollKind : std::uint32_t { never = 0, recorded = 1, played_back = 2 };

struct ReplayPoll {
    ReplayPollKind kind = ReplayPollKind::never;
    std::uint32_t entry = 0;  // the replay stream's position word at that poll
    std::uint32_t poll = 0;   // the poll count at that poll
};

class FramePacing {
public:
    FramePacing(PortSwitches switches, const GameOptionSource& options, RendererSharedState& shared,
                LogStreams logs = {});

    bool use_60fps_frame_rate() const;
    // First thing of every race-input poll.
    void log_replay_poll(const std::uint8_t* rdram);
    // A port records live input into the replay stream, or plays an entry back; `address` is the
    // stream's position word. Ports other than 0 and 1 are ignored.
    void record_replay_poll(const std::uint8_t* rdram, std::uint32_t port, std::uint32_t address, bool played_back);

    ReplayPoll replay_poll(std::uint32_t port) const { return records_[port & 1]; }
    std::uint32_t poll_count() const { return poll_count_; }

private:
    PortSwitches switches_;
    const GameOptionSource& options_;
    RendererSharedState& shared_;
    LogStreams logs_;
    ReplayPoll records_[2];
    std::uint32_t poll_count_ = 0;
    int last_logged_only_ = -1;
};

FramePacing& process_frame_pacing();

// The calls of the translated game (the scheduler's retrace dispatch, the controller thread and
// the race-input poll; `kind` 0 records, 1 plays back).
bool use_60fps_frame_rate();
void controller_thread_wait(std::uint8_t* rdram, RegisterContext* ctx, std::uint32_t queue);
void log_replay_poll(std::uint8_t* rdram);
void record_replay_poll(std::uint8_t* rdram, std::uint32_t port, std::uint32_t address, std::uint32_t kind);

}  // namespace vantor
