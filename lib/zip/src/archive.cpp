/*
 * Reads zip archives that lie whole in memory and unpacks single entries, either into a caller's
 * buffer or piece by piece through a sink. Opening runs three steps in a fixed order: the end
 * record says where the central directory lies, its records become entries, and the entries are
 * then checked against each other and against the archive. Each step relies on ranges the one
 * before has proved, and the first failure ends the opening. Extraction starts from an entry's
 * Contents, finds the data through the local header, decompresses it by its method and compares
 * the CRC-32 last. Failures come back as false or an empty optional, with the reason in a string
 * the caller may leave out.
 */
#include "zip/archive.h"

#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

namespace zip {

namespace {

// Signatures as the little-endian reads below give them: the file bytes 50 4B 03 04, "PK" and two
// more, read as 0x04034B50.
constexpr std::uint32_t local_header_signature = 0x04034B50;
constexpr std::uint32_t central_header_signature = 0x02014B50;
constexpr std::uint32_t end_signature = 0x06054B50;
constexpr std::uint32_t zip64_end_signature = 0x06064B50;
constexpr std::uint32_t zip64_locator_signature = 0x07064B50;
constexpr std::uint32_t digital_signature_signature = 0x05054B50;

// Sizes of the fixed parts only. Names, extra fields and comments come on top, with lengths that
// each record states itself.
constexpr std::uint64_t local_header_size = 30;
constexpr std::uint64_t central_header_size = 46;
constexpr std::uint64_t end_size = 22;
constexpr std::uint64_t zip64_end_size = 56;
constexpr std::uint64_t zip64_locator_size = 20;
constexpr std::uint64_t max_comment_size = 0xFFFF;

constexpr std::uint16_t zip64_extra_id = 0x0001;
constexpr std::uint32_t msdos_directory_attribute = 0x10;

// The most a compressed byte can stand for. Deflate's longest match (258 bytes) with one-bit
// length and distance codes takes two bits; a Zstandard block gives at most 128 KiB and takes at
// least four bytes (an RLE block). A member that declares more is refused before anything is
// allocated for it.
constexpr std::uint64_t deflate_max_ratio = 1032;
// 128 KiB from four bytes makes 32768 to one. For deflate, four matches of two bits fit in a byte,
// and 4 * 258 is 1032.
constexpr std::uint64_t zstd_max_ratio = 128 * 1024 / 4;

// Whether the compressed bytes can give the declared size at `ratio` bytes a byte at most, without
// the product overflowing.
bool within_ratio(const Contents& contents, std::uint64_t ratio) {
    // Rounds up: at 1032 to one, 1032 declared bytes need one compressed byte, 1033 need two and
    // zero need none.
    const std::uint64_t needed = contents.uncompressed_size / ratio + (contents.uncompressed_size % ratio != 0);
    return needed <= contents.compressed_size;
}

// Puts the value together byte by byte, so neither the byte order of the host nor the alignment of
// `p` matters.
template <typename T>
T little_endian(const std::uint8_t* p) {
    T value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        // The inner cast widens the byte before the shift, because an int cannot be shifted by 32
        // or more. The outer one brings the result back to T, since 16-bit operands are promoted
        // to int.
        value |= static_cast<T>(static_cast<T>(p[i]) << (8 * i));
    }
    return value;
}

// Little-endian reads from an archive; callers check the range with `fits` first.
class Bytes {
public:
    explicit Bytes(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::uint64_t size() const { return bytes_.size(); }
    // Compares the length with what is left behind the offset instead of adding the two, as a sum
    // of 64-bit values from a file could wrap. For 100 bytes, (90, 10) and (100, 0) fit, while
    // (101, 0) and (90, 11) do not.
    bool fits(std::uint64_t offset, std::uint64_t length) const {
        return offset <= bytes_.size() && length <= bytes_.size() - offset;
    }
    const std::uint8_t* at(std::uint64_t offset) const { return bytes_.data() + offset; }
    std::uint16_t u16(std::uint64_t offset) const { return little_endian<std::uint16_t>(at(offset)); }
    std::uint32_t u32(std::uint64_t offset) const { return little_endian<std::uint32_t>(at(offset)); }
    std::uint64_t u64(std::uint64_t offset) const { return little_endian<std::uint64_t>(at(offset)); }

private:
    // A view, not a copy: the archive's bytes must outlive this object.
    std::span<const std::uint8_t> bytes_;
};

// Returns false in every case, so that a check can end with `return fail(...)`. With a null
// `error` the reason is dropped and only the result remains.
bool fail(std::string* error, std::string reason) {
    if (error != nullptr) {
        *error = std::move(reason);
    }
    return false;
}

// Where the central directory lies, from the end record or its Zip64 form.
struct DirectoryRecord {
    // Every field is 64 bits wide, so the plain record's 16- and 32-bit values and the Zip64 ones
    // fill the same struct and pass the same checks.
    std::uint64_t disk = 0;
    std::uint64_t directory_disk = 0;
    std::uint64_t entries_on_disk = 0;
    std::uint64_t entries = 0;
    std::uint64_t size = 0;
    std::uint64_t offset = 0;
    std::uint64_t limit = 0;  // the directory ends before the first end record
};

// The end record is the last thing in an archive but for its comment of up to 65,535 bytes, so
// only that far back is searched. A signature inside a comment is passed over when the comment
// length it claims runs past the end.
bool find_end_record(const Bytes& bytes, std::uint64_t& found) {
    // Keeps the subtraction below from wrapping when the input is shorter than one end record.
    if (bytes.size() < end_size) {
        return false;
    }
    const std::uint64_t last = bytes.size() - end_size;
    const std::uint64_t first = last > max_comment_size ? last - max_comment_size : 0;
    // Compares first and decrements second, so the body sees `last` down to `first`, including 0.
    // A test of `at >= first` would never end for an unsigned index and a `first` of 0.
    for (std::uint64_t at = last + 1; at-- > first;) {
        // The right side is the room behind the record: a signature 30 bytes before the end leaves
        // 8, so a comment length of up to 8 is accepted. A shorter length passes as well, which
        // allows extra bytes behind the comment.
        if (bytes.u32(at) == end_signature && bytes.u16(at + 20) <= bytes.size() - at - end_size) {
            found = at;
            return true;
        }
    }
    return false;
}

// Reads the plain end record, then replaces it as a whole when a Zip64 locator stands right in
// front of it. The checks at the end apply to both forms. They give read_entries what it needs: a
// directory that ends at or before `limit`, and a count that its size can hold.
bool read_directory_record(const Bytes& bytes, DirectoryRecord& record, std::string* error) {
    std::uint64_t end = 0;
    if (!find_end_record(bytes, end)) {
        return fail(error, "not a zip archive: no end of central directory record");
    }
    // The values go in by position, so the order of the members in DirectoryRecord and both of
    // these lists must change together.
    record = {bytes.u16(end + 4),
              bytes.u16(end + 6),
              bytes.u16(end + 8),
              bytes.u16(end + 10),
              bytes.u32(end + 12),
              bytes.u32(end + 16),
              end};

    // The locator alone decides: when it is there, the plain values are dropped even if none of
    // them is all ones. The length test has to come first, because `end` may be less than 20.
    if (end >= zip64_locator_size && bytes.u32(end - zip64_locator_size) == zip64_locator_signature) {
        const std::uint64_t locator = end - zip64_locator_size;
        const std::uint32_t end_disk = bytes.u32(locator + 4);
        const std::uint64_t zip64_end = bytes.u64(locator + 8);
        const std::uint32_t disks = bytes.u32(locator + 16);
        if (end_disk != 0 || disks > 1) {
            return fail(error, "multi-disk zip archives are not supported");
        }
        // The first test keeps the subtraction from wrapping, and the second leaves 56 bytes in
        // front of the locator. The signature and the last field read below, eight bytes at 48,
        // then lie inside the archive.
        if (zip64_end > locator || locator - zip64_end < zip64_end_size ||
            bytes.u32(zip64_end) != zip64_end_signature) {
            return fail(error, "damaged zip archive: no Zip64 end of central directory record");
        }
        record = {bytes.u32(zip64_end + 16),
                  bytes.u32(zip64_end + 20),
                  bytes.u64(zip64_end + 24),
                  bytes.u64(zip64_end + 32),
                  bytes.u64(zip64_end + 40),
                  bytes.u64(zip64_end + 48),
                  zip64_end};
    }

    if (record.disk != 0 || record.directory_disk != 0) {
        return fail(error, "multi-disk zip archives are not supported");
    }
    if (record.entries_on_disk != record.entries) {
        return fail(error, "damaged zip archive: the end record counts " + std::to_string(record.entries_on_disk) +
                               " entries on its disk but " + std::to_string(record.entries) + " in all");
    }
    // Measures the size against what is left up to `limit`, so that a huge offset and size from
    // Zip64 fields cannot wrap around to a small sum.
    if (record.offset > record.limit || record.size > record.limit - record.offset) {
        return fail(error, "damaged zip archive: central directory outside the archive");
    }
    // Each record takes at least 46 bytes, so the count is bounded by the archive's real length
    // before read_entries reserves memory for it. A directory of 468 bytes can hold 10 entries at
    // most.
    if (record.entries > record.size / central_header_size) {
        return fail(error, "damaged zip archive: central directory too short for its " +
                               std::to_string(record.entries) + " entries");
    }
    return true;
}

// Fills in the 32-bit fields of all ones (and the 16-bit disk of all ones) from the Zip64 extra
// field, which holds exactly those values, in this order.
bool apply_zip64_extra(const Bytes& bytes, std::uint64_t extra, std::uint64_t extra_size, Contents& contents,
                       std::uint32_t& disk) {
    // Decided from the values of the central record before the code below overwrites them.
    const bool needs_uncompressed = contents.uncompressed_size == 0xFFFFFFFF;
    const bool needs_compressed = contents.compressed_size == 0xFFFFFFFF;
    const bool needs_offset = contents.local_header_offset == 0xFFFFFFFF;
    const bool needs_disk = disk == 0xFFFF;
    // Without a marked field the extra data is not looked at, so even a malformed block in it does
    // not fail the entry.
    if (!needs_uncompressed && !needs_compressed && !needs_offset && !needs_disk) {
        return true;
    }

    std::uint64_t field = 0;
    std::uint64_t field_size = 0;
    bool found = false;
    // Each block is an id of two bytes, a size of two bytes and that many bytes of data. Fewer
    // than four bytes at the end are ignored.
    for (std::uint64_t at = extra, end = extra + extra_size; end - at >= 4;) {
        const std::uint16_t id = bytes.u16(at);
        const std::uint16_t size = bytes.u16(at + 2);
        // A block that claims more than what is left ends the search, and the entry then fails as
        // if it had no Zip64 field. The test also keeps `at` from passing `end`, on which the
        // loop's unsigned subtraction depends.
        if (size > end - at - 4) {
            break;
        }
        if (id == zip64_extra_id) {
            field = at + 4;
            field_size = size;
            found = true;
            break;
        }
        at += 4 + size;
    }
    if (!found) {
        return false;
    }

    std::uint64_t used = 0;
    // Reads the next value and moves on by its width. A marked offset lies at byte 0 of the field
    // when it is the only one, and at byte 16 when both sizes come before it. `used` never passes
    // `field_size`, so the subtraction cannot wrap.
    const auto take = [&](std::uint64_t& value, std::uint64_t width) {
        if (field_size - used < width) {
            return false;
        }
        value = width == 8 ? bytes.u64(field + used) : bytes.u32(field + used);
        used += width;
        return true;
    };
    // The order of these tests is the order of the values in the field. A value that is not marked
    // takes no bytes, because `&&` skips its `take`.
    if ((needs_uncompressed && !take(contents.uncompressed_size, 8)) ||
        (needs_compressed && !take(contents.compressed_size, 8)) ||
        (needs_offset && !take(contents.local_header_offset, 8))) {
        return false;
    }
    if (needs_disk) {
        // `take` writes 64 bits, so the four-byte disk number goes through a wide local first.
        std::uint64_t wide_disk = 0;
        if (!take(wide_disk, 4)) {
            return false;
        }
        disk = static_cast<std::uint32_t>(wide_disk);
    }
    return true;
}

// Walks the directory from record to record and keeps the entries in that order. Each record is
// measured twice, first for its 46 fixed bytes and then for its full length, so `at` never passes
// `end`. After a failure the vector still holds the entries read so far, and Archive::open throws
// them away.
bool read_entries(const Bytes& bytes, const DirectoryRecord& record, std::vector<Entry>& entries, std::string* error) {
    entries.reserve(record.entries);
    const std::uint64_t end = record.offset + record.size;
    std::uint64_t at = record.offset;
    for (std::uint64_t index = 0; index < record.entries; ++index) {
        const auto damaged = [&] {
            return fail(error, "damaged zip archive: central directory record " + std::to_string(index));
        };
        if (end - at < central_header_size || bytes.u32(at) != central_header_signature) {
            return damaged();
        }
        const std::uint64_t name_size = bytes.u16(at + 28);
        const std::uint64_t extra_size = bytes.u16(at + 30);
        const std::uint64_t comment_size = bytes.u16(at + 32);
        // At most 46 + 3 * 65535 bytes, so this sum cannot overflow.
        const std::uint64_t record_size = central_header_size + name_size + extra_size + comment_size;
        if (end - at < record_size) {
            return damaged();
        }

        Entry& entry = entries.emplace_back();
        entry.contents.flags = bytes.u16(at + 8);
        entry.contents.method = bytes.u16(at + 10);
        entry.contents.crc32 = bytes.u32(at + 16);
        entry.contents.compressed_size = bytes.u32(at + 20);
        entry.contents.uncompressed_size = bytes.u32(at + 24);
        std::uint32_t disk = bytes.u16(at + 34);
        entry.external_attributes = bytes.u32(at + 38);
        entry.contents.local_header_offset = bytes.u32(at + 42);
        // The name's bytes are taken as they stand, without a change of encoding and without a
        // check for repeated names.
        entry.name.assign(reinterpret_cast<const char*>(bytes.at(at + central_header_size)), name_size);

        // Has to run before the disk test: a disk of 0xFFFF only points to the extra field, where
        // the real number may be 0.
        if (!apply_zip64_extra(bytes, at + central_header_size + name_size, extra_size, entry.contents, disk)) {
            return fail(error, "damaged zip archive: Zip64 sizes of \"" + entry.name + "\" missing");
        }
        if (disk != 0) {
            return fail(error, "multi-disk zip archives are not supported");
        }
        at += record_size;
    }
    // A record behind the counted ones, inside the directory or between it and the end record,
    // means the end record's count is short: readers that trust it would see other members.
    const std::uint64_t rest = record.limit - at;
    if (rest >= 4 && bytes.u32(at) == central_header_signature) {
        return fail(error, "damaged zip archive: the end record counts " + std::to_string(record.entries) +
                               " entries but the central directory holds more");
    }
    // When the size covers more than the counted records, the rest must begin with a digital
    // signature record, whose own length is not compared. When the records end exactly at `end`,
    // any bytes other than a central record may follow.
    if (at != end && !(rest >= 4 && bytes.u32(at) == digital_signature_signature)) {
        return fail(error, "damaged zip archive: the central directory is " + std::to_string(record.size) +
                               " bytes long but its " + std::to_string(record.entries) + " entries take " +
                               std::to_string(at - record.offset));
    }
    return true;
}

std::string quoted(const Entry& entry) { return '"' + entry.name + '"'; }

// The size a method can give from the compressed size, checked before anything is allocated.
bool check_sizes(const Entry& entry, std::string* error) {
    const Contents& contents = entry.contents;
    if (contents.is_encrypted()) {
        return true;  // never extracted: the sizes count its encryption header
    }
    const auto too_large = [&](const char* method) {
        return fail(error, "damaged zip archive: " + quoted(entry) + " declares " +
                               std::to_string(contents.uncompressed_size) + " bytes, more than " + method +
                               " can give from its " + std::to_string(contents.compressed_size) + " compressed bytes");
    };
    switch (contents.method) {
        case method_stored:
            if (contents.compressed_size != contents.uncompressed_size) {
                return fail(error, "damaged zip archive: " + quoted(entry) + " is stored in " +
                                       std::to_string(contents.compressed_size) + " bytes but declares " +
                                       std::to_string(contents.uncompressed_size));
            }
            return true;
        case method_deflate:
            // `too_large` returns false like `fail`, so it gives both the message and the result,
            // and runs only when the bound is broken.
            return within_ratio(contents, deflate_max_ratio) || too_large("deflate");
        case method_zstd:
            return within_ratio(contents, zstd_max_ratio) || too_large("Zstandard");
        default:
            return true;  // listed, never extracted
    }
}

// Every member's local header and data lie before the central directory, one after the other:
// data shared by two members, or inside another's, is how archives are made to unpack to far
// more than they hold.
bool check_members(const Bytes& bytes, const DirectoryRecord& record, const std::vector<Entry>& entries,
                   std::string* error) {
    // The range from the local header to the end of the data, with `end` itself excluded. The
    // entry pointer is borrowed for the message, so `entries` must not change while the spans are
    // in use.
    struct Span {
        std::uint64_t begin;
        std::uint64_t end;
        const Entry* entry;
    };
    std::vector<Span> spans;
    spans.reserve(entries.size());
    for (const Entry& entry : entries) {
        if (!check_sizes(entry, error)) {
            return false;
        }
        const std::uint64_t header = entry.contents.local_header_offset;
        // `fits` comes first: once the offset is known to lie in the archive, the sum behind it
        // cannot wrap and the signature can be read.
        if (!bytes.fits(header, local_header_size) || header + local_header_size > record.offset ||
            bytes.u32(header) != local_header_signature) {
            return fail(error, "damaged zip archive: no local header for " + quoted(entry));
        }
        // Uses the local header's own lengths, which may differ from those in the central record.
        // A header at 0 with a name of nine bytes and no extra field puts the data at 39.
        const std::uint64_t data = header + local_header_size + bytes.u16(header + 26) + bytes.u16(header + 28);
        if (data > record.offset || entry.contents.compressed_size > record.offset - data) {
            return fail(error, "damaged zip archive: the " + std::to_string(entry.contents.compressed_size) +
                                   " bytes of " + quoted(entry) + " run past the members into the central directory");
        }
        spans.push_back({header, data + entry.contents.compressed_size, &entry});
    }
    // Once sorted by start, neighbours are enough: if no span reaches into the next, none reaches
    // further either. Spans may touch or leave gaps. Two entries with the same local header always
    // collide, since each span is at least 30 bytes long.
    std::ranges::sort(spans, {}, &Span::begin);
    for (std::size_t i = 1; i < spans.size(); ++i) {
        if (spans[i].begin < spans[i - 1].end) {
            return fail(error, "damaged zip archive: " + quoted(*spans[i - 1].entry) + " and " +
                                   quoted(*spans[i].entry) + " overlap");
        }
    }
    return true;
}

// zlib counts in 32-bit units: larger inputs are fed in pieces, the next once it took the last.
void feed_input(z_stream& stream, std::span<const std::uint8_t> input, std::uint64_t& given) {
    constexpr std::uint64_t piece = std::numeric_limits<uInt>::max();
    // Does nothing while zlib still holds input, so callers can run it before every `inflate`.
    // `given` counts the bytes handed over, not those already consumed.
    if (stream.avail_in == 0 && given < input.size()) {
        stream.next_in = const_cast<Bytef*>(input.data() + given);
        stream.avail_in = static_cast<uInt>(std::min(piece, input.size() - given));
        given += stream.avail_in;
    }
}

// Decompresses in one go into an output of exactly the recorded size. It succeeds only when the
// stream reaches its end and the output is full to the last byte; input left behind the end of the
// stream is ignored.
bool inflate_raw(std::span<const std::uint8_t> input, std::span<std::uint8_t> output) {
    z_stream stream{};
    // Negative window bits ask for raw deflate, as zip entries carry neither the zlib header nor
    // its checksum.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
        return false;
    }
    constexpr std::uint64_t piece = std::numeric_limits<uInt>::max();
    std::uint8_t no_output = 0;  // zlib refuses a null output pointer, even for no room
    stream.next_out = output.empty() ? &no_output : output.data();
    std::uint64_t input_given = 0;
    std::uint64_t output_given = 0;
    int status = Z_OK;
    for (;;) {
        feed_input(stream, input, input_given);
        if (stream.avail_out == 0 && output_given < output.size()) {
            stream.next_out = output.data() + output_given;
            stream.avail_out = static_cast<uInt>(std::min(piece, output.size() - output_given));
            output_given += stream.avail_out;
        }
        // Z_FINISH: the output holds the whole entry, so zlib keeps no sliding window of its own.
        status = inflate(&stream, Z_FINISH);
        // Z_BUF_ERROR only says that zlib ran out of input or room, which is normal between
        // pieces. The loop goes on only if the side that ran out has more to offer. Otherwise a
        // truncated stream, or one larger than the output, would keep it turning forever.
        const bool can_continue = (stream.avail_in == 0 && input_given < input.size()) ||
                                  (stream.avail_out == 0 && output_given < output.size());
        if (status == Z_STREAM_END || (status != Z_OK && status != Z_BUF_ERROR) || !can_continue) {
            break;
        }
    }
    // What was offered less what is still free is what was written, so a stream that ends early
    // fails here.
    const bool complete = status == Z_STREAM_END && output_given - stream.avail_out == output.size();
    inflateEnd(&stream);
    return complete;
}

bool decompress_zstd(std::span<const std::uint8_t> input, std::span<std::uint8_t> output) {
    // One context per thread, reused: creating one costs more than decompressing a small texture.
    thread_local const std::unique_ptr<ZSTD_DCtx, decltype(&ZSTD_freeDCtx)> context{ZSTD_createDCtx(), ZSTD_freeDCtx};
    if (!context) {
        return false;
    }
    // The output's size is the capacity, so data that gives more makes the library report an
    // error, and data that gives less fails the comparison below.
    const std::size_t result =
        ZSTD_decompressDCtx(context.get(), output.data(), output.size(), input.data(), input.size());
    return !ZSTD_isError(result) && result == output.size();
}

// The entry's compressed bytes, behind its local header (whose own name and extra lengths count).
bool locate_data(std::span<const std::uint8_t> archive, const Contents& contents, std::span<const std::uint8_t>& input,
                 std::string* error) {
    // Repeats the range checks made at opening, because extract and extract_to accept any Contents
    // along with the bytes. `input` is set only on success.
    const Bytes bytes(archive);
    const std::uint64_t header = contents.local_header_offset;
    if (!bytes.fits(header, local_header_size) || bytes.u32(header) != local_header_signature) {
        return fail(error, "damaged zip entry: no local header");
    }
    const std::uint64_t data = header + local_header_size + bytes.u16(header + 26) + bytes.u16(header + 28);
    if (!bytes.fits(data, contents.compressed_size)) {
        return fail(error, "damaged zip entry: data outside the archive");
    }
    input = archive.subspan(data, contents.compressed_size);
    return true;
}

// Flipped bits in stored data, and some in compressed data, decompress without complaint.
bool check_crc(const Contents& contents, std::uint32_t crc, std::string* error) {
    if (crc == contents.crc32) {
        return true;
    }
    // The text takes 53 characters and its terminator, whatever the two values are.
    char text[64];
    std::snprintf(text, sizeof text, "damaged zip entry: CRC-32 %08X, recorded %08X", crc, contents.crc32);
    return fail(error, text);
}

// The largest piece a sink gets at once, and the size of the buffer in both streaming
// decompressors.
constexpr std::size_t stream_piece_size = 64 * 1024;

// Hands decompressed pieces to a sink, refusing any byte past the recorded size: an entry that
// lies about its size must not fill the disk.
class Delivery {
public:
    Delivery(const ExtractSink& sink, std::uint64_t size) : sink_(sink), size_(size) {}

