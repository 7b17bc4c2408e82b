#pragma once

// The fixed theme every menu draws from: 93 named colours, 8 text presets and the border
// dimensions. Style sheets know the same colours by their names, lower-cased.

#include <cstdint>

namespace vantorui {

// Four bytes red, green, blue, alpha, in that memory order.
struct Color {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 0;

    friend bool operator==(const Color&, const Color&) = default;
};

}  // namespace vantorui

namespace vantorui::theme {

enum class Color : std::uint32_t {
    Background1,
    Background2,
    Background3,
    BGOverlay,
    ModalOverlay,
    BGShadow,
    BGShadow2,
    Text,
    TextActive,
    TextDim,
    TextInactive,
    TextA5,
    TextA20,
    TextA30,
    TextA50,
    TextA80,
    Primary,
    PrimaryL,
    PrimaryD,
    PrimaryA5,
    PrimaryA20,
    PrimaryA30,
    PrimaryA50,
    PrimaryA80,
    Secondary,
    SecondaryL,
    SecondaryD,
    SecondaryA5,
    SecondaryA20,
    SecondaryA30,
    SecondaryA50,
    SecondaryA80,
    Warning,
    WarningL,
    WarningD,
    WarningA5,
    WarningA20,
    WarningA30,
    WarningA50,
    WarningA80,
    Danger,
    DangerL,
    DangerD,
    DangerA5,
    DangerA20,
    DangerA30,
    DangerA50,
    DangerA80,
    Success,
    SuccessL,
    SuccessD,
    SuccessA5,
    SuccessA20,
    SuccessA30,
    SuccessA50,
    SuccessA80,
    Border,
    BorderSoft,
    BorderHard,
    BorderSolid,
    Elevated,
    ElevatedSoft,
    ElevatedBorder,
    ElevatedBorderHard,
    Transparent,
    A,
    AL,
    AD,
    AA5,
    AA20,
    AA30,
    AA50,
    AA80,
    White,
    WhiteA5,
    WhiteA20,
    WhiteA30,
    WhiteA50,
    WhiteA80,
    BW05,
    BW10,
    BW25,
    BW50,
    BW75,
    BW90,
    Player1,
    Player2,
    Player3,
    Player4,
    Player5,
    Player6,
    Player7,
    Player8,
};
inline constexpr std::uint32_t color_count = 93;

enum class Typography : std::uint32_t { Heading1, Heading2, Heading3, Label1, Label2, Label3, Label4, Body };
inline constexpr std::uint32_t typography_count = 8;

// Sizes in dp; weight 400 regular, 700 bold; style 0 normal, any other value italic.
struct TypographyPreset {
    float font_size;
    float line_height;
    float letter_spacing;
    std::uint32_t font_weight;
    std::uint32_t font_style;
};

inline constexpr float border_width = 1.1f;
inline constexpr float border_radius_small = 8.0f;
inline constexpr float border_radius_medium = 12.0f;
inline constexpr float border_radius_large = 16.0f;

// Table lookups by the enumerator's number, valid for the enumerators only; any thread.
const vantorui::Color* get_theme_color(Color color);
const char* get_theme_color_name(Color color);  // the style-sheet name, as written above
const TypographyPreset* get_typography(Typography preset);

}  // namespace vantorui::theme
