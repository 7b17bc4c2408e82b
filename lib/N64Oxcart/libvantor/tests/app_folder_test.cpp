/*
 * Checks what prepare_app_folder does with a folder that is missing, blocked by a file or
 * read-only. The tests go through prepare, which sets the process-wide app folder and returns the
 * problem text, empty on success. All paths lie in a temporary directory owned by the fixture.
 */
#include "vantor/app_folder.h"

#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <string>

#include "testsupport/temp_dir.h"

namespace {

namespace fs = std::filesystem;

class AppFolder : public ::testing::Test {
protected:
    // The app folder outlives the test, so it is cleared before dir goes away.
    ~AppFolder() override { vantor::set_app_folder({}); }

    std::string prepare(const fs::path& folder) {
        vantor::set_app_folder(folder);
        return vantor::prepare_app_folder();
    }

    testsupport::TempDir dir;
};

TEST_F(AppFolder, a_missing_folder_is_made_with_its_parents_and_leaves_nothing_behind) {
    const fs::path folder = dir / "share" / "VelorixVantorized";
    EXPECT_EQ(prepare(folder), "");
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_TRUE(fs::is_empty(folder));
    EXPECT_EQ(prepare(folder), "") << "an existing folder is fine";
}

TEST_F(AppFolder, a_folder_that_cannot_be_made_is_named_with_the_reason) {
    dir.write_file("share", "a file where a folder belongs");
    dir.write_file("taken", "a file where the data folder belongs");
#if defined(_WIN32)
    // Windows words the reason in its own text.
    const std::string reason = "";
#else
    const std::string reason = "Not a directory.";
#endif
    // In the first path a file stands where the parent belongs, in the second where the folder
    // itself belongs.
    for (const fs::path& folder : {dir / "share" / "VelorixVantorized", dir / "taken"}) {
        const std::string problem = prepare(folder);
        const std::string named = "The data folder " + folder.string() + " cannot be created: ";
        EXPECT_EQ(problem.substr(0, named.size()), named);
        // On Windows this is the only check of the reason, as its text is not compared there.
        EXPECT_GT(problem.size(), named.size()) << "the reason is given";
        if (!reason.empty()) {
            EXPECT_EQ(problem.substr(named.size()), reason);
        }
    }
}

TEST_F(AppFolder, a_folder_without_write_permission_is_named_with_the_reason) {
#if defined(_WIN32)
    GTEST_SKIP() << "POSIX permission bits";
#else
    if (geteuid() == 0) {
        GTEST_SKIP() << "permissions do not stop root (the program's start-up tests use a read-only mount)";
    }
    const fs::path folder = dir / "locked";
    fs::create_directory(folder);
    chmod(folder.c_str(), 0555);
    const std::string problem = prepare(folder);
    // Write permission is given back before the check, so the temporary directory can be removed
    // even when the check fails.
    chmod(folder.c_str(), 0755);
    EXPECT_EQ(problem, "The data folder " + folder.string() + " cannot be written: Permission denied.");
#endif
}

}  // namespace
