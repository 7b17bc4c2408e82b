#pragma once

// Lays out an HTML fixture (a <style> block and a <body>) in the engine and writes every
// element's box as JSON, in the form the Chromium goldens use. Text is set in Debian's variable
// Inter (fonts-inter-variable's Inter.var.ttf, which the build copies to VX_TEST_FONT_DIR) as the
// family "Inter", with DejaVu Sans (fonts-dejavu-core) as the fallback. <img> and <svg> take their
// natural size from the fixture (see FixtureImage), and the attributes data-scroll-left and
// data-scroll-top scroll an element after layout.

#include <string>
#include <string_view>

namespace vantordoc::fixture {

// The JSON text of the boxes, or an error message in `error` (empty result).
std::string layout_to_json(std::string_view html, int viewport_width, int viewport_height, std::string& error);

}  // namespace vantordoc::fixture
