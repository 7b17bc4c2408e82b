/*
 * Debugging aids for a running game, switched on by environment variables that are read once
 * before `main`. One shared object holds the switches, the counters and the open frame-time file;
 * the free functions at the end forward to it and supply the clock. Each retrace call first
 * applies memory pokes and writes a frame-time mark, then, at most once a second, prints rates and
 * watched words and dumps RDRAM. The game's memory pointer may still be null when a retrace
 * arrives, so the memory features test it before use.
 */
#include "enhancements/diagnostics.h"

#include <cinttypes>
#include <cstdlib>
#include <string>

#include "platform/clock.h"
#include "platform/folders.h"
#include "platform/output_file.h"
#include "vantor/rdram.h"

namespace vantor {

namespace {

constexpr std::uint32_t rdram_start = 0x80000000u;
constexpr std::uint32_t rdram_end = 0x80800000u;  // the game's 8 MiB
constexpr std::size_t rdram_bytes = rdram_end - rdram_start;
constexpr std::int64_t one_second_ns = 1'000'000'000;

// Half-open range: 0x807FFFFF is inside, 0x80800000 is not.
bool in_game_rdram(std::uint32_t address) { return address >= rdram_start && address < rdram_end; }

std::int64_t steady_now_ns() { return static_cast<std::int64_t>(platform::monotonic_ns()); }

// Splits at ',' and calls `each` with every entry, empty ones included.
template <typename Each>
void for_each_entry(std::string_view text, Each each) {
    for (;;) {
        const std::size_t comma = text.find(',');
        each(text.substr(0, comma));
        if (comma == std::string_view::npos) {
            return;
        }
        text.remove_prefix(comma + 1);
    }
}

// strtoul's reading of a number (its base rules and its 0 for no number), kept to 32 bits.
std::uint32_t parse_number(std::string_view text, int base) {
    // A string_view into the list has no terminator of its own, and strtoull needs one, hence the
    // copy.
    const std::string terminated{text};
    // The 64-bit result is cut to its low 32 bits, so 0x180000000 becomes 0x80000000, and "-1"
    // becomes 0xFFFFFFFF.
    return static_cast<std::uint32_t>(std::strtoull(terminated.c_str(), nullptr, base));
}

// Keeps an unset variable (nullopt) apart from one set to an empty string, because the callers
// treat presence as the switch.
std::optional<std::string> environment_text(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) {
        return std::nullopt;
    }
    return std::string{value};
}

}  // namespace

// Reads "address=value" pairs, both in hexadecimal with or without 0x. "80123456=1FF" gives
// address 0x80123456 and value 0xFF, as only the low byte is kept. Entries without '=' or with an
// address outside RDRAM are dropped; an address with no digits reads as 0 and falls out the same
// way. This range test is the only one, since the pokes are written later without another.
std::vector<PokeEntry> parse_poke_list(std::string_view text) {
    std::vector<PokeEntry> entries;
    for_each_entry(text, [&](std::string_view entry) {
        const std::size_t equals = entry.find('=');
        if (equals == std::string_view::npos) {
            return;
        }
        const std::uint32_t address = parse_number(entry.substr(0, equals), 16);
        const std::uint32_t value = parse_number(entry.substr(equals + 1), 16);
        if (in_game_rdram(address)) {
            entries.push_back({address, static_cast<std::uint8_t>(value)});
        }
    });
    return entries;
}

// Reads entries of the form [*]address[+offset][:count]. Unlike the poke list, numbers follow C
// prefixes, so a hexadecimal address needs its 0x. "*0x80100000+0x10:2" is taken apart from the
// right: count 2, then the star, then offset 0x10, then address 0x80100000. A '+' is looked for
// only after a star. Addresses are not checked here; print_watch does that when it reads them.
std::vector<WatchEntry> parse_watch_list(std::string_view text) {
    std::vector<WatchEntry> entries;
    for_each_entry(text, [&](std::string_view entry) {
        WatchEntry watch;
        const std::size_t colon = entry.find(':');
        if (colon != std::string_view::npos) {
            watch.count = parse_number(entry.substr(colon + 1), 0);
            entry = entry.substr(0, colon);
        }
        if (!entry.empty() && entry.front() == '*') {
            entry.remove_prefix(1);
            watch.through_pointer = true;
            const std::size_t plus = entry.find('+');
            if (plus != std::string_view::npos) {
                watch.offset = parse_number(entry.substr(plus + 1), 0);
                entry = entry.substr(0, plus);
            }
        }
        watch.address = parse_number(entry, 0);
        entries.push_back(watch);
    });
    return entries;
}

