// The UI state and its frames, run headless: shown contexts, the pixel ratio, the base style sheet,
// documents whose context another thread holds, and the mouse-driven look. The launcher rule needs
// a game to start: game_start_test.cpp.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "base_style.h"
#include "headless_ui.h"
#include "testsupport/environment.h"
#include "testsupport/temp_dir.h"
#include "vantordoc/layout.h"
#include "vantordoc/paint.h"
#include "vantordoc/style_sheet.h"
#include "vantorui/button.h"
#include "vantorui/color_element.h"
#include "vantorui/engine.h"

namespace vantorui {
namespace {

using testing::HeadlessUi;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

using UiFrame = HeadlessUi;

// A window narrower than 4 : 3, narrower than the menus' 1440 dp at its height's ratio, scales by
// its width.
TEST_F(UiFrame, one_dp_is_the_frame_height_over_1080_pixels_or_its_width_over_1440_if_less) {
    start();
    show_context(box_context());
    struct Case {
        std::uint32_t width, height;
        float ratio;
    };
    // The expected ratio is the smaller of height / 1080 and width / 1440. At 1280 x 1024 the
    // height gives 0.948 and the width 0.889, so the width decides; at 1440 x 1080 both give 1.
    for (const Case& c : {Case{1920, 1080, 1.0f}, Case{3840, 2160, 2.0f}, Case{960, 540, 0.5f}, Case{1440, 1080, 1.0f},
                          Case{1280, 1024, 1280.0f / 1440.0f}, Case{1080, 1080, 0.75f}, Case{640, 720, 640.0f / 1440.0f}}) {
        frame(c.width, c.height);
        EXPECT_FLOAT_EQ(get_ui_frame_stats().dp_ratio, c.ratio) << c.width << " x " << c.height;
        EXPECT_FLOAT_EQ(get_engine_context()->dp_ratio(), c.ratio) << c.width << " x " << c.height;
        // The 100 dp box follows.
        ASSERT_FALSE(render.draws.empty());
        // The largest y in the first draw is the box's lower edge in pixels, so at 640 x 720, with
        // a ratio of 0.444, it must come to about 44.4. This checks that the ratio reaches the
        // drawn geometry and not just the statistics.
        float bottom = 0.0f;
        for (const vantordoc::Vertex& vertex : render.draws.front().vertices) {
            bottom = std::max(bottom, vertex.y);
        }
        EXPECT_FLOAT_EQ(bottom, 100.0f * c.ratio) << c.width << " x " << c.height;
    }
}

TEST_F(UiFrame, a_context_shown_twice_is_reported_and_listed_twice_and_one_hide_removes_both) {
    start();
    const ContextId context = box_context();
    show_context(context);
    // Capturing starts after the first show, so the expected output holds just what the second
    // show prints.
    CaptureStdout();
    show_context(context);
    EXPECT_EQ(GetCapturedStdout(), "[ERROR] Attemped to show the same context twice\n");
    // The error does not stop the second show: the context is still appended to the list. Code
    // that walks the shown contexts must therefore cope with duplicates.
    EXPECT_EQ(get_shown_contexts(), (std::vector<ContextId>{context, context}));

    // One hide takes out both entries and also marks the document as hidden, so shows and hides
    // are not counted against each other.
    hide_context(context);
    EXPECT_TRUE(get_shown_contexts().empty());
    EXPECT_FALSE(context.get_document()->is_shown());

    // The capture spans a show and two hides, and the exact comparison proves that the show and
    // the first hide print nothing. The second hide reports the error and leaves the document
    // hidden.
    CaptureStdout();
    show_context(context);
    hide_context(context);
    hide_context(context);
    EXPECT_EQ(GetCapturedStdout(), "[ERROR] Attemped to hide a context that isn't shown\n");
    EXPECT_FALSE(context.get_document()->is_shown());
}

TEST_F(UiFrame, showing_and_hiding_step_out_of_the_callers_context_and_back) {
    start();
    const ContextId shown = box_context();
    const ContextId caller = box_context();
    // The caller's context stays open across both calls. Showing and hiding work on another
    // context, so each has to make the caller's the current one again before it returns; otherwise
    // the closing call at the end would meet the wrong context.
    caller.open();
    show_context(shown);
    EXPECT_EQ(get_current_context(), caller);
    hide_context(shown);
    EXPECT_EQ(get_current_context(), caller);
    caller.close();
}

// Two contexts with one button each; the lower one remembers its button as focused.
class FocusHandOff : public HeadlessUi {
protected:
    // The order matters. The lower button takes the focus first, then a queued update lets the
    // lower context record it during the next frame, and only then is the upper context shown,
    // which moves the focus to its own button. Showing the upper one earlier would leave nothing
    // recorded for the tests to hand back.
    void SetUp() override {
        start();
        lower = button_context(lower_button);
        upper = button_context(upper_button);
        show_context(lower);
        frame();
        lower_button->focus();
        lower.open();
        lower.get_root_element()->queue_update_once();  // records the focus at the next pass
        lower.close();
        frame();
        show_context(upper);
        frame();
    }

