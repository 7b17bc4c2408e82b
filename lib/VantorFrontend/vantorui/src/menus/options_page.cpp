/*
 * Shows the options of a Config as a column of rows, with the description of the focused option
 * beside it. An edit goes from a row through the change callback into the Config; changes travel
 * back as queued notices, which each update takes and applies to the matching rows. When the
 * Config requires confirmation, a footer with an Apply button is added, and its enabled state
 * follows whether changes are pending.
 */
#include "vantorui/options_page.h"

#include <cstdio>
#include <stdexcept>

namespace vantorui {

namespace {

using vantor::config::ConfigOptionType;
using vantor::config::OptionUpdateKind;

constexpr std::uint32_t page_events =
    event_mask(EventType::Hover) | event_mask(EventType::Update) | event_mask(EventType::MenuAction);

}  // namespace

// The config pointer is used without a null test, here and in later events, so it must be valid
// for as long as the page lives. The rows are built before the description element, which is why
// describe_option tests for a missing one. Without confirmation there is no footer, and
// apply_button stays unset.
ConfigPageOptionsMenu::ConfigPageOptionsMenu(ResourceId resource_id, Element* parent,
                                             vantor::config::Config* shown_config, int markup)
    : ConfigPage(resource_id, parent, page_events), config(shown_config), allow_markup(markup) {
    set_as_nav_container(NavContainerType::Vertical);
    render_config_options();

    description = get_current_context().create_element<Element>(get_body()->get_right(), 0u, "p", true);
    description->set_typography(theme::Typography::Body);
    description->set_line_height(28.0f, Unit::Dp);
    description->set_padding(8.0f, Unit::Dp);
    set_description_text("");

    if (config->requires_confirmation()) {
        render_confirmation_footer();
    }
}

ConfigPageOptionsMenu::~ConfigPageOptionsMenu() = default;

void ConfigPageOptionsMenu::render_config_options() {
    const ContextId context = get_current_context();
    Element* column = get_body()->get_left();
    column->clear_children();
    column->set_padding(0.0f, Unit::Dp);
    column->set_display(1);
    column->set_position(1);
    column->set_height(100.0f, Unit::Percent);

    auto* list = context.create_element<Element>(column);
    list->set_display(1);
    list->set_width(100.0f, Unit::Percent);
    list->set_min_height(100.0f, Unit::Percent);
    list->set_max_height(100.0f, Unit::Percent);
    list->set_padding(16.0f, Unit::Dp);
    list->set_overflow_y(2);
    list->set_as_nav_container(NavContainerType::Vertical);

    // The old pointers refer to rows that clear_children has just removed, so they are dropped
    // before new ones are stored.
    option_elements.clear();
    // Both callbacks have to be set before the loop, because each row receives them when it is
    // created.
    focus_callback = [this](const std::string& option_id) { describe_option(option_id); };
    change_callback = [this](const std::string& option_id, ConfigValue value) {
        change_option(option_id, std::move(value));
    };
    const vantor::config::ConfigSchema schema = config->get_schema();
    for (std::size_t i = 0; i < schema.options.size(); ++i) {
        const vantor::config::ConfigOption& option = schema.options[i];
        // The row type cannot be deduced from an argument, so the calls below name it through
        // operator(). All row types take the same constructor arguments.
        const auto make = [&]<typename Row>() -> ConfigOptionElement* {
            return context.create_element<Row>(list, option.id, i, config, change_callback, focus_callback);
        };
        ConfigOptionElement* row = nullptr;
        switch (option.type) {
            case ConfigOptionType::Number:
                row = make.operator()<ConfigOptionNumber>();
                break;
            case ConfigOptionType::String:
                row = make.operator()<ConfigOptionString>();
                break;
            case ConfigOptionType::Bool:
                row = make.operator()<ConfigOptionBool>();
                break;
            // Every type other than number, string and bool gets the enum row.
            default:
                row = make.operator()<ConfigOptionEnum>();
                break;
        }
        // Applies the starting state; after this, rows are disabled or hidden only when a notice
        // says so.
        row->update_disabled();
        row->update_hidden_state();
        option_elements.push_back(row);
    }
}

void ConfigPageOptionsMenu::render_confirmation_footer() {
    ConfigHeaderFooter* footer = show_footer();
    footer->set_as_nav_container(NavContainerType::Horizontal);
    apply_button =
        get_current_context().create_element<Button>(footer->get_right(), "Apply", ButtonStyle::Secondary, 72u);
    // Starts disabled even if the Config already has pending changes; the next update corrects it
    // through refresh_apply_button.
    apply_button->set_enabled(false);
    apply_button->set_as_primary_focus(true);
    apply_button->add_pressed_callback([this] {
        config->apply_changes();
        // Reads the state again instead of assuming that everything was applied, so the button
        // stays enabled if changes remain.
        apply_button->set_enabled(config->has_pending_changes());
    });
}

// Only the value 1 sends the text through set_text_unsafe; any other value, 2 as much as 0, uses
// set_text.
void ConfigPageOptionsMenu::set_description_text(const std::string& text) {
    if (allow_markup == 1) {
        description->set_text_unsafe(text);
    } else {
        description->set_text(text);
    }
}

// Remembers the option on show, so that a later description notice can tell whether the panel
// needs new text.
void ConfigPageOptionsMenu::describe_option(const std::string& option_id) {
    if (description != nullptr) {
        described_option = option_id;
        set_description_text(config->get_option_by_id(option_id).description);
    }
}

// The value must reach the Config before the pending state is read, or the button would lag one
// edit behind.
void ConfigPageOptionsMenu::change_option(const std::string& option_id, ConfigValue value) {
    config->set_option_value(option_id, std::move(value));
    if (config->requires_confirmation() && apply_button != nullptr) {
        apply_button->set_enabled(config->has_pending_changes());
    }
}

// Catches pending changes that did not come through change_option, such as those applied with the
// menu action. The setter is called only when the state differs.
void ConfigPageOptionsMenu::refresh_apply_button() {
    if (apply_button != nullptr) {
        if (const bool pending = config->has_pending_changes(); apply_button->is_enabled() != pending) {
            apply_button->set_enabled(pending);
        }
    }
}

// Returns null for an id that has no row; refresh_options reports that and goes on with the next
// notice.
ConfigOptionElement* ConfigPageOptionsMenu::find_row(const std::string& option_id) const {
    for (ConfigOptionElement* row : option_elements) {
        if (row->get_option_id() == option_id) {
            return row;
        }
    }
    return nullptr;
}

// Every update: what the Config queued for the options since the last one, row by row.
void ConfigPageOptionsMenu::refresh_options() {
    // Asks for the next update first, so the page keeps polling whatever the notices below lead
    // to.
    queue_update();
    for (const vantor::config::OptionUiUpdate& notice : config->take_ui_updates()) {
        std::string option_id;
        try {
            option_id = config->get_option(notice.option_index).id;
        } catch (const std::out_of_range&) {
            // An index outside the schema names no option, so no row has it.
        }
        ConfigOptionElement* row = find_row(option_id);
        if (row == nullptr) {
            std::printf("Failed to update conf option: '%s'\n", option_id.c_str());
            continue;
        }
        // Null for rows that are not enums; notices about notes and disabled choices are then
        // skipped, as those rows have neither.
        auto* choices = dynamic_cast<ConfigOptionEnum*>(row);
        // One notice can carry several kinds for the same option, and they are applied in the
        // order given.
        for (const OptionUpdateKind kind : notice.kinds) {
            switch (kind) {
                case OptionUpdateKind::Disabled:
                    row->update_disabled();
                    break;
                case OptionUpdateKind::Hidden:
                    row->update_hidden_state();
                    break;
                case OptionUpdateKind::DetailText:
                    if (choices != nullptr) {
                        choices->refresh_note_label();
                    }
                    break;
                case OptionUpdateKind::DisabledChoices:
                    if (choices != nullptr) {
                        choices->refresh_disabled_options();
                    }
                    break;
                case OptionUpdateKind::Value:
                    row->update_value_from_config();
                    break;
                case OptionUpdateKind::Description:
                    // Other options need no work here: their text is read from the Config when
                    // they are next focused.
                    if (described_option == option_id) {
                        describe_option(option_id);
                    }
                    break;
            }
        }
    }
}

void ConfigPageOptionsMenu::process_event(const Event& event) {
    switch (event.type) {
        case EventType::MenuAction:
            // Without confirmation the action does nothing. The button is not touched here; the
            // next update disables it once nothing is pending.
            if (std::get<EventMenuAction>(event.variant).action == MenuAction::Apply &&
                config->requires_confirmation()) {
                config->apply_changes();
            }
            break;
        case EventType::Update:
            refresh_apply_button();
            refresh_options();
            break;
        case EventType::Hover:
            // The pointer left the page: no option is described any more.
            if (!std::get<EventHover>(event.variant).active) {
                described_option.clear();
                set_description_text("");
            }
            break;
        default:
            break;
    }
}

}  // namespace vantorui
