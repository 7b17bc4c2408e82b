#pragma once

// Developer aids switched on by "VX_" environment variables and fed by the VI thread, the audio
// output and the game's task loops: counters once a second, a memory watch, RDRAM dumps, forced
// bytes and a frame-time log. Nothing here changes the game unless a switch asks for it.
//
// The switches are read once, before `main`, into the process's `Diagnostics`; tests build their
// own from parsed text.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantor {

// One byte forced into RDRAM at every retrace.
struct PokeEntry {
    std::uint32_t address;
    std::uint8_t value;
};

// One "[watch]" line: `count` words from an address, or from the word at `pointer` plus `offset`.
struct WatchEntry {
    bool through_pointer = false;
    std::uint32_t address = 0;  // the pointer's address when `through_pointer`
    std::uint32_t offset = 0;
    std::uint32_t count = 1;
};

// "ADDR=VALUE,..." in hexadecimal ("0x" optional). Entries without '=' and addresses outside the
// game's 8 MiB of RDRAM are dropped here, so no poke can reach other memory.
std::vector<PokeEntry> parse_poke_list(std::string_view text);

// "ADDR[:COUNT],..." where ADDR is a number or "*POINTER[+OFFSET]", numbers in C notation
// (0x hexadecimal, leading 0 octal, else decimal); text that is no number reads as 0.
std::vector<WatchEntry> parse_watch_list(std::string_view text);

struct DiagnosticsSwitches {
    bool stats = false;                            // "VX_STATS"
    std::optional<std::vector<WatchEntry>> watch;  // "VX_WATCH"
    std::optional<std::filesystem::path> dump_dir;  // "VX_DUMP_DIR"
    std::optional<std::vector<PokeEntry>> poke;    // "VX_POKE"
    std::optional<std::filesystem::path> frametimes_path;  // "VX_FRAMETIMES"
};

// The start-time switches as the process environment holds them.
DiagnosticsSwitches read_diagnostics_env();

class Diagnostics {
public:
    // Lines go to `log` (standard error in the program); the frame-time file is opened here.
    explicit Diagnostics(DiagnosticsSwitches switches, std::FILE* log = stderr);
    ~Diagnostics();
    Diagnostics(const Diagnostics&) = delete;
    Diagnostics& operator=(const Diagnostics&) = delete;

    const DiagnosticsSwitches& switches() const { return switches_; }

    void set_port_rdram(std::uint8_t* rdram) { port_rdram_.store(rdram, std::memory_order_release); }
    std::uint8_t* port_rdram() const { return port_rdram_.load(std::memory_order_acquire); }

    // The audio output's `get_queued_audio_bytes`; until it is given, the minimum queue is not tracked.
    void set_queued_audio_bytes_reader(std::size_t (*reader)()) { queued_audio_bytes_ = reader; }

    // Every retrace, on the VI thread. `now_ns` is the steady clock in nanoseconds.
    void per_vi(std::int64_t now_ns);
    void count_audio_samples(std::uint32_t count) { audio_samples_.fetch_add(count, std::memory_order_relaxed); }
    void count_gfx_task(std::int64_t now_ns);
    void write_frametime_mark(char letter, std::int64_t now_ns);

private:
    void apply_pokes(std::uint8_t* rdram);
    void once_per_second();
    void print_watch(const WatchEntry& entry, std::uint8_t* rdram);
    void dump_rdram(std::uint8_t* rdram);

    DiagnosticsSwitches switches_;
    std::FILE* log_;
    std::FILE* frametimes_ = nullptr;
    std::atomic<std::uint8_t*> port_rdram_{nullptr};
    std::size_t (*queued_audio_bytes_)() = nullptr;

    std::atomic<std::uint32_t> gfx_tasks_{0};
    std::atomic<std::uint32_t> retraces_{0};
    std::atomic<std::uint32_t> audio_samples_{0};
    std::size_t min_audio_queue_ = SIZE_MAX;  // VI thread only
    std::optional<std::int64_t> last_second_ns_;
    std::uint32_t dump_counter_ = 0;
    std::atomic<std::int64_t> frametime_origin_ns_{INT64_MIN};
};

// The process's diagnostics, made from the environment during static initialisation.
Diagnostics& process_diagnostics();

// The calls the rest of the program makes, on the process's diagnostics.
void set_port_rdram(std::uint8_t* rdram);
std::uint8_t* get_port_rdram();
void diagnostics_per_vi();
void count_audio_samples(std::uint32_t count);
void count_gfx_task();
void write_frametime_mark(char letter);

}  // namespace vantor