    // The button is handed back through the reference parameter as well as being set as the
    // autofocus element, so the tests can compare the focus with it later.
    static ContextId button_context(Element*& button) {
        const ContextId context = create_context();
        context.open();
        button = testing::add_button(context, context.get_root_element());
        context.set_autofocus_element(button);
        context.close();
        return context;
    }

    // The input works on the document's elements, not on the UI's wrappers, which is why the tests
    // compare this with get_base().
    const vantordoc::Element* focused() const { return get_engine_input()->focused_element(); }

    ContextId lower;
    ContextId upper;
    Element* lower_button = nullptr;
    Element* upper_button = nullptr;
};

TEST_F(FocusHandOff, showing_a_context_focuses_its_autofocus_element_unless_the_mouse_is_active) {
    EXPECT_EQ(focused(), upper_button->get_base());
    // SetUp has already shown the upper context without the mouse, so it is hidden and shown
    // again, this time in mouse mode, to see the other outcome.
    hide_context(upper);
    activate_mouse_mode();
    show_context(upper);
    EXPECT_NE(focused(), upper_button->get_base());
}

TEST_F(FocusHandOff, hiding_the_topmost_mouse_context_gives_the_next_one_its_recorded_focus) {
    // The focus is put inside the context about to be hidden, so its arrival on the lower button
    // can only come from the hand-off.
    upper_button->focus();
    hide_context(upper);
    EXPECT_EQ(focused(), lower_button->get_base());
}

TEST_F(FocusHandOff, hiding_a_context_below_the_topmost_leaves_the_focus_alone) {
    const ContextId middle = box_context();
    // The middle context is shown above the upper one at first. Hiding and showing the upper one
    // again puts it last in the list, which gives the order lower, middle, upper and makes the
    // middle one the context hidden below the topmost.
    show_context(middle);
    middle.set_captures_mouse(false);  // the upper context stays the topmost mouse context
    hide_context(upper);
    show_context(upper);
    upper_button->focus();
    hide_context(middle);
    EXPECT_EQ(focused(), upper_button->get_base());
}

TEST_F(UiFrame, a_frame_where_only_a_focus_pulse_changes_lays_out_no_element) {
    start();
    const ContextId context = create_context();
    context.open();
    Button* button = context.create_element<Button>(context.get_root_element(), "OK", ButtonStyle::Primary, 48u);
    context.close();
    show_context(context);
    frame();
    button->focus();
    // These frames apply the focus style before the reference is taken, so layout work caused by
    // the focus itself is not counted against the pulse.
    frame();
    frame();
    const std::vector<vantordoc::RecordingRenderInterface::Draw> before = render.draws;

    // Nothing but the clock changes between the two frames: no event is queued and no element is
    // touched. A difference in colour therefore comes from the animation, and the layout count
    // must stay at zero.
    testing::TestClock::set_ms(200);
    frame();
    EXPECT_EQ(get_ui_frame_stats().elements_laid_out, 0u);
    ASSERT_EQ(render.draws.size(), before.size());
    bool colour_changed = false;
    for (std::size_t i = 0; i < before.size(); ++i) {
        // The loop stops at the shorter of the two vertex lists, so a draw whose vertex count
        // changed is not read past its end.
        for (std::size_t v = 0; v < before[i].vertices.size() && v < render.draws[i].vertices.size(); ++v) {
            colour_changed |= !(before[i].vertices[v].colour == render.draws[i].vertices[v].colour);
        }
    }
    EXPECT_TRUE(colour_changed) << "the focus border pulses";
}

TEST_F(UiFrame, a_context_another_thread_holds_is_drawn_from_its_last_frame_without_waiting) {
    start();
    const ContextId held = box_context({0, 255, 0, 255});
    show_context(held);
    frame();
    const std::vector<vantordoc::RecordingRenderInterface::Draw> before = render.draws;
    ASSERT_FALSE(before.empty());

    // The mutex guards both flags, and the one condition variable serves both directions: the
    // holder announces that it has the context, and the test later tells it to let go.
    std::mutex mutex;
    std::condition_variable changed;
    bool holding = false;
    bool release = false;
    std::thread holder{[&] {
        // The context is opened on this thread and stays open while it waits. Waiting gives up the
        // mutex, not the context, so the test can set the release flag while the document is still
        // held.
        held.open();
        std::unique_lock lock{mutex};
        holding = true;
        changed.notify_all();
        changed.wait(lock, [&] { return release; });
        held.close();
    }};
    {
        // Without this wait the frame could run before the holder has opened the context, and the
        // document would be drawn normally instead of replayed.
        std::unique_lock lock{mutex};
        changed.wait(lock, [&] { return holding; });
    }
    // Were the frame to wait for the context, it would wait for ever: the holder lets go only
    // after the frame.
    frame();
    // The statistics are copied while the context is still held, so they describe the replayed
    // frame.
    const UiFrameStats stats = get_ui_frame_stats();
    {
        std::lock_guard lock{mutex};
        release = true;
        changed.notify_all();
    }
    // The thread is joined before the first ASSERT that follows its start. A failed ASSERT returns
    // from the test, and destroying a thread that is still joinable ends the whole program.
    holder.join();

    EXPECT_EQ(stats.documents_replayed, 1u);
    ASSERT_EQ(render.draws.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(render.draws[i].vertices.size(), before[i].vertices.size());
        EXPECT_EQ(render.draws[i].indices, before[i].indices);
        EXPECT_EQ(render.draws[i].texture, before[i].texture);
    }
    // With the context free again, the next frame draws the document afresh and the replay count
    // goes back to 0.
    frame();
    EXPECT_EQ(get_ui_frame_stats().documents_replayed, 0u);
}

TEST_F(UiFrame, the_background_events_hint_is_set_on_the_first_frame_and_then_only_when_the_option_changes) {
    bool background = true;
    MenuHooks hooks;
    hooks.get_background_input_mode = [&] { return background; };
    start(std::move(hooks));
    frame();
    EXPECT_STREQ(SDL_GetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS), "1");
    // A marker value that the UI would not write itself shows whether a frame sets the hint. It
    // survives the next frame because the option still reads true, and is replaced by 0 once the
    // option turns false.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "untouched");
    frame();
    EXPECT_STREQ(SDL_GetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS), "untouched");
    background = false;
    frame();
    EXPECT_STREQ(SDL_GetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS), "0");
}

