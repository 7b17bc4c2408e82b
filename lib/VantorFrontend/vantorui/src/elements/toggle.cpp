/*
 * An on/off switch made of a track, a sliding knob and a focus ring, with a variant that adds an
 * icon at each end. Clicks go through set_checked_full, which changes the state, runs the
 * callbacks and either places the knob at once or starts a slide that animate_knob carries on from
 * one Update event to the next. The looks live in style objects attached once in the constructor;
 * a palette only rewrites their colours. Each state name is set on the toggle, track and knob
 * together so that their styles switch as one.
 */
#include "vantorui/toggle.h"

#include <algorithm>
#include <cmath>

#include "vantorui/ui_clock.h"

namespace vantorui {

namespace {

constexpr float w = theme::border_width;
constexpr float knob_speed_dp_per_s = 740.0f;

constexpr std::uint32_t toggle_events = event_mask(EventType::Click) | event_mask(EventType::Focus) |
                                        event_mask(EventType::Hover) | event_mask(EventType::Enable);

// Lengths in dp. The inset is the gap between the knob and the side it rests at.
struct ToggleSize {
    float width;
    float height;
    float knob_width;
    float knob_height;
    float inset;
};
constexpr ToggleSize small_size{64.0f, 36.0f, 24.0f, 24.0f, 6.0f};
constexpr ToggleSize large_size{144.0f, 72.0f, 56.0f, 56.0f, 8.0f};

const ToggleSize& size_of(bool large) { return large ? large_size : small_size; }

constexpr int half_alpha = 0x80;

}  // namespace

// Toggle -----------------------------------------------------------------------------------------

Toggle::Toggle(ResourceId resource_id, Element* parent, bool is_large)
    : Element(resource_id, parent, toggle_events, "button", false), large(is_large) {
    const ToggleSize& size = size_of(large);
    enable_focus();
    set_position(1);
    set_width(size.width, Unit::Dp);
    set_height(size.height, Unit::Dp);
    set_border_radius(size.height / 2.0f, Unit::Dp);
    set_opacity(0.9f);
    set_cursor(1);
    set_background_color(theme::Color::Transparent);

    const ContextId context = get_current_context();
    focus_ring = context.create_element<FocusBorder>(this, false);
    // The radii are half of each outline's height, which keeps the ends round: the ring counts as
    // 8 border widths taller than the toggle and the track as 2 shorter.
    focus_ring->set_border_radius((size.height + 8.0f * w) / 2.0f, Unit::Dp);
    track = context.create_element<PseudoBorder>(this, true, w, 0.0f);
    track->set_border_radius((size.height - 2.0f * w) / 2.0f, Unit::Dp);
    knob = context.create_element<Element>(this);
    knob->set_position(0);
    knob->set_top(50.0f, Unit::Percent);
    knob->set_translate_2D(0.0f, -50.0f, Unit::Percent);
    knob->set_width(size.knob_width, Unit::Dp);
    knob->set_height(size.knob_height, Unit::Dp);
    knob->set_border_radius(size.knob_height / 2.0f, Unit::Dp);

    attach_styles(*this, toggle_styles);
    attach_styles(*knob, knob_styles);
    attach_styles(*track, track_styles);
    // Palettes come after the parts exist and the styles are attached, since apply_palette writes
    // to all of them. During construction the calls resolve to Toggle's own versions, even for a
    // derived toggle.
    apply_palette(Unchecked, get_unchecked_palette());
    apply_palette(Checked, get_checked_palette());
    // Forced, because checked may already equal false and the knob still needs its first position.
    set_checked_full(false, false, true, false);
}

Toggle::~Toggle() = default;

// unchecked.base is not attached: the unchecked resting look is set on the element itself. The
// checked variants name both states, so they can differ from the plain hover, focus and disabled
// styles.
void Toggle::attach_styles(Element& part, PartStyles& styles) {
    StateStyles& unchecked = styles.groups[Unchecked];
    StateStyles& checked_group = styles.groups[Checked];
    part.add_style(&unchecked.hover, "hover");
    part.add_style(&unchecked.focus, "focus");
    part.add_style(&unchecked.disabled, "disabled");
    part.add_style(&checked_group.base, "checked");
    part.add_style(&checked_group.hover, {"checked", "hover"});
    part.add_style(&checked_group.focus, {"checked", "focus"});
    part.add_style(&checked_group.disabled, {"checked", "disabled"});
}

void Toggle::apply_palette(Group group, const TogglePalette& palette) {
    // Picks where the resting colours go: the element's own style for Unchecked, the "checked"
    // style for Checked.
    const auto resting = [group](Element& part, StateStyles& styles) -> Style& {
        return group == Unchecked ? static_cast<Style&>(part) : styles.base;
    };
    StateStyles& own = toggle_styles.groups[group];
    resting(*this, own).set_border_color(palette.outline);
    for (Style* active : {&own.hover, &own.focus}) {
        active->set_border_color(palette.outline);
        active->set_background_color(palette.background);
    }
    own.disabled.set_border_color(palette.outline, half_alpha);

    StateStyles& outline = track_styles.groups[group];
    for (Style* state : {&resting(*track, outline), &outline.hover, &outline.focus}) {
        state->set_border_color(palette.outline);
    }
    outline.disabled.set_border_color(palette.outline, half_alpha);

    StateStyles& knob_group = knob_styles.groups[group];
    resting(*knob, knob_group).set_background_color(palette.knob);
    knob_group.disabled.set_background_color(palette.knob_disabled, half_alpha);

    for (Element* part : {static_cast<Element*>(this), knob, static_cast<Element*>(track)}) {
        part->apply_styles();
    }
}

TogglePalette Toggle::get_unchecked_palette() const {
    return {theme::Color::BW25, theme::Color::WhiteA5, theme::Color::TextDim, theme::Color::TextDim};
}

TogglePalette Toggle::get_checked_palette() const {
    return {theme::Color::Primary, theme::Color::PrimaryA30, theme::Color::Primary, theme::Color::PrimaryD};
}

// Left edge of the knob at rest. The small size gives 6 unchecked and 64 - 24 - 6 = 34 checked;
// the large one gives 8 and 144 - 56 - 8 = 80.
float Toggle::knob_target() const {
    const ToggleSize& size = size_of(large);
    return checked ? size.width - size.knob_width - size.inset : size.inset;
}

void Toggle::add_checked_callback(std::function<void(bool)> callback) {
    checked_callbacks.push_back(std::move(callback));
}

void Toggle::set_part_state(std::string_view state, bool on) {
    set_style_enabled(state, on);
    track->set_style_enabled(state, on);
    knob->set_style_enabled(state, on);
}

// Does nothing when the state is unchanged, unless forced. The new state is stored before
// knob_target reads it. When animating, knob_position is left where it is, so reversing mid-slide
// continues from the current place. Callbacks run before the "checked" style changes.
void Toggle::set_checked_full(bool new_checked, bool animate, bool force, bool run_callbacks) {
    if (!force && new_checked == checked) {
        return;
    }
    checked = new_checked;
    if (animate) {
        // Restarts the step timer, otherwise the first step would count all the time since the
        // last slide and jump.
        last_animation_ns = ui_clock_ns();
        queue_update();
    } else {
        knob_position = knob_target();
    }
    knob->set_left(knob_position, Unit::Dp);
    if (run_callbacks) {
        for (const auto& callback : checked_callbacks) {
            callback(checked);
        }
    }
    set_part_state("checked", checked);
}

// One step of the slide toward the current state's position; the next is queued until it is there.
void Toggle::animate_knob() {
    const std::int64_t now = ui_clock_ns();
    // Clamped at zero in case the clock reads earlier than before, for instance after set_ui_clock
    // installs another one.
    const float seconds = std::max(0.0f, static_cast<float>(now - last_animation_ns) / 1e9f);
    last_animation_ns = now;
    const float target = knob_target();
    const float distance = target - knob_position;
    // Capped by the remaining distance, so the knob cannot overshoot. A 16 ms step moves 740 *
    // 0.016 = 11.84 dp, so the large toggle's 72 dp take about 97 ms.
    const float move = std::min(std::fabs(distance), knob_speed_dp_per_s * seconds);
    knob_position += std::copysign(move, distance);
    if (std::fabs(target - knob_position) < 0.0001f) {
        knob_position = target;
        knob->set_left(knob_position, Unit::Dp);
        return;
    }
    knob->set_left(knob_position, Unit::Dp);
    queue_update();
}

void Toggle::process_event(const Event& event) {
    switch (event.type) {
        case EventType::Click:
            if (is_enabled()) {
                set_checked_full(!checked, true, false, true);
            }
            break;
        case EventType::Focus: {
            const bool active = std::get<EventFocus>(event.variant).active;
            set_part_state("focus", active);
            // With no slide under way the resulting update finds zero distance and stops.
            queue_update();
            if (focus_callback) {
                focus_callback(active);
            }
            break;
        }
        case EventType::Hover:
            set_part_state("hover", std::get<EventHover>(event.variant).active && is_enabled());
            break;
        case EventType::Enable: {
            const bool enabled_now = std::get<EventEnable>(event.variant).active;
            set_part_state("disabled", !enabled_now);
            set_cursor(enabled_now ? 1 : 0);
            set_focusable(enabled_now);
            break;
        }
        case EventType::Update:
            animate_knob();
            break;
        default:
            break;
    }
}

// IconToggle -------------------------------------------------------------------------------------

IconToggle::IconToggle(ResourceId resource_id, Element* parent, std::string_view off_source, std::string_view on_source,
                       bool is_large)
    : Toggle(resource_id, parent, is_large) {
    const ToggleSize& size = size_of(large);
    // Small icons are 24 - 12 = 12 dp and large ones 56 - 16 = 40. At an offset of twice the inset
    // each is centred on the knob's resting place at its end: the small knob starts at 6 and has
    // its middle at 18, as does the icon, at 12 + 6.
    const float icon_size = size.knob_height - 2.0f * size.inset;
    const ContextId context = get_current_context();
    const auto make_icon = [&](std::string_view source) {
        auto* icon = context.create_element<Svg>(this, source);
        icon->set_position(0);
        icon->set_width(icon_size, Unit::Dp);
        icon->set_height(icon_size, Unit::Dp);
        icon->set_top(50.0f, Unit::Percent);
        icon->set_translate_2D(0.0f, -50.0f, Unit::Percent);
        icon->set_image_color(theme::Color::White);
        icon->set_pointer_events(false);
        return icon;
    };
    off_icon = make_icon(off_source);
    off_icon->set_left(2.0f * size.inset, Unit::Dp);
    on_icon = make_icon(on_source);
    on_icon->set_right(2.0f * size.inset, Unit::Dp);
    // The base's construction coloured the unchecked state with its own palette.
    apply_palette(Unchecked, get_unchecked_palette());
    show_icons();
}

IconToggle::~IconToggle() = default;

TogglePalette IconToggle::get_unchecked_palette() const {
    return {theme::Color::Secondary, theme::Color::SecondaryA30, theme::Color::Secondary, theme::Color::SecondaryD};
}

void IconToggle::set_checked_full(bool new_checked, bool animate, bool force, bool run_callbacks) {
    // Compared before the base call, which overwrites checked.
    const bool changed = new_checked != checked;
    Toggle::set_checked_full(new_checked, animate, force, run_callbacks);
    if (force || changed) {
        show_icons();
    }
}

void IconToggle::show_icons() {
    off_icon->set_opacity(checked ? 0.5f : 1.0f);
    on_icon->set_opacity(checked ? 1.0f : 0.5f);
}

}  // namespace vantorui
