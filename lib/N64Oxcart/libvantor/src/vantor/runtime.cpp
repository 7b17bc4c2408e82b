#include "vantor/runtime.h"

#include <concurrentqueue/concurrentqueue.h>
#include <concurrentqueue/lightweightsemaphore.h>

#include <cassert>
#include <cstdio>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>

#include "N64Vantor/mips.h"
#include "halvane/events.h"
#include "halvane/threads.h"
#include "platform/clock.h"
#include "platform/virtual_memory.h"
#include "vantor/games.h"
#include "vantor/heap.h"
#include "vantor/mods.h"
#include "vantor/mods/events.h"
#include "vantor/overlays.h"
#include "vantor/pi.h"
#include "vantor/rdram.h"
#include "vantor/rsp.h"
#include "vantor/save.h"

namespace vantor {

std::atomic<bool> exit_flag{false};

namespace {

constexpr std::int32_t status_idle = 0;
constexpr std::int32_t status_started = 1;
constexpr std::int32_t status_quit_while_idle = 2;

// Console memory: 4 GiB of address space so that any 32-bit offset from the base stays inside
// the block, of which the first 512 MiB are usable.
constexpr std::size_t console_address_space = 0x100000000ull;

// The boot segment: 1 MiB of ROM from 0x1000, placed at the game's entry address.
constexpr std::uint32_t boot_segment_rom = 0x1000;
constexpr std::uint32_t boot_segment_size = 0x100000;

// Values the console's boot code leaves in low memory for the game.
constexpr std::uint32_t tv_type_address = 0x80000300;
constexpr std::uint32_t cart_base_address = 0x80000308;
constexpr std::uint32_t reset_type_address = 0x8000030C;
constexpr std::uint32_t memory_size_address = 0x80000318;
constexpr std::uint32_t tv_type_ntsc = 1;
constexpr std::uint32_t cart_base = 0xB0000000;
constexpr std::uint32_t reset_type_cold = 0;
constexpr std::uint32_t memory_size = 0x00800000;

std::atomic<std::int32_t> game_status{status_idle};

// Guards the current game id and mode. When the mod mutex is needed too, it is taken after this.
std::mutex current_game_mutex;
std::optional<std::string> current_game_id;
std::string current_game_mode;

// The booted game's entry, for the game threads it starts. Unlike the current game id it is not
// cleared by a quit, so threads created while the program ends still start normally.
std::atomic<const GameEntry*> running_game{nullptr};

std::mutex project_version_mutex;
Version project_version;

constexpr int semaphore_spins = 10000;

// Never destroyed: the graphics thread may still wait on it while the process ends.
moodycamel::LightweightSemaphore& shutdown_semaphore() {
    static auto* semaphore = new moodycamel::LightweightSemaphore(0, semaphore_spins);
    return *semaphore;
}

void wait_for_shutdown() { shutdown_semaphore().wait(); }

bool is_empty_window(const halvane::WindowHandle& window) {
    return window.window == nullptr && window.thread_id == no_window.thread_id;
}

// Null when the system refuses the memory; the block then is given back whole.
std::uint8_t* create_console_memory() {
    platform::MemoryReservation reservation = platform::MemoryReservation::reserve(console_address_space);
    if (!reservation.valid() || !reservation.commit_read_write(0, rdram_committed_size)) {
        return nullptr;
    }
    // Kept until the process ends: game threads are never joined.
    static auto* console_memory = new platform::MemoryReservation;
    *console_memory = std::move(reservation);
    return console_memory->data();
}

// Back to idle after a failed boot; a quit that came meanwhile (it left the status at 1) ends
// the thread instead of leaving it waiting for a start that never comes.
bool return_to_idle() {
    game_status.exchange(status_idle);
    return exit_flag.load();
}

std::string mod_errors_text(const std::vector<mods::ModLoadError>& errors) {
    std::string text = "Error loading mods:\n\n";
    for (const mods::ModLoadError& error : errors) {
        const std::optional<mods::ModDetails> details = mods::manager().find_mod_details(error.mod_id);
        text += details ? details->display_name : error.mod_id;
        text += ": ";
        text += mods::describe_mod_load_error(error.error);
        if (!error.detail.empty()) {
            text += " (" + error.detail + ")";
        }
        text += '\n';
    }
    return text;
}

void game_start_thread(std::uint8_t* rdram, halvane::WindowHandle window) {
    halvane::set_native_thread_name("Game Start Thread");
    try {
        halvane::preinit(rdram, window);
    } catch (const std::exception& error) {
        // The renderer's failure has been reported; end with a failure status rather than abort.
        std::fprintf(stderr, "%s\n", error.what());
        halvane::exit_program("lib/N64Oxcart/libvantor/src/vantor/runtime", __LINE__, "game_start_thread", 1);
    }
    RegisterContext ctx{};
    while (!game_start_step(rdram, &ctx)) {
    }
}

}  // namespace

Version get_project_version() {
    std::lock_guard lock{project_version_mutex};
    return project_version;
}

void set_project_version(Version version) {
    std::lock_guard lock{project_version_mutex};
    project_version = std::move(version);
}

void start_game(std::string_view game_id, std::string_view game_mode) {
    std::lock_guard lock{current_game_mutex};
    current_game_mode = game_mode;
    current_game_id = std::string{game_id};
    game_status.exchange(status_started);
    game_status.notify_all();
    std::lock_guard mod_lock{mods::mod_mutex()};
    mods::manager().set_latest_game_mode(game_mode);
}

void quit() {
    exit_flag.exchange(true);
    std::int32_t idle = status_idle;
    game_status.compare_exchange_strong(idle, status_quit_while_idle);
    game_status.notify_all();
    std::lock_guard lock{current_game_mutex};
    current_game_id.reset();
}

bool is_game_started() { return game_status.load() != status_idle; }

void reset_game_status() {
    game_status.store(status_idle);
    game_status.notify_all();
}

std::string get_current_game_id() {
    std::lock_guard lock{current_game_mutex};
    return current_game_id.value();
}

bool game_start_step(std::uint8_t* rdram, RegisterContext* ctx) {
    game_status.wait(status_idle);
    if (game_status.load() != status_started) {
        return true;
    }

    // Copied under the lock: a quit right after the start clears the id.
    std::optional<std::string> game_id;
    std::string game_mode;
    {
        std::lock_guard lock{current_game_mutex};
        game_id = current_game_id;
        game_mode = current_game_mode;
    }
    if (!game_id) {
        return true;
    }

    // The boot copy below reads the image, so the boot cannot go on without one.
    const GameEntry* game = find_game(*game_id);
    if (game == nullptr || !load_stored_rom(*game_id)) {
        halvane::report_error("Error opening stored ROM! Please restart this program.");
        return return_to_idle();
    }

    const auto entry_address = static_cast<std::uint32_t>(game->entrypoint_address);
    overlays::init_overlays();
    // Only the main code section runs from the boot copy, although the front-end overlay's image
    // lies inside it too: the overlay becomes callable where the game's own read places it.
    overlays::load_section(boot_segment_rom, entry_address);
    do_rom_read(rdram, entry_address, pi_rom_base + boot_segment_rom, boot_segment_size);
    // No patch data is registered in this program, so nothing is copied to 0x80801000.

    ctx->f_odd = &ctx->f0.u32h;
    ctx->mips3_float_mode = 0;

    write_u32(rdram, tv_type_address, tv_type_ntsc);
    write_u32(rdram, cart_base_address, cart_base);
    write_u32(rdram, reset_type_address, reset_type_cold);
    write_u32(rdram, memory_size_address, memory_size);

    if (game->preboot_callback != nullptr) {
        game->preboot_callback(rdram, ctx);
    }

    std::uint32_t mod_bytes = 0;
    if (!game->mod_game_id.empty()) {
        std::string errors_text;
        {
            std::lock_guard lock{mods::mod_mutex()};
            const std::vector<mods::ModLoadError> errors =
                mods::manager().load_enabled_mods(*game, game_mode, rdram, mods::mod_load_address, mod_bytes);
            if (!errors.empty()) {
                errors_text = mod_errors_text(errors);
            }
        }
        if (!errors_text.empty()) {
            halvane::report_error(errors_text);
            return return_to_idle();
        }
    }

    init_heap(rdram, mods::mod_load_address + mod_bytes);
    init_saving(rdram, game->save_type, game->game_id);

    running_game.store(game);
    try {
        game->entrypoint(rdram, ctx);
    } catch (const halvane::thread_terminated&) {
        // The boot thread was destroyed as a game thread; its work is done.
    }
    return true;
}

void run_thread_entry(std::uint8_t* rdram, std::uint32_t entry, std::uint32_t stack_pointer, std::uint32_t argument) {
    RegisterContext ctx;
    reset_register_context(ctx);
    ctx.r29 = static_cast<std::int32_t>(stack_pointer);
    ctx.r4 = static_cast<std::int32_t>(argument);
    if (const GameEntry* game = running_game.load(); game != nullptr && game->thread_start_callback != nullptr) {
        game->thread_start_callback(rdram, &ctx);
    }
    get_function(entry)(rdram, &ctx);
}

bool start(const Version& version, halvane::WindowHandle window, const rsp_callbacks& rsp,
           const halvane::renderer_callbacks& renderer, const halvane::audio_callbacks& audio,
           const halvane::input_callbacks& input, const halvane::gfx_callbacks& gfx,
           const halvane::events_callbacks& events, const halvane::error_callbacks& error,
           const halvane::threads_callbacks& threads) {
    set_project_version(version);
    check_stored_roms();

    rsp::set_callbacks(rsp);
    halvane::set_callbacks(halvane::rsp_runner_callbacks{rsp::init, rsp::run_task}, renderer, audio, input, gfx, events,
                           error, threads);
    halvane::set_runtime_hooks(halvane::runtime_hooks{is_game_started, wait_for_shutdown});

    void* gfx_data = gfx.create_gfx != nullptr ? gfx.create_gfx() : nullptr;
    if (is_empty_window(window) && gfx.create_window != nullptr) {
        window = gfx.create_window(gfx_data);
    }

    N64Vantor::reset_live_translator_flags();
    mods::init_mod_system();
    mods::refresh_mods();

    std::uint8_t* rdram = create_console_memory();
    if (rdram == nullptr) {
        halvane::report_error("Failed to allocate memory!");
        // The main thread pumps the window, so its box was handed to a thread of its own: the
        // program must not end under it.
        halvane::wait_for_error_boxes();
        return false;
    }
    register_heap_exports();
    mods::register_hook_exports();
    mods::register_mod_exports();

    std::thread game_start{game_start_thread, rdram, window};

    while (!exit_flag.load()) {
        platform::sleep_ms(1);
        if (gfx.update_gfx != nullptr) {
            gfx.update_gfx(gfx_data);
        }
    }

    shutdown_semaphore().signal();
    game_start.join();
    halvane::join_event_threads();
    halvane::join_thread_cleaner();
    join_save_thread();
    // The process ends without exit handlers, so the mod save thread is given its last write here.
    mods::finish_mod_saving();
    return true;
}

}  // namespace vantor
