#pragma once

// The engine's "svg" element: an icon drawn from the SVG file its "src" names (paint rasterises
// it at its box's pixel size). It is a replaced element whose natural size is the file's, so an
// icon given only a width or only a height takes the other through the file's aspect ratio.

#include <optional>
#include <string>
#include <vector>

#include "vantordoc/element.h"

namespace vantordoc {

class SvgElement final : public Element {
public:
    explicit SvgElement(std::string tag = "svg") : Element(std::move(tag)) {}

    // The file's width and height, else its view box; none while it names no readable SVG file.
    // Read on first use, relative paths against the document's source URL, and kept until "src"
    // changes.
    std::optional<IntrinsicSize> intrinsic_size() const override;

protected:
    void on_attribute_change(const std::vector<std::string>& names) override;

private:
    mutable bool size_known_ = false;
    mutable std::optional<IntrinsicSize> size_;
};

}  // namespace vantordoc
