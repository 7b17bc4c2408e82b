/*
 * Hooks the game calls at ROM reads, task starts, buffer swaps and save requests, mostly for logs
 * chosen by environment variables. The ROM read hook also has a lasting effect, with or without
 * logging: it keeps the registered frontend overlay functions in step with what the game has
 * loaded into that memory. Its load count and loaded flag are atomic and are also used by the
 * display-list check to spot stale lists. Everything goes through one process-wide object, created
 * at the first hook call.
 */
#include "enhancements/game_hooks.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "platform/clock.h"
#include "vantor/overlays.h"
#include "vantor/rdram.h"

namespace vantor {

namespace {

constexpr std::int64_t one_second_ns = 1'000'000'000;
// Fills the log in place of display-list words that could not be read.
constexpr std::uint32_t unreadable_word = 0xDEADBEEF;

// Game globals the logs show.
constexpr std::uint32_t flow_step_word = 0x800E8810;
constexpr std::uint32_t gfx_write_pointer_word = 0x8010FFC8;
constexpr std::uint32_t gfx_buffer_index_byte = 0x80119597;

// OSTask words.
constexpr int task_type = 0;
constexpr int task_flags = 1;
constexpr int task_boot = 2;
constexpr int task_boot_size = 3;
constexpr int task_ucode = 4;
constexpr int task_ucode_size = 5;
constexpr int task_ucode_data = 6;
constexpr int task_ucode_data_size = 7;
constexpr int task_data_ptr = 12;

// Task fields are consecutive 32-bit words, so index 12 lies 48 bytes in.
std::uint32_t task_word(const std::uint8_t* rdram, std::uint32_t task, int index) {
    return read_u32(rdram, task + 4u * static_cast<std::uint32_t>(index));
}

}  // namespace

GameHookSwitches read_game_hook_env() {
    GameHookSwitches switches;
    if (const char* mode = std::getenv("VX_TASKLOG")) {
        // Only the first character matters: '3' logs each distinct task once, '2' logs every task
        // at site 0, and anything else, an empty value included, logs a sample.
        switches.task_log_mode = mode[0];
    }
    switches.romread_log = std::getenv("VX_ROMREAD_LOG") != nullptr;
    switches.force_unblack = std::getenv("VX_FORCE_UNBLACK") != nullptr;
    switches.pak_log = std::getenv("VX_PAK_LOG") != nullptr;
    return switches;
}

// Overlay code is recognised by its ROM and RAM start together. Such a read registers its
// functions; another read that touches the same memory removes them.
void GameHooks::rom_read(std::uint32_t rom, std::uint32_t ram, std::uint32_t size) {
    if (switches_.romread_log) {
        std::fprintf(log_, "[romread] rom %08X ram %08X size %X\n", rom, ram, size);
    }
    if (rom == frontend_overlay_rom && ram == frontend_overlay_ram) {
        // Counted even if the overlay is already loaded, because display lists built before this
        // read are judged stale by the change in the count.
        overlay_load_count_.fetch_add(1, std::memory_order_acq_rel);
        if (overlay_loaded_.load(std::memory_order_acquire)) {
            // The functions are already registered, so a repeated read must not register them
            // again.
            return;
        }
        // A read too short for the whole section places nothing, and a later full read must.
        if (overlays::load_overlays(frontend_overlay_rom, frontend_overlay_ram, size) != 0) {
            overlay_loaded_.store(true, std::memory_order_release);
        }
        return;
    }
    // Any other read into the overlay's range overwrites its code: its functions go first.
    const std::uint64_t read_end = std::uint64_t{ram} + size;
    const std::uint64_t overlay_end = std::uint64_t{frontend_overlay_ram} + frontend_overlay_size;
    // Two half-open ranges overlap when each starts before the other ends; a read that stops
    // exactly at the overlay's start leaves it loaded.
    if (overlay_loaded_.load(std::memory_order_acquire) && ram < overlay_end && read_end > frontend_overlay_ram) {
        overlays::unload_overlays(frontend_overlay_ram, frontend_overlay_size);
        overlay_loaded_.store(false, std::memory_order_release);
    }
}

void GameHooks::task_log(std::uint8_t* rdram, std::uint32_t task, int site, std::int64_t now_ns) {
    if (!switches_.task_log_mode) {
        return;
    }
    if (*switches_.task_log_mode == '3') {
        log_distinct_task(rdram, task, site);
    } else {
        log_task(rdram, task, site, now_ns);
    }
}

// The formatted text is also the key, so two tasks count as the same when their lines match.
void GameHooks::log_distinct_task(std::uint8_t* rdram, std::uint32_t task, int site) {
    char text[160];
    // The display list is shown by bits 12 to 23 of its address alone: 0x80123456 prints as 00123.
    // Lists that move within one 4 KiB page therefore do not appear as new tasks.
    std::snprintf(text, sizeof text, "site%d type %u boot %08X/%X ucode %08X/%X data %08X/%X dl %05X..", site,
                  task_word(rdram, task, task_type), task_word(rdram, task, task_boot),
                  task_word(rdram, task, task_boot_size), task_word(rdram, task, task_ucode),
                  task_word(rdram, task, task_ucode_size), task_word(rdram, task, task_ucode_data),
                  task_word(rdram, task, task_ucode_data_size), (task_word(rdram, task, task_data_ptr) >> 12) & 0xFFF);
    if (seen_tasks_[text]++ == 0) {
        std::fprintf(log_, "[taskseen] %s\n", text);
    }
}

void GameHooks::log_task(std::uint8_t* rdram, std::uint32_t task, int site, std::int64_t now_ns) {
    // The site is an index into task_counts_, which has rows for sites 0 to 2.
    if (site < 0 || site > 2) {
        return;
    }
    // The mask bounds the second index, whatever the task memory holds.
    const std::uint32_t type = task_word(rdram, task, task_type) & 7;
    ++task_counts_[site][type];

    // The count was raised just above, so the first graphics task matches (1 % 60 == 1), then the
    // 61st. Counts restart with each summary, and so does this sampling.
    if (site == 0 && (*switches_.task_log_mode == '2' || task_counts_[0][1] % 60 == 1)) {
        const std::uint32_t data_ptr = task_word(rdram, task, task_data_ptr);
        // Only the display-list words that lie inside the game's RDRAM are read.
        const std::uint32_t limited = data_ptr | 0x80000000u;
        // Counts how many of the four words may be read. For a pointer of 0x007FFFF0, limited is
        // 0x807FFFF0, which gives 2; the other two keep the filler value.
        const int readable = limited <= 0x807FFFEBu   ? 4
                             : limited <= 0x807FFFEFu ? 3
                             : limited < 0x807FFFF4u  ? 2
                             : limited < 0x807FFFF8u  ? 1
                                                      : 0;
        std::uint32_t dl[4] = {unreadable_word, unreadable_word, unreadable_word, unreadable_word};
        for (int k = 0; k < readable; ++k) {
            // Reduces the address to an offset into the 8 MiB: 0x80123450 becomes 0x123450. The
            // copy by memcpy also works at a misaligned offset.
            const std::uint32_t offset = (data_ptr + 4u * static_cast<std::uint32_t>(k)) & 0x7FFFFFu;
            std::memcpy(&dl[k], rdram + offset, sizeof dl[k]);
        }
        std::fprintf(log_,
                     "[gfxtask] ucode=%08X data_ptr=%08X flags=%08X fb=%08X dl %08X %08X %08X %08X wp=%08X idx=%u\n",
                     task_word(rdram, task, task_ucode), data_ptr, task_word(rdram, task, task_flags),
                     read_u32(rdram, task - 8), dl[0], dl[1], dl[2], dl[3], read_u32(rdram, gfx_write_pointer_word),
                     unsigned{read_u8(rdram, gfx_buffer_index_byte)});
    }

    // The first task only starts the clock, so the first summary covers a little over one second.
    if (!last_summary_ns_) {
        last_summary_ns_ = now_ns;
    }
    if (now_ns - *last_summary_ns_ > one_second_ns) {
        last_summary_ns_ = now_ns;
        for (int s = 0; s < 3; ++s) {
            const std::uint32_t* counts = task_counts_[s];
            std::fprintf(log_, "[task] site%d gfx=%d aud=%d other=%d\n", s, static_cast<int>(counts[1]),
                         static_cast<int>(counts[2]), static_cast<int>(counts[0] + counts[3] + counts[4]));
        }
        // Cleared after printing, so each summary shows the tasks since the one before.
        for (auto& counts : task_counts_) {
            std::fill(std::begin(counts), std::end(counts), 0u);
        }
    }
}

void GameHooks::swap_buffer(std::uint32_t framebuffer) {
    // Runs at every swap, so a blanking that the game sets in between lasts only until the next
    // one. Without a writer installed the switch has no effect.
    if (switches_.force_unblack && vi_set_black_ != nullptr) {
        vi_set_black_(false);
    }
    // Mode '2' logs every swap, the other modes swaps 0, 60, 120 and so on. The counter below
    // advances with logging off too.
    if (switches_.task_log_mode && (*switches_.task_log_mode == '2' || swap_count_ % 60 == 0)) {
        std::fprintf(log_, "[swap] n=%d fb=0x%08X\n", static_cast<int>(swap_count_), framebuffer);
    }
    ++swap_count_;
}

void GameHooks::save_request(std::uint8_t* rdram, std::uint32_t request) {
    // Only logs; the request in game memory is left unchanged.
    if (switches_.pak_log) {
        std::fprintf(log_, "[save] request %d (mode %08X)\n", int{read_s16(rdram, request)},
                     read_u32(rdram, flow_step_word));
    }
}

GameHooks& process_game_hooks() {
    // A function-local static: read once, thread-safely, at the first call of any hook.
    static GameHooks hooks{read_game_hook_env()};
    return hooks;
}

void rom_read_hook(std::uint32_t rom, std::uint32_t ram, std::uint32_t size) {
    process_game_hooks().rom_read(rom, ram, size);
}

void task_log_hook(std::uint8_t* rdram, std::uint32_t task, int site) {
    // The time is taken here and passed in, so the logging itself never reads a clock.
    process_game_hooks().task_log(rdram, task, site, static_cast<std::int64_t>(platform::monotonic_ns()));
}

void swap_buffer_hook(std::uint32_t framebuffer) { process_game_hooks().swap_buffer(framebuffer); }
void save_request_hook(std::uint8_t* rdram, std::uint32_t request) {
    process_game_hooks().save_request(rdram, request);
}
bool frontend_overlay_loaded() { return process_game_hooks().frontend_overlay_loaded(); }
std::uint32_t frontend_overlay_load_count() { return process_game_hooks().frontend_overlay_load_count(); }
// Supplies the function that swap_buffer uses to lift the blanking.
void set_vi_black_writer(void (*vi_set_black)(bool)) { process_game_hooks().set_vi_black_writer(vi_set_black); }

}  // namespace vantor
