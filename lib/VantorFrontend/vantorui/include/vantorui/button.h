#pragma once

// Push buttons: a text button, a round icon button and a pill with an optional icon and text.
// They share one colour scheme (a style picks the theme colour family), one set of state styles
// and one press: a click, from the pointer or from Enter on the focused button, runs the pressed
// callbacks in the order added while the button is enabled. The size (dp) makes the button
// size - 2 x the theme border width tall, border included.

#include <cstdint>
#include <functional>
#include <list>
#include <string>

#include "vantorui/basic_elements.h"

namespace vantorui {

// Other values are stored but colour nothing.
enum class ButtonStyle : std::uint32_t { Primary, Secondary, Tertiary, Success, Warning, Danger, Basic };

class ButtonBase : public Element {
public:
    // The alpha bytes a family's colour takes at rest and while hovered or focused.
    struct Alphas {
        int resting_border;
        int resting_background;
        int active_border;
        int active_background;
    };

    ~ButtonBase() override;

    void process_event(const Event& event) override;

    // Stores the style and recolours the button with its family; may be called at any time.
    void set_style(ButtonStyle style);
    ButtonStyle get_style() const { return style; }
    void add_pressed_callback(std::function<void()> callback);

    // The resting border and background of colour `color`, and the stronger ones of hover and
    // focus; basic: no resting border or background.
    virtual void apply_theme_color(theme::Color color, bool basic);

protected:
    // `neutral` is the family of Tertiary and Basic.
    ButtonBase(ResourceId resource_id, Element* parent, std::uint32_t size, theme::Color neutral);

    virtual void color_disabled_styles(theme::Color, const Alphas&) {}
    // The icon follows focus and hover (and rests when disabled), for the buttons that have one.
    virtual void show_icon_active(bool) {}
    // The state styles of the round buttons: brighter text on hover and focus, faded when disabled.
    void style_round_states();

    ButtonStyle style = ButtonStyle::Primary;
    std::uint32_t size;
    theme::Color neutral;
    Style hover_style{no_resource};
    Style focus_style{no_resource};
    Style disabled_style{no_resource};
    Style hover_disabled_style{no_resource};
    std::list<std::function<void()>> pressed_callbacks;
};

class Button : public ButtonBase {
public:
    // Size 48: a Normal label, 32: Small, any other: Large.
    Button(ResourceId resource_id, Element* parent, const std::string& text, ButtonStyle style, std::uint32_t size);
    ~Button() override;
    std::string_view get_type_name() const override { return "Button"; }
    void set_text(std::string_view text) override;

protected:
    void color_disabled_styles(theme::Color color, const Alphas& alphas) override;

private:
    Label* label = nullptr;
};

class IconButton : public ButtonBase {
public:
    IconButton(ResourceId resource_id, Element* parent, const std::string& svg_source, ButtonStyle style,
               std::uint32_t size);
    ~IconButton() override;
    std::string_view get_type_name() const override { return "IconButton"; }

protected:
    void show_icon_active(bool active) override;

private:
    Svg* icon = nullptr;
};

// An empty text gives no label, an empty icon source no icon.
class PillButton : public ButtonBase {
public:
    PillButton(ResourceId resource_id, Element* parent, const std::string& text, const std::string& icon_source,
               ButtonStyle style, std::uint32_t size);
    ~PillButton() override;
    std::string_view get_type_name() const override { return "PillButton"; }

    void apply_theme_color(theme::Color color, bool basic) override;
    // Tinted: the text and icon keep `color` instead of following hover and focus.
    void apply_theme_color(theme::Color color, bool basic, bool tint_icon);

protected:
    void show_icon_active(bool active) override;

private:
    Svg* icon = nullptr;
    bool tint_icon = false;
};

}  // namespace vantorui
