#pragma once

// Host code that the translated game calls at fixed places: the ROM-read hook (which also loads
// and unloads the front-end code overlay), the task and buffer-swap logs and the save-request log.
// Their switches are read once, at the first call of a hook; tests build their own `GameHooks`.

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>

namespace vantor {

struct GameHookSwitches {
    std::optional<char> task_log_mode;  // "VX_TASKLOG": set, with the first character of its value ('\0' if empty)
    bool romread_log = false;           // "VX_ROMREAD_LOG"
    bool force_unblack = false;         // "VX_FORCE_UNBLACK"
    bool pak_log = false;               // "VX_PAK_LOG"
};

GameHookSwitches read_game_hook_env();

// The front-end overlay's place in ROM and in RDRAM.
inline constexpr std::uint32_t frontend_overlay_rom = 0xC7920;
inline constexpr std::uint32_t frontend_overlay_ram = 0x801A2520;
inline constexpr std::uint32_t frontend_overlay_size = 0x1DE80;

class GameHooks {
public:
    explicit GameHooks(GameHookSwitches switches, std::FILE* log = stderr) : switches_(switches), log_(log) {}

    // The VI state's `vi_set_black`; until it is given, "VX_FORCE_UNBLACK" has nothing to clear.
    void set_vi_black_writer(void (*vi_set_black)(bool)) { vi_set_black_ = vi_set_black; }

    void rom_read(std::uint32_t rom, std::uint32_t ram, std::uint32_t size);
    void task_log(std::uint8_t* rdram, std::uint32_t task, int site, std::int64_t now_ns);
    void swap_buffer(std::uint32_t framebuffer);
    void save_request(std::uint8_t* rdram, std::uint32_t request);

    const GameHookSwitches& switches() const { return switches_; }
    bool frontend_overlay_loaded() const { return overlay_loaded_.load(std::memory_order_acquire); }
    std::uint32_t frontend_overlay_load_count() const { return overlay_load_count_.load(std::memory_order_acquire); }

private:
    void log_distinct_task(std::uint8_t* rdram, std::uint32_t task, int site);
    void log_task(std::uint8_t* rdram, std::uint32_t task, int site, std::int64_t now_ns);

    GameHookSwitches switches_;
    std::FILE* log_;
    void (*vi_set_black_)(bool) = nullptr;

    // Game threads run one at a time, so the task-log state needs no lock.
    std::uint32_t task_counts_[3][8] = {};
    std::optional<std::int64_t> last_summary_ns_;
    std::map<std::string, std::uint32_t> seen_tasks_;
    std::uint32_t swap_count_ = 0;

    // Written by the ROM-read hook on a game thread, read by the enhancements' per-VI update.
    std::atomic<bool> overlay_loaded_{false};
    std::atomic<std::uint32_t> overlay_load_count_{0};
};

// The process's hooks; their switches are read at the first call.
GameHooks& process_game_hooks();

// The calls of the translated game.
void rom_read_hook(std::uint32_t rom, std::uint32_t ram, std::uint32_t size);
void task_log_hook(std::uint8_t* rdram, std::uint32_t task, int site);
void swap_buffer_hook(std::uint32_t framebuffer);
void save_request_hook(std::uint8_t* rdram, std::uint32_t request);
bool frontend_overlay_loaded();
std::uint32_t frontend_overlay_load_count();
void set_vi_black_writer(void (*vi_set_black)(bool));

}  // namespace vantor
