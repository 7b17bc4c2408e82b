#pragma once

// Mod ROM patches: a mod's "patch.bps", in the published BPS format, applied to the ROM image the
// runtime holds in memory. The patch comes with the mod: every number, position and length in it
// is checked, and its three CRC32s (source, target, patch) must match, so a damaged patch gives
// no ROM image at all rather than a damaged one.

#include <cstdint>
#include <span>
#include <vector>

namespace vantor::mods {

enum class BpsResult : std::int32_t {
    Applied = 0,
    Malformed = 1,
    WrongSource = 2,  // the source's length or CRC32 is not the one the patch was made from
};

// No cartridge holds more, so no patch may make a larger image.
inline constexpr std::uint64_t max_bps_target_size = std::uint64_t{256} << 20;

// The patched image goes to `result` on success; on failure `result` is left as it was. The
// inputs are only read.
BpsResult apply_bps_patch(std::span<const std::uint8_t> source, std::span<const std::uint8_t> patch,
                          std::vector<std::uint8_t>& result);

}  // namespace vantor::mods
