// The UI functions mods call: their registration, the calling convention over console memory of
// the real shape, the handle rules, the style family, the textures, and the fatal paths.

#include "vantorui/mod_ui_exports.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "api/image_exports.h"
#include "api/mod_call.h"
#include "platform/virtual_memory.h"
#include "ui_fixture.h"
#include "vantor/exports.h"
#include "vantor/heap.h"
#include "vantor/rdram.h"
#include "vantor/register_context.h"
#include "vantorui/basic_elements.h"
#include "vantorui/button.h"
#include "vantorui/document.h"
#include "vantorui/ui_callback.h"
#include "vantorui/value_widgets.h"

namespace vantorui {
namespace {

using testing::fatal_ui_error;
using testing::literally;
using testing::prepare_fatal_child;
using vantordoc::Property;
using P = vantordoc::PropertyId;

// Calls the exported functions as mod code would and checks the registers they leave as well as
// the elements, styles and images they act on. `call` looks an export up by name, lays its
// arguments out in registers and console memory, and returns register 2; `resource` turns a
// returned handle back into an object. Console memory and its heap are shared by the whole suite,
// while the registers are reset for each test. Image requests go to a recording queue until the
// fixture's destructor puts the UI's own back. Misuse ends the process, so the last test runs each
// such case in a child.
constexpr std::uint32_t none = 0xFFFFFFFFu;
// As a signed word this is -2, the value `vantorui_context_root` returns. As a parent it stands
// for the context's root element, where `none` leaves the new element without a parent.
constexpr std::uint32_t root = 0xFFFFFFFEu;
// The tests' strings and pixels lie below this, at 0x80100000 and 0x80200000, stack arguments go
// just above it, and the heap starts far higher, so they do not overwrite each other.
constexpr std::uint32_t stack_pointer = 0x80400000u;
constexpr std::uint32_t heap_start = 0x81000000u;

// Float arguments travel in integer registers as their bit pattern: 1.0f is passed as 0x3F800000.
std::uint32_t bits(float value) { return std::bit_cast<std::uint32_t>(value); }

// The box's line, then the runtime's exit line naming the export.
std::string fatal_mod_error(std::string_view message, std::string_view function) {
    // Both texts are escaped, since the result is used as a regular expression. The comma after
    // the function's name keeps a longer name with the same beginning from matching.
    return literally("[ERROR] " + std::string{message}) + ".*" +
           literally("Exiting with exit status '1'. Function " + std::string{function} + ",");
}

// An element holding whatever value a test gives it.
class HeldValue : public Element {
public:
    HeldValue(ResourceId id, Element* parent) : Element(id, parent) {}
    InputValue get_input_value() const override { return held; }
    void set_input_value(const InputValue& value) override { held = value; }
    InputValue held = std::monostate{};
};

// The bytes are copied out of the spans, so a test can compare them after the call. `file` tells
// an encoded image from raw pixels; an encoded one comes without a size, so width and height stay
// 0.
struct QueuedImage {
    std::string source;
    std::vector<std::uint8_t> bytes;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool file = false;
};

// Global because the queue's functions capture nothing and need a place to record to. The fixture
// clears both lists before each test.
std::vector<QueuedImage> queued_images;
std::vector<std::string> released_images;

const api::ImageQueue recording_queue{
    [](std::string_view source, std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height) {
        queued_images.push_back({std::string{source}, {rgba.begin(), rgba.end()}, width, height, false});
    },
    [](std::string_view source, std::span<const std::uint8_t> bytes) {
        queued_images.push_back({std::string{source}, {bytes.begin(), bytes.end()}, 0, 0, true});
    },
    [](std::string_view source) { released_images.emplace_back(source); },
};

class ModUiExports : public testing::UiTest {
public:
    // Console memory of the real shape, so that the bounds the exports check are the real ones.
    static void SetUpTestSuite() {
        memory = platform::MemoryReservation::reserve(std::size_t{1} << 32);
        ASSERT_TRUE(memory.valid());
        // The rest of the 4 GiB stays reserved but cannot be read or written.
        ASSERT_TRUE(memory.commit_read_write(0, vantor::rdram_committed_size));
        vantor::init_heap(memory.data(), heap_start);
    }
    static void TearDownTestSuite() { memory.release(); }

