// The shared prompt over headless frames: what each kind shows, replacing a prompt on screen,
// the stored actions, the quit prompt, and prompts from several threads at once.

#include "vantorui/prompt.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "headless_ui.h"
#include "vantordoc/input.h"
#include "vantorui/engine.h"

namespace vantorui {
namespace {

using testing::key_down;

// The tests open a prompt, run a frame so it reaches the screen, then read the element tree and
// `ran` to see what was shown and which actions ran.
class Prompt : public testing::HeadlessUi {
protected:
    void SetUp() override { start(); }

    // The prompt's context: the one shown context while a prompt is on screen.
    static ContextId shown_prompt() {
        // None shown and several shown both come back as no_context.
        const std::vector<ContextId> shown = get_shown_contexts();
        return shown.size() == 1 ? shown[0] : no_context;
    }
    // The confirm and the cancel button of the prompt on screen.
    static std::vector<Button*> buttons() {
        // The walk goes depth first, so the confirm button lands at index 0 and the cancel button
        // at 1. Hidden buttons are collected too, which lets a test check that they cannot take
        // the focus. A prompt must be on screen, since the walk starts at its root.
        std::vector<Button*> found;
        const std::function<void(Element*)> walk = [&](Element* element) {
            if (auto* button = dynamic_cast<Button*>(element)) {
                found.push_back(button);
            }
            for (Element* child : element->get_children()) {
                walk(child);
            }
        };
        walk(shown_prompt().get_root_element());
        return found;
    }
    // The texts of the labels that are displayed, each in brackets.
    static std::string shown_texts() {
        std::string texts;
        const std::function<void(Element*)> walk = [&](Element* element) {
            // Leaving here skips the whole subtree, so the text of a hidden button is left out
            // along with the button.
            if (element->get_display() == 0) {
                return;
            }
            if (dynamic_cast<Label*>(element) != nullptr) {
                // A displayed label without text still adds "[]", so empty content stays visible
                // in the result.
                texts.append("[").append(testing::shown_text(element)).append("]");
            }
            for (Element* child : element->get_children()) {
                walk(child);
            }
        };
        walk(shown_prompt().get_root_element());
        return texts;
    }
    // The engine knows its own elements, not the wrappers, so the comparison is made on the
    // wrapper's base element.
    bool has_focus(const Element* element) { return get_engine_input()->focused_element() == element->get_base(); }
    void press_return() {
        // Queuing alone changes nothing yet: the frame hands the key to the focused element, so
        // callers may check the outcome right after this returns.
        queue_event(key_down(SDL_SCANCODE_RETURN));
        frame();
    }
    std::function<void()> count(const std::string& name) {
        // The name is copied into the action, but the fixture is held by pointer, so the action
        // may run only while the test is alive.
        return [this, name] { ran.push_back(name); };
    }

    // Names are kept in the order the actions ran, repeats included, so comparing the whole list
    // also catches an action that ran twice.
    std::vector<std::string> ran;
};

TEST_F(Prompt, the_prompt_is_built_hidden_at_the_uis_start) {
    EXPECT_TRUE(has_prompt_context());
    EXPECT_TRUE(get_shown_contexts().empty());
}

TEST_F(Prompt, a_choice_shows_both_buttons_with_their_texts_and_styles_and_focuses_the_one_asked_for) {
    // The last argument says whether the cancel button gets the focus; false puts it on the
    // confirm button.
    open_choice_prompt("Header", "Content", "Yes", "No", count("yes"), count("no"), ButtonStyle::Warning,
                       ButtonStyle::Secondary, false);
    frame();
    ASSERT_NE(shown_prompt(), no_context);
    EXPECT_EQ(shown_texts(), "[Header][Content][Yes][No]");
    const std::vector<Button*> shown = buttons();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0]->get_style(), ButtonStyle::Warning);
    EXPECT_EQ(shown[1]->get_style(), ButtonStyle::Secondary);
    EXPECT_TRUE(has_focus(shown[0]));
    // Return presses the focused button. The cancel action must not run as well when the prompt
    // goes away.
    press_return();
    EXPECT_EQ(ran, std::vector<std::string>{"yes"});
    EXPECT_EQ(shown_prompt(), no_context);
}

TEST_F(Prompt, an_info_prompt_shows_only_its_right_button_with_the_focus) {
    open_info_prompt("Error Installing Mods", "Bad file", "OK", count("ok"), ButtonStyle::Primary);
    frame();
    const std::vector<Button*> shown = buttons();
    // The left button stays in the tree during an info prompt, so it is still found at index 0; it
    // is hidden and cannot be focused.
    EXPECT_EQ(shown[0]->get_focusability(), not_focusable);
    EXPECT_EQ(shown[1]->get_focusability(), focusable_tab_stop);
    EXPECT_EQ(shown[1]->get_style(), ButtonStyle::Primary);
    EXPECT_EQ(shown_texts(), "[Error Installing Mods][Bad file][OK]");
    EXPECT_TRUE(has_focus(shown[1]));
    press_return();
    EXPECT_EQ(ran, std::vector<std::string>{"ok"});
}

