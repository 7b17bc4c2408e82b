// Text between the system's UTF-16 and the back end's UTF-8, and the failure line of a native call.
#include <cstdio>

#include "d3d12_native.h"

namespace brell {

std::string toUtf8(const wchar_t* text) {
    if (text == nullptr || *text == L'\0') return {};
    const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1) return {};
    std::string out(size_t(length - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), length, nullptr, nullptr);
    return out;
}

std::wstring toWide(const std::string& text) {
    if (text.empty()) return {};
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    if (length <= 0) return {};
    std::wstring out(size_t(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), out.data(), length);
    return out;
}

void printCallFailure(const char* call, HRESULT result) {
    std::fprintf(stderr, "%s failed with error code 0x%lX.\n", call, static_cast<unsigned long>(result));
}

}  // namespace brell
