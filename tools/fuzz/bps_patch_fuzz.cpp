// A fuzzed BPS patch applied to a fuzzed source (`apply_bps_patch`). Input: a flags byte, then
// two files (fuzz_files.h), the source first, then the patch. Flag bit 0 makes the patch's
// source and patch CRC32s right before it is applied, so that mutations reach the actions
// instead of ending at the checksums.

#include <zlib.h>

#include <vector>

#include "fuzz_files.h"
#include "vantor/mods/rom_patch.h"

namespace {

void put_crc32(std::vector<std::uint8_t>& patch, std::size_t offset, std::span<const std::uint8_t> bytes) {
    const auto crc = static_cast<std::uint32_t>(crc32_z(0, bytes.data(), bytes.size()));
    for (std::size_t i = 0; i < 4; ++i) {
        patch[offset + i] = static_cast<std::uint8_t>(crc >> (8 * i));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const fuzz::TwoFiles files = fuzz::split_two_files({data + 1, size - 1});
    std::vector<std::uint8_t> patch{files.second.begin(), files.second.end()};
    constexpr std::size_t footer_size = 12;
    if ((data[0] & 1) != 0 && patch.size() >= footer_size) {
        const std::size_t footer = patch.size() - footer_size;
        put_crc32(patch, footer, files.first);
        put_crc32(patch, footer + 8, std::span{patch}.first(patch.size() - 4));
    }
    std::vector<std::uint8_t> result;
    (void)vantor::mods::apply_bps_patch(files.first, patch, result);
    return 0;
}