TEST_F(UiFrame, the_window_element_carries_mouse_active_exactly_while_the_mouse_drives_the_ui) {
    start();
    const ContextId context = create_context();
    context.open();
    Element* window_element = context.create_element<Element>(context.get_root_element(), 0u, "div", false);
    // The element is given the id before the context is shown, so it is in place as the window
    // element from the first frame.
    window_element->set_id("window");
    context.close();
    show_context(context);
    // The attribute is read afresh at each call, since it changes from frame to frame.
    const auto marked = [&] { return window_element->get_base()->has_attribute("mouse-active"); };

    frame();
    EXPECT_FALSE(marked());
    // The move is large on purpose: the input tests show that 99 pixels are not enough to leave
    // keyboard mode.
    queue_event(testing::mouse_motion(400, 300));
    frame();
    EXPECT_TRUE(marked());
    EXPECT_TRUE(is_mouse_active());
    queue_event(testing::key_down(SDL_SCANCODE_DOWN));
    frame();
    EXPECT_FALSE(marked());
    EXPECT_FALSE(is_mouse_active());
}

TEST_F(UiFrame, every_document_gets_the_base_rules_with_the_programs_sheet_merged_after_them) {
    start();
    testsupport::TempDir dir;
    // The sheet holds one rule that sets bold text and one that overrides part of the base body
    // rule, so both adding and overriding are covered.
    dir.write_file("vantor.rcss", "b { font-weight: bold; }\nbody { color: #102030; }\n");
    load_base_style_sheet(dir / "vantor.rcss");
    const ContextId context = create_context();
    context.open();
    Element* bold = context.create_element<Element>(context.get_root_element(), 0u, "b", false);
    context.close();
    show_context(context);
    frame();
    EXPECT_EQ(bold->get_base()->computed(vantordoc::PropertyId::FontWeight).keyword_value(), 700);
    // The program's body rule wins over the base one; the base's font family stays.
    const vantordoc::Property& colour = context.get_document()->computed(vantordoc::PropertyId::Color);
    EXPECT_EQ(colour.colour_value(), (vantordoc::Colour{0x10, 0x20, 0x30, 255}));
    EXPECT_EQ(context.get_document()->computed(vantordoc::PropertyId::FontFamily).string_value(), "Inter Variable");
}