    ModUiExports() {
        // Runs for each test in the same process, which works because a second registration leaves
        // the first functions in place.
        register_ui_exports();
        vantor::reset_register_context(regs);
        // Set after the reset so that it stays in place; `call` writes the fifth argument and
        // those after it relative to the same address.
        regs.r29 = static_cast<std::int32_t>(stack_pointer);
        api::set_image_queue(recording_queue);
        queued_images.clear();
        released_images.clear();
    }
    // The recording queue must not outlast the test, or later ones would send their images to it.
    ~ModUiExports() override { api::set_image_queue(api::ui_image_queue()); }

    std::uint8_t* rdram() { return memory.data(); }

    // Arguments 1 to 4 in registers 4 to 7, the rest on the stack; register 2 afterwards.
    std::int64_t call(std::string_view name, std::initializer_list<std::uint32_t> args = {}) {
        vantor::GameFunction* function = vantor::find_base_export(name);
        EXPECT_NE(function, nullptr) << name;
        unsigned n = 0;
        for (const std::uint32_t arg : args) {
            if (n < 4) {
                // Extends the sign into the 64-bit register, as a 32-bit load on the console does.
                // An address such as 0x80100000 therefore has its upper half set.
                vantor::gpr(regs, 4 + n) = static_cast<std::int32_t>(arg);
            } else {
                // The first 16 bytes belong to the four register arguments, so the fifth starts at
                // 16. For the slider below, the maximum goes to 16, the step to 20 and the value
                // to 24.
                vantor::write_u32(rdram(), stack_pointer + 16 + 4 * (n - 4), arg);
            }
            ++n;
        }
        function(rdram(), &regs);
        // The full 64 bits, so a test can see whether the result was sign-extended; `call_u32`
        // keeps the low half, which is what a handle or an address needs.
        return regs.r2;
    }
    std::uint32_t call_u32(std::string_view name, std::initializer_list<std::uint32_t> args = {}) {
        return static_cast<std::uint32_t>(call(name, args));
    }

    void write_string(std::uint32_t address, std::string_view text) {
        // Copied by bytes, so the address needs no alignment. The terminating zero takes one byte
        // more than the text.
        vantor::copy_to_rdram(rdram(), address, text.data(), text.size());
        vantor::write_u8(rdram(), address + static_cast<std::uint32_t>(text.size()), 0);
    }
    std::string read_string(std::uint32_t address) {
        std::string text;
        for (std::uint8_t c; (c = vantor::read_u8(rdram(), address)) != 0; ++address) {
            text.push_back(static_cast<char>(c));
        }
        return text;
    }

    template <typename T = Element>
    T* resource(std::uint32_t id) {
        // Gives null when the resource is of another type than the one asked for.
        return dynamic_cast<T*>(ResourceId{id}.get());
    }