    bool give(std::span<const std::uint8_t> piece) {
        // A piece that crosses the size is refused whole. With 70,000 recorded and 65,536 given,
        // 4,464 bytes are left, so a second full piece is dropped and the sink sees none of it.
        if (piece.size() > size_ - offset_) {
            overrun_ = true;
            return false;
        }
        // The sink is asked before the CRC and the offset move, so both cover only what it
        // accepted.
        if (!sink_(offset_, piece)) {
            refused_ = true;
            return false;
        }
        crc_ = crc32_z(crc_, piece.data(), piece.size());
        offset_ += piece.size();
        return true;
    }

    // Every byte given, and none refused for running past the size.
    bool complete() const { return offset_ == size_ && !overrun_; }
    std::uint32_t crc() const { return static_cast<std::uint32_t>(crc_); }
    bool refused() const { return refused_; }

private:
    const ExtractSink& sink_;
    std::uint64_t size_;
    std::uint64_t offset_ = 0;
    uLong crc_ = crc32_z(0, nullptr, 0);
    // The offset alone cannot show an overrun: an entry recorded as empty stands at 0 of 0 even
    // after its data was turned away.
    bool overrun_ = false;
    bool refused_ = false;
};

// Uses one buffer for every round, so a piece is valid only during the call to the sink, which has
// to copy what it wants to keep.
bool inflate_raw_to(std::span<const std::uint8_t> input, Delivery& delivery) {
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
        return false;
    }
    const auto output = std::make_unique_for_overwrite<std::uint8_t[]>(stream_piece_size);
    std::uint64_t input_given = 0;
    int status = Z_OK;
    for (;;) {
        feed_input(stream, input, input_given);
        stream.next_out = output.get();
        stream.avail_out = static_cast<uInt>(stream_piece_size);
        // The output comes in rounds, so zlib keeps a window of its own for matches that reach
        // back into pieces already handed over.
        status = inflate(&stream, Z_NO_FLUSH);
        const std::size_t produced = stream_piece_size - stream.avail_out;
        // Delivers before looking at the status, because the call that reports the end of the
        // stream may also bring its last bytes.
        if (produced > 0 && !delivery.give({output.get(), produced})) {
            break;
        }
        const bool input_left = stream.avail_in > 0 || input_given < input.size();
        // The last condition ends a truncated stream: without input and without output, another
        // call would change nothing.
        if (status == Z_STREAM_END || (status != Z_OK && status != Z_BUF_ERROR) || (produced == 0 && !input_left)) {
            break;
        }
    }
    inflateEnd(&stream);
    return status == Z_STREAM_END && delivery.complete();
}

