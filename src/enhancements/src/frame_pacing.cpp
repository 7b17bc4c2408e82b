/*
 * Decides when the renderer must keep to the original frame rate, and supplies the controller
 * thread's wait for a retrace. Each replay entry handled by the game is recorded with the current
 * poll number. The per-poll step then combines the age of port 0's record with the game's current
 * flow step and passes the result to the renderer through the shared state.
 */
#include "enhancements/frame_pacing.h"

#include "enhancements/game_options.h"
#include "enhancements/renderer_shared_state.h"
#include "game_memory.h"
#include "vantor/overlays.h"

namespace vantor {

namespace {

using namespace game_memory;

constexpr std::uint32_t intro_step = 0x80003540;
constexpr std::uint32_t replay_position_word = 0x800E8844;
constexpr std::uint32_t replay_count_word = 0x800E8848;
constexpr std::uint32_t port0_replay_mode_half = 0x800F1450;

// A replay counts as playing for this many polls after its last played-back entry.
constexpr std::uint32_t replay_polls_held = 5;
constexpr std::uint32_t polls_per_status_line = 120;

// The console library's receive, called the way the game calls it, so that whatever is bound at
// its address runs (the runtime's replacement, or a test's fake OS).
constexpr std::uint32_t os_receive_message = 0x80048710;
// The 16 bytes that the MIPS calling convention has a caller reserve for the four register
// arguments.
constexpr std::uint32_t home_area = 0x10;

}  // namespace

FramePacing::FramePacing(PortSwitches switches, const GameOptionSource& options, RendererSharedState& shared,
                         LogStreams logs)
    : switches_(switches), options_(options), shared_(shared), logs_(logs) {}

bool FramePacing::use_60fps_frame_rate() const { return options_.value(GameOption::frame_rate) == 1; }

// Runs once per controller poll and advances the poll number against which record_replay_poll
// stamps its entries.
void FramePacing::log_replay_poll(const std::uint8_t* rdram) {
    ++poll_count_;
    const ReplayPoll& port0 = records_[0];
    // A playback entry stamped 100 holds through poll 104 and lapses at 105, so short gaps between
    // entries do not switch the rate. A recorded entry on port 0 replaces it and ends the replay
    // state at once.
    const bool replay = port0.kind == ReplayPollKind::played_back && poll_count_ - port0.poll < replay_polls_held;
    const bool intro = read_u32(rdram, flow_step_word) == intro_step;
    const bool only = replay || intro;
    // Logs changes only, while the shared flag below is set on every poll.
    if (switches_.replay_log && static_cast<int>(only) != last_logged_only_) {
        std::fprintf(logs_.out, "[replay] original frame rate only %d (replay %d intro %d)\n", only, replay, intro);
        last_logged_only_ = only;
    }
    shared_.set_original_frame_rate_only(only);
    if (switches_.replay_log && poll_count_ % polls_per_status_line == 0) {
        std::fprintf(logs_.out, "[replay] poll %u port0 mode %d buffer %08X count %d\n", poll_count_,
                     int{read_s16(rdram, port0_replay_mode_half)}, read_u32(rdram, replay_position_word),
                     read_s32(rdram, replay_count_word));
    }
}

void FramePacing::record_replay_poll(const std::uint8_t* rdram, std::uint32_t port, std::uint32_t address,
                                     bool played_back) {
    // Only ports 0 and 1 have a record; this keeps the index in range.
    if (port > 1) {
        return;
    }
    records_[port] = {played_back ? ReplayPollKind::played_back : ReplayPollKind::recorded, read_u32(rdram, address),
                      poll_count_};
}

FramePacing& process_frame_pacing() {
    static FramePacing pacing{process_port_switches(), process_game_options(), renderer_shared_state};
    return pacing;
}

bool use_60fps_frame_rate() { return process_frame_pacing().use_60fps_frame_rate(); }

void controller_thread_wait(std::uint8_t* rdram, RegisterContext* ctx, std::uint32_t queue) {
    // One message from the thread's retrace queue, blocking; the message itself is not kept.
    ctx->r4 = static_cast<std::int32_t>(queue);
    // A null message pointer, as the message is not wanted.
    ctx->r5 = 0;
    // The blocking flag: the call returns only once a message has arrived.
    ctx->r6 = 1;
    // The callee may store its arguments just above its stack pointer, which without this
    // reservation would overwrite the caller's frame. The same amount is added back after the
    // call.
    ctx->r29 -= home_area;
    get_function(os_receive_message)(rdram, ctx);
    ctx->r29 += home_area;
}

void log_replay_poll(std::uint8_t* rdram) { process_frame_pacing().log_replay_poll(rdram); }

void record_replay_poll(std::uint8_t* rdram, std::uint32_t port, std::uint32_t address, std::uint32_t kind) {
    // Kind 1 means played back; any other value is taken as recorded.
    process_frame_pacing().record_replay_poll(rdram, port, address, kind == 1);
}

}  // namespace vantor
