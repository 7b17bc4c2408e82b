// The renderer's file dialogs through their test seam: the flag around each dialog, cancels, and
// the dialogs the inspector's window defers past its frame.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/dialogs.h"
#include "zorv/file_dialog.h"

namespace Zorv {
namespace {

using Done = std::function<void(platform::FileDialogResult)>;

// The chooser set here does not answer. It keeps the callback in pending, so a dialog counts as
// open until the test calls close(), and the state in between can be checked.
class FileDialogs : public testing::Test {
protected:
    void SetUp() override {
        FileDialog::setChooser([this](const platform::FileDialogOptions& options, Done done) {
            shown = options;
            // Read inside the chooser because openFile() has lowered the flag again by the time it
            // returns.
            flagWhileShown = FileDialog::dialogOpen.load();
            pending = std::move(done);
        });
    }
    // The chooser outlives the test and captures this, so it has to be taken out before the
    // fixture is destroyed.
    void TearDown() override { FileDialog::setChooser({}); }

    void close(bool accepted, const char* path = "") {
        platform::FileDialogResult result;
        result.accepted = accepted;
        if (accepted) result.paths.emplace_back(path);
        // The callback is moved out and pending cleared before the call, because a callback that
        // shows another dialog stores a new one in pending. Clearing it afterwards would erase
        // that one.
        Done done = std::move(pending);
        pending = nullptr;
        done(result);
    }

    std::optional<platform::FileDialogOptions> shown;
    bool flagWhileShown = false;
    Done pending;
};

TEST_F(FileDialogs, keep_the_flag_up_while_shown_and_give_an_empty_path_for_a_cancel) {
    // openFile() returns the path itself, so the answer has to come from inside the chooser. With
    // the fixture's chooser nothing would call back.
    FileDialog::setChooser([this](const platform::FileDialogOptions& options, Done done) {
        shown = options;
        flagWhileShown = FileDialog::dialogOpen.load();
        platform::FileDialogResult cancelled;
        done(cancelled);
    });
    EXPECT_EQ(FileDialog::openFile({FileDialogFilter("ZVK Files", "zvk")}), u"");
    EXPECT_TRUE(flagWhileShown);
    EXPECT_FALSE(FileDialog::dialogOpen.load());
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(shown->action, platform::FileDialogAction::Open);
    ASSERT_EQ(shown->filters.size(), 1u);
    EXPECT_EQ(shown->filters[0].description, "ZVK Files");
    EXPECT_EQ(shown->filters[0].extensions, "zvk");
}

TEST_F(FileDialogs, a_deferred_dialog_shows_only_when_started_and_hands_its_path_over_once) {
    FileDialog::DeferredDialog dialog;
    dialog.request(FileDialog::Kind::PickFolder, {}, 7);
    dialog.request(FileDialog::Kind::OpenFile, {}, 8);  // ignored: one at a time
    EXPECT_FALSE(shown.has_value()) << "nothing is shown inside the frame";
    EXPECT_TRUE(dialog.busy());

    dialog.startRequested();
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(shown->action, platform::FileDialogAction::PickFolder);
    EXPECT_TRUE(FileDialog::dialogOpen.load());
    EXPECT_FALSE(dialog.takeResult().has_value()) << "still open";

    close(true, "/packs/high");
    EXPECT_FALSE(FileDialog::dialogOpen.load());
    const std::optional<FileDialog::DeferredDialog::Result> result = dialog.takeResult();
    ASSERT_TRUE(result.has_value());
    // Purpose 7 and the PickFolder action above both come from the first request, which shows that
    // the second one replaced nothing.
    EXPECT_EQ(result->purpose, 7u);
    EXPECT_EQ(result->path, u"/packs/high");
    EXPECT_FALSE(dialog.takeResult().has_value());
    EXPECT_FALSE(dialog.busy());
}

TEST_F(FileDialogs, a_dialog_shown_until_cancelled_collects_every_choice_in_order) {
    FileDialog::DeferredDialog dialog;
    dialog.request(FileDialog::Kind::OpenFile, {FileDialogFilter("ZVK Files", "zvk")}, 3, true);
    dialog.startRequested();
    for (const char* path : {"/packs/a.zvk", "/packs/b.zvk"}) {
        ASSERT_TRUE(pending) << "shown again after each choice";
        close(true, path);
        // A choice alone gives no result. The paths gather until the cancel below, which ends the
        // series and hands over both together.
        EXPECT_FALSE(dialog.takeResult().has_value());
    }
    ASSERT_TRUE(pending);
    EXPECT_EQ(shown->filters.size(), 1u) << "with its file types each time";
    close(false);
    EXPECT_FALSE(FileDialog::dialogOpen.load());
    const std::optional<FileDialog::DeferredDialog::Result> result = dialog.takeResult();
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->paths, (std::vector<std::u16string>{u"/packs/a.zvk", u"/packs/b.zvk"}));
}

TEST(FileDialogFilter, keeps_utf16_and_refuses_bad_utf8) {
    // The bytes C3 A9 are the UTF-8 form of U+00E9. The escape ends there because the following s
    // is not a hex digit; a letter from a to f would be read as part of it.
    const FileDialogFilter filter("Textur\xC3\xA9s", "zvk");
    EXPECT_EQ(filter.description, u"Textur\u00E9s");
    EXPECT_EQ(filter.pattern, u"zvk");
    // C3 opens a two-byte sequence and the string ends before the second byte.
    EXPECT_ANY_THROW(FileDialogFilter("\xC3", "*"));
}

}  // namespace
}  // namespace Zorv
