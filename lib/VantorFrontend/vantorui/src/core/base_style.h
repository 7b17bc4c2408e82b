#pragma once

// Internal: the text of the base style rules that every document starts with.

#include <string>
#include <string_view>

#include "vantorui/theme.h"

namespace vantorui {

// The body rule from a text preset (sizes truncated to whole dp) and a font family, then the
// fixed rules for boxes, form inputs and scroll bars.
std::string build_base_rcss(const theme::TypographyPreset& body, std::string_view font_family);

}  // namespace vantorui