bool decompress_zstd_to(std::span<const std::uint8_t> input, Delivery& delivery) {
    thread_local const std::unique_ptr<ZSTD_DCtx, decltype(&ZSTD_freeDCtx)> context{ZSTD_createDCtx(), ZSTD_freeDCtx};
    // An earlier entry that failed or was refused may have left this thread's context in the
    // middle of a frame, so it is reset before use.
    if (!context || ZSTD_isError(ZSTD_DCtx_reset(context.get(), ZSTD_reset_session_only))) {
        return false;
    }
    const auto output = std::make_unique_for_overwrite<std::uint8_t[]>(stream_piece_size);
    ZSTD_inBuffer in{input.data(), input.size(), 0};
    // A frame is done when the call returns 0; the entry may hold several, one after the other,
    // or none at all, which is an empty entry as for the one-shot call.
    std::size_t left = input.empty() ? 0 : 1;
    while (in.pos < in.size) {
        ZSTD_outBuffer out{output.get(), stream_piece_size, 0};
        left = ZSTD_decompressStream(context.get(), &out, &in);
        // A round may take input and give no output yet, so an empty piece is not an error here,
        // unlike in the loop below.
        if (ZSTD_isError(left) || (out.pos > 0 && !delivery.give({output.get(), out.pos}))) {
            return false;
        }
    }
    // All input is taken, but the last frame may still hold output for the context to give.
    while (left != 0) {
        ZSTD_outBuffer out{output.get(), stream_piece_size, 0};
        left = ZSTD_decompressStream(context.get(), &out, &in);
        // With all input taken, a call that gives nothing means that the frame was cut short;
        // without this test the loop would not end.
        if (ZSTD_isError(left) || out.pos == 0 || !delivery.give({output.get(), out.pos})) {
            return false;
        }
    }
    return delivery.complete();
}

}  // namespace

