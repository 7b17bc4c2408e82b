/*
 * Checks that open_in_file_manager passes the folder to xdg-open as a single argument and returns
 * whether the opener succeeded. The fixture's script stands in for xdg-open and notes its
 * arguments in the file calls, which a test reads afterwards. PATH and FAKE_OPENER_STATUS belong
 * to the whole process, so TearDown undoes both.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "platform/folders.h"
#include "testsupport/temp_dir.h"

namespace platform {
namespace {

// A fake xdg-open first on PATH, which records how many arguments it got and what they were.
class FakeOpener : public ::testing::Test {
protected:
    void SetUp() override {
        const auto script = dir.write_file("bin/xdg-open",
                                           "#!/bin/sh\n"
                                           "printf '%s\\n' \"$#\" > \"$(dirname \"$0\")/../calls\"\n"
                                           "for a in \"$@\"; do printf '[%s]\\n' \"$a\" >> \"$(dirname \"$0\")/../calls\"; done\n"
                                           "exit \"${FAKE_OPENER_STATUS:-0}\"\n");
        // A search of PATH needs the script to be executable.
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        const char* path = std::getenv("PATH");
        saved_path = path != nullptr ? path : "";
        // The old PATH stays behind the new folder, as the script itself calls dirname.
        setenv("PATH", ((dir / "bin").string() + ":" + saved_path).c_str(), 1);
    }
    void TearDown() override {
        setenv("PATH", saved_path.c_str(), 1);
        unsetenv("FAKE_OPENER_STATUS");
    }

    testsupport::TempDir dir;
    std::string saved_path;
};

TEST_F(FakeOpener, the_folder_reaches_the_opener_as_exactly_one_argument) {
    // A shell reading this unquoted would split it at the spaces and run what follows the
    // semicolon.
    const std::filesystem::path folder = "/data/my mods; rm -rf ~ $(echo no)";
    EXPECT_TRUE(open_in_file_manager(folder));
    EXPECT_EQ(testsupport::read_file(dir / "calls"), "1\n[" + folder.string() + "]\n");
}

TEST_F(FakeOpener, a_failing_opener_is_reported) {
    // The script exits with this value, so the opener does start and only its exit status tells of
    // the failure.
    setenv("FAKE_OPENER_STATUS", "3", 1);
    EXPECT_FALSE(open_in_file_manager("/tmp"));
}

TEST(Opener, a_missing_opener_is_reported) {
    const std::string saved = std::getenv("PATH");
    setenv("PATH", "/nonexistent", 1);
    EXPECT_FALSE(open_in_file_manager("/tmp"));
    setenv("PATH", saved.c_str(), 1);
}

}  // namespace
}  // namespace platform
