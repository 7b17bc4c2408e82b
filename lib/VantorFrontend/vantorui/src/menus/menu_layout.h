#pragma once

// Layout pieces the menus share: the display and position keywords of the style setters, and
// the full-screen layers the prompt and the player-assignment modal stand on (a dimming backdrop
// and, over it, a box that centres the window).

#include <cstdint>

#include "vantorui/element.h"

namespace vantorui::detail {

inline constexpr std::uint32_t display_none = 0;
inline constexpr std::uint32_t display_block = 1;
inline constexpr std::uint32_t display_flex = 5;
inline constexpr std::uint32_t position_absolute = 0;
inline constexpr std::uint32_t position_relative = 1;

// Absolutely positioned over the whole of the positioned parent.
inline void fill(Style& style) {
    style.set_position(position_absolute);
    style.set_inset(0.0f, Unit::Dp);
}

// Both layers in `parent`, in the open context; the centring box, for the window.
inline Element* add_dimmed_centring(Element* parent) {
    const ContextId context = get_current_context();
    auto* backdrop = context.create_element<Element>(parent);
    backdrop->set_background_color(theme::Color::BGOverlay);
    fill(*backdrop);
    auto* centring = context.create_element<Element>(parent);
    centring->set_display(display_flex);
    fill(*centring);
    centring->set_align_items(2);
    centring->set_justify_content(2);
    return centring;
}

}  // namespace vantorui::detail