// Either sign is enough. The emptiness test has to come first, as `back` must not be called on an
// empty string.
bool Entry::is_directory() const {
    return (!name.empty() && name.back() == '/') || (external_attributes & msdos_directory_attribute) != 0;
}

// Writes to the first `uncompressed_size` bytes of the destination and leaves the rest alone. A
// failure in the data or the CRC is found after writing, so the destination may then hold part or
// all of the damaged output.
bool extract(std::span<const std::uint8_t> archive, const Contents& contents, std::span<std::uint8_t> destination,
             std::string* error) {
    if (contents.is_encrypted()) {
        return fail(error, "encrypted zip entries are not supported");
    }
    if (destination.size() < contents.uncompressed_size) {
        return fail(error, "destination smaller than the entry");
    }
    std::span<const std::uint8_t> input;
    if (!locate_data(archive, contents, input, error)) {
        return false;
    }
    const std::span<std::uint8_t> output = destination.first(contents.uncompressed_size);

    switch (contents.method) {
        case method_stored:
            // Keeps the copy below inside the output: `input` has the compressed size and `output`
            // the uncompressed one.
            if (contents.compressed_size != contents.uncompressed_size) {
                return fail(error, "damaged zip entry: stored sizes differ");
            }
            // An empty span may hold a null pointer, which memcpy must not get even for zero
            // bytes.
            if (!input.empty()) {
                std::memcpy(output.data(), input.data(), input.size());
            }
            break;
        case method_deflate:
            if (!inflate_raw(input, output)) {
                return fail(error, "damaged zip entry: deflate data");
            }
            break;
        case method_zstd:
            if (!decompress_zstd(input, output)) {
                return fail(error, "damaged zip entry: Zstandard data");
            }
            break;
        default:
            return fail(error, "unsupported zip compression method " + std::to_string(contents.method));
    }
    return check_crc(contents, crc32_z(crc32_z(0, nullptr, 0), output.data(), output.size()), error);
}