TEST_F(Prompt, a_notification_over_a_prompt_leaves_no_button_to_press_and_the_next_choice_has_both_again) {
    open_choice_prompt("Header", "Content", "Yes", "No", count("yes"), count("no"), ButtonStyle::Success,
                       ButtonStyle::Danger, true);
    frame();
    open_notification("Installing Mods", "Please wait");
    frame();
    EXPECT_EQ(ran, std::vector<std::string>{"no"});  // the replaced prompt's cancel action
    EXPECT_EQ(shown_texts(), "[Installing Mods][Please wait]");
    for (const Button* button : buttons()) {
        EXPECT_EQ(button->get_focusability(), not_focusable);
    }
    press_return();  // no hidden button takes it
    EXPECT_NE(shown_prompt(), no_context);
    // A notification has no action to run, so closing it leaves `ran` as it was.
    close_prompt();
    EXPECT_EQ(shown_prompt(), no_context);
    EXPECT_EQ(ran, std::vector<std::string>{"no"});

    // The buttons come back for the next choice, and take the focus.
    open_choice_prompt("Again", "", "Yes", "No", count("yes"), count("no"), ButtonStyle::Success, ButtonStyle::Danger,
                       true);
    frame();
    EXPECT_TRUE(has_focus(buttons()[1]));
}

TEST_F(Prompt, a_choice_over_an_info_prompt_runs_the_info_action_once_and_stays_on_screen) {
    open_info_prompt("Info", "", "OK", count("info"), ButtonStyle::Primary);
    // No frame runs between the two opens, so the replacement has to happen inside the open
    // itself. The info action counts as the cancel action of the prompt being replaced.
    open_choice_prompt("Choice", "", "Yes", "No", count("yes"), count("no"), ButtonStyle::Success, ButtonStyle::Danger,
                       true);
    frame();
    EXPECT_EQ(ran, std::vector<std::string>{"info"});
    EXPECT_NE(shown_prompt(), no_context);
    EXPECT_TRUE(has_focus(buttons()[1]));
}

TEST_F(Prompt, close_prompt_runs_the_cancel_action_and_the_next_open_drops_it_unrun) {
    open_info_prompt("Info", "", "OK", count("info"), ButtonStyle::Primary);
    // The action runs inside the call; the check below needs no frame first.
    close_prompt();
    EXPECT_EQ(ran, std::vector<std::string>{"info"});
    close_prompt();  // hidden: nothing
    // Opening over a hidden prompt drops its stored actions, whereas opening over a shown one runs
    // the cancel action.
    open_notification("Next", "");
    EXPECT_EQ(ran, std::vector<std::string>{"info"});
}

TEST_F(Prompt, a_second_press_of_a_button_runs_nothing) {
    open_choice_prompt("Header", "", "Yes", "No", count("yes"), count("no"), ButtonStyle::Success, ButtonStyle::Danger,
                       false);
    frame();
    // The pointer is taken once, before the first click: that click hides the prompt, and
    // buttons() needs one on screen. Sending the clicks straight to the button lets the second
    // reach it even though it is hidden.
    Button* confirm = buttons()[0];
    confirm->handle_event(Event::click(0.0f, 0.0f));
    confirm->handle_event(Event::click(0.0f, 0.0f));
    EXPECT_EQ(ran, std::vector<std::string>{"yes"});
    // The cancel action stays stored: the next open drops it.
    open_notification("Next", "");
    EXPECT_EQ(ran, std::vector<std::string>{"yes"});
}

