#pragma once

// The one prompt of the program: a small centred dialog with a header, a text and up to two
// buttons, alone in a UI context of its own over everything else. Every question the menus put
// to the user goes through it (the quit confirmation, unapplied options, the notice while mods
// install). Opening a prompt while one is on screen replaces it: the replaced prompt's cancel
// action runs. A button hides the prompt and then runs its action, so an action may open the
// next prompt. Escape, and the controller buttons bound to going back and to the menu, back out of
// the prompt: an info prompt's button is pressed, a choice prompt is cancelled or only closed (as
// its opener says), a notification stays.
//
// Any thread, with or without a context open. Each operation steps out of the caller's context
// and takes the UI-state lock, then the prompt's, so every thread locks in the order UI state,
// prompt, context. Actions run with neither lock held.

#include <functional>
#include <string>

#include "vantorui/button.h"

namespace vantorui {

// Builds the prompt's context, hidden; the UI's start calls it after the launcher's.
void init_prompt_context();
// The UI's teardown, before the contexts go: the prompt's operations do nothing from then on.
void release_prompt_context();
// False before the UI has built the prompt and after its teardown.
bool has_prompt_context();

// What backing out of a choice prompt does: press its cancel button, or close the prompt and run
// neither action, leaving things as they were before it asked (where cancel is a choice of its
// own, such as discarding edits).
enum class PromptEscape { Cancel, Dismiss };

// Two buttons, the confirm button on the left; the focus starts on one of them.
void open_choice_prompt(const std::string& header, const std::string& content, const std::string& confirm_label,
                        const std::string& cancel_label, std::function<void()> confirm_action,
                        std::function<void()> cancel_action, ButtonStyle confirm_style, ButtonStyle cancel_style,
                        bool focus_on_cancel, PromptEscape escape = PromptEscape::Cancel);
// One button, on the right.
void open_info_prompt(const std::string& header, const std::string& content, const std::string& button_label,
                      std::function<void()> action, ButtonStyle style);
// No buttons: the opener ends it with another prompt or with `close_prompt`.
void open_notification(const std::string& header, const std::string& content);
// As if cancelled: the cancel action runs (and stays stored), and the prompt hides.
void close_prompt();

}  // namespace vantorui
