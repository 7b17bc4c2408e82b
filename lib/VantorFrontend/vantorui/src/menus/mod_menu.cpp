/*
 * Runs the mods page: a list that can be reordered by dragging, a details panel for the selected
 * mod, a footer to install, rescan and open the folder, and a dialog for one mod's options. What
 * is known about mods comes from mod_menu_services(), and mod_details, entry_buttons and
 * entry_spacers share one index, so they are rebuilt together. Code elsewhere reaches the menu
 * through a global pointer, under the configuration modal's context, and its refreshes wait for
 * the next Update event. update_game_mod_id() has to run before a menu is created, as the
 * constructor throws on an empty id.
 */
#include "vantorui/mod_menu.h"

#include <cmath>
#include <list>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>

#include "vantordoc/document.h"
#include "vantorui/button.h"
#include "vantorui/config_menu.h"
#include "vantorui/dropped_files.h"
#include "vantorui/file_dialog.h"
#include "vantorui/mod_details_panel.h"
#include "vantorui/mod_entries.h"
#include "vantorui/mod_services.h"
#include "vantorui/modal.h"
#include "vantorui/options_page.h"
#include "vantorui/prompt.h"
#include "vantorui/ui_state.h"

namespace vantorui {

namespace {

constexpr std::uint32_t display_none = 0;
constexpr std::uint32_t display_block = 1;
constexpr std::uint32_t display_flex = 5;
constexpr std::uint32_t position_absolute = 0;
constexpr std::uint32_t position_relative = 1;
constexpr std::uint32_t direction_row = 0;
constexpr std::uint32_t direction_column = 1;
constexpr std::uint32_t justify_flex_start = 0;
constexpr std::uint32_t justify_center = 2;
constexpr std::uint32_t justify_space_between = 3;
constexpr std::uint32_t align_center = 2;
// The height of an entry: a 120 dp thumbnail with 4 dp of padding above and below it. An open gap
// thus takes the room of the entry that was lifted out.
constexpr float gap_height = 128.0f;
constexpr int gap_alpha = 63;

std::string game_mod_id;
// Set and cleared under the configuration modal's context, whose pages the menu is one of.
ModMenu* mod_menu = nullptr;
// Under the same context: a rescan asked for while no menu existed (a drop before the tab was
// built, an installation finished after it was left), which the next menu makes, so that what was
// installed meanwhile is listed.
bool rescan_pending = false;
// Made by the first menu and shared by later ones, so it outlives any single ModMenu until
// release_mod_menu() forgets it.
Modal* mod_config_modal = nullptr;

bool enabled_or_auto(const std::string& mod_id) {
    const ModMenuServices& services = mod_menu_services();
    return services.is_mod_enabled(mod_id) || services.is_mod_auto_enabled(mod_id);
}

void show_gap(ModEntrySpacer& spacer, bool shown) {
    if (shown) {
        spacer.set_border_color(theme::Color::PrimaryL);
        spacer.set_background_color(theme::Color::PrimaryL, gap_alpha);
    } else {
        spacer.set_border_color(theme::Color::Transparent);
        spacer.set_background_color(theme::Color::Transparent);
    }
}

// Switches the mod's texture pack when the option is the one that does; whether it is.
bool apply_texture_pack_option_of(const std::string* mod_id, const vantor::config::ConfigOption& option,
                                  const vantor::config::ConfigValue& value) {
    const ModMenuServices& services = mod_menu_services();
    // The service is optional and may be unset; then no option counts as the texture pack's.
    if (!services.is_texture_pack_option || !services.is_texture_pack_option(option)) {
        return false;
    }
    // Stays empty when the value doesn't hold the type the option declares. Nothing is switched
    // then, nor without a mod, yet the result is still true: it tells what kind of option this is,
    // not whether anything changed.
    std::optional<bool> on;
    if (const bool* flag = std::get_if<bool>(&value); flag != nullptr && option.type == vantor::config::ConfigOptionType::Bool) {
        on = *flag;
    } else if (const std::uint32_t* choice = std::get_if<std::uint32_t>(&value);
               choice != nullptr && option.type == vantor::config::ConfigOptionType::Enum) {
        // For an enum the first choice, 0, means off and any other means on, so both 1 and 2
        // enable the pack.
        on = *choice != 0;
    }
    if (on && mod_id != nullptr) {
        (*on ? services.enable_texture_pack : services.disable_texture_pack)(*mod_id);
    }
    return true;
}

// The dialog closed on the mod's configuration: its edits take effect and are saved, and its
// texture pack follows its option. A mod without a configuration has nothing to apply.
void mod_config_closed(const std::string& mod_id) {
    vantor::config::Config* config = mod_menu_services().get_mod_config(mod_id);
    if (config != nullptr) {
        config->apply_changes();
    }
    // The dialog may outlast the menu, so the menu is looked up afresh, under its own context,
    // before focus goes back to the button that opened the dialog. The scope ends before the
    // texture pack is touched.
    if (config::has_config_modal()) {
        const ContextScope scope{config::get_config_modal_context()};
        if (mod_menu != nullptr) {
            mod_menu->get_details_panel()->get_configure_button()->focus();
        }
    }
    if (config == nullptr) {
        return;
    }
    // Runs after apply_changes(), so the values read are those just applied. The search ends at
    // the first texture pack option; later ones are not looked at.
    for (const vantor::config::ConfigOption& option : config->get_schema().options) {
        if (apply_texture_pack_option_of(&mod_id, option, config->get_option_value(option.id))) {
            break;
        }
    }
}

}  // namespace

// The one key for a mod's thumbnail: the bytes are queued, shown and released under it, so the
// three must agree. A mod with the id "abc" gets "?/mods/abc/thumb".
std::string mod_thumbnail_name(const vantor::mods::ModDetails& mod) { return "?/mods/" + mod.mod_id + "/thumb"; }

// Menu -------------------------------------------------------------------------------------------

ModMenu::ModMenu(ResourceId resource_id, Element* parent) : Element(resource_id, parent), game_mod_id(get_game_mod_id()) {
    if (game_mod_id.empty()) {
        throw std::runtime_error("ModMenu created before game mod ID was set. call update_game_mod_id() first.");
    }
    mod_menu = this;
    const ContextId context = get_current_context();
    set_display(display_flex);
    // Makes the menu the reference for drag_view, which is positioned absolutely; mod_dragged()
    // therefore subtracts the menu's own top from screen positions.
    set_position(position_relative);
    set_flex(1.0f, 1.0f, 100.0f, Unit::Percent);
    set_flex_direction(direction_column);
    set_align_items(align_center);
    set_justify_content(justify_flex_start);
    set_width(100.0f, Unit::Percent);
    set_height(100.0f, Unit::Percent);

    body = context.create_element<Container>(this, direction_row, justify_flex_start);
    body->set_as_nav_container(NavContainerType::Horizontal);
    body->set_flex(1.0f, 1.0f, 100.0f, Unit::Percent);
    body->set_width(100.0f, Unit::Percent);
    body->set_height(100.0f, Unit::Percent);

    list_container = context.create_element<Container>(body, direction_column, justify_center);
    list_container->set_as_nav_container(NavContainerType::Vertical);
    list_container->set_as_primary_focus(true);
    list_container->set_display(display_block);
    list_container->set_flex_basis(100.0f, Unit::Percent);
    list_container->set_align_items(align_center);
    list_container->set_height(100.0f, Unit::Percent);
    list_container->set_background_color(theme::Color::BGShadow);
    list_container->set_border_bottom_left_radius(16.0f, Unit::Dp);
    list_scroll_container = context.create_element<ScrollContainer>(list_container, ScrollDirection::Vertical);

    details_panel = context.create_element<ModDetailsPanel>(body);
    details_panel->set_mod_toggled_callback([this](bool enabled) { mod_toggled(enabled); });
    details_panel->set_configure_pressed_callback([this] { mod_configure_requested(); });

    // Takes the place of the body while there are no mods. The blank elements before and after the
    // label let space-between put the label in the middle.
    empty_container = context.create_element<Container>(this, direction_column, justify_space_between);
    empty_container->set_flex(1.0f, 1.0f, 100.0f, Unit::Percent);
    empty_container->set_display(display_none);
    context.create_element<Element>(empty_container);
    context.create_element<Label>(empty_container, "You have no mods. Go get some!", LabelStyle::Header);
    context.create_element<Element>(empty_container);

    footer = context.create_element<Container>(this, direction_row, justify_flex_start);
    footer->set_as_nav_container(NavContainerType::Horizontal);
    footer->set_width(100.0f, Unit::Percent);
    footer->set_align_items(align_center);
    footer->set_background_color(theme::Color::BGShadow);
    footer->set_border_top_width(theme::border_width, Unit::Dp);
    footer->set_border_top_color(theme::Color::BorderSoft);
    footer->set_padding(20.0f, Unit::Dp);
    footer->set_gap(20.0f, Unit::Dp);
    footer->set_border_bottom_left_radius(16.0f, Unit::Dp);
    footer->set_border_bottom_right_radius(16.0f, Unit::Dp);
    install_button = context.create_element<Button>(footer, "Install Mods", ButtonStyle::Primary, 72u);
    install_button->add_pressed_callback([this] { open_install_dialog(); });
    // An empty element that grows, pushing the refresh and folder buttons to the right end of the
    // footer.
    context.create_element<Element>(footer)->set_flex(1.0f, 0.0f);
    refresh_button = context.create_element<IconButton>(footer, "icons/Reset.svg", ButtonStyle::Secondary, 72u);
    refresh_button->add_pressed_callback([this] { refresh_mod_list(true); });
    folder_button = context.create_element<Button>(footer, "Open Mods Folder", ButtonStyle::Tertiary, 72u);
    folder_button->add_pressed_callback([] { open_mods_folder(); });

    // The copy of an entry that follows the pointer during a drag. It belongs to the menu and not
    // to the list, so scrolling the list doesn't move it, and it stays hidden between drags.
    drag_view = context.create_element<ModEntryView>(this);
    drag_view->set_display(display_none);
    drag_view->set_position(position_absolute);
    drag_view->set_style_enabled("checked", true);

    // The dialog lives in a context of its own, which may not be made with another one open.
    if (mod_config_modal == nullptr) {
        const ContextStepOut step_out;
        mod_config_modal = create_modal(ModalType::Default);
    }

    // Takes a rescan left over from a time without a menu and clears it in one go, so that it is
    // made once. This call also builds the first list.
    refresh_mod_list(std::exchange(rescan_pending, false));
}

ModMenu::~ModMenu() {
    // A newer menu may have registered itself before this one goes; its pointer must stay.
    if (mod_menu == this) {
        mod_menu = nullptr;
    }
}

void ModMenu::refresh_mod_list(bool rescan) {
    // Thumbnail names depend on the mod id alone, so the old images are released before
    // create_mod_list() queues bytes under the same names.
    for (const std::string& name : loaded_thumbnails) {
        release_image(name);
    }
    const ModMenuServices& services = mod_menu_services();
    // Once the game has started the mods are not scanned again; the list is still rebuilt from
    // what the services already know.
    if (rescan && !services.is_game_started()) {
        services.refresh_mods();
    }
    mod_details = services.get_mod_details(game_mod_id);
    create_mod_list();
}

void ModMenu::create_mod_list() {
    const ContextId context = get_current_context();
    // The buttons and spacers are children of the scroll container, so the vectors pointing to
    // them are emptied along with it.
    list_scroll_container->clear_children();
    entry_buttons.clear();
    entry_spacers.clear();
    // The old entries are gone: nothing is selected until the new list selects.
    selected_index = -1;
    const ModMenuServices& services = mod_menu_services();
    for (std::uint32_t i = 0; i < mod_details.size(); ++i) {
        const vantor::mods::ModDetails& mod = mod_details[i];
        const std::string name = mod_thumbnail_name(mod);
        const std::vector<std::uint8_t> thumbnail = services.get_mod_thumbnail(mod.mod_id);
        // Without a thumbnail no image is queued and no name is kept for release; the entry is
        // made all the same.
        if (!thumbnail.empty()) {
            queue_image_from_bytes_file(name, thumbnail);
            loaded_thumbnails.insert(name);
        }
        // A spacer precedes each button, and two more follow the last. With three mods the
        // children are s0 b0 s1 b1 s2 b2 s3 s4: s0 to s3 are the places where a gap can open, and
        // s4 is only extra room at the bottom during a drag.
        entry_spacers.push_back(context.create_element<ModEntrySpacer>(list_scroll_container));
        auto* button = context.create_element<ModEntryButton>(list_scroll_container, i);
        button->set_selected_callback([this](std::uint32_t index) { mod_selected(static_cast<int>(index)); });
        button->set_drag_callback([this](std::uint32_t index, EventDrag drag) { mod_dragged(index, drag); });
        fill_entry(*button->get_view(), mod);
        entry_buttons.push_back(button);
    }
    for (int i = 0; i < 2; ++i) {
        entry_spacers.push_back(context.create_element<ModEntrySpacer>(list_scroll_container));
    }
    // Sized here so that the start of a drag can write the positions by index.
    entry_positions.resize(entry_buttons.size());
    if (mod_details.empty()) {
        body->set_display(display_none);
        empty_container->set_display(display_flex);
    } else {
        body->set_display(display_flex);
        empty_container->set_display(display_none);
        // Comes last because it needs the details and the buttons in place. Any rebuild thus puts
        // the selection back on the first mod.
        mod_selected(0);
    }
}

void ModMenu::fill_entry(ModEntryView& view, const vantor::mods::ModDetails& mod) const {
    view.get_name_label()->set_text(mod.display_name);
    view.get_description_label()->set_text(mod.short_description);
    view.get_thumbnail_image()->set_src(mod_thumbnail_name(mod));
    // A mod that is off is drawn at half opacity; one enabled automatically counts as on. The
    // list's entries and the dragged copy are both filled here, so they look alike.
    view.set_opacity(enabled_or_auto(mod.mod_id) ? 1.0f : 0.5f);
}

void ModMenu::mod_selected(int index) {
    // The old entry is unmarked before the new one is marked, so selecting the same index again
    // leaves it checked. The range test covers an index that no longer fits the list.
    if (selected_index >= 0 && static_cast<std::size_t>(selected_index) < entry_buttons.size()) {
        ModEntryButton* previous = entry_buttons[static_cast<std::size_t>(selected_index)];
        previous->get_view()->set_style_enabled("checked", false);
        previous->set_as_primary_focus(false);
    }
    selected_index = index;
    if (index < 0 || static_cast<std::size_t>(index) >= entry_buttons.size()) {
        selected_index = -1;
        return;
    }
    const ModMenuServices& services = mod_menu_services();
    const vantor::mods::ModDetails& mod = mod_details[static_cast<std::size_t>(index)];
    const bool auto_enabled = services.is_mod_auto_enabled(mod.mod_id);
    const bool enabled = services.is_mod_enabled(mod.mod_id) || auto_enabled;
    // Locked means that the user has no say: the mod was enabled automatically or its version is
    // blocked. An unlocked mod that isn't runtime toggleable can be switched before the game
    // starts but not after; a runtime toggleable one can be switched at both times.
    const bool locked = auto_enabled || services.is_mod_version_blocked(mod.mod_id, mod.version);
    const bool toggle_allowed = !locked && (mod.runtime_toggleable || !services.is_game_started());
    const bool has_config = !services.get_mod_config_schema(mod.mod_id).options.empty();
    details_panel->set_mod_details(mod, mod_thumbnail_name(mod), enabled, toggle_allowed, locked, has_config,
                                   services.get_mod_block_reason(mod.mod_id));
    ModEntryButton* button = entry_buttons[static_cast<std::size_t>(index)];
    button->get_view()->set_style_enabled("checked", true);
    button->set_as_primary_focus(true);
}

void ModMenu::mod_toggled(bool enabled) {
    if (selected_index < 0) {
        return;
    }
    const ModMenuServices& services = mod_menu_services();
    services.set_mod_enabled(mod_details[static_cast<std::size_t>(selected_index)].mod_id, enabled);
    // Mods it needs may have been switched with it.
    for (std::size_t i = 0; i < entry_buttons.size(); ++i) {
        entry_buttons[i]->get_view()->set_opacity(enabled_or_auto(mod_details[i].mod_id) ? 1.0f : 0.5f);
    }
}

void ModMenu::process_event(const Event& event) {
    if (event.type != EventType::Update) {
        return;
    }
    // The refresh replaces the list and the selection, so it comes before the checks below, which
    // index mod_details with selected_index.
    if (refresh_requested) {
        refresh_mod_list(rescan_requested);
        refresh_requested = false;
        rescan_requested = false;
    }
    const ModMenuServices& services = mod_menu_services();
    const bool game_started = services.is_game_started();
    if (game_started) {
        install_button->set_enabled(false);
        refresh_button->set_enabled(false);
    }
    // The mod may have become locked, or the game may have started, since it was selected. This
    // only takes the toggle away; mod_selected() is where it is allowed again.
    if (selected_index >= 0) {
        const vantor::mods::ModDetails& mod = mod_details[static_cast<std::size_t>(selected_index)];
        if (services.is_mod_auto_enabled(mod.mod_id) || services.is_mod_version_blocked(mod.mod_id, mod.version) ||
            (!mod.runtime_toggleable && game_started)) {
            details_panel->disable_toggle();
        }
    }
}

ModEntrySpacer* ModMenu::gap_spacer(std::uint32_t dragged) const {
    // The dragged button is hidden, so a target below its old place means the gap after that
    // entry. With entry 1 dragged, target 0 uses spacer 0, target 1 uses spacer 1 and target 2
    // uses spacer 3. The highest result is the spacer right after the last button, so the tail
    // spacer is never a gap.
    return entry_spacers[drag_target_index > dragged ? drag_target_index + 1 : drag_target_index];
}

void ModMenu::mod_dragged(std::uint32_t index, EventDrag drag) {
    ModEntryButton* button = entry_buttons.at(index);
    switch (drag.phase) {
        case DragPhase::Start: {
            const float top = get_absolute_top();
            // Measured before the button is hidden, which would shift the entries below it. The
            // positions then stay fixed for the whole drag, so gaps opening and closing don't move
            // the targets under the pointer.
            for (std::size_t i = 0; i < entry_buttons.size(); ++i) {
                entry_positions[i] = entry_buttons[i]->get_offset_top();
            }
            const float width = button->get_client_width();
            const float height = button->get_client_height();
            const float button_top = button->get_absolute_top();
            button->set_display(display_none);
            // Ends the pulse of the hidden entry, whose view would otherwise go on queueing
            // updates.
            button->get_view()->set_style_enabled("focus", false);
            button->get_view()->queue_update();

            drag_view->set_display(display_flex);
            fill_entry(*drag_view, mod_details[index]);
            drag_view->set_left(0.0f, Unit::Px);
            // From here on the copy is placed and sized in pixels, from what was measured on the
            // real entry, so it appears exactly over it.
            drag_view->set_top(button_top - top, Unit::Px);
            drag_view->set_width(width, Unit::Px);
            drag_view->set_height(height, Unit::Px);

            drag_start_y = drag.y;
            drag_start_top = button_top;
            drag_target_index = index;
            // Opened without animation, because the button disappears at the same moment and the
            // entries below must not jump up.
            entry_spacers[index]->set_height_at_once(gap_height);
            show_gap(*entry_spacers[index], true);
            // The tail adds room below the last entry while the drag lasts.
            entry_spacers.back()->set_height_at_once(gap_height);
            break;
        }
        case DragPhase::Move: {
            const float top = get_absolute_top();
            const float scroll = list_scroll_container->get_scroll_top();
            // The distance is taken from the start of the drag and not from the last move, so
            // errors don't add up.
            const float dy = drag.y - drag_start_y;
            drag_view->set_left(0.0f, Unit::Px);
            drag_view->set_top(drag_start_top + dy - top, Unit::Px);
            if (entry_positions.empty()) {
                break;
            }
            // The first position nearest from the top.
            const float y = scroll + drag_start_top + dy - top;
            std::uint32_t k = 0;
            while (k + 1 < entry_positions.size() &&
                   std::fabs(y - entry_positions[k + 1]) < std::fabs(y - entry_positions[k])) {
                ++k;
            }
            if (k == drag_target_index) {
                break;
            }
            // gap_spacer() reads drag_target_index, so the old gap has to be fetched before the
            // index changes and the new one after.
            ModEntrySpacer* old_gap = gap_spacer(index);
            old_gap->set_target_height(0.0f);
            show_gap(*old_gap, false);
            drag_target_index = k;
            ModEntrySpacer* new_gap = gap_spacer(index);
            new_gap->set_target_height(gap_height);
            // Lets a long list scroll along when the gap opens near its edge or beyond it.
            new_gap->scroll_into_view(true);
            show_gap(*new_gap, true);
            break;
        }
        case DragPhase::End: {
            button->set_display(display_block);
            button->get_view()->set_style_enabled("checked", false);
            button->set_as_primary_focus(false);
            ModEntrySpacer* gap = gap_spacer(index);
            // Closed at once, since the button is visible again and fills the room itself. A gap
            // left earlier in the drag finishes closing by its own updates.
            gap->set_height_at_once(0.0f);
            show_gap(*gap, false);
            drag_view->set_display(display_none);

            const ModMenuServices& services = mod_menu_services();
            // The id is read from the old order, before mod_details is replaced by the one the
            // services now report.
            services.set_mod_position(game_mod_id, mod_details[index].mod_id, drag_target_index);
            mod_details = services.get_mod_details(game_mod_id);
            // A list that changed length meanwhile is rebuilt; else the entries keep their places.
            if (mod_details.size() != entry_buttons.size()) {
                // The rebuild makes new buttons and spacers, so button and gap must not be used
                // after it; the new tail starts at height zero.
                create_mod_list();
                break;
            }
            // The buttons stay and their contents move. If A, B, C becomes B, C, A after dragging
            // A to the end, button 0 now shows B, button 2 shows A, and button 2 is the one
            // selected.
            for (std::size_t i = 0; i < entry_buttons.size(); ++i) {
                fill_entry(*entry_buttons[i]->get_view(), mod_details[i]);
            }
            mod_selected(static_cast<int>(drag_target_index));
            // For the last place the view goes down to the tail spacer, which is therefore
            // collapsed only after the scrolling.
            if (drag_target_index + 1 == entry_buttons.size()) {
                entry_spacers.back()->scroll_into_view(true);
            } else {
                entry_buttons[drag_target_index]->scroll_into_view(true);
            }
            entry_spacers.back()->set_height_at_once(0.0f);
            break;
        }
        default:
            break;
    }
}

bool ModMenu::apply_texture_pack_option(const vantor::config::ConfigOption& option,
                                        const vantor::config::ConfigValue& value) {
    // Points into mod_details, so it is good for this call only; null when nothing is selected.
    const std::string* mod_id =
        selected_index >= 0 ? &mod_details[static_cast<std::size_t>(selected_index)].mod_id : nullptr;
    return apply_texture_pack_option_of(mod_id, option, value);
}

void ModMenu::mod_configure_requested() {
    if (selected_index < 0 || mod_config_modal == nullptr) {
        return;
    }
    const vantor::mods::ModDetails mod = mod_details[static_cast<std::size_t>(selected_index)];
    vantor::config::Config* config = mod_menu_services().get_mod_config(mod.mod_id);
    Modal* modal = mod_config_modal;
    // The dialog's elements belong to its own context, which has to be open while they are made
    // and changed.
    const ContextScope scope{modal->get_context()};
    const ContextId context = modal->get_context();
    // The callback holds the id and not the menu, which may be gone or rebuilt by the time the
    // dialog closes.
    modal->set_close_callback([mod_id = mod.mod_id] { mod_config_closed(mod_id); });

    Element* left = modal->get_header()->get_left();
    left->set_padding(16.0f, Unit::Dp);
    left->set_padding_left(20.0f, Unit::Dp);
    left->set_gap(24.0f, Unit::Dp);
    left->set_flex(1.0f, 1.0f, 100.0f, Unit::Percent);
    // The dialog is reused from one mod to the next, so what the last one left in the header, and
    // further down in the body, is cleared first.
    left->clear_children();
    auto* back = context.create_element<Button>(left, "Back", ButtonStyle::Secondary, 48u);
    back->add_pressed_callback([modal] { modal->close(); });
    context.create_element<Label>(left, mod.display_name, LabelStyle::Large);
    // No hint: the bar shows nothing for it.
    modal->add_menu_action(
        MenuAction::Back,
        [modal, back] {
            // The first back action moves focus to the Back button; one made with the button
            // already focused closes the dialog.
            if (modal->get_context().get_focused_element() == back) {
                modal->close();
            } else {
                back->focus();
            }
        },
        "");

    modal->get_body()->clear_children();
    // A mod without a configuration gets the dialog with an empty body.
    if (config != nullptr) {
        // Mods write the descriptions: shown as plain text.
        context.create_element<ConfigPageOptionsMenu>(modal->get_body(), config, 0);
    }
    modal->open();
    // The button counts as shown only once the style knows it is.
    context.get_document()->update_style();
    back->focus();
}

void ModMenu::open_install_dialog() {
    // A dialog still open comes to the front in place of another.
    if (raise_file_dialogs()) {
        return;
    }
    // The callback captures nothing, so it doesn't matter whether this menu still exists when the
    // user has chosen. A dialog that ends without success installs nothing.
    open_file_dialog_multiple([](bool success, const std::list<std::filesystem::path>& paths) {
        if (!success) {
            return;
        }
        const ContextStepOut step_out;
        drop_files({paths.begin(), paths.end()});
    });
}

// Globals ----------------------------------------------------------------------------------------

void update_game_mod_id(const std::string& mod_game_id) { game_mod_id = mod_game_id; }

const std::string& get_game_mod_id() { return game_mod_id; }

namespace {

// Runs the request under the configuration modal's context, where the menu lives and dies, on
// the menu (null while there is none), which then updates.
template <typename Request>
void request_menu_update(Request request) {
    // Without the modal there is no context to enter, so the request isn't run at all.
    if (!config::has_config_modal()) {
        return;
    }
    const ContextScope scope{config::get_config_modal_context()};
    request(mod_menu);
    if (mod_menu != nullptr) {
        // request_refresh() takes effect only in process_event(), which needs an Update to run.
        mod_menu->queue_update();
    }
}

}  // namespace

void update_mod_list(bool rescan) {
    request_menu_update([rescan](ModMenu* menu) {
        if (menu != nullptr) {
            menu->request_refresh(rescan);
        } else if (rescan) {
            // Only a rescan is worth remembering: a new menu reads the list anyway when it is
            // built.
            rescan_pending = true;
        }
    });
}

void refresh_mod_menu() {
    // The request does nothing itself; the update queued with it makes the menu check again
    // whether the game has started and the selected mod has become locked.
    request_menu_update([](ModMenu*) {});
}

// Null while there is no menu. The pointer is set and cleared under the configuration modal's
// context, so it should be used there.
ModMenu* get_mod_menu() { return mod_menu; }

Modal* get_mod_config_modal() { return mod_config_modal; }

void release_mod_menu() {
    // Only forgets the dialog, without closing or destroying it; the next menu makes a new one.
    mod_config_modal = nullptr;
    rescan_pending = false;
}

void open_mods_folder() {
    const ModMenuServices& services = mod_menu_services();
    // The thread owns copies: nothing it reads may change or go meanwhile. A desktop without an
    // opener (xdg-open finds no method) would otherwise show nothing at all.
    std::thread{[open = services.open_folder, folder = services.get_mods_folder()] {
        // Runs off the calling thread, so a slow opener doesn't hold up the interface. The failure
        // is reported only if there is a prompt to show it in.
        if (!open(folder) && has_prompt_context()) {
            open_info_prompt("Mods Folder", "No program could open the mods folder. You will find it at " +
                                                folder.string(), "OK", {}, ButtonStyle::Primary);
        }
    }}.detach();
}

void config::create_mods_tab(const std::string& name) {
    // Only registers how to build the page; the menu comes into being when the tab's function is
    // called. The update after it reaches a menu that already exists and otherwise leaves nothing
    // pending.
    register_config_tab(
        name, "mods", [](ContextId context, Element* parent) { context.create_element<ModMenu>(parent); }, {}, {});
    update_mod_list(false);
}

}  // namespace vantorui
