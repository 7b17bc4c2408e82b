#pragma once

// A drop-down choice on the engine's own "select" control: the control opens and closes the list,
// lets the user pick an entry and reports the chosen value with its "change" event. The widget
// adds the program's look (a wrapper box with a focus border and a caret that turns over while
// the list is open), one `Option` per entry with the "active" mark on the chosen one, and change
// callbacks that receive the chosen entry.

#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <vector>

#include "vantorui/basic_elements.h"

namespace vantorui {

// Values identify entries; the tag is the creator's, copied along and never read here.
struct SelectOption {
    std::string text;
    std::string value;
    std::int32_t tag = 0;
};

class Option : public Element {
public:
    Option(ResourceId resource_id, Element* parent, const SelectOption& option);
    ~Option() override;
    void process_event(const Event& event) override;
    std::string_view get_type_name() const override { return "Option"; }

    const SelectOption& get_option() const { return option; }
    bool is_active() const { return active; }
    // The chosen entry's mark; the select sets it.
    void set_active(bool is_active);

private:
    SelectOption option;
    Style hover_style{no_resource};
    Style focus_style{no_resource};
    Style disabled_style{no_resource};
    Style active_style{no_resource};
    bool active = false;
};

class Select : public Element {
public:
    // The value chooses the first entry that has it; an empty one or one no entry has chooses none.
    Select(ResourceId resource_id, Element* parent, std::vector<SelectOption> options, std::string value);
    ~Select() override;
    void process_event(const Event& event) override;
    std::string_view get_type_name() const override { return "Select"; }

    // Makes the entries again from the options, choosing the constructor's value again.
    void create_options();
    std::vector<SelectOption>& get_options() { return options; }
    const std::vector<Option*>& get_option_elements() const { return option_elements; }
    void add_change_callback(std::function<void(SelectOption&, int)> callback);

    // -1 until an entry was chosen; a change to a value no entry has keeps it.
    int get_selected_index() const { return selected_index; }
    Element* get_wrapper() const { return wrapper; }
    Svg* get_caret() const { return caret; }
    bool is_open() const { return open; }

private:
    void change(const std::string& new_value);
    void follow_list();

    int selected_index = -1;
    std::string value;
    Element* wrapper = nullptr;
    Svg* caret = nullptr;
    std::vector<SelectOption> options;
    std::vector<Option*> option_elements;
    bool open = false;
    Style hover_style{no_resource};
    Style focus_style{no_resource};
    Style disabled_style{no_resource};
    Style hover_disabled_style{no_resource};
    Style wrapper_focus_style{no_resource};
    std::list<std::function<void(SelectOption&, int)>> change_callbacks;
};

}  // namespace vantorui
