// spirv_patch --dual-source IN.spv OUT.spv | spirv_patch --vn NAME IN.spv OUT.h
// The build's step after glslang for what glslang cannot write: dual-source blending outputs, and
// the C header of a module patched that way.

#include <cstdio>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "spirv_patch.h"

namespace {

bool readWords(const char* path, std::vector<uint32_t>& words) {
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) return false;
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Only whole words are accepted: 12 bytes give three words, while 10 bytes or an empty file
    // are refused.
    if (bytes.empty() || bytes.size() % 4 != 0) return false;
    words.resize(bytes.size() / 4);
    // The bytes are copied as they stand, so words take the machine's own byte order.
    std::copy(bytes.begin(), bytes.end(), reinterpret_cast<char*>(words.data()));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    // NAME shifts both paths by one place: they are arguments 3 and 4 with --vn, but 2 and 3 with
    // --dual-source.
    const bool header = mode == "--vn" && argc == 5;
    if (!(mode == "--dual-source" && argc == 4) && !header) {
        std::fprintf(stderr, "usage: spirv_patch --dual-source IN.spv OUT.spv | --vn NAME IN.spv OUT.h\n");
        return 2;
    }
    const char* input = argv[header ? 3 : 2];
    const char* output = argv[header ? 4 : 3];
    std::vector<uint32_t> words;
    if (!readWords(input, words)) {
        std::fprintf(stderr, "spirv_patch: cannot read %s as SPIR-V words\n", input);
        return 1;
    }
    // The input is already wholly in memory, so truncating here cannot cut the reading short.
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    if (header) {
        // This mode embeds the words exactly as read; any patching has to come from an earlier
        // --dual-source run.
        out << spirv_patch::cHeader(words, argv[2]);
    } else {
        if (!spirv_patch::makeDualSourceOutputs(words)) {
            std::fprintf(stderr, "spirv_patch: %s is not a SPIR-V module\n", input);
            return 1;
        }
        out.write(reinterpret_cast<const char*>(words.data()), static_cast<std::streamsize>(words.size() * 4));
    }
    // A failed open also ends up here, since the stream keeps its failed state through the writes
    // above.
    if (!out) {
        std::fprintf(stderr, "spirv_patch: cannot write %s\n", output);
        return 1;
    }
    return 0;
}
