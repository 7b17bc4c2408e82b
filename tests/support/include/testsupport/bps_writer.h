#pragma once

// BPS patches for tests, written action by action, with the footer's CRC32s computed by zlib.
// The writer does not check what it writes, so tests can also build patches that break the
// format: `command`, `number` and `raw` put what they are given, `finish` takes any source and target to sum.
//
//   const std::vector<std::uint8_t> patch =
//       testsupport::BpsWriter{rom.size(), 5}.target_read("hello").finish(rom, as_bytes("hello"));

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace testsupport {

enum class BpsAction : std::uint8_t { source_read = 0, target_read = 1, source_copy = 2, target_copy = 3 };

class BpsWriter {
public:
    // "BPS1" and the three header numbers, then the metadata.
    BpsWriter(std::uint64_t source_size, std::uint64_t target_size, std::string_view metadata = {});
    // "BPS1" alone, for headers that lie.
    static BpsWriter without_header();

    BpsWriter& source_read(std::uint64_t length);
    BpsWriter& target_read(std::span<const std::uint8_t> bytes);
    BpsWriter& target_read(std::string_view bytes);
    // `offset` moves the action's own position (in the source, or in the target written so far)
    // before the copy.
    BpsWriter& source_copy(std::int64_t offset, std::uint64_t length);
    BpsWriter& target_copy(std::int64_t offset, std::uint64_t length);

    // An action's command number alone (no offset, no bytes), any number, and any bytes.
    BpsWriter& command(BpsAction action, std::uint64_t length);
    BpsWriter& number(std::uint64_t value);
    BpsWriter& raw(std::span<const std::uint8_t> bytes);

    // The patch with its footer: the CRC32s of `source` and `target`, then of everything before.
    std::vector<std::uint8_t> finish(std::span<const std::uint8_t> source, std::span<const std::uint8_t> target) const;

    // The number's BPS encoding; a relative offset is encoded as |offset| * 2, plus 1 when negative.
    static void put_number(std::vector<std::uint8_t>& out, std::uint64_t value);
    static std::uint64_t offset_number(std::int64_t offset);

private:
    BpsWriter() = default;

    std::vector<std::uint8_t> bytes_{'B', 'P', 'S', '1'};
};

std::span<const std::uint8_t> as_bytes(std::string_view text);

}  // namespace testsupport