DiagnosticsSwitches read_diagnostics_env() {
    DiagnosticsSwitches switches;
    // Presence alone counts, so VX_STATS=0 also turns the statistics on.
    switches.stats = std::getenv("VX_STATS") != nullptr;
    if (auto watch = environment_text("VX_WATCH")) {
        switches.watch = parse_watch_list(*watch);
    }
    switches.dump_dir = platform::environment_path("VX_DUMP_DIR");
    if (auto poke = environment_text("VX_POKE")) {
        switches.poke = parse_poke_list(*poke);
    }
    switches.frametimes_path = platform::environment_path("VX_FRAMETIMES");
    return switches;
}

Diagnostics::Diagnostics(DiagnosticsSwitches switches, std::FILE* log) : switches_(std::move(switches)), log_(log) {
    // Tests the member, as the parameter has already been moved from. A null frametimes_, whether
    // the switch is absent or the open failed, means that no marks are written.
    if (switches_.frametimes_path) {
        // The same bytes on every system: the file is read by tools.
        frametimes_ = platform::open_c_file(*switches_.frametimes_path, "wb");
    }
}

// Closes only the file opened by the constructor; log_ belongs to whoever passed it in.
Diagnostics::~Diagnostics() {
    if (frametimes_ != nullptr) {
        std::fclose(frametimes_);
    }
}

// Runs once per retrace. Pokes and frame-time marks come before the early return, so they work
// even when no once-a-second output is switched on.
void Diagnostics::per_vi(std::int64_t now_ns) {
    std::uint8_t* rdram = port_rdram();
    if (switches_.poke && rdram != nullptr) {
        apply_pokes(rdram);
    }
    if (frametimes_ != nullptr) {
        write_frametime_mark('V', now_ns);
    }
    if (!switches_.stats && !switches_.watch && !switches_.dump_dir) {
        return;
    }
    retraces_.fetch_add(1, std::memory_order_relaxed);
    if (queued_audio_bytes_ != nullptr) {
        // The lowest level seen at a retrace is kept, so a brief dip in the queue still shows in a
        // line printed once a second.
        min_audio_queue_ = std::min(min_audio_queue_, queued_audio_bytes_());
    }
    // The first call only starts the clock: the difference below is then 0, and the first report
    // comes at least one second later.
    if (!last_second_ns_) {
        last_second_ns_ = now_ns;
    }
    if (now_ns - *last_second_ns_ < one_second_ns) {
        return;
    }
    // Restarts from the current time rather than adding a second, so a long stall gives one report
    // and not a burst of late ones.
    last_second_ns_ = now_ns;
    once_per_second();
}

void Diagnostics::apply_pokes(std::uint8_t* rdram) {
    for (const PokeEntry& poke : *switches_.poke) {
        write_u8(rdram, poke.address, poke.value);
    }
}

void Diagnostics::once_per_second() {
    std::uint8_t* rdram = port_rdram();
    if (switches_.stats) {
        // exchange reads and clears in one step; a separate load and store could lose a count
        // added in between by another thread.
        const std::uint32_t tasks = gfx_tasks_.exchange(0, std::memory_order_relaxed);
        const std::uint32_t retraces = retraces_.exchange(0, std::memory_order_relaxed);
        const std::uint32_t samples = audio_samples_.exchange(0, std::memory_order_relaxed);
        std::fprintf(log_, "[stats] gfx tasks/s: %u  VIs/s: %u  audio samples/s: %u  min audio queue: %zu bytes\n",
                     tasks, retraces, samples, min_audio_queue_);
        // The largest value, so that the next sample taken becomes the new minimum.
        min_audio_queue_ = SIZE_MAX;
    }
    if (switches_.watch) {
        for (const WatchEntry& entry : *switches_.watch) {
            print_watch(entry, rdram);
        }
    }
    if (switches_.dump_dir && rdram != nullptr) {
        dump_rdram(rdram);
    }
}

