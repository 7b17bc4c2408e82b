// A fuzzed mod code image decoded and searched for jump tables (`analyze_function`). Input: two
// bytes giving the function's length in words (little-endian, cut to the image), then the code
// image, whose first words are the function at 0x80000000.

#include <algorithm>
#include <cstdio>
#include <vector>

#include "N64Vantor/analysis.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = [] {
        N64Vantor::reset_live_translator_flags();
        // The analysis's messages go to standard output; only libFuzzer's and the sanitizers'
        // lines are wanted.
        return std::freopen("/dev/null", "w", stdout) != nullptr;
    }();
    (void)ready;
    if (size < 2) {
        return 0;
    }
    N64Vantor::CodeContext context;
    context.sections.resize(1);
    context.code_image.assign(data + 2, data + size);
    N64Vantor::CodeFunction function;
    function.vram = 0x80000000;
    const std::size_t words = std::min<std::size_t>(data[0] | (data[1] << 8), context.code_image.size() / 4);
    std::vector<N64Vantor::Instruction> instructions;
    for (std::size_t i = 0; i < words; ++i) {
        const std::uint8_t* word = context.code_image.data() + 4 * i;
        function.words.push_back((std::uint32_t{word[0]} << 24) | (std::uint32_t{word[1]} << 16) |
                                 (std::uint32_t{word[2]} << 8) | word[3]);
        instructions.emplace_back(function.words.back(), function.vram + 4 * static_cast<std::uint32_t>(i));
        (void)instructions.back().disassemble();
    }
    std::vector<N64Vantor::JumpTableInfo> tables;
    (void)N64Vantor::analyze_function(context, function, instructions, tables);
    return 0;
}
