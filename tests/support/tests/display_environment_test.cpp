// The environment that the display wrapper gives gpu tests.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// A std::string must not be built from a null pointer, so an unset variable reads as empty.
std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

TEST(DisplayEnvironment, a_private_x_display_is_running) {
    const std::string display = variable("DISPLAY");
    ASSERT_FALSE(display.empty());
    ASSERT_EQ(display[0], ':');
    // Drops the colon: ":99" looks for the socket X99.
    EXPECT_TRUE(std::filesystem::exists("/tmp/.X11-unix/X" + display.substr(1)));
}

TEST(DisplayEnvironment, the_runtime_folder_is_private) {
    const std::string folder = variable("XDG_RUNTIME_DIR");
    ASSERT_FALSE(folder.empty());
    const auto status = std::filesystem::status(folder);
    EXPECT_TRUE(std::filesystem::is_directory(status));
    // The mask leaves out the sticky and set-id bits; the rest must be exactly 0700.
    EXPECT_EQ(status.permissions() & std::filesystem::perms::all, std::filesystem::perms::owner_all);
}

TEST(DisplayEnvironment, vulkan_uses_the_software_driver) {
    const std::string driver = variable("VK_ICD_FILENAMES");
    EXPECT_NE(driver.find("lvp_icd"), std::string::npos);
    // The whole value is taken as one path, so a list of several drivers would fail here. The
    // lvp_icd name belongs to Mesa's software driver.
    EXPECT_TRUE(std::filesystem::exists(driver));
}

}  // namespace
