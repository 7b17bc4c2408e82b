#include "testsupport/environment.h"

#include <cstdlib>

namespace testsupport {

#if defined(_WIN32)
bool set_environment(const char* name, const std::string& value) { return _putenv_s(name, value.c_str()) == 0; }
bool unset_environment(const char* name) { return _putenv_s(name, "") == 0; }
bool move_user_data_folder(const std::filesystem::path&) { return false; }
#else
bool set_environment(const char* name, const std::string& value) { return setenv(name, value.c_str(), 1) == 0; }
bool unset_environment(const char* name) { return unsetenv(name) == 0; }
bool move_user_data_folder(const std::filesystem::path& folder) { return set_environment("XDG_DATA_HOME", folder); }
#endif

}  // namespace testsupport
