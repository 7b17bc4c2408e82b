/*
 * Checks how user_data_folder picks its folder: XDG_DATA_HOME when it holds an absolute path,
 * otherwise .local/share under HOME. ScopedEnv changes the environment of the whole process, so
 * its destructor puts the former state back before the next test or loop pass.
 */
#include "platform/folders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace platform {
namespace {

// Sets an environment variable for one test and restores it afterwards.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            // Copied, as the text getenv points to may change with the setenv below.
            old_ = old;
        }
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

private:
    // Only the pointer is kept, so the name must outlive the object, as a literal does.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(UserDataFolder, is_xdg_data_home_when_set) {
    ScopedEnv data("XDG_DATA_HOME", "/srv/data home");
    EXPECT_EQ(user_data_folder(), "/srv/data home");
}

TEST(UserDataFolder, falls_back_to_local_share_in_home) {
    ScopedEnv home("HOME", "/home/player");
    for (const char* value : {static_cast<const char*>(nullptr), "", "relative/path"}) {
        ScopedEnv data("XDG_DATA_HOME", value);
        EXPECT_EQ(user_data_folder(), "/home/player/.local/share") << (value ? value : "(unset)");
    }
}

}  // namespace
}  // namespace platform
