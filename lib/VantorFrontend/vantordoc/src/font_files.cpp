/*
 * Loads font files from an assets folder into a FontEngine and reports each failure as one line of
 * text, to the caller's log or else to stderr. A failed file does not stop the ones after it.
 */
#include "vantordoc/font_files.h"

#include <cstdio>
#include <system_error>
#include <utility>

#include "platform/utf.h"

namespace vantordoc {

bool load_font_file(FontEngine& fonts, const std::filesystem::path& assets, std::string_view file, std::string family,
                    bool fallback, const FontLog& log) {
    const auto say = [&](const std::string& line) {
        if (log) {
            log(line);
        } else {
            std::fprintf(stderr, "%s\n", line.c_str());
        }
    };
    const std::filesystem::path path = assets / platform::utf8_to_path(file);
    std::error_code ec;
    // Checked first so that a missing file or a folder gets its own message; the error code
    // overload keeps this from throwing.
    if (!std::filesystem::is_regular_file(path, ec)) {
        say("Failed to load font face from " + platform::path_text(path) + ", could not open file.");
        return false;
    }
    std::string error;
    if (fonts.load_face(path, std::move(family), fallback, error)) return true;
    say("Failed to load font face from " + platform::path_text(path) + ": " + error + ".");
    return false;
}

// Returns how many files loaded, since each success adds 1.
int load_ui_fonts(FontEngine& fonts, const std::filesystem::path& assets, std::string_view primary_file,
                  std::string_view primary_family, const FontLog& log) {
    int loaded = 0;
    // Of the faces loaded here only this one is a fallback, tried for characters the chosen face
    // lacks.
    loaded += load_font_file(fonts, assets, "NotoEmoji-Regular.ttf", {}, true, log);
    loaded += load_font_file(fonts, assets, "promptfont/promptfont.ttf", {}, false, log);
    if (!primary_file.empty()) {
        loaded += load_font_file(fonts, assets, primary_file, std::string(primary_family), false, log);
    }
    return loaded;
}

}  // namespace vantordoc
