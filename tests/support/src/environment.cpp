/*
 * Changes environment variables of the running process and, outside Windows, points the user data
 * folder elsewhere through XDG_DATA_HOME. Each function reports success as a bool; on Windows the
 * folder cannot be moved this way and the answer is false.
 */
#include "testsupport/environment.h"

#include <cstdlib>

#if defined(_WIN32)
#include <windows.h>

#include <cstring>
#include <string>
#endif

namespace testsupport {

#if defined(_WIN32)
// The value is UTF-8, set as UTF-16, so that it reaches the program whatever the ANSI code page holds.
bool set_environment(const char* name, const std::string& value) {
    // A length of -1 makes the count include the terminator, so 0 can only mean failure, such as
    // invalid UTF-8.
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, value.c_str(), -1, nullptr, 0);
    if (length == 0) return false;
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, value.c_str(), -1, wide.data(), length);
    const std::wstring wide_name(name, name + std::strlen(name));
    return _wputenv_s(wide_name.c_str(), wide.c_str()) == 0;
}
bool unset_environment(const char* name) { return _putenv_s(name, "") == 0; }
bool move_user_data_folder(const std::filesystem::path&) { return false; }
#else
// The 1 replaces a value that is already set.
bool set_environment(const char* name, const std::string& value) { return setenv(name, value.c_str(), 1) == 0; }
bool unset_environment(const char* name) { return unsetenv(name) == 0; }
bool move_user_data_folder(const std::filesystem::path& folder) { return set_environment("XDG_DATA_HOME", folder); }
#endif

}  // namespace testsupport
