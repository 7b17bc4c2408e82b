/*
 * Holds the palette and the text presets as compile-time tables and returns entries by enum value.
 * Each lookup casts the enum straight to an index, so the order of the rows must follow the enum
 * order, and a value at or past the table size must not be passed in. The pointers returned refer
 * to constant static data and stay valid for the whole run.
 */
#include "vantorui/theme.h"

#include <array>

namespace vantorui::theme {

namespace {

// Splits a packed colour into bytes; each cast keeps the low eight bits of the shifted value. For
// 0x1D5DE2 the shift by 16 gives 0x1D, the shift by 8 gives 0x1D5D, cut to 0x5D, and the last byte
// is 0xE2. Alpha is passed separately, with 0xFF opaque.
constexpr vantorui::Color rgb(std::uint32_t rrggbb, std::uint8_t alpha) {
    return {static_cast<std::uint8_t>(rrggbb >> 16), static_cast<std::uint8_t>(rrggbb >> 8),
            static_cast<std::uint8_t>(rrggbb), alpha};
}

// The translucent variants of a family share its base colour; the suffix fixes the alpha.
constexpr std::uint8_t a5 = 0x0D, a20 = 0x33, a30 = 0x4D, a50 = 0x80, a80 = 0xCC;

// The name sits beside its colour so that one index serves both lookups and the two cannot drift
// apart.
struct NamedColor {
    const char* name;
    vantorui::Color color;
};

// Rows are found by position, not by name, so a new colour needs the same place here as in the
// enum and a matching color_count. Too many rows fail to compile; too few leave zeroed entries
// with a null name at the end.
constexpr std::array<NamedColor, color_count> colors{{
    {"Background1", rgb(0x020712, 0xFF)},
    {"Background2", rgb(0x070F22, 0xFF)},
    {"Background3", rgb(0x121826, 0xFF)},
    {"BGOverlay", rgb(0xB6C2DD, 0x1A)},
    {"ModalOverlay", rgb(0x020712, 0xE5)},
    {"BGShadow", rgb(0x000000, 0x59)},
    {"BGShadow2", rgb(0x020712, 0xB8)},
    {"Text", rgb(0xF2F2F2, 0xFF)},
    {"TextActive", rgb(0xF5F5F5, 0xFF)},
    {"TextDim", rgb(0xCCCCCC, 0xFF)},
    {"TextInactive", rgb(0xFFFFFF, 0x99)},
    {"TextA5", rgb(0xF2F2F2, a5)},
    {"TextA20", rgb(0xF2F2F2, a20)},
    {"TextA30", rgb(0xF2F2F2, a30)},
    {"TextA50", rgb(0xF2F2F2, a50)},
    {"TextA80", rgb(0xF2F2F2, a80)},
    {"Primary", rgb(0x1D5DE2, 0xFF)},
    {"PrimaryL", rgb(0xA7BFF1, 0xFF)},
    {"PrimaryD", rgb(0x002675, 0xFF)},
    {"PrimaryA5", rgb(0x1D5DE2, a5)},
    {"PrimaryA20", rgb(0x1D5DE2, a20)},
    {"PrimaryA30", rgb(0x1D5DE2, a30)},
    {"PrimaryA50", rgb(0x1D5DE2, a50)},
    {"PrimaryA80", rgb(0x1D5DE2, a80)},
    {"Secondary", rgb(0xF79E08, 0xFF)},
    {"SecondaryL", rgb(0xFFD794, 0xFF)},
    {"SecondaryD", rgb(0xE08D00, 0xFF)},
    {"SecondaryA5", rgb(0xF79E08, a5)},
    {"SecondaryA20", rgb(0xF79E08, a20)},
    {"SecondaryA30", rgb(0xF79E08, a30)},
    {"SecondaryA50", rgb(0xF79E08, a50)},
    {"SecondaryA80", rgb(0xF79E08, a80)},
    {"Warning", rgb(0xFFFE00, 0xFF)},
    {"WarningL", rgb(0xFFFE8F, 0xFF)},
    {"WarningD", rgb(0xC5A302, 0xFF)},
    {"WarningA5", rgb(0xFFFE00, a5)},
    {"WarningA20", rgb(0xFFFE00, a20)},
    {"WarningA30", rgb(0xFFFE00, a30)},
    {"WarningA50", rgb(0xFFFE00, a50)},
    {"WarningA80", rgb(0xFFFE00, a80)},
    {"Danger", rgb(0xFF351F, 0xFF)},
    {"DangerL", rgb(0xFF958A, 0xFF)},
    {"DangerD", rgb(0xA31000, 0xFF)},
    {"DangerA5", rgb(0xFF351F, a5)},
    {"DangerA20", rgb(0xFF351F, a20)},
    {"DangerA30", rgb(0xFF351F, a30)},
    {"DangerA50", rgb(0xFF351F, a50)},
    {"DangerA80", rgb(0xFF351F, a80)},
    {"Success", rgb(0x28EE20, 0xFF)},
    {"SuccessL", rgb(0x9BF797, 0xFF)},
    {"SuccessD", rgb(0x129D0C, 0xFF)},
    {"SuccessA5", rgb(0x28EE20, a5)},
    {"SuccessA20", rgb(0x28EE20, a20)},
    {"SuccessA30", rgb(0x28EE20, a30)},
    {"SuccessA50", rgb(0x28EE20, a50)},
    {"SuccessA80", rgb(0x28EE20, a80)},
    {"Border", rgb(0xFFFFFF, 0x33)},
    {"BorderSoft", rgb(0xFFFFFF, 0x1A)},
    {"BorderHard", rgb(0xFFFFFF, 0x4D)},
    {"BorderSolid", rgb(0xFFFFFF, 0x99)},
    {"Elevated", rgb(0xB6C2DD, 0x1A)},
    {"ElevatedSoft", rgb(0xB6C2DD, 0x0D)},
    {"ElevatedBorder", rgb(0xB6C2DD, 0xCC)},
    {"ElevatedBorderHard", rgb(0xB6C2DD, 0xFF)},
    {"Transparent", rgb(0x000000, 0x00)},
    {"A", rgb(0x3333FF, 0xFF)},
    {"AL", rgb(0xB2B2FF, 0xFF)},
    {"AD", rgb(0x2020AC, 0xFF)},
    {"AA5", rgb(0x3333FF, a5)},
    {"AA20", rgb(0x3333FF, a20)},
    {"AA30", rgb(0x3333FF, a30)},
    {"AA50", rgb(0x3333FF, a50)},
    {"AA80", rgb(0x3333FF, a80)},
    {"White", rgb(0xFFFFFF, 0xFF)},
    {"WhiteA5", rgb(0xFFFFFF, a5)},
    {"WhiteA20", rgb(0xFFFFFF, a20)},
    {"WhiteA30", rgb(0xFFFFFF, a30)},
    {"WhiteA50", rgb(0xFFFFFF, a50)},
    {"WhiteA80", rgb(0xFFFFFF, a80)},
    {"BW05", rgb(0x0D0D0D, 0xFF)},
    {"BW10", rgb(0x1A1A1A, 0xFF)},
    {"BW25", rgb(0x404040, 0xFF)},
    {"BW50", rgb(0x808080, 0xFF)},
    {"BW75", rgb(0xBFBFBF, 0xFF)},
    {"BW90", rgb(0xE5E5E5, 0xFF)},
    {"Player1", rgb(0x00B9FD, 0xFF)},
    {"Player2", rgb(0xFD4C00, 0xFF)},
    {"Player3", rgb(0xFDC200, 0xFF)},
    {"Player4", rgb(0x93FD00, 0xFF)},
    {"Player5", rgb(0x00FDA4, 0xFF)},
    {"Player6", rgb(0xFD00BD, 0xFF)},
    {"Player7", rgb(0x8C4AFF, 0xFF)},
    {"Player8", rgb(0xFFBA76, 0xFF)},
}};

// Indexed by Typography in the order of the row comments. In each row the first two values are
// equal, and the third is a fixed share of the first: 0.07 for the headings (68 * 0.07 = 4.76),
// 0.11 for Label1 and Label2, 0.14 for Label3 and Label4, and zero for Body.
constexpr std::array<TypographyPreset, typography_count> presets{{
    {68.0f, 68.0f, 4.76f, 700, 0},  // Heading1
    {52.0f, 52.0f, 3.64f, 700, 0},  // Heading2
    {36.0f, 36.0f, 2.52f, 700, 0},  // Heading3
    {36.0f, 36.0f, 3.96f, 700, 0},  // Label1
    {28.0f, 28.0f, 3.08f, 700, 0},  // Label2
    {20.0f, 20.0f, 2.8f, 700, 0},   // Label3
    {18.0f, 18.0f, 2.52f, 400, 0},  // Label4
    {20.0f, 20.0f, 0.0f, 400, 0},   // Body
}};

}  // namespace

const vantorui::Color* get_theme_color(Color color) { return &colors[static_cast<std::uint32_t>(color)].color; }

// The string is the literal from the table, so the caller must not free it.
const char* get_theme_color_name(Color color) { return colors[static_cast<std::uint32_t>(color)].name; }

const TypographyPreset* get_typography(Typography preset) { return &presets[static_cast<std::uint32_t>(preset)]; }

}  // namespace vantorui::theme
