// A fuzzed mod symbol file and code image read into a code context (`read_mod_symbols`). Input:
// two files (fuzz_files.h), the code image first, then the symbol file.

#include <cstdio>

#include "fuzz_files.h"
#include "vantor/mods/symbol_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Two game sections for relocations into game code.
    static const vantor::SectionRomMap game_sections{{0x1000, 0}, {0x40000, 1}};
    // The reader's messages go to standard output; only libFuzzer's and the sanitizers' lines
    // are wanted.
    static const bool quiet = std::freopen("/dev/null", "w", stdout) != nullptr;
    (void)quiet;
    const fuzz::TwoFiles files = fuzz::split_two_files({data, size});
    N64Vantor::CodeContext context;
    (void)N64Vantor::read_mod_symbols(files.second, files.first, game_sections, context);
    return 0;
}
