#include "vantordoc/font_files.h"

#include <array>
#include <cstdio>
#include <system_error>

#include "platform/utf.h"

namespace vantordoc {

namespace {

// The family the documents name a shipped face by, where it differs from the face's own.
struct KnownFamily {
    std::string_view file;  // relative to the assets folder
    std::string_view family;
};
constexpr std::array<KnownFamily, 1> kKnownFamilies{{{"InterVariable.ttf", "Inter Variable"}}};

std::string known_family(std::string_view file) {
    for (const KnownFamily& known : kKnownFamilies) {
        if (known.file == file) return std::string(known.family);
    }
    return {};
}

}  // namespace

bool load_font_file(FontEngine& fonts, const std::filesystem::path& assets, std::string_view file, bool fallback,
                    const FontLog& log) {
    const auto say = [&](const std::string& line) {
        if (log) {
            log(line);
        } else {
            std::fprintf(stderr, "%s\n", line.c_str());
        }
    };
    const std::filesystem::path path = assets / std::filesystem::path(std::u8string(file.begin(), file.end()));
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        say("Failed to load font face from " + platform::path_text(path) + ", could not open file.");
        return false;
    }
    std::string error;
    if (fonts.load_face(path, known_family(file), fallback, error)) return true;
    say("Failed to load font face from " + platform::path_text(path) + ": " + error + ".");
    return false;
}

int load_ui_fonts(FontEngine& fonts, const std::filesystem::path& assets, std::string_view primary_file,
                  const FontLog& log) {
    int loaded = 0;
    loaded += load_font_file(fonts, assets, "NotoEmoji-Regular.ttf", true, log);
    loaded += load_font_file(fonts, assets, "promptfont/promptfont.ttf", false, log);
    if (!primary_file.empty()) loaded += load_font_file(fonts, assets, primary_file, false, log);
    return loaded;
}

}  // namespace vantordoc
