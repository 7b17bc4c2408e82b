#pragma once

// The UI's font files: found in the assets folder and loaded in the UI's order. A file that is
// missing or unusable is passed over with a log line.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "vantordoc/font_engine.h"

namespace vantordoc {

using FontLog = std::function<void(const std::string& line)>;

// Loads `file` from the assets folder under `family` (the face's own where empty). False, with a
// log line, when it cannot be loaded; the faces loaded before stay.
bool load_font_file(FontEngine& fonts, const std::filesystem::path& assets, std::string_view file, std::string family,
                    bool fallback, const FontLog& log);

// The UI's faces in its order: "NotoEmoji-Regular.ttf" as the fallback, "promptfont/promptfont.ttf",
// then the primary font file under the family the documents name it by (normally "InterVariable.ttf",
// the variable Inter whose own family is "Inter", as "Inter Variable"). The number of faces loaded.
int load_ui_fonts(FontEngine& fonts, const std::filesystem::path& assets, std::string_view primary_file,
                  std::string_view primary_family, const FontLog& log);

}  // namespace vantordoc
