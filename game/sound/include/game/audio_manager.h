#pragma once

// The audio manager: the game thread that, on every retrace, sizes an audio frame from the samples
// still queued for output, has the synthesiser write its command list, sends the list to the
// scheduler as an audio task and queues the finished samples at the next retrace; and the sample
// DMA cache that answers the voices' requests for sample bytes from recently fetched buffers.

#include <cstdint>

#include "game/function.h"
#include "game/globals.h"

namespace game {

// The two command lists, used in turn, and the three output frames, used in turn.
inline constexpr GlobalArray<std::uint32_t> audio_lists_u32_8019C6D8{0x8019C6D8, 2};
inline constexpr GlobalArray<std::uint32_t> output_frames_u32_8019C6E0{0x8019C6E0, 3};
inline constexpr std::uint32_t audio_manager_thread_8019C6F0 = 0x8019C6F0;
inline constexpr std::int32_t audio_manager_thread_id = 3;
inline constexpr std::uint32_t audio_manager_queue_8019C8A0 = 0x8019C8A0;  // the scheduler's messages
inline constexpr std::uint32_t audio_manager_slots_8019C8B8 = 0x8019C8B8;
inline constexpr std::uint32_t audio_done_queue_8019C8D8 = 0x8019C8D8;  // the tasks' replies
inline constexpr std::uint32_t audio_done_slots_8019C8F0 = 0x8019C8F0;
inline constexpr std::uint32_t audio_queue_capacity = 8;
// The sample DMA cache's state; also the manager thread's stack top.
inline constexpr std::uint32_t sample_dma_state_8019E960 = 0x8019E960;
inline constexpr GlobalS32 frame_samples_minimum_s32_8019E96C{0x8019E96C};
inline constexpr GlobalS32 frame_samples_s32_8019E970{0x8019E970};
inline constexpr GlobalS32 frame_samples_maximum_s32_8019E974{0x8019E974};
// (The list capacity, 0x8019E978, is in game/synth_records.h.)
inline constexpr std::uint32_t dma_reply_queue_8019E980 = 0x8019E980;
inline constexpr GlobalU32 audio_manager_scheduler_u32_8019E998{0x8019E998};  // kept, not read
inline constexpr GlobalU32 dma_buffers_u32_8019E99C{0x8019E99C};
inline constexpr GlobalU32 dma_requests_u32_8019E9A0{0x8019E9A0};  // two per buffer, 24 bytes each
inline constexpr GlobalU32 dma_reply_slots_u32_8019E9A4{0x8019E9A4};
inline constexpr GlobalS32 dma_buffer_size_s32_8019E9A8{0x8019E9A8};
inline constexpr GlobalU32 audio_frame_count_u32_800A8170{0x800A8170};
inline constexpr GlobalU32 dma_started_u32_800A8174{0x800A8174};  // since the last clean
inline constexpr GlobalU32 next_audio_list_u32_800A8178{0x800A8178};  // 0 or 1
inline constexpr GlobalU32 audio_manager_created_u32_800A817C{0x800A817C};
inline constexpr GlobalU32 previous_output_frame_u32_800A8180{0x800A8180};
inline constexpr GlobalU32 audio_underrun_word_u32_800A8184{0x800A8184};
// Each audio task's microcode: the boot microcode (game/graphics.h), the audio microcode and its data.
inline constexpr std::uint32_t audio_microcode_8005CAA0 = 0x8005CAA0;
inline constexpr std::uint32_t audio_microcode_data_800C3070 = 0x800C3070;
inline constexpr std::uint32_t audio_microcode_data_size = 0x800;
inline constexpr std::uint32_t boot_microcode_size = 0xD0;

// Messages the manager reads: the first signed halfword of the record a message points to.
inline constexpr std::int16_t audio_stop_message_type = 0x60;
inline constexpr std::int16_t audio_end_message_type = 10;
inline constexpr std::int16_t audio_done_message_type = 2;

// An output frame: its samples, and the scheduler task that makes them.
class AudioOutputFrame : public RecordView {
public:
    using RecordView::RecordView;
    static constexpr std::uint32_t size = 144;
    static constexpr std::uint32_t scheduler_task_offset = 0x08;
    static constexpr std::uint32_t done_message_offset = 0x70;

