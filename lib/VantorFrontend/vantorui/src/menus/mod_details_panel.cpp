/*
 * Shows one mod in a panel: a header with thumbnail, title and version, a scrolling body with
 * authors and description, and a footer with the enable toggle, a note and the configure button.
 * The constructor builds the elements once, and set_mod_details() refills them for each mod shown.
 * The panel decides nothing about mods itself: the caller passes in what is enabled or locked, and
 * user actions go out through two callbacks that may be unset.
 */
#include "vantorui/mod_details_panel.h"

#include "vantor/mods.h"
#include "vantorui/button.h"
#include "vantorui/toggle.h"

namespace vantorui {

namespace {

// The keywords of the style setters as plain numbers. They have to match what the setters take,
// since the compiler cannot tell one keyword from another.
constexpr std::uint32_t display_none = 0;
constexpr std::uint32_t display_block = 1;
constexpr std::uint32_t display_flex = 5;
constexpr std::uint32_t direction_row = 0;
constexpr std::uint32_t direction_column = 1;
constexpr std::uint32_t justify_flex_start = 0;
constexpr std::uint32_t justify_space_between = 3;
constexpr std::uint32_t justify_space_evenly = 5;
constexpr std::uint32_t align_center = 2;
constexpr std::uint32_t text_align_left = 0;

}  // namespace

std::string authors_text(const std::vector<std::string>& authors) {
    std::string text = "Authors:";
    for (std::size_t i = 0; i < authors.size(); ++i) {
        // The first name follows the colon after a space and later ones after a comma: A and B
        // give "Authors: A, B". An empty list leaves "Authors:" alone.
        text += i == 0 ? " " : ", ";
        text += authors[i];
    }
    return text;
}

// Children are created in the open context, and the order of creation is their order in the
// column: header, body, footer.
ModDetailsPanel::ModDetailsPanel(ResourceId resource_id, Element* parent) : Element(resource_id, parent) {
    const ContextId context = get_current_context();
    set_flex(1.0f, 1.0f, 200.0f, Unit::Percent);
    set_height(100.0f, Unit::Percent);
    set_display(display_flex);
    set_flex_direction(direction_column);
    set_background_color(theme::Color::BGOverlay);

    header = context.create_element<Container>(this, direction_row, justify_flex_start);
    // Header and footer neither grow nor shrink, so a long description does not squeeze them; it
    // scrolls in the body between them.
    header->set_flex(0.0f, 0.0f);
    header->set_padding(16.0f, Unit::Dp);
    header->set_gap(16.0f, Unit::Dp);
    header->set_background_color(theme::Color::BGShadow);
    header->set_border_bottom_width(theme::border_width, Unit::Dp);
    header->set_border_bottom_color(theme::Color::BorderSoft);

    thumbnail_box = context.create_element<Container>(header, direction_column, justify_space_evenly);
    thumbnail_box->set_flex(0.0f, 0.0f);
    // Has no picture until set_mod_details() gives it a source. The fixed size and the background
    // keep its place in the header meanwhile.
    thumbnail = context.create_element<Image>(thumbnail_box, "");
    thumbnail->set_width(100.0f, Unit::Dp);
    thumbnail->set_height(100.0f, Unit::Dp);
    thumbnail->set_background_color(theme::Color::BGOverlay);

    title_box = context.create_element<Container>(header, direction_column, justify_space_evenly);
    title_box->set_flex(1.0f, 1.0f, 100.0f, Unit::Percent);
    title_box->set_text_align(text_align_left);
    title_label = context.create_element<Label>(title_box, LabelStyle::Header);
    version_label = context.create_element<Label>(title_box, LabelStyle::Large);

    body = context.create_element<ScrollContainer>(this, ScrollDirection::Vertical);
    body->set_text_align(text_align_left);
    body->set_padding(16.0f, Unit::Dp);
    authors_label = context.create_element<Label>(body, LabelStyle::Large);
    authors_label->set_margin_bottom(16.0f, Unit::Dp);
    description_label = context.create_element<Label>(body, LabelStyle::Large);

    footer = context.create_element<Container>(this, direction_row, justify_space_between);
    footer->set_as_nav_container(NavContainerType::Horizontal);
    footer->set_flex(0.0f, 0.0f);
    footer->set_padding(16.0f, Unit::Dp);
    footer->set_border_top_width(theme::border_width, Unit::Dp);
    footer->set_border_top_color(theme::Color::BorderSoft);
    footer->set_background_color(theme::Color::BGShadow);

    toggle_box = context.create_element<Container>(footer, direction_row, justify_flex_start);
    toggle_box->set_align_items(align_center);
    toggle_box->set_gap(16.0f, Unit::Dp);
    enable_toggle = context.create_element<Toggle>(toggle_box, true);
    // Set before the callback is added, so this first state is not reported as a change made by
    // the user.
    enable_toggle->set_checked(true);
    enable_toggle->add_checked_callback([this](bool checked) {
        // The member is looked up at each change and not captured, so the owner may set or replace
        // it after the panel is built. The configure button below works the same way.
        if (mod_toggled_callback) {
            mod_toggled_callback(checked);
        }
    });
    note_label = context.create_element<Label>(toggle_box, "", LabelStyle::Small);
    note_label->set_color(theme::Color::Primary);

    configure_button = context.create_element<Button>(footer, "Configure", ButtonStyle::Secondary, 72u);
    configure_button->add_pressed_callback([this] {
        if (configure_pressed_callback) {
            configure_pressed_callback();
        }
    });
}

ModDetailsPanel::~ModDetailsPanel() = default;

void ModDetailsPanel::set_mod_details(const vantor::mods::ModDetails& shown, const std::string& thumbnail_source,
                                      bool enabled, bool toggle_enabled, bool show_note, bool configure_enabled,
                                      std::int32_t block_reason) {
    // The panel keeps its own copy and fills the labels from it, so it does not depend on the
    // caller's object afterwards.
    details = shown;
    thumbnail->set_src(thumbnail_source);
    title_label->set_text(details.display_name);
    version_label->set_text(details.version.to_string());
    authors_label->set_text(authors_text(details.authors));
    description_label->set_text(details.description);
    // State and lock are separate: a mod can be shown as on while the user may not switch it off.
    enable_toggle->set_checked(enabled);
    enable_toggle->set_enabled(toggle_enabled);
    configure_button->set_enabled(configure_enabled);
    note_label->set_display(show_note ? display_block : display_none);
    // The reason counts only when the note is shown. With show_note set, a block_reason of 0 gives
    // the sentence about a mod that requires this one, and any other number is turned into its own
    // text. A hidden note keeps its old text, which is replaced before it is seen again.
    if (show_note) {
        note_label->set_text(block_reason != 0 ? vantor::mods::describe_mod_block_reason(block_reason)
                                               : "A currently enabled mod requires this mod");
    }
}

// Locks the toggle without changing whether it is checked. The lock lasts until the next
// set_mod_details(), which sets it anew from its toggle_enabled argument.
void ModDetailsPanel::disable_toggle() { enable_toggle->set_enabled(false); }

}  // namespace vantorui
