#include "platform/thread.h"

#include "platform/utf.h"
#include "thread_name.h"
#include "win32.h"

namespace platform {

namespace {

// The thread-description functions come with Windows 10 1607; older systems and some Wine versions lack
// them, so they are looked up at run time.
using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
using GetDescription = HRESULT(WINAPI*)(HANDLE, PWSTR*);

template <typename Function>
Function kernel_function(const char* name) {
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    return kernel != nullptr ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(kernel, name)))
                             : nullptr;
}

}  // namespace

void set_current_thread_name(std::string_view name) {
    static const auto set = kernel_function<SetDescription>("SetThreadDescription");
    if (set == nullptr) return;
    try {
        const std::u16string wide = utf8_to_utf16(fitted_thread_name(name));
        set(GetCurrentThread(), reinterpret_cast<PCWSTR>(wide.c_str()));
    } catch (const conversion_error&) {
        // A name that is not UTF-8 only loses a debugging aid; the caller goes on.
    }
}

bool set_current_thread_priority(thread_priority priority) {
    static constexpr int values[] = {THREAD_PRIORITY_IDLE,   THREAD_PRIORITY_LOWEST,       THREAD_PRIORITY_BELOW_NORMAL,
                                     THREAD_PRIORITY_NORMAL, THREAD_PRIORITY_ABOVE_NORMAL, THREAD_PRIORITY_HIGHEST};
    return SetThreadPriority(GetCurrentThread(), values[static_cast<int>(priority)]) != 0;
}

std::string current_thread_name() {
    static const auto get = kernel_function<GetDescription>("GetThreadDescription");
    PWSTR description = nullptr;
    if (get == nullptr || FAILED(get(GetCurrentThread(), &description)) || description == nullptr) return {};
    std::string name;
    try {
        name = utf16_to_utf8(reinterpret_cast<const char16_t*>(description));
    } catch (const conversion_error&) {
    }
    LocalFree(description);
    return name;
}

}  // namespace platform