    Field<std::uint32_t> samples() const { return field<std::uint32_t>(0x00); }  // 16-bit stereo pairs
    Field<std::int16_t> sample_count() const { return field<std::int16_t>(0x04); }
    // The scheduler task.
    Field<std::uint32_t> task_next() const { return field<std::uint32_t>(0x08); }
    Field<std::uint32_t> task_flags() const { return field<std::uint32_t>(0x10); }
    // Its RSP task record.
    Field<std::uint32_t> type() const { return field<std::uint32_t>(0x18); }
    Field<std::uint32_t> flags() const { return field<std::uint32_t>(0x1C); }
    Field<std::uint32_t> boot_microcode() const { return field<std::uint32_t>(0x20); }
    Field<std::uint32_t> boot_microcode_size() const { return field<std::uint32_t>(0x24); }
    Field<std::uint32_t> microcode() const { return field<std::uint32_t>(0x28); }
    Field<std::uint32_t> microcode_data() const { return field<std::uint32_t>(0x30); }
    Field<std::uint32_t> microcode_data_size() const { return field<std::uint32_t>(0x34); }
    Field<std::uint32_t> stack() const { return field<std::uint32_t>(0x38); }
    Field<std::uint32_t> stack_size() const { return field<std::uint32_t>(0x3C); }
    Field<std::uint32_t> output_buffer() const { return field<std::uint32_t>(0x40); }
    Field<std::uint32_t> output_buffer_size() const { return field<std::uint32_t>(0x44); }
    Field<std::uint32_t> data() const { return field<std::uint32_t>(0x48); }  // the command list
    Field<std::uint32_t> data_size() const { return field<std::uint32_t>(0x4C); }
    Field<std::uint32_t> yield_buffer() const { return field<std::uint32_t>(0x50); }
    Field<std::uint32_t> yield_buffer_size() const { return field<std::uint32_t>(0x54); }
    Field<std::uint32_t> reply_queue() const { return field<std::uint32_t>(0x58); }
    Field<std::uint32_t> reply_message() const { return field<std::uint32_t>(0x5C); }
    Field<std::uint16_t> done_type() const { return field<std::uint16_t>(0x70); }
    Field<std::uint32_t> self() const { return field<std::uint32_t>(0x74); }  // the reply's second word

    std::uint32_t scheduler_task() const { return address() + scheduler_task_offset; }
};

// A buffer of the sample DMA cache, in the in-use list (sorted by cartridge address) or the free list.
class SampleDmaBuffer : public RecordView {
public:
    using RecordView::RecordView;
    static constexpr std::uint32_t size = 20;

    Field<std::uint32_t> next() const { return field<std::uint32_t>(0x00); }
    Field<std::uint32_t> previous() const { return field<std::uint32_t>(0x04); }
    Field<std::uint32_t> rom_start() const { return field<std::uint32_t>(0x08); }  // even
    Field<std::uint32_t> last_used() const { return field<std::uint32_t>(0x0C); }  // the frame count then
    Field<std::uint32_t> buffer() const { return field<std::uint32_t>(0x10); }
};

class SampleDmaState : public RecordView {
public:
    explicit SampleDmaState(std::uint8_t* rdram) : RecordView(rdram, sample_dma_state_8019E960) {}

    Field<std::uint8_t> initialised() const { return field<std::uint8_t>(0x00); }
    Field<std::uint32_t> in_use() const { return field<std::uint32_t>(0x04); }
    Field<std::uint32_t> free() const { return field<std::uint32_t>(0x08); }
};

inline constexpr std::uint32_t dma_request_size = 24;

}  // namespace game

GAME_FUNCTION(create_audio_manager);
GAME_FUNCTION(audio_manager_thread);
GAME_FUNCTION(build_audio_task);
GAME_FUNCTION(check_audio_underrun);
GAME_FUNCTION(sample_dma_callback);
GAME_FUNCTION(init_sample_dma);
GAME_FUNCTION(clean_dma_buffers);