TEST_F(UiFrame, a_missing_program_sheet_is_logged_and_the_base_rules_stand_alone) {
    start();
    ::testing::internal::CaptureStderr();
    load_base_style_sheet("no/such/vantor.rcss");
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("no/such/vantor.rcss"), std::string::npos);
    // An ASSERT, because the next line dereferences the sheet. A failed load must still leave a
    // usable sheet.
    ASSERT_NE(get_base_style_sheet(), nullptr);
    EXPECT_FALSE(get_base_style_sheet()->rules().empty());
}

TEST(BaseRcss, the_body_rule_is_the_themes_body_text_in_the_primary_family_and_the_sheet_parses_cleanly) {
    // The family is registered before the text is asked for, because its name is written into the
    // body rule.
    register_primary_font("InterVariable.ttf", "Inter Variable");
    const std::string& text = get_base_rcss();
    EXPECT_EQ(
        text.substr(0, text.find("\n\n")),
        "body {\n  width: 100%;\n  height: 100%;\n  color: Text;\n  font-size: 20dp;\n  letter-spacing: 0dp;\n"
        "  line-height: 20dp;\n  font-style: normal;\n  font-weight: 400;\n  font-family: \"Inter Variable\";\n}");
    // The offset 2 skips the closing brace and its line end, leaving two line ends and the star.
    // If the search failed, npos + 2 would wrap round to 1 and yield "ody" from the start of the
    // text, so the comparison would still fail.
    EXPECT_EQ(text.substr(text.find("}\n\n\n*, *:before") + 2, 3), "\n\n*");
    // Comparing addresses checks that repeated calls return the same string, which is what lets
    // callers keep a reference to it.
    EXPECT_EQ(&get_base_rcss(), &text);

    // Theme colour names are colours once the UI's parser is in the registry.
    install_color_parser();
    const std::shared_ptr<vantordoc::StyleSheet> sheet = vantordoc::StyleSheet::parse(text, "base");
    for (const vantordoc::StyleDiagnostic& diagnostic : sheet->diagnostics()) {
        ADD_FAILURE() << diagnostic.line << ": " << diagnostic.message;
    }
}

TEST(BaseRcss, sizes_are_truncated_to_whole_dp_and_an_italic_preset_says_so) {
    // The fields are size, line height, letter spacing, weight and italic flag, while the text
    // puts letter spacing before line height. Truncation is towards zero: 20.9 gives 20, 24.5
    // gives 24, and -1.7 gives -1 where rounding down would give -2.
    const theme::TypographyPreset preset{20.9f, 24.5f, -1.7f, 700, 1};
    const std::string text = build_base_rcss(preset, "Face");
    EXPECT_NE(text.find("  font-size: 20dp;\n  letter-spacing: -1dp;\n  line-height: 24dp;\n  font-style: italic;\n"
                        "  font-weight: 700;\n  font-family: \"Face\";\n"),
              std::string::npos);
}

