// Parses each SPIR-V module named on the command line as the specialiser would, so that a shader
// the specialiser cannot take fails the build rather than every specialised draw at run time.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "zorv/spirv_shader.h"

int main(int argc, char** argv) {
    int failures = 0;
    for (int i = 1; i < argc; i++) {
        std::ifstream input(argv[i], std::ios::binary);
        if (!input) {
            std::fprintf(stderr, "spirv_check_modules: cannot read %s\n", argv[i]);
            failures++;
            continue;
        }
        const std::vector<char> bytes((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
        std::vector<uint32_t> words((bytes.size() + 3) / 4);
        std::copy(bytes.begin(), bytes.end(), reinterpret_cast<char*>(words.data()));
        Zorv::SpirvShader shader;
        if (!shader.parse(words.data(), bytes.size())) {
            std::fprintf(stderr, "spirv_check_modules: %s cannot be specialised\n", argv[i]);
            failures++;
        }
    }
    return failures == 0 ? 0 : 1;
}
