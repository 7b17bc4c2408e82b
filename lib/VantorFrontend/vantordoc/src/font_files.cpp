#include "vantordoc/font_files.h"

#include <array>
#include <cstdio>
#include <system_error>

namespace vantordoc {

std::span<const FontSubstitute> debian_font_substitutes() {
    static constexpr std::array<FontSubstitute, 2> substitutes{{
        {"InterVariable.ttf", "/usr/share/fonts/truetype/inter-vf/Inter.var.ttf", "Inter Variable"},
        // Debian ships no monochrome Noto Emoji; its colour face (bitmaps) serves as the fallback.
        {"NotoEmoji-Regular.ttf", "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf", ""},
    }};
    return substitutes;
}

bool load_font_file(FontEngine& fonts, const std::filesystem::path& assets, std::string_view file, bool fallback,
                    const FontLog& log, std::span<const FontSubstitute> substitutes) {
    const auto say = [&](const std::string& line) {
        if (log) {
            log(line);
        } else {
            std::fprintf(stderr, "%s\n", line.c_str());
        }
    };
    const std::filesystem::path own = assets / std::filesystem::path(std::string(file));
    std::error_code ec;
    std::string error;
    if (std::filesystem::is_regular_file(own, ec)) {
        if (fonts.load_face(own.string(), {}, fallback, error)) return true;
        say("Failed to load font face from " + own.string() + ": " + error + ".");
        return false;
    }
    for (const FontSubstitute& substitute : substitutes) {
        if (substitute.file != file) continue;
        const std::string path(substitute.path);
        if (!std::filesystem::is_regular_file(path, ec)) break;
        if (fonts.load_face(path, std::string(substitute.family), fallback, error)) return true;
        say("Failed to load font face from " + path + ": " + error + ".");
        return false;
    }
    say("Failed to load font face from " + own.string() + ", could not open file.");
    return false;
}

int load_ui_fonts(FontEngine& fonts, const std::filesystem::path& assets, std::string_view primary_file,
                  const FontLog& log, std::span<const FontSubstitute> substitutes) {
    int loaded = 0;
    loaded += load_font_file(fonts, assets, "NotoEmoji-Regular.ttf", true, log, substitutes);
    loaded += load_font_file(fonts, assets, "promptfont/promptfont.ttf", false, log, substitutes);
    if (!primary_file.empty()) loaded += load_font_file(fonts, assets, primary_file, false, log, substitutes);
    return loaded;
}

}  // namespace vantordoc
