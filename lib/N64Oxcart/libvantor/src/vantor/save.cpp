/*
 * Holds the game's save data in memory and mirrors it to one file from a background thread.
 * save_write and save_read copy bytes between console memory and the shared buffer under its
 * mutex; an accepted write raises a semaphore, and the save thread folds a burst of such requests
 * into one write of the whole buffer. init_saving has to come first, as it sizes and fills the
 * buffer and starts the thread. The thread ends once exit_flag is set, and join_save_thread waits
 * for that.
 */
#include "vantor/save.h"

#include <concurrentqueue/concurrentqueue.h>
#include <concurrentqueue/lightweightsemaphore.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "halvane/callbacks.h"
#include "platform/utf.h"
#include "save_state.h"
#include "vantor/app_folder.h"
#include "vantor/file_io.h"
#include "vantor/rdram.h"
#include "vantor/runtime.h"

namespace vantor {

namespace fs = std::filesystem;

namespace {

constexpr int semaphore_spins = 10000;
// 10 ms, used both as the longest idle wait before exit_flag is checked again and as the quiet gap
// that closes a burst of requests.
constexpr std::int64_t wait_microseconds = 10'000;
// Caps a burst: with requests arriving just under 10 ms apart, the write still starts after at
// most 128 further waits, about 1.28 s.
constexpr int requests_per_write = 129;

struct SaveContext {
    std::vector<std::uint8_t> save_buffer;
    fs::path save_file_path;
    moodycamel::LightweightSemaphore write_semaphore{0, semaphore_spins};
    moodycamel::LightweightSemaphore file_switch_pending{0, semaphore_spins};
    moodycamel::LightweightSemaphore file_switch_ready{0, semaphore_spins};
    std::mutex save_buffer_mutex;
};

// Never destroyed: the save thread may still run while static destructors do.
SaveContext& context() {
    static SaveContext* instance = new SaveContext;
    return *instance;
}

std::atomic<int> save_type{0};
std::atomic<std::uint64_t> file_writes{0};
std::thread save_thread;

bool range_inside(std::size_t buffer_size, std::uint32_t offset, std::uint32_t count) {
    // Added in 64 bits: offset 0xFFFFFFFF with count 2 would wrap to 1 in 32 bits and pass.
    return std::uint64_t{offset} + count <= buffer_size;
}

// Takes every request raised so far, without waiting; true when there was one.
bool take_pending_requests(moodycamel::LightweightSemaphore& semaphore) {
    bool taken = false;
    // One tryWait takes one request, so five queued ones end in a single write.
    while (semaphore.tryWait()) {
        taken = true;
    }
    return taken;
}

void save_thread_func() {
    SaveContext& save = context();
    while (!exit_flag.load()) {
        if (save.write_semaphore.wait(wait_microseconds)) {
            int taken = 1;
            while (taken < requests_per_write && save.write_semaphore.wait(wait_microseconds)) {
                ++taken;
            }
            write_save_file();
        }
        // Answered between writes, so the thread is not inside write_save_file when it lets
        // switch_save_file go on.
        if (save.file_switch_pending.tryWait()) {
            save.file_switch_ready.signal();
        }
    }
    // A request raised just before quitting must still reach the disk.
    if (take_pending_requests(save.write_semaphore)) {
        write_save_file();
    }
    // switch_save_file waits without a time limit; a switch still pending at quit would otherwise
    // hang its caller.
    if (save.file_switch_pending.tryWait()) {
        save.file_switch_ready.signal();
    }
}

}  // namespace

std::uint64_t save_file_write_count() { return file_writes.load(); }

int get_save_type() { return save_type.load(); }

bool save_type_uses_eeprom() {
    const int type = get_save_type();
    return type == 1 || type == 2 || type == 5;
}

bool save_type_uses_sram() {
    const int type = get_save_type();
    return type == 3 || type == 5;
}

// Type 0 and unknown types give no bytes, so save_write and save_read then refuse a non-empty
// range.
std::size_t save_buffer_size(int type) {
    switch (type) {
        case 1:
            return 512;
        case 2:
            return 2048;
        case 3:
            return 32768;
        case 4:
        case 5:
            return 0x20000;
        default:
            return 0;
    }
}

void set_save_file_path(std::string_view subfolder, std::string_view stem) {
    fs::path path = get_app_folder() / "saves";
    if (!subfolder.empty()) {
        // Built from a u8string so that the bytes are taken as UTF-8 whatever the system's narrow
        // encoding.
        path /= fs::path{std::u8string{subfolder.begin(), subfolder.end()}};
    }
    std::string file_name{stem};
    file_name += ".bin";
    context().save_file_path = path / fs::path{std::u8string{file_name.begin(), file_name.end()}};
}

fs::path get_save_file_path() { return context().save_file_path; }

void read_save_file() {
    SaveContext& save = context();
    const fs::path path = save.save_file_path;
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    if (error) {
        throw fs::filesystem_error("create_directories", path.parent_path(), error);
    }
    std::vector<std::uint8_t>& buffer = save.save_buffer;
    const std::size_t size = buffer.size();
    // A file of another size is no save of this game: an interrupted write of an older version,
    // or an empty file, must not hide a good backup.
    const CheckedFile read = read_checked_file(
        path, {.tag = "[save]",
               .otherwise = "loading the bytes it still holds, zeros elsewhere",
               .limit = size + 1,
               .check = check_size(size)});
    // With a 512-byte buffer and 100 bytes read, 412 zeros follow; without them a switch would
    // leave bytes of the previous file.
    const std::size_t kept = std::min(read.contents.size(), size);
    std::copy_n(read.contents.begin(), kept, buffer.begin());
    std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(kept), buffer.end(), std::uint8_t{0});
}

