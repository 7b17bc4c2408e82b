#include "vantordoc/svg_element.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/utf.h"
#include "svg_raster.h"
#include "vantordoc/paint.h"

namespace vantordoc {

// One reader for either rasteriser (librsvg, or the embedded icons). The source is UTF-8, which a
// narrow open on Windows would read in the ANSI code page.
bool read_svg_file(const std::string& path, std::vector<std::uint8_t>& bytes) {
    std::filesystem::path file_path;
    try {
        file_path = platform::utf8_to_path(path);
    } catch (const platform::conversion_error&) {
        return false;
    }
    std::ifstream file(file_path, std::ios::binary);
    if (!file) return false;
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return !file.bad();
}

std::optional<IntrinsicSize> SvgElement::intrinsic_size() const {
    if (!size_known_) {
        size_known_ = true;
        size_.reset();
        const std::string* src = attribute("src");
        std::vector<std::uint8_t> bytes;
        if (src && !src->empty() && read_svg_file(Painter::resolve_source(owner_document(), *src), bytes)) {
            size_ = svg_intrinsic_size(bytes);
        }
    }
    return size_;
}

void SvgElement::on_attribute_change(const std::vector<std::string>& names) {
    Element::on_attribute_change(names);
    if (std::find(names.begin(), names.end(), "src") != names.end()) {
        size_known_ = false;
        mark_layout_dirty();
    }
}

}  // namespace vantordoc
