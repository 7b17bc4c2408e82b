// The mod UI exports for contexts, element creation and removal, text, input values, navigation
// and callbacks, and the registration of all of them. Each is a thin adapter: resolve the
// handles, call one operation of the framework, write the result.

#include "vantorui/mod_ui_exports.h"

#include <array>
#include <vector>

#include "mod_call.h"
#include "vantor/exports.h"
#include "vantorui/basic_elements.h"
#include "vantorui/button.h"
#include "vantorui/document.h"
#include "vantorui/element.h"
#include "vantorui/ui_state.h"
#include "vantorui/value_widgets.h"

namespace vantorui::api {

namespace {

// A fixed handle that stands for the root of whichever context applies, so it is not tied to one
// context. `style_target` and `parent` translate it when a mod passes it back.
constexpr std::uint32_t root_id = 0xFFFFFFFEu;
// Mods cannot choose a button's size.
constexpr std::uint32_t mod_button_size = 72;

// Contexts.

void create_context(const ModCall& call) { call.return_u32(vantorui::create_context().value()); }
void open_context(const ModCall& call) { call.context(1).open(); }
void close_context(const ModCall& call) { call.context(1).close(); }
// Reads no argument: the same value is returned for every context.
void context_root(const ModCall& call) { call.return_u32(root_id); }
void show_context(const ModCall& call) { vantorui::show_context(call.context(1)); }
void hide_context(const ModCall& call) { vantorui::hide_context(call.context(1)); }
void set_context_captures_input(const ModCall& call) { call.context(1).set_captures_input(call.boolean(2)); }
void set_context_captures_mouse(const ModCall& call) { call.context(1).set_captures_mouse(call.boolean(2)); }

// Creation and removal. The parent is resolved before the context's open check, as the framework
// orders its errors.

void create_style(const ModCall& call) { call.return_u32(call.context(1).create_style()->get_resource_id().value()); }

// Mods receive the resource id, never the host pointer; later exports look the element up again by
// that id.
void return_element(const ModCall& call, const Element* element) {
    call.return_u32(element->get_resource_id().value());
}

// The creators share this shape: argument 1 is the context, argument 2 the parent, and the new
// element's id is the result.
void create_element(const ModCall& call) {
    Element* parent = call.parent(1, 2);
    return_element(call, call.context(1).create_element<Element>(parent));
}

// The text is copied out of console memory before the button is made, so a bad address ends the
// program with no half-built element.
void create_button(const ModCall& call) {
    Element* parent = call.parent(1, 2);
    const std::string text = call.string(3);
    const auto style = static_cast<ButtonStyle>(call.u32(4));
    return_element(call, call.context(1).create_element<Button>(parent, text, style, mod_button_size));
}

// The label is constructed from its style alone, so the text follows in a separate call. It is
// still read first, before anything is created.
void create_label(const ModCall& call) {
    Element* parent = call.parent(1, 2);
    const std::string text = call.string(3);
    Label* label = call.context(1).create_element<Label>(parent, static_cast<LabelStyle>(call.u32(4)));
    label->set_text(text);
    return_element(call, label);
}

// Both text exports end here and differ only in whether the typed characters are shown.
void create_text_input(const ModCall& call, bool text_visible) {
    Element* parent = call.parent(1, 2);
    return_element(call, call.context(1).create_element<TextInput>(parent, text_visible));
}
void create_textinput(const ModCall& call) { create_text_input(call, true); }
void create_passwordinput(const ModCall& call) { create_text_input(call, false); }

// Argument 3 is the address of an array of `count` words, each the address of one option's text.
// Options are added in array order.
void create_labelradio(const ModCall& call) {
    Element* parent = call.parent(1, 2);
    const std::uint32_t list = call.u32(3);
    const std::uint32_t count = call.u32(4);
    Radio* radio = call.context(1).create_element<Radio>(parent);
    for (std::uint32_t i = 0; i < count; ++i) {
        // Two reads for each option: with the list at 0x80200000, option 2 takes the word at
        // 0x80200008 and then the string that word points to. A count of 0 reads nothing and
        // leaves the radio without options.
        radio->add_option(call.string_at(call.word_at(list + 4 * i)));
    }
    return_element(call, radio);
}

// Uses all seven argument slots that `ModCall` can number: the type and minimum come from
// registers, while maximum, step and value come from the stack.
void create_slider(const ModCall& call) {
    Element* parent = call.parent(1, 2);
    const auto type = static_cast<SliderType>(call.u32(3));
    const float minimum = call.f32(4);
    const float maximum = call.f32(5);
    const float step = call.f32(6);
    const float value = call.f32(7);
    Slider* slider = call.context(1).create_element<Slider>(parent, type);
    slider->set_min_value(minimum);
    slider->set_max_value(maximum);
    slider->set_step_value(step);
    // Last, so that the value snaps to the step within the range already set.
    slider->set_value(value);
    return_element(call, slider);
}

// Argument 1 is the parent and argument 2 the child. The parent goes through the style rule, so
// the check for a plain style is made here, with this export's own message.
void destroy_element(const ModCall& call) {
    Style* parent = call.style_target(1);
    // `fail` does not return, so the cast further down is reached only when the target really is
    // an element.
    if (!parent->is_element()) {
        call.fail(
            "Fatal error in mod - attempted to remove child from non-element or element not found in context");
    }
    // A false result means that this parent has no such child, which ends the program like any
    // other misuse.
    if (!static_cast<Element*>(parent)->remove_child(ResourceId{call.u32(2)}, true)) {
        call.fail("Fatal error in mod - attempted to remove child from wrong parent");
    }
}

// Text and input values.

void set_text(const ModCall& call) {
    // The element is resolved before the text is read, so when both arguments are bad the handle
    // is the one reported.
    Element* element = call.element_target(
        1, "Fatal error in mod - attempted to set text of non-element or element not found in context");
    element->set_text(call.string(2));
}

// Shared by the integer and the float export. `fail` names the export as well, so the two can
// still be told apart in the error.
constexpr const char* get_value_message =
    "Fatal error in mod - attempted to get value of non-element or element not found in context";
constexpr const char* set_value_message =
    "Fatal error in mod - attempted to set value of non-element or element not found in context";

void get_input_value_u32(const ModCall& call) {
    call.return_u32(call.element_target(1, get_value_message)->get_input_value_as_u32());
}
void get_input_value_float(const ModCall& call) {
    // The result goes to f0, while the integer export above answers in register 2; a mod must call
    // the one that matches the type it reads.
    call.return_f32(call.element_target(1, get_value_message)->get_input_value_as_float());
}

// Mod code reads console memory, so the text is copied there. Each call makes a new block that is
// not released here, which leaves it to the mod.
void get_input_text(const ModCall& call) {
    const Element* element = call.element_target(
        1, "Fatal error in mod - attempted to get input text of non-element or element not found in context");
    call.return_u32(call.copy_to_heap(element->get_input_text()));
}

// The C++ type given to `InputValue` is what separates this export from the float one, since both
// read the same slot: 0x3F800000 is 1065353216 here and 1.0 there.
void set_input_value_u32(const ModCall& call) {
    call.element_target(1, set_value_message)->set_input_value(InputValue{call.u32(2)});
}
void set_input_value_float(const ModCall& call) {
    call.element_target(1, set_value_message)->set_input_value(InputValue{call.f32(2)});
}

void set_input_text(const ModCall& call) {
    Element* element = call.element_target(
        1, "Fatal error in mod - attempted to set input text of non-element or element not found in context");
    element->set_input_text(call.string(2));
}

// Navigation and callbacks: these need an open context before anything else is looked at.

constexpr const char* nav_message =
    "Fatal error in mod - attempted to set navigation on non-element or element not found in context";

// The returned context is not needed, only the lookup itself, which must come before
// `element_target` so that a missing open context is the first error found.
Element* nav_element(const ModCall& call) {
    (void)get_current_context();
    return call.element_target(1, nav_message);
}

void set_nav_auto(const ModCall& call) { nav_element(call)->set_nav_auto(static_cast<NavDirection>(call.u32(2))); }
void set_nav_none(const ModCall& call) { nav_element(call)->set_nav_none(static_cast<NavDirection>(call.u32(2))); }

// Argument 1 is the element, 2 the direction and 3 the element to move to. The two handles are
// checked in that order and have different messages, so the error tells which one was wrong.
void set_nav(const ModCall& call) {
    Element* element = nav_element(call);
    Element* target = call.element_target(3,
                                          "Fatal error in mod - attempted to set element navigation to non-element or "
                                          "target element not found in context");
    element->set_nav(static_cast<NavDirection>(call.u32(2)), target);
}

// The context open at this moment is handed over with the callback. Delivery opens the context
// that the queued entry carries, so the mod function does not depend on what is open by then.
void register_callback(const ModCall& call) {
    const ContextId context = get_current_context();
    Element* element = call.element_target(
        1, "Fatal error in mod - attempted to register callback on non-element or element not found in context");
    element->register_callback(context, call.u32(2), call.u32(3));
    // Without this, `run_mod_ui_callback` has no console memory to work in and drops every entry.
    note_callback_memory(call.rdram());
}

// These 17 rows are registered first, in this order.
constexpr std::array context_and_creation_exports{
    mod_export<"vantorui_create_context", &create_context>(),
    mod_export<"vantorui_open_context", &open_context>(),
    mod_export<"vantorui_close_context", &close_context>(),
    mod_export<"vantorui_context_root", &context_root>(),
    mod_export<"vantorui_show_context", &show_context>(),
    mod_export<"vantorui_hide_context", &hide_context>(),
    mod_export<"vantorui_set_context_captures_input", &set_context_captures_input>(),
    mod_export<"vantorui_set_context_captures_mouse", &set_context_captures_mouse>(),
    mod_export<"vantorui_create_style", &create_style>(),
    mod_export<"vantorui_create_element", &create_element>(),
    mod_export<"vantorui_destroy_element", &destroy_element>(),
    mod_export<"vantorui_create_button", &create_button>(),
    mod_export<"vantorui_create_label", &create_label>(),
    mod_export<"vantorui_create_textinput", &create_textinput>(),
    mod_export<"vantorui_create_passwordinput", &create_passwordinput>(),
    mod_export<"vantorui_create_labelradio", &create_labelradio>(),
    mod_export<"vantorui_create_slider", &create_slider>(),
};

// Stands alone because its place is between the two style tables.
constexpr ModExport text_export = mod_export<"vantorui_set_text", &set_text>();

// These ten rows follow the second style table and come just before the image exports.
constexpr std::array value_nav_and_callback_exports{
    mod_export<"vantorui_get_input_value_u32", &get_input_value_u32>(),
    mod_export<"vantorui_get_input_value_float", &get_input_value_float>(),
    mod_export<"vantorui_get_input_text", &get_input_text>(),
    mod_export<"vantorui_set_input_value_u32", &set_input_value_u32>(),
    mod_export<"vantorui_set_input_value_float", &set_input_value_float>(),
    mod_export<"vantorui_set_input_text", &set_input_text>(),
    mod_export<"vantorui_set_nav_auto", &set_nav_auto>(),
    mod_export<"vantorui_set_nav_none", &set_nav_none>(),
    mod_export<"vantorui_set_nav", &set_nav>(),
    mod_export<"vantorui_register_callback", &register_callback>(),
};

// Builds the full order: 17 context and creation exports at 0 to 16, 59 styles at 17 to 75, the
// text export at 76, 11 styles at 77 to 87, ten value, navigation and callback exports at 88 to
// 97, then the image exports. The image exports must stay last, because `register_ui_exports` cuts
// them off the end by count.
std::vector<ModExport> ordered_exports() {
    std::vector<ModExport> all(context_and_creation_exports.begin(), context_and_creation_exports.end());
    const auto append = [&all](std::span<const ModExport> run) { all.insert(all.end(), run.begin(), run.end()); };
    append(style_exports_before_text());
    all.push_back(text_export);
    append(style_exports_after_text());
    append(value_nav_and_callback_exports);
    append(image_exports());
    return all;
}

void register_all(std::span<const ModExport> exports) {
    for (const ModExport& entry : exports) {
        vantor::register_base_export(entry.name, entry.function);
    }
}

}  // namespace

// The list is built on the first call and kept for the rest of the run, so the returned span stays
// valid. The language makes this first build happen once even if threads race for it.
std::span<const ModExport> ui_exports() {
    static const std::vector<ModExport> all = ordered_exports();
    return all;
}

}  // namespace vantorui::api

namespace vantorui {

void register_ui_exports() {
    const std::span<const api::ModExport> all = api::ui_exports();
    // Everything but the image exports: with n of those the list has 98 + n entries, and the first
    // 98 are registered here. The rest follow through their own function, so none is registered
    // twice and the overall order is kept.
    api::register_all(all.first(all.size() - api::image_exports().size()));
    register_image_exports();
}

// Can also be called alone, to register the image exports without the others.
void register_image_exports() { api::register_all(api::image_exports()); }

}  // namespace vantorui