    static inline platform::MemoryReservation memory;
    vantor::RegisterContext regs{};
};

TEST_F(ModUiExports, the_export_map_holds_every_name_once_in_registration_order) {
    std::vector<std::string_view> names;
    for (const api::ModExport& entry : api::ui_exports()) {
        names.push_back(entry.name);
    }
    // Adding or removing an export has to change this number, and a new first or last one the
    // names below as well.
    ASSERT_EQ(names.size(), 103u);
    EXPECT_EQ(names.front(), "vantorui_create_context");
    EXPECT_EQ(names.back(), "vantorui_set_imageview_texture");
    // Checks the order in the middle of the map too, which the first and last names alone would
    // not.
    const auto text = std::find(names.begin(), names.end(), "vantorui_set_text");
    ASSERT_NE(text, names.end());
    EXPECT_EQ(*(text - 1), "vantorui_set_overflow_y");
    EXPECT_EQ(*(text + 1), "vantorui_set_font_size");
    // A set drops duplicates, so equal sizes mean that no name occurs twice.
    EXPECT_EQ(std::set(names.begin(), names.end()).size(), names.size());

    register_ui_exports();  // a second registration keeps the first functions
    for (const api::ModExport& entry : api::ui_exports()) {
        EXPECT_EQ(vantor::find_base_export(entry.name), entry.function) << entry.name;
    }
}

TEST_F(ModUiExports, context_root_needs_no_context_and_writes_only_minus_two) {
    // Gives nearly every register a value of its own, such as 0x3333 for register 3, so that a
    // stray write shows. This overwrites the stack pointer as well, which does no harm because the
    // export is called without arguments.
    for (unsigned n = 0; n < 32; ++n) {
        vantor::gpr(regs, n) = 0x1111 * n;
        vantor::fpr(regs, n).u64 = 0x2222 * n;
    }
    const vantor::RegisterContext before = regs;
    EXPECT_EQ(call("vantorui_context_root"), -2);
    for (unsigned n = 0; n < 32; ++n) {
        if (n != 2) {
            // The accessor takes a context it may change, so the constant copy is cast for
            // reading; nothing is written to it.
            EXPECT_EQ(vantor::gpr(regs, n), vantor::gpr(const_cast<vantor::RegisterContext&>(before), n)) << n;
        }
        EXPECT_EQ(vantor::fpr(regs, n).u64, vantor::fpr(const_cast<vantor::RegisterContext&>(before), n).u64) << n;
    }
}

TEST_F(ModUiExports, contexts_made_by_a_mod_open_show_and_close) {
    const std::uint32_t context = call_u32("vantorui_create_context");
    call("vantorui_open_context", {context});
    EXPECT_EQ(get_current_context(), ContextId{context});
    // Any value but 0 should count as true, hence 5 and not 1.
    call("vantorui_set_context_captures_input", {context, 5});
    EXPECT_TRUE(ContextId{context}.captures_input());
    call("vantorui_close_context", {context});
    // The export has already closed the only open context, so there is none left to close here.
    EXPECT_EQ(close_current_context(), no_context);
}

TEST_F(ModUiExports, element_creators_place_the_element_by_the_parent_rule) {
    const ContextId context = open_new_context();
    const std::uint32_t loose = call_u32("vantorui_create_element", {context.value(), none});
    const std::uint32_t under_root = call_u32("vantorui_create_element", {context.value(), root});
    const std::uint32_t nested = call_u32("vantorui_create_element", {context.value(), under_root});
    EXPECT_EQ(resource(loose)->get_parent(), nullptr);
    EXPECT_EQ(resource(under_root)->get_parent(), context.get_root_element());
    EXPECT_EQ(resource(nested)->get_parent(), resource(under_root));
}

TEST_F(ModUiExports, a_slider_takes_its_range_from_the_stack_and_snaps_the_value_last) {
    const ContextId context = open_new_context();
    // Type 0, minimum 0 in register 7; maximum 10, step 2 and value 7.3 on the stack.
    const std::uint32_t id = call_u32("vantorui_create_slider",
                                      {context.value(), root, 0, bits(0.0f), bits(10.0f), bits(2.0f), bits(7.3f)});
    const InputValue value = resource<Slider>(id)->get_input_value();
    ASSERT_TRUE(std::holds_alternative<double>(value));
    // 7.3 is 3.65 steps of 2 above the minimum, so the nearest step is the fourth, at 8. The value
    // has to be set after the range and the step, or it would not snap to them.
    EXPECT_EQ(std::get<double>(value), 8.0);
}

TEST_F(ModUiExports, texts_and_option_lists_are_read_byte_by_byte_and_passed_unchanged) {
    const ContextId context = open_new_context();
    // A valid two-byte character followed by a lone 0x80, which is not valid UTF-8. Both have to
    // arrive as they are, neither replaced nor dropped.
    const std::string text = "Caf\xC3\xA9 \x80!";
    write_string(0x80100003, text);  // unaligned on purpose
    write_string(0x80100020, "");
    const std::uint32_t label = call_u32("vantorui_create_label", {context.value(), root, 0x80100003, 1});
    const std::uint32_t empty = call_u32("vantorui_create_label", {context.value(), root, 0x80100020, 1});
    context.process_updates();
    EXPECT_EQ(testing::shown_text(resource(label)), text);
    EXPECT_EQ(testing::shown_text(resource(empty)), "");

    write_string(0x80100041, "Easy");
    write_string(0x80100051, "Hard");
    // The list is an array of 32-bit addresses, so it is word-aligned, while the strings it points
    // to are not.
    vantor::write_u32(rdram(), 0x80100060, 0x80100041);
    vantor::write_u32(rdram(), 0x80100064, 0x80100051);
    const std::uint32_t radio = call_u32("vantorui_create_labelradio", {context.value(), root, 0x80100060, 2});
    // Passes a valid list with a count of 0, so the count alone has to decide that there are no
    // options.
    const std::uint32_t bare = call_u32("vantorui_create_labelradio", {context.value(), root, 0x80100060, 0});
    EXPECT_EQ(resource<Radio>(radio)->get_options().size(), 2u);
    EXPECT_TRUE(resource<Radio>(bare)->get_options().empty());
    call("vantorui_set_input_value_u32", {radio, 1});
    EXPECT_EQ(call_u32("vantorui_get_input_value_u32", {radio}), 1u);
}

// The conversions themselves are the element's; here, what reaches the registers.
TEST_F(ModUiExports, input_values_reach_register_2_and_the_low_half_of_f0) {
    struct Case {
        InputValue held;
        std::uint32_t as_u32;
        float as_float;
    };
    const Case cases[] = {
        {-1.5f, 0xFFFFFFFFu, -1.5f},
        {std::monostate{}, 0, 0.0f},
    };
    const ContextId context = open_new_context();
    HeldValue* element = context.create_element<HeldValue>(nullptr);
    const std::uint32_t id = element->get_resource_id().value();
    for (const Case& c : cases) {
        element->held = c.held;
        // -1.5 loses its fraction and becomes -1, which is 0xFFFFFFFF as an unsigned word. The
        // register then holds it sign-extended, so the comparison is with -1 and not with
        // 4294967295.
        EXPECT_EQ(call("vantorui_get_input_value_u32", {id}), static_cast<std::int32_t>(c.as_u32));
        // A marker in the upper half of f0: a float result may write only the lower half, and the
        // check below finds the marker unchanged.
        regs.f0.u32h = 0xDEADBEEFu;
        call("vantorui_get_input_value_float", {id});
        EXPECT_EQ(regs.f0.fl, c.as_float);
        EXPECT_EQ(regs.f0.u32h, 0xDEADBEEFu);
    }
    call("vantorui_set_input_value_float", {id, bits(-0.25f)});
    // Comparing the variants also compares which type they hold, so a double or an integer of the
    // same value would fail.
    EXPECT_EQ(element->held, InputValue{-0.25f});
    call("vantorui_set_input_value_u32", {id, 9});
    EXPECT_EQ(element->held, InputValue{std::uint32_t{9}});
}

TEST_F(ModUiExports, input_text_comes_back_in_a_new_block_of_the_mod_heap) {
    const ContextId context = open_new_context();
    const std::uint32_t input = call_u32("vantorui_create_textinput", {context.value(), root});
    // An input without text still yields a block, holding just the terminating zero, so a mod gets
    // a string it can read in this case too.
    const std::uint32_t empty = call_u32("vantorui_get_input_text", {input});
    EXPECT_GE(empty, heap_start);
    EXPECT_EQ(vantor::read_u8(rdram(), empty), 0);

    write_string(0x80100001, "h\xC3\xA9llo");
    call("vantorui_set_input_text", {input, 0x80100001});
    const std::uint32_t block = call_u32("vantorui_get_input_text", {input});
    // The first block has not been released yet, so the second call has to return a different one.
    EXPECT_NE(block, empty);
    EXPECT_EQ(read_string(block), "h\xC3\xA9llo");
    // The caller owns each returned block. The heap lives for the whole suite, so blocks left here
    // would stay taken in later tests.
    vantor::heap_release(rdram(), vantor::host_address(rdram(), block));
    vantor::heap_release(rdram(), vantor::host_address(rdram(), empty));
}

TEST_F(ModUiExports, navigation_callbacks_and_destruction_act_on_the_named_elements) {
    const ContextId context = open_new_context();
    const std::uint32_t from = call_u32("vantorui_create_element", {context.value(), root});
    const std::uint32_t to = call_u32("vantorui_create_element", {context.value(), root});
    write_string(0x80100020, "OK");
    const std::uint32_t button = call_u32("vantorui_create_button", {context.value(), root, 0x80100020, 0});
    EXPECT_NE(resource<Button>(button), nullptr);
    // Direction 1 is right. The target is stored as a selector on its id, which is what the
    // property check below compares with.
    call("vantorui_set_nav", {from, 1, to});
    call("vantorui_set_nav_none", {from, 4});  // no such direction: nothing
    const auto& properties = resource(from)->get_properties();
    EXPECT_EQ(*properties.get(P::NavRight), Property::string("#" + resource(to)->get_id()));
    for (const P other : {P::NavUp, P::NavDown, P::NavLeft}) {
        EXPECT_EQ(properties.get(other), nullptr);
    }

    // A registration carries the open context, the function and its word, in that order.
    std::vector<QueuedCallback> delivered;
    set_ui_callback_consumer([&delivered](QueuedCallback entry) { delivered.push_back(std::move(entry)); });
    call("vantorui_register_callback", {from, 0x80001234, 99});
    // Handling the event only queues an entry; `run_ui_callbacks` is what hands it to the
    // consumer.
    resource(from)->handle_event(Event::update());
    run_ui_callbacks();
    // The consumer refers to the local `delivered`, so it has to be removed before the test
    // returns.
    set_ui_callback_consumer({});
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].callback.context, context);
    EXPECT_EQ(delivered[0].callback.callback, 0x80001234u);
    EXPECT_EQ(delivered[0].callback.userdata, 99u);