TEST(Assets, the_programs_sheet_parses_cleanly_and_every_icon_the_menus_name_rasterises) {
    const std::filesystem::path assets = VANTORUI_ASSETS;
    std::ifstream file{assets / "vantor.rcss"};
    const std::string text{std::istreambuf_iterator<char>{file}, std::istreambuf_iterator<char>{}};
    // The parser has to be installed before the sheet is parsed, or theme colour names would be
    // reported as errors.
    install_color_parser();
    const std::shared_ptr<vantordoc::StyleSheet> sheet = vantordoc::StyleSheet::parse(text, "vantor.rcss");
    EXPECT_TRUE(sheet->diagnostics().empty());
    // A file that could not be opened leaves the text empty, which this check catches even if
    // parsing nothing yields no diagnostics.
    EXPECT_FALSE(sheet->rules().empty());

    for (const char* icon : {"Caret", "Cont", "Keyboard", "Quit", "Reset", "Trash", "X"}) {
        vantordoc::Context context{"icons", 1920, 1080};
        vantordoc::Document* document = context.create_document();
        // The source URL gives the relative icons path in the markup something to be resolved
        // against.
        document->set_source_url((assets / "menu").string());
        document->set_inner_markup(std::string{R"(<svg src="icons/)"} + icon + R"(.svg"/>)");
        document->child(0)->set_property(vantordoc::PropertyId::Width, vantordoc::Property::px(24));
        document->child(0)->set_property(vantordoc::PropertyId::Height, vantordoc::Property::px(24));
        context.show(document);
        // Style, layout and painting are run by hand in this order, as each uses the result of the
        // one before; no UI frame is involved.
        document->update_style();
        vantordoc::layout_document(*document, 1920, 1080);
        vantordoc::RecordingRenderInterface render;
        vantordoc::Painter painter{render};
        painter.render(*document);
        ASSERT_EQ(render.textures.size(), 1u) << icon;
        const std::vector<std::uint8_t>& rgba = render.textures[0].second.rgba;
        std::size_t covered = 0;
        // The pixels are four bytes each with alpha last, so the loop starts at 3 and steps by 4.
        // It counts pixels more than half opaque, and a blank or nearly blank icon fails the
        // threshold.
        for (std::size_t i = 3; i < rgba.size(); i += 4) {
            covered += rgba[i] > 128;
        }
        EXPECT_GT(covered, 24u) << icon;
    }
}

TEST(UiStart, without_a_primary_font_the_ui_does_not_start) {
    testsupport::set_environment("SDL_VIDEODRIVER", "dummy");
    // Registration outlives a single test, so empty names are registered to undo what an earlier
    // test in the same process may have set.
    register_primary_font("", "");
    vantordoc::RecordingRenderInterface render;
    // Catching the exception by hand allows its exact message to be checked; reaching the line
    // after the call means nothing was thrown.
    try {
        ui_init_headless(render);
        ADD_FAILURE() << "the UI started";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "No primary font was registered with vantorui::register_primary_font");
    }
    // A start that failed must leave no half-made state behind, and the queries must still be
    // callable.
    EXPECT_EQ(get_engine_context(), nullptr);
    EXPECT_FALSE(is_context_capturing_input());
}

TEST(UiStart, without_a_ui_state_the_queries_answer_false_and_hiding_all_does_nothing) {
    // No fixture starts the UI here, so each call has to cope with the state being absent,
    // including the frame, which returns without drawing.
    EXPECT_FALSE(is_context_shown(ContextId{0x00100000}));
    EXPECT_FALSE(is_context_capturing_input());
    EXPECT_FALSE(is_context_capturing_mouse());
    hide_all_contexts();
    EXPECT_TRUE(get_shown_contexts().empty());
    ui_frame_headless(1920, 1080);
    EXPECT_FALSE(get_ui_frame_stats().drew);
}

}  // namespace
}  // namespace vantorui
