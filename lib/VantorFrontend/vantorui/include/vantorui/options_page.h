#pragma once

// The page that shows every option of one `vantor::config::Config`: a scrolling list of option
// rows in schema order, beside it the description of the option the user is on, and, for a
// Config whose changes wait to be applied, an "Apply" button in the footer that is enabled while
// changes are pending. Edits go straight into the Config; every update brings the rows in step
// with what the Config queued for them.

#include <string>
#include <vector>

#include "vantorui/button.h"
#include "vantorui/config_option.h"
#include "vantorui/config_page.h"

namespace vantorui {

class ConfigPageOptionsMenu : public ConfigPage {
public:
    // allow_markup 1: descriptions are markup (the program's own, with colour tags); any other
    // value shows them as plain text (a mod's).
    ConfigPageOptionsMenu(ResourceId resource_id, Element* parent, vantor::config::Config* config, int allow_markup);
    ~ConfigPageOptionsMenu() override;

    void process_event(const Event& event) override;
    std::string_view get_type_name() const override { return "ConfigPageOptionsMenu"; }

    // Builds the list of rows afresh.
    void render_config_options();
    void render_confirmation_footer();

    const std::vector<ConfigOptionElement*>& get_option_elements() const { return option_elements; }
    Element* get_description() const { return description; }
    const std::string& get_described_option() const { return described_option; }
    Button* get_apply_button() const { return apply_button; }

private:
    void describe_option(const std::string& option_id);
    void change_option(const std::string& option_id, ConfigValue value);
    void set_description_text(const std::string& text);
    void refresh_apply_button();
    void refresh_options();
    ConfigOptionElement* find_row(const std::string& option_id) const;

    vantor::config::Config* config;
    int allow_markup;
    std::vector<ConfigOptionElement*> option_elements;
    Element* description = nullptr;
    std::string described_option;
    Button* apply_button = nullptr;
    OptionFocusCallback focus_callback;
    OptionChangeCallback change_callback;
};

}  // namespace vantorui