void init_saving(std::uint8_t*, int type, std::string_view game_id) {
    save_type.store(type);
    set_save_file_path({}, game_id);
    // Sized before the read, which takes the buffer's size as the size a valid file must have.
    context().save_buffer.resize(save_buffer_size(type));
    read_save_file();
    // Assigning to a joinable thread ends the process: this runs once per process.
    save_thread = std::thread{save_thread_func};
}

void join_save_thread() {
    // Not joinable when no game got as far as init_saving; otherwise exit_flag must be set first,
    // or the join does not return.
    if (save_thread.joinable()) {
        save_thread.join();
    }
}

bool save_write(std::uint8_t* rdram, std::uint32_t address, std::uint32_t offset, std::uint32_t count) {
    SaveContext& save = context();
    {
        std::lock_guard lock{save.save_buffer_mutex};
        if (!range_inside(save.save_buffer.size(), offset, count)) {
            return false;
        }
        for (std::uint32_t k = 0; k < count; ++k) {
            save.save_buffer[offset + k] = read_u8(rdram, address + k);
        }
    }
    // Raised after the copy, so the write it asks for includes these bytes; true means buffered,
    // not yet on disk.
    save.write_semaphore.signal();
    return true;
}

bool save_read(std::uint8_t* rdram, std::uint32_t address, std::uint32_t offset, std::uint32_t count) {
    SaveContext& save = context();
    std::lock_guard lock{save.save_buffer_mutex};
    if (!range_inside(save.save_buffer.size(), offset, count)) {
        return false;
    }
    for (std::uint32_t k = 0; k < count; ++k) {
        write_u8(rdram, address + k, save.save_buffer[offset + k]);
    }
    return true;
}

void write_save_file() {
    SaveContext& save = context();
    const fs::path path = save.save_file_path;
    file_writes.fetch_add(1);
    const FileWrite written = write_output_file(path, [&save](std::ostream& stream) {
        // Held while the bytes go to the stream, so no save_write can mix older and newer bytes in
        // the file.
        std::lock_guard lock{save.save_buffer_mutex};
        stream.write(reinterpret_cast<const char*>(save.save_buffer.data()),
                     static_cast<std::streamsize>(save.save_buffer.size()));
    });
    if (!written) {
        // The box's text is the same whatever failed; the log has the reason.
        std::fprintf(stderr, "[save] Failed to write %s: %s\n", platform::path_text(path).c_str(),
                     written.problem.c_str());
        halvane::report_error(
            "Failed to write to the save file. Check your file permissions and whether the save folder has been moved "
            "to Dropbox or similar, as this can cause issues.");
    }
}

// Needs the thread that init_saving starts, as nothing else answers the wait below; refused names
// leave path and buffer as they are.
bool switch_save_file(std::string_view subfolder, std::string_view stem) {
    if ((!subfolder.empty() && !is_plain_file_name(subfolder)) || !is_plain_file_name(stem)) {
        return false;
    }
    SaveContext& save = context();
    save.file_switch_pending.signal();
    save.file_switch_ready.wait();
    set_save_file_path(subfolder, stem);
    read_save_file();
    return true;
}

}  // namespace vantor
