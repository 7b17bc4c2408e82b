#pragma once

// The pieces of the mod menu's list: the look of one mod (thumbnail, name, short description)
// with its checked, hover and focus states; the focusable, draggable entry around it, which
// reports its focus and drags with its place in the list; and the gap before each entry, whose
// height slides (1000 dp/s on the UI clock) while an entry is dragged over the list.
//
// UI thread; made in the open context.

#include <cstdint>
#include <functional>

#include "vantorui/basic_elements.h"

namespace vantorui {

class ModEntryView : public Element {
public:
    ModEntryView(ResourceId resource_id, Element* parent);
    ~ModEntryView() override;
    void process_event(const Event& event) override;
    std::string_view get_type_name() const override { return "ModEntryView"; }

    Image* get_thumbnail_image() const { return thumbnail_image; }
    Label* get_name_label() const { return name_label; }
    Label* get_description_label() const { return description_label; }

private:
    Image* thumbnail_image = nullptr;
    Element* entry_body = nullptr;
    Label* name_label = nullptr;
    Label* description_label = nullptr;
    Style checked_style{no_resource};
    Style hover_style{no_resource};
    Style checked_hover_style{no_resource};
    Style focus_style{no_resource};
};

class ModEntryButton : public Element {
public:
    ModEntryButton(ResourceId resource_id, Element* parent, std::uint32_t mod_index);
    ~ModEntryButton() override;
    void process_event(const Event& event) override;
    std::string_view get_type_name() const override { return "ModEntryButton"; }

    // Focus gained and lost alike report the entry's index.
    void set_selected_callback(std::function<void(std::uint32_t)> callback) { selected_callback = std::move(callback); }
    void set_drag_callback(std::function<void(std::uint32_t, EventDrag)> callback) {
        drag_callback = std::move(callback);
    }
    ModEntryView* get_view() const { return view; }
    std::uint32_t get_mod_index() const { return mod_index; }

private:
    std::uint32_t mod_index;
    ModEntryView* view = nullptr;
    std::function<void(std::uint32_t)> selected_callback;
    std::function<void(std::uint32_t, EventDrag)> drag_callback;
};

class ModEntrySpacer : public Element {
public:
    ModEntrySpacer(ResourceId resource_id, Element* parent);
    ~ModEntrySpacer() override;
    void process_event(const Event& event) override;
    std::string_view get_type_name() const override { return "ModEntrySpacer"; }

    // Slides to the height (dp) from where it is; a target within 0.01 is taken at once.
    void set_target_height(float height);
    // Both the current and the target height, without sliding.
    void set_height_at_once(float height);
    float get_current_height() const { return current_height; }
    float get_target_height() const { return target_height; }

private:
    float current_height = 0.0f;
    float target_height = 0.0f;
    std::int64_t last_step_time = 0;
};

}  // namespace vantorui
