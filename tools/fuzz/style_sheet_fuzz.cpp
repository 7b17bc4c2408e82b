// Style sheet text of the document engine. Input: the text.

#include <string_view>

#include "vantordoc/style_sheet.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text{reinterpret_cast<const char*>(data), size};
    const auto sheet = vantordoc::StyleSheet::parse(text, "fuzz.rcss");
    const auto combined = vantordoc::StyleSheet::combine(*sheet, *sheet);
    (void)combined;
    return 0;
}