// Escape and the back key back out of each kind of prompt as its opener says.
TEST_F(Prompt, backing_out_presses_an_info_button_cancels_or_dismisses_a_choice_and_leaves_a_notification) {
    // `ran` holds the actions expected after the key, and `stays` tells whether the prompt is
    // still shown then.
    struct Case {
        const char* name;
        std::function<void()> open;
        std::vector<std::string> ran;
        bool stays;
    };
    const std::vector<Case> cases = {
        {"info", [&] { open_info_prompt("Info", "", "OK", count("ok"), ButtonStyle::Primary); }, {"ok"}, false},
        {"cancelled choice",
         [&] {
             open_choice_prompt("Choice", "", "Yes", "No", count("yes"), count("no"), ButtonStyle::Success,
                                ButtonStyle::Danger, false);
         },
         {"no"},
         false},
        {"dismissed choice",
         [&] {
             // Dismiss hides the prompt and runs neither action. Without that argument, as in the
             // case above, backing out runs the cancel action.
             open_choice_prompt("Choice", "", "Apply", "Discard", count("apply"), count("discard"),
                                ButtonStyle::Success, ButtonStyle::Danger, true, PromptEscape::Dismiss);
         },
         {},
         false},
        {"notification", [&] { open_notification("Installing Mods", "Please Wait"); }, {}, true},
    };
    // F15 is the scancode the back key arrives as. Two keys over four cases make eight passes
    // through one fixture, so `ran` is cleared for each.
    for (const SDL_Scancode key : {SDL_SCANCODE_ESCAPE, SDL_SCANCODE_F15}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " with " + SDL_GetScancodeName(key));
            ran.clear();
            c.open();
            frame();
            queue_event(key_down(key));
            frame();
            EXPECT_EQ(ran, c.ran);
            EXPECT_EQ(shown_prompt() != no_context, c.stays);
            // Only the notification is still up here, and it has no action; for the other cases
            // the prompt is already hidden and this does nothing.
            close_prompt();
            // A dismissed choice's actions are dropped unrun by the next open.
            open_notification("Next", "");
            close_prompt();
            EXPECT_EQ(ran, c.ran);
        }
    }
}

TEST_F(Prompt, a_confirm_action_that_opens_a_prompt_leaves_that_prompt_on_screen) {
    open_choice_prompt(
        "Apply?", "", "Apply", "Discard",
        [this] { open_info_prompt("Applied", "", "OK", count("ok"), ButtonStyle::Primary); }, count("discard"),
        ButtonStyle::Success, ButtonStyle::Danger, false);
    frame();
    press_return();
    ASSERT_NE(shown_prompt(), no_context);
    frame();
    EXPECT_EQ(shown_texts(), "[Applied][][OK]");
    // Neither "discard" nor "ok" has run: confirming drops the first, and the second still waits
    // for its button.
    EXPECT_TRUE(ran.empty());
}

TEST_F(Prompt, the_quit_prompt_asks_with_the_focus_on_cancel) {
    open_quit_game_prompt();
    frame();
    EXPECT_EQ(shown_texts(),
              "[Are you sure you want to quit?][Any progress since your last save will be lost.][Quit]"
              "[Cancel]");
    const std::vector<Button*> shown = buttons();
    EXPECT_EQ(shown[0]->get_style(), ButtonStyle::Danger);
    EXPECT_EQ(shown[1]->get_style(), ButtonStyle::Tertiary);
    EXPECT_TRUE(has_focus(shown[1]));
    // With the focus on Cancel, a stray Return closes the prompt and does not quit.
    press_return();
    EXPECT_EQ(shown_prompt(), no_context);
}

TEST_F(Prompt, prompts_from_two_threads_while_the_ui_thread_presses_buttons_all_finish) {
    constexpr int rounds = 300;
    std::atomic<int> finished{0};
    std::atomic<int> actions{0};
    const auto opener = [&](int thread) {
        // A thread that holds a context of its own while it asks, as game threads do.
        const ContextId own = create_context();
        own.open();
        for (int round = 0; round < rounds; ++round) {
            // An action may run on the thread that presses, replaces or closes the prompt, so the
            // counter is atomic.
            const auto action = [&actions] { ++actions; };
            // The thread number shifts the cycle, so the two threads ask for different kinds in
            // the same round: in round 0 the first opens a choice and the second an info prompt.
            switch ((round + thread) % 3) {
                case 0:
                    open_choice_prompt("Choice", "", "Yes", "No", action, action, ButtonStyle::Success,
                                       ButtonStyle::Danger, round % 2 == 0);
                    break;
                case 1:
                    open_info_prompt("Info", "", "OK", action, ButtonStyle::Primary);
                    break;
                default:
                    open_notification("Wait", "");
                    close_prompt();
                    break;
            }
            // Each prompt call has to give the thread back the context it had open, or the
            // caller's next elements would go to the wrong one.
            EXPECT_EQ(get_current_context(), own);
        }
        own.close();
        ++finished;
    };
    std::thread first{opener, 0};
    std::thread second{opener, 1};
    std::thread ui{[&] {
        // Frames go on until both openers are done, so neither is left waiting for a UI thread
        // that has stopped. A deadlock would show as a test that never ends.
        while (finished < 2) {
            press_return();
        }
    }};
    first.join();
    second.join();
    ui.join();
    EXPECT_EQ(finished, 2);
    // How many actions run depends on how the threads interleave, so no exact count is expected.
    EXPECT_GT(actions, 0);
}

}  // namespace
}  // namespace vantorui