    // The first argument is the parent, the second the child to destroy. The child must be
    // directly below that parent, as the fatal cases at the end show.
    call("vantorui_destroy_element", {root, to});
    call("vantorui_destroy_element", {root, button});
    EXPECT_EQ(context.get_root_element()->get_children(), std::vector<Element*>{resource(from)});
}

TEST_F(ModUiExports, style_exports_pass_their_arguments_to_the_setter_of_the_same_name) {
    struct Case {
        const char* name;
        std::vector<std::uint32_t> args;  // after the target
        P property;
        Property expected;
    };
    using vantordoc::Overflow;
    // Some arguments are odd on purpose. A font weight of 0x123402BC keeps only its low 16 bits,
    // 0x02BC, which is 700. An overflow of 7 comes out as Visible and is written to both axes,
    // hence its two rows. Unit 2 makes 50 a percentage, where the height further down uses unit 1
    // for dp.
    const Case cases[] = {
        {"vantorui_set_flex_direction", {1}, P::FlexDirection, Property::keyword(vantordoc::FlexDirection::Column)},
        {"vantorui_set_overflow", {7}, P::OverflowX, Property::keyword(Overflow::Visible)},
        {"vantorui_set_overflow", {7}, P::OverflowY, Property::keyword(Overflow::Visible)},
        {"vantorui_set_tab_index", {2}, P::TabIndex, Property::keyword(vantordoc::TabIndex::None)},
        {"vantorui_set_font_weight", {0x123402BCu}, P::FontWeight, Property::keyword(700)},
        {"vantorui_set_width", {bits(50.0f), 2}, P::Width, Property::percent(50)},
        {"vantorui_set_opacity", {bits(0.5f)}, P::Opacity, Property::number(0.5f)},
        {"vantorui_set_margin_top_auto", {}, P::MarginTop, Property::keyword(vantordoc::kAutoKeyword)},
    };
    const ContextId context = open_new_context();
    const std::uint32_t element = call_u32("vantorui_create_element", {context.value(), root});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (std::size_t i = 0; i < c.args.size(); ++i) {
            // The target takes register 4, so the arguments start at 5. There are at most two of
            // them here, so none has to go on the stack.
            vantor::gpr(regs, 5 + static_cast<unsigned>(i)) = static_cast<std::int32_t>(c.args[i]);
        }
        regs.r4 = static_cast<std::int32_t>(element);
        vantor::find_base_export(c.name)(rdram(), &regs);
        const Property* written = resource(element)->get_properties().get(c.property);
        ASSERT_NE(written, nullptr);
        EXPECT_EQ(*written, c.expected);
    }

    // Four colour bytes at an odd address; the target is the root of the open context.
    const std::uint8_t rgba[] = {10, 20, 30, 40};
    vantor::copy_to_rdram(rdram(), 0x80100001, rgba, sizeof rgba);
    call("vantorui_set_background_color", {root, 0x80100001});
    EXPECT_EQ(*context.get_root_element()->get_properties().get(P::BackgroundColor),
              Property::colour({10, 20, 30, 40}));

    // A plain style takes the property and no element changes.
    const std::uint32_t style = call_u32("vantorui_create_style", {context.value()});
    // Written to the style alone: the element made earlier must not pick up a height from it.
    call("vantorui_set_height", {style, bits(12.0f), 1});
    EXPECT_EQ(*ResourceId{style}.get()->get_properties().get(P::Height), Property::dp(12));
    EXPECT_EQ(resource(element)->get_properties().get(P::Height), nullptr);
}

