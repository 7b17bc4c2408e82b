#pragma once

// The mod menu's right-hand panel: the selected mod's thumbnail, name, version, authors and
// description, its enable switch with a note on why the switch is locked, and "Configure". It
// shows what its owner hands it and reports the switch and the button through two callbacks.
//
// UI thread; made in the open context.

#include <cstdint>
#include <functional>
#include <string>

#include "vantor/mods/manifest.h"
#include "vantorui/basic_elements.h"

namespace vantorui {

class Button;
class Toggle;

class ModDetailsPanel : public Element {
public:
    ModDetailsPanel(ResourceId resource_id, Element* parent);
    ~ModDetailsPanel() override;
    std::string_view get_type_name() const override { return "ModDetailsPanel"; }

    // Shows the mod; sets the switch without running its callback. The note shows the block
    // reason's text, or, for reason 0, that an enabled mod requires this one.
    void set_mod_details(const vantor::mods::ModDetails& details, const std::string& thumbnail, bool enabled,
                         bool toggle_enabled, bool show_note, bool configure_enabled, std::int32_t block_reason);
    void disable_toggle();
    void set_mod_toggled_callback(std::function<void(bool)> callback) { mod_toggled_callback = std::move(callback); }
    void set_configure_pressed_callback(std::function<void()> callback) {
        configure_pressed_callback = std::move(callback);
    }

    const vantor::mods::ModDetails& get_details() const { return details; }
    Image* get_thumbnail() const { return thumbnail; }
    Label* get_title_label() const { return title_label; }
    Label* get_version_label() const { return version_label; }
    Label* get_authors_label() const { return authors_label; }
    Label* get_description_label() const { return description_label; }
    Label* get_note_label() const { return note_label; }
    Toggle* get_enable_toggle() const { return enable_toggle; }
    Button* get_configure_button() const { return configure_button; }

private:
    vantor::mods::ModDetails details;
    Element* thumbnail_box = nullptr;
    Image* thumbnail = nullptr;
    Element* header = nullptr;
    Element* title_box = nullptr;
    Label* title_label = nullptr;
    Label* version_label = nullptr;
    Element* body = nullptr;
    Label* description_label = nullptr;
    Label* authors_label = nullptr;
    Element* footer = nullptr;
    Element* toggle_box = nullptr;
    Toggle* enable_toggle = nullptr;
    Label* note_label = nullptr;
    Button* configure_button = nullptr;
    std::function<void(bool)> mod_toggled_callback;
    std::function<void()> configure_pressed_callback;
};

// "Authors:", then the names: the first after a blank, the others after ", ".
std::string authors_text(const std::vector<std::string>& authors);

}  // namespace vantorui