// Needs no buffer for the whole entry, but the CRC is known only after the last piece. The sink
// may have taken all the data of an entry that then fails, so what it received counts only once
// this returns true.
bool extract_to(std::span<const std::uint8_t> archive, const Contents& contents, const ExtractSink& sink,
                std::string* error) {
    if (contents.is_encrypted()) {
        return fail(error, "encrypted zip entries are not supported");
    }
    std::span<const std::uint8_t> input;
    if (!locate_data(archive, contents, input, error)) {
        return false;
    }
    Delivery delivery(sink, contents.uncompressed_size);
    // Asks about a refusal first, because the decompressors also return false for one and it would
    // pass for damage. The CRC is compared only for complete data, so it cannot replace an earlier
    // message.
    const auto result = [&](bool complete, const char* damage) {
        if (delivery.refused()) {
            return fail(error, "the receiver of the entry refused its data");
        }
        return (complete || fail(error, damage)) && check_crc(contents, delivery.crc(), error);
    };

    switch (contents.method) {
        case method_stored: {
            if (contents.compressed_size != contents.uncompressed_size) {
                return fail(error, "damaged zip entry: stored sizes differ");
            }
            bool given = true;
            // 200,000 bytes go out as three pieces of 65,536 and one of 3,392. An empty entry
            // never calls the sink.
            for (std::uint64_t at = 0; given && at < input.size(); at += stream_piece_size) {
                given = delivery.give(input.subspan(at, std::min<std::uint64_t>(stream_piece_size, input.size() - at)));
            }
            return result(given, "damaged zip entry: stored data");
        }
        case method_deflate:
            // The argument is evaluated before `result` runs, so `delivery` is in its final state
            // when it is read there.
            return result(inflate_raw_to(input, delivery), "damaged zip entry: deflate data");
        case method_zstd:
            return result(decompress_zstd_to(input, delivery), "damaged zip entry: Zstandard data");
        default:
            return fail(error, "unsupported zip compression method " + std::to_string(contents.method));
    }
}

