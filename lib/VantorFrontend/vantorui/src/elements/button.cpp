/*
 * Implements the text, icon and pill buttons on a shared base that handles events, state styles
 * and theme colours. A ButtonStyle is turned into a theme colour and a basic flag, these into four
 * alphas, and the alphas into border and background colours for the resting and active states. The
 * derived constructors set size, shape and text colours, create their children and call set_style
 * last to fill in the family's colours. Afterwards events switch the named styles on and off, and
 * the icon's colour follows through show_icon_active.
 */
#include "vantorui/button.h"

#include "vantorui/pseudo_border.h"
#include "widget_states.h"

namespace vantorui {

namespace {

constexpr float w = theme::border_width;

constexpr std::uint32_t button_events = event_mask(EventType::Click) | event_mask(EventType::Focus) |
                                        event_mask(EventType::Hover) | event_mask(EventType::Enable);

int theme_alpha(theme::Color color) { return theme::get_theme_color(color)->a; }

// Elevated buttons take the theme's own elevated alphas; every other family fixed ones.
ButtonBase::Alphas alphas_for(theme::Color color, bool basic) {
    // The Elevated family is spread over several theme colours whose alphas differ, so they are
    // read from the theme instead of being fixed here.
    if (color == theme::Color::Elevated) {
        const int elevated = theme_alpha(theme::Color::Elevated);
        if (basic) {
            return {0, 0, elevated, elevated};
        }
        return {theme_alpha(theme::Color::ElevatedBorder), theme_alpha(theme::Color::ElevatedSoft),
                theme_alpha(theme::Color::ElevatedBorderHard), elevated};
    }
    // The order is resting border, resting background, active border, active background. A basic
    // button is therefore invisible at rest, and its border and fill both appear at alpha 77 when
    // hovered or focused.
    return basic ? ButtonBase::Alphas{0, 0, 77, 77} : ButtonBase::Alphas{204, 13, 255, 77};
}

// The height of every button, border included: size - 2 x the border width.
void set_button_height(Element& button, float height) {
    button.set_height(height, Unit::Dp);
    // Pinning minimum and maximum to the same value keeps a surrounding flex layout from
    // stretching or squeezing the button.
    button.set_min_height(height, Unit::Dp);
    button.set_max_height(height, Unit::Dp);
}

void centre_content(Element& button) {
    button.set_display(5);
    button.set_position(1);
    button.set_align_items(2);
    button.set_justify_content(2);
}

// The resting look of the round buttons (icon and pill), before their style's colours.
void style_round(Element& button, float height) {
    set_button_height(button, height);
    button.set_border_width(w, Unit::Dp);
    // Half the height as radius makes the ends full semicircles, or the whole button a circle when
    // its width equals its height.
    button.set_border_radius(height / 2.0f, Unit::Dp);
    button.set_border_color(theme::Color::Transparent);
    button.set_color(theme::Color::TextDim);
    button.set_opacity(1.0f);
}

void add_focus_border(Element& button, float radius) {
    auto* border = get_current_context().create_element<FocusBorder>(&button, true);
    border->set_border_radius(radius, Unit::Dp);
}

}  // namespace

// ButtonBase -------------------------------------------------------------------------------------

ButtonBase::ButtonBase(ResourceId resource_id, Element* parent, std::uint32_t button_size, theme::Color neutral_color)
    : Element(resource_id, parent, button_events, "button", false), size(button_size), neutral(neutral_color) {
    enable_focus();
    set_cursor(1);
    set_tab_index_auto();
    add_style(&hover_style, "hover");
    add_style(&focus_style, "focus");
    add_style(&disabled_style, "disabled");
    // Registered under both state names, so a disabled button under the pointer can have colours
    // of its own instead of the plain hover ones.
    add_style(&hover_disabled_style, {"hover", "disabled"});
}

ButtonBase::~ButtonBase() = default;

void ButtonBase::set_style(ButtonStyle new_style) {
    style = new_style;
    struct Family {
        theme::Color color;
        bool basic;
    };
    // Indexed by the numeric value of ButtonStyle, so the order must match the enumerators. The
    // neutral colour appears twice, first as a full family and last as the basic one. A value past
    // the end is stored but leaves the colours as they were.
    const Family families[] = {{theme::Color::Primary, false}, {theme::Color::Secondary, false}, {neutral, false},
                               {theme::Color::Success, false}, {theme::Color::Warning, false},
                               {theme::Color::Danger, false},  {neutral, true}};
    if (const auto index = static_cast<std::size_t>(style); index < std::size(families)) {
        apply_theme_color(families[index].color, families[index].basic);
    }
}

void ButtonBase::add_pressed_callback(std::function<void()> callback) {
    pressed_callbacks.push_back(std::move(callback));
}

void ButtonBase::apply_theme_color(theme::Color color, bool basic) {
    const Alphas alphas = alphas_for(color, basic);
    set_border_color(color, alphas.resting_border);
    set_background_color(color, alphas.resting_background);
    // Hover and focus share the same border and background, so a button that has both looks no
    // different in these.
    for (Style* active : {&hover_style, &focus_style}) {
        active->set_border_color(color, alphas.active_border);
        active->set_background_color(color, alphas.active_background);
    }
    color_disabled_styles(color, alphas);
    apply_styles();  // a button recoloured while hovered or focused shows the new state colours
}

void ButtonBase::style_round_states() {
    hover_style.set_color(theme::Color::Text);
    focus_style.set_color(theme::Color::Text);
    disabled_style.set_color(theme::Color::TextDim);
    disabled_style.set_cursor(0);
    disabled_style.set_opacity(0.5f);
    hover_disabled_style.set_color(theme::Color::TextDim);
}

void ButtonBase::process_event(const Event& event) {
    if (detail::show_pointer_state(*this, event)) {
        // A disabled button's icon rests.
        show_icon_active(event.type == EventType::Hover && is_style_enabled("hover"));
        return;
    }
    switch (event.type) {
        case EventType::Click:
            if (is_enabled()) {
                for (const std::function<void()>& callback : pressed_callbacks) {
                    callback();
                }
            }
            break;
        case EventType::Focus: {
            const bool focused = std::get<EventFocus>(event.variant).active;
            // The focus style is switched here because show_pointer_state has not consumed this
            // event.
            set_style_enabled("focus", focused);
            show_icon_active(focused);
            break;
        }
        default:
            break;
    }
}

// Button -----------------------------------------------------------------------------------------

Button::Button(ResourceId resource_id, Element* parent, const std::string& text, ButtonStyle button_style,
               std::uint32_t button_size)
    : ButtonBase(resource_id, parent, button_size, theme::Color::Elevated) {
    centre_content(*this);
    set_flex_direction(0);
    // Sizes 32 and 48 get narrow padding, every other size 24. Size 32 thus ends up with 12 - 2w
    // on each side.
    const float side = (size == 32 || size == 48) ? 12.0f : 24.0f;
    set_padding_right(side - 2.0f * w, Unit::Dp);
    set_padding_left(side - 2.0f * w, Unit::Dp);
    set_width_auto();
    set_button_height(*this, static_cast<float>(size) - 2.0f * w);
    set_border_width(w, Unit::Dp);
    set_border_radius(theme::border_radius_medium, Unit::Dp);
    add_focus_border(*this, 4.0f * w + theme::border_radius_medium);
    const LabelStyle label_style = size == 48 ? LabelStyle::Normal : size == 32 ? LabelStyle::Small : LabelStyle::Large;
    label = get_current_context().create_element<Label>(this, text, label_style);
    set_color(theme::Color::Text);

    hover_style.set_color(theme::Color::Text);
    focus_style.set_color(theme::Color::Text);
    disabled_style.set_color(theme::Color::TextDim, 128);
    hover_disabled_style.set_color(theme::Color::Text, 128);
    // Comes last because it only sets borders and backgrounds and then applies the styles, whose
    // text colours must be in place by then.
    set_style(button_style);
}

Button::~Button() = default;

void Button::set_text(std::string_view text) { label->set_text(text); }

void Button::color_disabled_styles(theme::Color color, const Alphas& alphas) {
    // Disabled colours have a quarter of the enabled alpha, by integer division: a resting border
    // of 204 becomes 51 and a resting background of 13 becomes 3.
    disabled_style.set_border_color(color, alphas.resting_border / 4);
    disabled_style.set_background_color(color, alphas.resting_background / 4);
    hover_disabled_style.set_border_color(color, alphas.active_border / 4);
    hover_disabled_style.set_background_color(color, alphas.active_background / 4);
}

// IconButton -------------------------------------------------------------------------------------

namespace {

// Icon sizes by button size: an icon button's icon width, a pill's icon height.
struct IconSize {
    std::uint32_t button_size;
    float icon_button_width;
    float pill_height;
};
constexpr IconSize icon_sizes[] = {{20, 16.0f, 16.0f}, {32, 24.0f, 12.0f}, {72, 40.0f, 40.0f}};
// Used for each size not in the table; its button_size of 0 is never compared.
constexpr IconSize other_icon_size{0, 32.0f, 32.0f};

// Returns a reference to a constant with static lifetime, so callers may keep it. Size 32 gives a
// 24 wide icon in an icon button but a 12 high one in a pill; size 48 is not listed and gives 32
// for both.
const IconSize& icon_size(std::uint32_t button_size) {
    for (const IconSize& entry : icon_sizes) {
        if (entry.button_size == button_size) {
            return entry;
        }
    }
    return other_icon_size;
}

}  // namespace

IconButton::IconButton(ResourceId resource_id, Element* parent, const std::string& svg_source,
                       ButtonStyle button_style, std::uint32_t button_size)
    : ButtonBase(resource_id, parent, button_size, theme::Color::Elevated) {
    centre_content(*this);
    const float side = static_cast<float>(size) - 2.0f * w;
    // The same side goes into width and height, which makes the button square and, with the radius
    // from style_round, a circle.
    set_width(side, Unit::Dp);
    set_min_width(side, Unit::Dp);
    set_max_width(side, Unit::Dp);
    style_round(*this, side);
    style_round_states();
    add_focus_border(*this, 4.0f * w + static_cast<float>(size));
    icon = get_current_context().create_element<Svg>(this, svg_source);
    icon->set_width(icon_size(size).icon_button_width, Unit::Dp);
    icon->set_color(theme::Color::TextDim);
    set_style(button_style);
}

IconButton::~IconButton() = default;

// The constructor always creates the icon, so no null check is needed here, unlike in PillButton.
void IconButton::show_icon_active(bool active) { icon->set_color(active ? theme::Color::Text : theme::Color::TextDim); }

// PillButton -------------------------------------------------------------------------------------

PillButton::PillButton(ResourceId resource_id, Element* parent, const std::string& text,
                       const std::string& icon_source, ButtonStyle button_style, std::uint32_t button_size)
    : ButtonBase(resource_id, parent, button_size, theme::Color::Text) {
    // Relative like the other buttons, so that the focus border surrounds the pill itself.
    centre_content(*this);
    const float height = static_cast<float>(size) - 2.0f * w;
    // A pill with little or no content is still at least as wide as it is high; longer content
    // widens it.
    set_min_width(height, Unit::Dp);
    set_width_auto();
    const float side = size == 32 ? 6.0f : size == 20 ? 2.0f : 16.0f;
    set_padding_right(side, Unit::Dp);
    set_padding_left(side, Unit::Dp);
    style_round(*this, height);
    style_round_states();
    add_focus_border(*this, height / 2.0f + 4.0f * w);
    const ContextId context = get_current_context();
    // Icon and text are both optional. Without a source the icon pointer stays null, which is why
    // the later uses test it.
    if (!icon_source.empty()) {
        icon = context.create_element<Svg>(this, icon_source);
        icon->set_height(icon_size(size).pill_height, Unit::Dp);
        icon->set_image_color(theme::Color::TextDim);
    }
    if (!text.empty()) {
        Label* label = context.create_element<Label>(this, text, LabelStyle::Large);
        // The gap is only wanted between icon and text; a label on its own stays centred without
        // it.
        if (icon != nullptr) {
            label->set_margin_left(8.0f, Unit::Dp);
        }
    }
    set_style(button_style);
}

PillButton::~PillButton() = default;

// The route taken by set_style: it turns tinting off, so a newly chosen style lets the icon follow
// hover and focus again.
void PillButton::apply_theme_color(theme::Color color, bool basic) { apply_theme_color(color, basic, false); }

void PillButton::apply_theme_color(theme::Color color, bool basic, bool tint) {
    // Remembered because show_icon_active runs on later events and must leave a tinted icon in its
    // colour.
    tint_icon = tint;
    if (tint_icon) {
        set_color(color);
        if (icon != nullptr) {
            icon->set_image_color(color);
        }
    }
    ButtonBase::apply_theme_color(color, basic);
}

void PillButton::show_icon_active(bool active) {
    if (icon != nullptr && !tint_icon) {
        icon->set_image_color(active ? theme::Color::Text : theme::Color::TextDim);
    }
}

}  // namespace vantorui