void Diagnostics::print_watch(const WatchEntry& entry, std::uint8_t* rdram) {
    std::uint32_t address = entry.address;
    if (entry.through_pointer) {
        // The pointer itself must be an aligned word inside RDRAM. Otherwise the entry prints
        // nothing this second, not even its label.
        if (entry.address % 4 != 0 || !in_game_rdram(entry.address) || rdram == nullptr) {
            return;
        }
        // The pointer is followed afresh for each report, so the watch keeps up with an object
        // that moves.
        address = read_u32(rdram, entry.address) + entry.offset;
    }
    // Built whole and written at once, so lines from other threads cannot cut into it.
    char piece[24];
    std::snprintf(piece, sizeof piece, "[watch] %08X:", address);
    std::string line = piece;
    // A count of 0 or a misaligned address leaves just the label on the line.
    if (entry.count != 0 && address % 4 == 0) {
        // Words outside RDRAM are left out; only the words inside are visited, whatever the count.
        const std::uint64_t end = std::uint64_t{address} + std::uint64_t{entry.count} * 4;
        // The 64-bit sum above cannot wrap, and clipping keeps the loop within RDRAM. Address
        // 0x7FFFFFF8 with count 4 ends at 0x80000008, so only the words at 0x80000000 and
        // 0x80000004 are printed.
        const std::uint64_t first = std::max<std::uint64_t>(address, rdram_start);
        const std::uint64_t last = std::min<std::uint64_t>(end, rdram_end);
        for (std::uint64_t word_address = first; rdram != nullptr && word_address < last; word_address += 4) {
            std::snprintf(piece, sizeof piece, " %08X", read_u32(rdram, static_cast<std::uint32_t>(word_address)));
            line += piece;
        }
    }
    line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), log_);
}

void Diagnostics::dump_rdram(std::uint8_t* rdram) {
    const std::filesystem::path path = *switches_.dump_dir / ("ram_" + std::to_string(dump_counter_) + ".bin");
    // Advances before the open is tried, so a failed dump leaves a gap in the file numbers.
    ++dump_counter_;
    std::FILE* file = platform::open_c_file(path, "wb");
    if (file == nullptr) {
        return;
    }
    std::fwrite(rdram, 1, rdram_bytes, file);
    std::fclose(file);
}

void Diagnostics::count_gfx_task(std::int64_t now_ns) {
    if (frametimes_ != nullptr) {
        write_frametime_mark('G', now_ns);
    }
    gfx_tasks_.fetch_add(1, std::memory_order_relaxed);
}

// Writes one line with the letter and the microseconds since the first mark. All letters share one
// origin, so 'V' and 'G' lines can be compared directly.
void Diagnostics::write_frametime_mark(char letter, std::int64_t now_ns) {
    if (frametimes_ == nullptr) {
        return;
    }
    std::int64_t origin = INT64_MIN;
    // The exchange succeeds only for the first mark, which becomes time 0. For later marks it
    // fails and loads the stored origin into `origin`. With an origin of 5,000,000 ns, a mark at
    // 21,700,000 ns prints 16700.
    if (!frametime_origin_ns_.compare_exchange_strong(origin, now_ns, std::memory_order_relaxed)) {
        now_ns -= origin;
    } else {
        now_ns = 0;
    }
    std::fprintf(frametimes_, "%c %lld\n", letter, static_cast<long long>(now_ns / 1000));
    // Whole lines reach the file as they are written, even if the process ends abruptly (Windows'
    // C library buffers a line-buffered file fully).
    std::fflush(frametimes_);
}

Diagnostics& process_diagnostics() {
    static Diagnostics diagnostics{read_diagnostics_env()};
    return diagnostics;
}

namespace {
// The start-time switches are read before `main`, as the rest of the program expects.
[[maybe_unused]] const bool switches_read_at_start = (process_diagnostics(), true);
}  // namespace

void set_port_rdram(std::uint8_t* rdram) { process_diagnostics().set_port_rdram(rdram); }
std::uint8_t* get_port_rdram() { return process_diagnostics().port_rdram(); }
void diagnostics_per_vi() { process_diagnostics().per_vi(steady_now_ns()); }
void count_audio_samples(std::uint32_t count) { process_diagnostics().count_audio_samples(count); }
void count_gfx_task() { process_diagnostics().count_gfx_task(steady_now_ns()); }
void write_frametime_mark(char letter) { process_diagnostics().write_frametime_mark(letter, steady_now_ns()); }

}  // namespace vantor
