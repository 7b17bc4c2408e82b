#pragma once

// The UI's font files: found in the assets folder, else at the copy a Debian package installs,
// and loaded in the UI's order. A file found nowhere is passed over with a log line.

#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "vantordoc/font_engine.h"

namespace vantordoc {

// A Debian copy of a font file the program ships: where it is, and the family its documents use
// for it when that differs from the face's own.
struct FontSubstitute {
    std::string_view file;  // relative to the assets folder
    std::string_view path;
    std::string_view family;
};

// InterVariable.ttf: Debian's variable Inter (fonts-inter-variable), whose family "Inter" the
// documents name "Inter Variable"; NotoEmoji-Regular.ttf: Debian's Noto Color Emoji
// (fonts-noto-color-emoji).
std::span<const FontSubstitute> debian_font_substitutes();

using FontLog = std::function<void(const std::string& line)>;

// Loads `file` from the assets folder, else from its substitute. False, with a log line, when
// neither can be loaded; the faces loaded before stay.
bool load_font_file(FontEngine& fonts, const std::filesystem::path& assets, std::string_view file, bool fallback,
                    const FontLog& log, std::span<const FontSubstitute> substitutes = debian_font_substitutes());

// The UI's faces in its order: "NotoEmoji-Regular.ttf" as the fallback, "promptfont/promptfont.ttf",
// then the primary font file (normally "InterVariable.ttf"). The number of faces loaded.
int load_ui_fonts(FontEngine& fonts, const std::filesystem::path& assets, std::string_view primary_file,
                  const FontLog& log, std::span<const FontSubstitute> substitutes = debian_font_substitutes());

}  // namespace vantordoc
