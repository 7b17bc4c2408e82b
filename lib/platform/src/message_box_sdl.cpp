#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/dialogs.h"

namespace platform {

namespace {

// Read once: a run that nobody watches (tests, scripts) names a file that takes each box instead
// of the screen, so that the program never waits for a click that cannot come.
const std::string& error_box_file() {
    static const std::string file = [] {
        const char* value = std::getenv("VX_ERROR_BOX_FILE");
        return std::string{value != nullptr ? value : ""};
    }();
    return file;
}

// Whole records, one append each, so that boxes of several threads do not mix.
void record_error_box(const std::string& file, const char* title, const char* message) {
    const std::string record = std::string{"title: "} + title + "\ntext: " + message + "\n\n";
    if (std::FILE* out = std::fopen(file.c_str(), "ab")) {
        std::fwrite(record.data(), 1, record.size(), out);
        std::fclose(out);
    }
}

}  // namespace

std::recursive_mutex& event_pump_mutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

void show_error_box(const char* title, const char* message) {
    if (const std::string& file = error_box_file(); !file.empty()) {
        record_error_box(file, title, message);
        return;
    }
    std::lock_guard pump_lock{event_pump_mutex()};
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, message, nullptr);
}

}  // namespace platform
