#pragma once

// Reading zip archives held in memory, typically a mapped file: the central directory (Zip64
// included) and entries that are stored, deflated or Zstandard-compressed (method 93), written
// straight into the caller's buffer. Every offset and size taken from the archive is checked
// against the bytes given before anything is allocated for it, so a damaged or hostile archive is
// refused at open (with the check that failed and the member it failed on) or its damaged entries
// fail to read; nothing outside the bytes is ever read. Multi-disk archives are refused. Every
// entry read to its end must match its CRC-32.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zip {

// Compression methods this reader can extract; entries may carry any other number.
enum Method : std::uint16_t {
    method_stored = 0,
    method_deflate = 8,
    method_zstd = 93,
};

// What reading an entry's data needs, as the central directory gives it.
struct Contents {
    std::uint64_t local_header_offset = 0;  // from the start of the archive
    std::uint64_t compressed_size = 0;
    std::uint64_t uncompressed_size = 0;
    std::uint32_t crc32 = 0;
    std::uint16_t method = method_stored;
    std::uint16_t flags = 0;  // general-purpose bit flags

    bool is_encrypted() const { return (flags & 0x0001) != 0; }
    bool is_supported() const {
        return !is_encrypted() && (method == method_stored || method == method_deflate || method == method_zstd);
    }
};

// One central-directory record.
struct Entry {
    std::string name;  // the bytes as stored: separators and letter case untouched
    Contents contents;
    std::uint32_t external_attributes = 0;

    // A trailing '/' or the MS-DOS directory attribute.
    bool is_directory() const;
};

// Decompresses the entry into the first `contents.uncompressed_size` bytes of `destination`.
// False, with the reason in `error` when given, for a destination that is too small, a local
// header that is missing or lies, data outside `archive`, an encrypted entry or an unsupported
// method, for data that does not decompress to exactly the recorded size (a stored entry must
// record equal sizes) and for bytes whose CRC-32 is not the recorded one. `destination` may be
// written on failure.
bool extract(std::span<const std::uint8_t> archive, const Contents& contents, std::span<std::uint8_t> destination,
             std::string* error = nullptr);

// Receives an entry's bytes in order, a piece at a time, with the piece's offset in the entry;
// false stops the extraction, which then fails.
using ExtractSink = std::function<bool(std::uint64_t offset, std::span<const std::uint8_t> piece)>;

// Decompresses the entry into `sink` a piece at a time, so an entry of any size needs no buffer
// of its size. Fails as `extract` does, and when the sink refuses a piece; the sink may have been
// given part of the entry then, or all of it before its CRC-32 proved wrong, but never more than
// its recorded size.
bool extract_to(std::span<const std::uint8_t> archive, const Contents& contents, const ExtractSink& sink,
                std::string* error = nullptr);

// The central directory of one archive. Holds a view of the bytes, which must outlive it.
class Archive {
public:
    // Reads the central directory. Nothing, with the reason in `error` when given, when the bytes
    // are not a zip archive, span several disks, hold records that run outside the bytes, when the
    // end record's counts do not match the directory, and when a member has no local header,
    // overlaps another, runs into the central directory or declares a size that its method cannot
    // give from its compressed size (a stored one must declare equal sizes; a deflated one gives
    // at most 1032 bytes a byte, a Zstandard one 32768).
    static std::optional<Archive> open(std::span<const std::uint8_t> bytes, std::string* error = nullptr);

    // In archive order, directories and entries of every method included.
    const std::vector<Entry>& entries() const { return entries_; }

    // The entry of exactly this name (byte-wise, case-sensitive); the last one when the name
    // repeats, as archives updated by appending carry the newest copy last.
    const Entry* find(std::string_view name) const;

    // As the free functions, with the reason naming the entry: "\"<name>\": <reason>".
    bool extract(const Entry& entry, std::span<std::uint8_t> destination, std::string* error = nullptr) const;
    bool extract_to(const Entry& entry, const ExtractSink& sink, std::string* error = nullptr) const;

    std::span<const std::uint8_t> bytes() const { return bytes_; }

private:
    Archive(std::span<const std::uint8_t> bytes, std::vector<Entry> entries)
        : bytes_(bytes), entries_(std::move(entries)) {}

    std::span<const std::uint8_t> bytes_;
    std::vector<Entry> entries_;
};

}  // namespace zip
