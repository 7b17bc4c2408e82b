#include <cstring>

#include "platform/code_patch.h"
#include "win32.h"

namespace platform {

bool patch_code(void* address, std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) {
        return true;
    }
    // VirtualProtect covers every page the range touches, and hands back the first page's
    // protection, which the program's code shares with its neighbours.
    DWORD previous = 0;
    if (VirtualProtect(address, bytes.size(), PAGE_EXECUTE_READWRITE, &previous) == 0) {
        return false;
    }
    std::memcpy(address, bytes.data(), bytes.size());
    FlushInstructionCache(GetCurrentProcess(), address, bytes.size());
    DWORD ignored = 0;
    VirtualProtect(address, bytes.size(), previous, &ignored);
    return true;
}

}  // namespace platform
