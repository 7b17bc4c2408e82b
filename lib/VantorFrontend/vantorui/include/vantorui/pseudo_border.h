#pragma once

// Border boxes laid over a control without taking part in layout or pointer input: inside its
// parent or around it with a gap. The focus border outlines a focused control in the pulse
// colour; buttons, options and switches add one to themselves.

#include "vantorui/element.h"

namespace vantorui {

class PseudoBorder : public Element {
public:
    // Width 0 or less: the theme's border width. Inset: the box lies `width` inside the parent's
    // padding box; otherwise it surrounds it, `width` + `spread` outside. Its colour is the
    // user's to set.
    PseudoBorder(ResourceId resource_id, Element* parent, bool inset, float width, float spread);
    ~PseudoBorder() override;
    std::string_view get_type_name() const override { return "PseudoBorder"; }
};

// Twice the theme border width, as far again outside its parent (twice that when large),
// invisible until the parent's "focus" state is on; it checks at every update pass.
class FocusBorder : public PseudoBorder {
public:
    FocusBorder(ResourceId resource_id, Element* parent, bool large);
    ~FocusBorder() override;
    void process_event(const Event& event) override;
    std::string_view get_type_name() const override { return "FocusBorder"; }
};

}  // namespace vantorui
