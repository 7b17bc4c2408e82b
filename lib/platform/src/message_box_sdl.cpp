#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/dialogs.h"
#include "platform/event_pump.h"
#include "platform/folders.h"
#include "platform/output_file.h"

#ifndef _WIN32
#include <X11/Xlib.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#endif

namespace platform {

namespace {

// Read once: a run that nobody watches (tests, scripts) names a file that takes each box instead
// of the screen, so that the program never waits for a click that cannot come.
const std::filesystem::path& error_box_file() {
    static const std::filesystem::path file = environment_path("VX_ERROR_BOX_FILE").value_or(std::filesystem::path{});
    return file;
}

// Whole records, one append each, so that boxes of several threads do not mix.
void record_error_box(const std::filesystem::path& file, const char* title, const char* message) {
    const std::string record = std::string{"title: "} + title + "\ntext: " + message + "\n\n";
    if (std::FILE* out = open_c_file(file, "ab")) {
        std::fwrite(record.data(), 1, record.size(), out);
        std::fclose(out);
    }
}

std::atomic<SDL_Window*> box_parent{nullptr};

// Set while this thread is in SDL's box: the forks it makes then are the box's.
thread_local bool showing_box = false;

#ifndef _WIN32
void before_fork() {
    if (showing_box) {
        event_pump_mutex().lock();
    }
}

void after_fork_in_parent() {
    if (showing_box) {
        event_pump_mutex().unlock();
    }
}

// One write and no stdio: the box's process is a copy of a process of many threads.
void say_in_box_process(const char* line) {
    if (write(STDERR_FILENO, line, std::strlen(line)) < 0) {
        return;  // nowhere else to say it
    }
}

// The box's window destroyed from outside (`xdotool windowclose`): SDL's box takes no notice and
// waits for its events for good, where the program would wait for the box. Its next drawing into
// the window fails, and that ends the box's process, which SDL's box reports as a failure: the
// box counts as closed. Other errors are let be, as before.
int end_box_for_lost_window(Display*, XErrorEvent* error) {
    if (error->error_code == BadWindow || error->error_code == BadDrawable) {
        say_in_box_process("The error box's window is gone; the box counts as closed.\n");
        _exit(1);
    }
    return 0;
}

// The display gone with the box open: Xlib's own answer would run the program's exit handlers
// in this copy of it.
int end_box_for_lost_display(Display*) {
    say_in_box_process("The error box lost its display; the box counts as closed.\n");
    _exit(1);
}

// The box's process goes with the program, which may end while the box is open (the window
// was closed); else it would stay on the screen, owned by nobody.
void after_fork_in_child() {
    if (!showing_box) {
        return;
    }
#ifdef __linux__
    const pid_t parent = getppid();
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) {
        _exit(1);
    }
#endif
    XSetErrorHandler(&end_box_for_lost_window);
    XSetIOErrorHandler(&end_box_for_lost_display);
}

void watch_box_forks() {
    static const bool installed = [] {
        return pthread_atfork(&before_fork, &after_fork_in_parent, &after_fork_in_child) == 0;
    }();
    (void)installed;
}
#else
void watch_box_forks() {}
#endif

class ShowingBox {
public:
    ShowingBox() { showing_box = true; }
    ~ShowingBox() { showing_box = false; }
    ShowingBox(const ShowingBox&) = delete;
    ShowingBox& operator=(const ShowingBox&) = delete;
};

}  // namespace

void set_error_box_parent(SDL_Window* window) { box_parent.store(window); }

void show_error_box(const char* title, const char* message) {
    watch_box_forks();
    const ShowingBox showing;
    if (const std::filesystem::path& file = error_box_file(); !file.empty()) {
        // In place of SDL's box alone: the same lock, for the instant its fork takes it.
        { const std::lock_guard fork_lock{event_pump_mutex()}; }
        record_error_box(file, title, message);
        return;
    }
#ifdef _WIN32
    SDL_Window* const parent = nullptr;
#else
    SDL_Window* const parent = box_parent.load();
#endif
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, message, parent);
}

}  // namespace platform
