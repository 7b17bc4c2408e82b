// The inline markup of UI texts. Input: the text.

#include <string_view>

#include "vantordoc/markup.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text{reinterpret_cast<const char*>(data), size};
    (void)vantordoc::parse_markup(text);
    return 0;
}