TEST_F(ModUiExports, textures_take_fresh_ids_and_queue_their_bytes_under_their_names) {
    const std::uint8_t pixels[] = {1, 2, 3, 4, 5, 6, 7, 8};
    vantor::copy_to_rdram(rdram(), 0x80200002, pixels, sizeof pixels);
    // Two pixels by one at four bytes each use all eight bytes of `pixels`.
    EXPECT_EQ(call_u32("vantorui_create_texture_rgba32", {0x80200002, 2, 1}), 0u);
    // A texture of no size is accepted with address 0 and queued without bytes, yet takes an id
    // like the others.
    EXPECT_EQ(call_u32("vantorui_create_texture_rgba32", {0, 0, 0}), 1u);
    // The second argument counts bytes, so just the first three of `pixels` are queued. Ids run on
    // across both kinds of texture.
    EXPECT_EQ(call_u32("vantorui_create_texture_image_bytes", {0x80200002, 3}), 2u);
    call("vantorui_destroy_texture", {1});
    EXPECT_EQ(call_u32("vantorui_create_texture_rgba32", {0x80200002, 1, 1}), 3u);  // 1 is not reused

    ASSERT_EQ(queued_images.size(), 4u);
    EXPECT_EQ(queued_images[0].source, "?/mod_api/0");
    EXPECT_EQ(queued_images[0].bytes, std::vector<std::uint8_t>(std::begin(pixels), std::end(pixels)));
    EXPECT_EQ(queued_images[0].width, 2u);
    EXPECT_EQ(queued_images[1].source, "?/mod_api/1");
    EXPECT_TRUE(queued_images[1].bytes.empty());
    EXPECT_TRUE(queued_images[2].file);
    EXPECT_EQ(queued_images[2].bytes, (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(released_images, std::vector<std::string>{"?/mod_api/1"});

    const ContextId context = open_new_context();
    // No texture 77 was made. The source is built from the number alone, so a view may name a
    // texture that does not exist.
    const std::uint32_t view = call_u32("vantorui_create_imageview", {context.value(), root, 77});
    EXPECT_EQ(*resource(view)->get_base()->attribute("src"), "?/mod_api/77");
    call("vantorui_set_imageview_texture", {view, 3});
    EXPECT_EQ(*resource(view)->get_base()->attribute("src"), "?/mod_api/3");
}

TEST_F(ModUiExports, misuse_ends_the_program_with_the_exports_message) {
    // A forked child has only the forking thread: one that another thread's lock (the allocator's,
    // in a sanitizer build) was held in at the fork never ends.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct FatalCase {
        const char* name;
        std::function<void(ModUiExports&, ContextId)> misuse;
        std::string pattern;
    };
    // Hides the `no_context` constant that another test compares with; inside this test the name
    // means the expected message.
    const std::string no_context = fatal_ui_error("Attempted to get the current UI context with no UI context open");
    const FatalCase cases[] = {
        {"texture destroyed twice",
         [](ModUiExports& t, ContextId) {
             const std::uint32_t id = t.call_u32("vantorui_create_texture_rgba32", {0, 0, 0});
             t.call("vantorui_destroy_texture", {id});
             // The exit line for this case names `release_texture` and not the export that was
             // called.
             t.call("vantorui_destroy_texture", {id});
         },
         fatal_mod_error("Fatal error in mod - attempted to destroy texture that doesn't exist!", "release_texture")},
        {"grandchild removed",
         [](ModUiExports& t, ContextId context) {
             const std::uint32_t child = t.call_u32("vantorui_create_element", {context.value(), root});
             const std::uint32_t grandchild = t.call_u32("vantorui_create_element", {context.value(), child});
             // The grandchild's parent is `child`, so naming the root as its parent has to fail
             // even though the root is further up the same branch.
             t.call("vantorui_destroy_element", {root, grandchild});
         },
         fatal_mod_error("Fatal error in mod - attempted to remove child from wrong parent",
                         "vantorui_destroy_element")},
        {"text of none",
         [](ModUiExports& t, ContextId) { t.call("vantorui_set_text", {none, 0x80100020}); },
         fatal_mod_error("Fatal error in mod - attempted to set text of non-element or element not found in context",
                         "vantorui_set_text")},
        {"texture of none",
         [](ModUiExports& t, ContextId) { t.call("vantorui_set_imageview_texture", {none, 0}); },
         fatal_mod_error("Fatal error in mod - attempted to set texture of non-element",
                         "vantorui_set_imageview_texture")},
        {"callback without a context",
         [](ModUiExports& t, ContextId) {
             // The loop opens a context before each misuse, so this case has to close it first.
             // The handle is `none` as well, and the expected message shows that the missing
             // context is reported rather than the handle.
             close_current_context();
             t.call("vantorui_register_callback", {none, 0x80001000, 0});
         },
         no_context},
        {"navigation without a context",
         [](ModUiExports& t, ContextId) {
             close_current_context();
             t.call("vantorui_set_nav_auto", {none, 0});
         },
         no_context},
        {"string past the end of console memory",
         [](ModUiExports& t, ContextId context) {
             const std::uint32_t label = t.call_u32("vantorui_create_element", {context.value(), root});
             // The last four bytes of committed memory. Filling them with "abcd" leaves no room
             // for a zero, so the read has to stop at the end of memory.
             const std::uint32_t last = vantor::kseg0_base + vantor::rdram_committed_size - 4;
             vantor::copy_to_rdram(t.rdram(), last, "abcd", 4);
             t.call("vantorui_set_text", {label, last});
         },
         fatal_mod_error(
             "Fatal error in mod - attempted to read a string that does not end inside console memory",
             "vantorui_set_text")},
        {"texture too large",
         [](ModUiExports& t, ContextId) { t.call("vantorui_create_texture_rgba32", {0x80200000, 65536, 65536}); },
         fatal_mod_error("Fatal error in mod - attempted to create a texture larger than 16384 x 16384",
                         "vantorui_create_texture_rgba32")},
        {"plain style as parent",
         [](ModUiExports& t, ContextId context) {
             // A style is a valid resource but not an element, so the handle is found and still
             // has to be refused as a parent.
             const std::uint32_t style = t.call_u32("vantorui_create_style", {context.value()});
             t.call("vantorui_create_element", {context.value(), style});
         },
         fatal_mod_error("Fatal error in mod - attempted to create an element under a non-element",
                         "vantorui_create_element")},
        {"mod heap exhausted",
         [](ModUiExports& t, ContextId context) {
             const std::uint32_t input = t.call_u32("vantorui_create_textinput", {context.value(), root});
             // Starts with blocks of 256 MiB and halves the size down to 16 bytes, so the small
             // gaps left by larger blocks are filled too. After that not even the single zero byte
             // of an empty text finds room. It all happens in the child, so the suite's heap keeps
             // its space.
             for (std::uint32_t size = 1u << 28; size >= 16; size /= 2) {
                 while (vantor::heap_allocate(t.rdram(), size) != nullptr) {
                 }
             }
             t.call("vantorui_get_input_text", {input});
         },
         fatal_mod_error("Fatal error in mod - out of mod heap", "vantorui_get_input_text")},
    };
    for (const FatalCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The statement runs only in the child process, so nothing a case does reaches the next
        // one. The child must end with exit code 1, and its error output has to match the pattern.
        EXPECT_EXIT(
            {
                prepare_fatal_child();
                c.misuse(*this, open_new_context());
            },
            ::testing::ExitedWithCode(1), c.pattern);
    }
}

}  // namespace
}  // namespace vantorui