std::optional<Archive> Archive::open(std::span<const std::uint8_t> bytes, std::string* error) {
    const Bytes view(bytes);
    DirectoryRecord record;
    std::vector<Entry> entries;
    // The order matters, and `||` stops at the first failure: each step reads at positions that
    // the one before has checked.
    if (!read_directory_record(view, record, error) || !read_entries(view, record, entries, error) ||
        !check_members(view, record, entries, error)) {
        return std::nullopt;
    }
    return Archive(bytes, std::move(entries));
}

namespace {

// Puts the entry's name in front of the reason, as in `"a.png": damaged zip entry: deflate data`.
// The extraction runs as an argument of the call, so its message is already there. On success
// `error` is left as it was.
bool named(const Entry& entry, bool done, std::string* error) {
    if (!done && error != nullptr) {
        *error = quoted(entry) + ": " + *error;
    }
    return done;
}

}  // namespace

bool Archive::extract(const Entry& entry, std::span<std::uint8_t> destination, std::string* error) const {
    // The `zip::` is needed, as inside the class the plain name would find the member function
    // instead.
    return named(entry, zip::extract(bytes_, entry.contents, destination, error), error);
}

bool Archive::extract_to(const Entry& entry, const ExtractSink& sink, std::string* error) const {
    return named(entry, zip::extract_to(bytes_, entry.contents, sink, error), error);
}

// Searches backwards, so the last of several entries with the same name wins. The comparison is
// byte for byte, and no match gives null. The pointer leads into the archive's own list of
// entries.
const Entry* Archive::find(std::string_view name) const {
    const auto found =
        std::find_if(entries_.rbegin(), entries_.rend(), [name](const Entry& entry) { return entry.name == name; });
    return found == entries_.rend() ? nullptr : &*found;
}

}  // namespace zip
