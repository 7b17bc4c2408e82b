#pragma once

// The rows of an options page: one option of a `vantor::config::Config` with its name above the
// widget of its type (a radio of choices, a slider, a text field or a switch). A row only reads
// the Config; it reports the user's edits through `on_change` and the option the user is looking
// at (its widget focused, or the pointer on the row) through `on_focus`. The page writes the
// Config and calls the update operations when the Config queues a refresh for the option.

#include <cstddef>
#include <functional>
#include <string>

#include "vantor/config/config.h"
#include "vantorui/basic_elements.h"
#include "vantorui/toggle.h"
#include "vantorui/value_widgets.h"

namespace vantorui {

using ConfigValue = vantor::config::ConfigValue;
using OptionChangeCallback = std::function<void(const std::string& option_id, ConfigValue value)>;
using OptionFocusCallback = std::function<void(const std::string& option_id)>;

class ConfigOptionElement : public Element {
public:
    ~ConfigOptionElement() override;

    void process_event(const Event& event) override;
    std::string_view get_type_name() const override { return "ConfigOptionElement"; }

    // The widget shows the Config's value (the pending one when the Config requires
    // confirmation), without reporting it back. A value of another type than the option's throws
    // std::bad_variant_access.
    virtual void update_value_from_config() = 0;
    virtual void update_disabled() = 0;
    // Hidden: not displayed, and disabled so that navigation skips it.
    void update_hidden_state();

    const std::string& get_option_id() const { return option_id; }
    std::size_t get_option_index() const { return option_index; }

protected:
    ConfigOptionElement(ResourceId resource_id, Element* parent, std::string option_id, std::size_t option_index,
                        const vantor::config::Config* config, OptionChangeCallback on_change,
                        OptionFocusCallback on_focus);

    // The user looks at this option: it is described, and the row scrolls into view.
    void report_focus();
    // A widget's focus callback that reports the gained focus.
    std::function<void(bool)> focus_reporter();
    ConfigValue read_value() const;
    bool is_disabled_in_config() const;

    std::string option_id;
    std::size_t option_index;
    const vantor::config::Config* config;
    OptionChangeCallback on_change;
    OptionFocusCallback on_focus;
    Label* name_label = nullptr;
};

class ConfigOptionEnum : public ConfigOptionElement {
public:
    ConfigOptionEnum(ResourceId resource_id, Element* parent, std::string option_id, std::size_t option_index,
                     const vantor::config::Config* config, OptionChangeCallback on_change,
                     OptionFocusCallback on_focus);
    ~ConfigOptionEnum() override;
    std::string_view get_type_name() const override { return "ConfigOptionEnum"; }

    // A value no choice has selects none.
    void update_value_from_config() override;
    void update_disabled() override { refresh_disabled_options(); }
    // The Config's detail text for the option, under the choices.
    void refresh_note_label();
    // Every choice disabled while the option is; otherwise those the Config disables.
    void refresh_disabled_options();

    Radio* get_radio() const { return radio; }
    Label* get_note_label() const { return note_label; }

private:
    std::vector<vantor::config::EnumChoice> choices() const;

    Radio* radio = nullptr;
    Label* note_label = nullptr;
};

class ConfigOptionNumber : public ConfigOptionElement {
public:
    ConfigOptionNumber(ResourceId resource_id, Element* parent, std::string option_id, std::size_t option_index,
                       const vantor::config::Config* config, OptionChangeCallback on_change,
                       OptionFocusCallback on_focus);
    ~ConfigOptionNumber() override;
    std::string_view get_type_name() const override { return "ConfigOptionNumber"; }

    void update_value_from_config() override;
    void update_disabled() override;
    Slider* get_slider() const { return slider; }

private:
    Slider* slider = nullptr;
};

class ConfigOptionString : public ConfigOptionElement {
public:
    ConfigOptionString(ResourceId resource_id, Element* parent, std::string option_id, std::size_t option_index,
                       const vantor::config::Config* config, OptionChangeCallback on_change,
                       OptionFocusCallback on_focus);
    ~ConfigOptionString() override;
    std::string_view get_type_name() const override { return "ConfigOptionString"; }

    void update_value_from_config() override;
    void update_disabled() override;
    TextInput* get_text_input() const { return text_input; }

private:
    TextInput* text_input = nullptr;
};

class ConfigOptionBool : public ConfigOptionElement {
public:
    ConfigOptionBool(ResourceId resource_id, Element* parent, std::string option_id, std::size_t option_index,
                     const vantor::config::Config* config, OptionChangeCallback on_change,
                     OptionFocusCallback on_focus);
    ~ConfigOptionBool() override;
    std::string_view get_type_name() const override { return "ConfigOptionBool"; }

    void update_value_from_config() override;
    void update_disabled() override;
    Toggle* get_toggle() const { return toggle; }

private:
    Toggle* toggle = nullptr;
};

}  // namespace vantorui
