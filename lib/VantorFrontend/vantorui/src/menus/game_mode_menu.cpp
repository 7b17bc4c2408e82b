/*
 * Shows a dialog over the launcher with the base game and its enabled game mode mods, and starts
 * the game in the mode that is clicked. `open_for_game` only stores the game and asks for a
 * rebuild; the next Update event creates the entries and focuses one, and a short countdown of
 * updates then scrolls to it. A click reaches the menu through the callback handed to each entry,
 * which records the mode, closes the dialog and starts the game. An empty mode id stands for the
 * base game throughout. Thumbnails are registered under source names that the menu remembers and
 * releases on closing.
 */
#include "vantorui/game_mode_menu.h"

#include <utility>

#include "vantor/mods/manifest.h"
#include "vantordoc/document.h"
#include "vantorui/button.h"
#include "vantorui/launcher.h"
#include "vantorui/mod_menu.h"
#include "vantorui/ui_state.h"

namespace vantorui {

namespace {

// The events an entry asks for; Click, Focus, Hover and Update are the ones its `process_event`
// handles itself.
constexpr std::uint32_t option_events = event_mask(EventType::Click) | event_mask(EventType::Focus) |
                                        event_mask(EventType::Hover) | event_mask(EventType::Update);
constexpr std::uint32_t menu_events = event_mask(EventType::MenuAction) | event_mask(EventType::Update);

constexpr std::uint32_t position_absolute = 0;
constexpr std::uint32_t position_relative = 1;
constexpr std::uint32_t display_flex = 5;
constexpr std::uint32_t direction_row = 0;
constexpr std::uint32_t direction_column = 1;
constexpr std::uint32_t justify_flex_start = 0;
constexpr std::uint32_t justify_center = 2;
constexpr std::uint32_t justify_space_between = 3;
constexpr std::uint32_t align_flex_start = 0;
constexpr std::uint32_t align_center = 2;
constexpr std::uint32_t overflow_hidden = 1;
constexpr std::uint32_t overflow_scroll = 3;
constexpr std::uint32_t white_space_nowrap = 2;
// Updates between a rebuild and the scroll to the selected entry, so that the entries are laid out.
constexpr std::int32_t scroll_delay_updates = 2;

// The name joins two steps in `make_options`: the image bytes are queued under it and the entry's
// image is created with it, so both must use the same string. Game id `abc` gives
// `?/game/abc/thumb`.
std::string game_thumbnail_source(const std::string& game_id) { return "?/game/" + game_id + "/thumb"; }

// Back to the launcher's entries, with the focus on its start entry.
void show_game_options() {
    LauncherMenu* launcher = get_launcher_menu();
    // The dialog can be closed while no launcher or options menu exists; there is then nothing to
    // show or focus.
    if (launcher == nullptr || launcher->get_game_options_menu() == nullptr) {
        return;
    }
    GameOptionsMenu* menu = launcher->get_game_options_menu();
    menu->unhide();
    if (GameOption* start = menu->get_start_option()) {
        // The entries count as shown only once the style knows they are.
        get_current_context().get_document()->update_style();
        start->focus();
    }
}

}  // namespace

// Entry ------------------------------------------------------------------------------------------

GameModeOption::GameModeOption(ResourceId resource_id, Element* parent, std::function<void(const std::string&)> pressed,
                               std::string mode_id, const std::string& display_name,
                               const std::string& thumbnail_source)
    : Element(resource_id, parent, option_events),
      game_mode_id(std::move(mode_id)),
      pressed_callback(std::move(pressed)) {
    const ContextId context = get_current_context();
    set_display(display_flex);
    set_flex_direction(direction_row);
    set_width(100.0f, Unit::Percent);
    // 136 is the 120 of the thumbnail plus 8 of padding above and below.
    set_height(136.0f, Unit::Dp);
    set_padding(8.0f, Unit::Dp);
    set_border_left_width(2.0f, Unit::Dp);
    set_border_left_color(theme::Color::Transparent);
    set_background_color(theme::Color::Transparent);
    set_cursor(1);
    set_color(theme::Color::Text);
    set_focusable(true);
    set_tab_index_auto();

    image = context.create_element<Image>(this, thumbnail_source);
    // The minimum sizes are set as well as the sizes, because a flex row may otherwise shrink the
    // image when a long name needs the space.
    for (const auto setter : {&Style::set_width, &Style::set_height, &Style::set_min_width, &Style::set_min_height}) {
        (image->*setter)(120.0f, Unit::Dp);
    }

    text_container = context.create_element<Element>(this);
    text_container->set_display(display_flex);
    text_container->set_flex_direction(direction_column);
    text_container->set_justify_content(justify_center);
    text_container->set_align_items(align_flex_start);
    text_container->set_width_auto();
    text_container->set_margin_left(16.0f, Unit::Dp);
    text_container->set_padding_top(8.0f, Unit::Dp);
    text_container->set_padding_bottom(8.0f, Unit::Dp);
    text_container->set_height(120.0f, Unit::Dp);
    text_container->set_max_height(120.0f, Unit::Dp);
    text_container->set_overflow_y(overflow_hidden);
    name_label = context.create_element<Label>(text_container, display_name, theme::Typography::Heading2);

    hover_style.set_background_color(theme::Color::Elevated);
    focus_style.set_color(theme::Color::SecondaryA80);
    // Both styles are registered by pointer, so they have to live as long as the entry, which they
    // do as its members. The names must match the ones `process_event` switches on and off.
    add_style(&hover_style, "hover");
    add_style(&focus_style, "focus");
}

GameModeOption::~GameModeOption() = default;

void GameModeOption::process_event(const Event& event) {
    switch (event.type) {
        case EventType::Click:
            // Runs the menu's `start` callback, which closes the dialog and starts the game while
            // this handler is still active.
            pressed_callback(game_mode_id);
            break;
        case EventType::Focus:
            set_style_enabled("focus", std::get<EventFocus>(event.variant).active);
            scroll_into_view(!instant_scroll);
            // Good for one focus only: `make_options` sets it before the first focus, so that
            // scroll gets `false`, and later ones get `true`.
            instant_scroll = false;
            // Starts the chain of updates behind the pulse. When the focus is lost, the update
            // finds the style disabled and queues no more.
            queue_update();
            break;
        case EventType::Hover:
            set_style_enabled("hover", std::get<EventHover>(event.variant).active);
            break;
        case EventType::Update:
            // The focused entry's name pulses: one colour step each frame.
            if (is_style_enabled("focus")) {
                focus_style.set_color(get_pulse_color(focus_pulse_period_ms));
                // The colour was changed inside a style that is already enabled, so the styles are
                // applied again; queueing another update then keeps the pulse going.
                apply_styles();
                queue_update();
            }
            break;
        default:
            Element::process_event(event);
            break;
    }
}

// Menu -------------------------------------------------------------------------------------------

GameModeMenu::GameModeMenu(ResourceId resource_id, Element* parent) : Element(resource_id, parent, menu_events) {
    const ContextId context = get_current_context();
    set_display(display_flex);
    set_align_items(align_center);
    set_justify_content(justify_center);
    set_position(position_absolute);
    set_left(0.0f, Unit::Dp);
    set_top(0.0f, Unit::Dp);
    set_width(100.0f, Unit::Percent);
    set_height(100.0f, Unit::Percent);
    set_background_color(theme::Color::ModalOverlay);

    // Everything visible goes into this frame, which the overlay centres and whose width stops
    // growing at 1376 dp.
    frame = context.create_element<Element>(this);
    frame->set_position(position_relative);
    frame->set_height_auto();
    frame->set_width(100.0f, Unit::Percent);
    frame->set_max_width(1376.0f, Unit::Dp);
    frame->set_as_nav_container(NavContainerType::Vertical);

    auto* header = context.create_element<Element>(frame);
    header->set_display(display_flex);
    header->set_align_items(align_center);
    header->set_justify_content(justify_center);
    header->set_height(112.0f, Unit::Dp);
    header->set_width(100.0f, Unit::Percent);
    header->set_gap(16.0f, Unit::Dp);
    context.create_element<Label>(header, "Select Game Mode", theme::Typography::Heading3);

    auto* scroll_area = context.create_element<Element>(frame);
    scroll_area->set_position(position_relative);
    scroll_area->set_height_auto();
    // 612 is 4.5 times the entry height of 136, so the list grows with its entries up to that
    // height and scrolls beyond it.
    scroll_area->set_max_height(612.0f, Unit::Dp);
    scroll_area->set_width(100.0f, Unit::Percent);
    scroll_area->set_overflow_y(overflow_scroll);

    // A container apart from the scroll area, holding nothing but entries, so that
    // `clear_children` can empty it without touching the rest of the dialog.
    list_container = context.create_element<Element>(scroll_area);
    list_container->set_position(position_relative);
    list_container->set_height_auto();
    list_container->set_width(100.0f, Unit::Percent);
    list_container->set_as_nav_container(NavContainerType::Vertical);

    auto* footer = context.create_element<Element>(frame);
    footer->set_display(display_flex);
    footer->set_justify_content(justify_space_between);
    footer->set_align_items(align_center);
    footer->set_height(112.0f, Unit::Dp);
    footer->set_width(100.0f, Unit::Percent);
    footer->set_as_nav_container(NavContainerType::Horizontal);

    auto* footer_left = context.create_element<Element>(footer);
    footer_left->set_flex(1.0f, 1.0f);
    footer_left->set_display(display_flex);
    footer_left->set_flex_direction(direction_row);
    footer_left->set_justify_content(justify_flex_start);
    footer_left->set_align_items(align_center);

    auto* back = context.create_element<Button>(footer_left, "Go back", ButtonStyle::Basic, 48u);
    back->set_width_auto();
    back->set_white_space(white_space_nowrap);
    back->add_pressed_callback([this] { close(); });
}

// Covers a menu destroyed while still open; after `close` the set is already empty and this does
// nothing.
GameModeMenu::~GameModeMenu() { release_thumbnails(); }

// `game_thumbnail` is a view, and its bytes are first used when the next Update runs
// `make_options`, so the caller has to keep them valid until then.
void GameModeMenu::open_for_game(const std::string& game, const std::string& name,
                                 std::span<const std::uint8_t> game_thumbnail) {
    game_id = game;
    display_name = name;
    thumbnail = game_thumbnail;
    unhide();
    // Empties the list at once, so entries of the game shown before do not appear while the
    // rebuild is waiting. `options` points to those entries and is cleared with them.
    list_container->clear_children();
    options.clear();
    rebuild_requested = true;
    queue_update();
}

// Hides the dialog and hands the focus back to the launcher, but leaves the entries alone: a click
// on one of them may be what led here, and its handler has yet to return.
void GameModeMenu::close() {
    hide();
    release_thumbnails();
    show_game_options();
}

// Releases just the sources this menu has queued. Clearing the set afterwards makes a second call
// harmless, which matters because closing, rebuilding and destroying all come through here.
void GameModeMenu::release_thumbnails() {
    for (const std::string& source : loaded_thumbnails) {
        release_image(source);
    }
    loaded_thumbnails.clear();
}

void GameModeMenu::make_options() {
    const LauncherServices& services = launcher_services();
    const ContextId context = get_current_context();
    // `open_for_game` can be called again without a `close` in between, so images of the previous
    // list may still be registered.
    release_thumbnails();
    list_container->clear_children();
    options.clear();
    // Empty selects the base game, which stays the choice unless the latest mode is found in the
    // list below.
    selected_mode.clear();
    const std::string latest = services.get_latest_game_mode();

    // Each entry gets this callback and passes its own mode id, so one function serves the base
    // game and the mods.
    const auto start = [this](const std::string& mode) {
        selected_mode = mode;
        start_selected_mode();
    };
    const std::string base_source = game_thumbnail_source(game_id);
    // Without bytes nothing is queued or remembered for release, though the entry is still created
    // with the source name.
    if (!thumbnail.empty()) {
        queue_image_from_bytes_file(base_source, thumbnail);
        loaded_thumbnails.insert(base_source);
    }
    // Added unconditionally and first, so `options` is never empty when `front()` is taken below.
    options.push_back(context.create_element<GameModeOption>(list_container, start, "", display_name, base_source));

    GameModeOption* latest_entry = nullptr;
    for (const vantor::mods::ModDetails& mod : services.get_mod_details(get_game_mod_id())) {
        // Only mods marked as a custom game mode and enabled, or counted as such by the service,
        // become entries.
        if (!mod.custom_gamemode || !services.is_mod_enabled_or_auto(mod.mod_id)) {
            continue;
        }
        const std::string source = mod_thumbnail_name(mod);
        if (const std::vector<std::uint8_t> bytes = services.get_mod_thumbnail(mod.mod_id); !bytes.empty()) {
            queue_image_from_bytes_file(source, bytes);
            loaded_thumbnails.insert(source);
        }
        options.push_back(
            context.create_element<GameModeOption>(list_container, start, mod.mod_id, mod.display_name, source));
        if (mod.mod_id == latest) {
            // Points to the entry itself and not to its place in the vector, so it stays good when
            // later entries make the vector grow.
            latest_entry = options.back();
        }
    }

    // A latest mode no listed mod has (disabled, removed, or the base game) falls back to the base.
    GameModeOption* focused = options.front();
    // If the latest mode is `m2` and its mod is listed, `m2` is selected and focused. If that mod
    // is disabled, the loop skipped it, `latest_entry` is null, and the base entry keeps the focus
    // with `selected_mode` empty.
    if (latest_entry != nullptr && !latest.empty()) {
        selected_mode = latest;
        focused = latest_entry;
    }
    // Has to precede `focus()`, since the entry's focus handler reads the flag and resets it.
    focused->set_instant_scroll(true);
    focused->focus();
}

// Closing comes first and leaves `game_id` and `selected_mode` untouched, so both are still right
// for the start. Hiding the contexts last also covers the launcher entries that `close` has just
// shown again.
void GameModeMenu::start_selected_mode() {
    close();
    launcher_services().start_game(game_id, selected_mode);
    hide_all_contexts();
}

// Finds the entry by its mode id; an empty `selected_mode` matches the base entry. If nothing
// matches, the list stays where it is.
void GameModeMenu::scroll_to_selected() {
    for (GameModeOption* option : options) {
        if (option->get_game_mode_id() == selected_mode) {
            option->scroll_into_view(false);
            return;
        }
    }
}

void GameModeMenu::process_event(const Event& event) {
    switch (event.type) {
        case EventType::MenuAction: {
            const MenuAction action = std::get<EventMenuAction>(event.variant).action;
            // Both actions leave the dialog just as the "Go back" button does, without starting a
            // game.
            if (action == MenuAction::Back || action == MenuAction::Toggle) {
                close();
            }
            break;
        }
        case EventType::Update:
            if (rebuild_requested) {
                make_options();
                rebuild_requested = false;
                // The rebuild's own update does not count. The next one lowers the countdown from
                // 2 to 1 and queues another; the one after reaches 0 and scrolls, and no further
                // update is queued from here.
                scroll_countdown = scroll_delay_updates;
                queue_update();
            } else if (scroll_countdown > 0 && --scroll_countdown == 0) {
                scroll_to_selected();
            } else if (scroll_countdown > 0) {
                queue_update();
            }
            break;
        default:
            Element::process_event(event);
            break;
    }
}

}  // namespace vantorui
