/*
 * Builds ZIP archives in memory for tests, including ones whose headers deliberately disagree with
 * their data. Members pass through the optional modifiers, then write_archive compresses each one
 * and emits local headers with data, the central directory and the end records, in that order.
 * Offsets and checksums noted in the first pass feed the directory in the second, so both passes
 * must walk the members in the same order. Bytes go through Output, whose current size serves as
 * the file offset.
 */
#include "zip_writer.h"

#include <zlib.h>
#include <zstd.h>

#include <stdexcept>

namespace ziptest {

namespace {

// Placeholder in a 32-bit field that sends the reader to the Zip64 data for the real value.
constexpr std::uint32_t all_ones = 0xFFFFFFFF;
// Packed as day + month * 32 + (year - 1980) * 512, so 1 + 32 is 1 January 1980; zero would be
// month 0 and day 0.
constexpr std::uint16_t dos_date_1980 = 0x0021;

class Output {
public:
    void u16(std::uint64_t value) { put(value, 2); }
    void u32(std::uint64_t value) { put(value, 4); }
    void u64(std::uint64_t value) { put(value, 8); }
    void text(const std::string& value) { bytes.insert(bytes.end(), value.begin(), value.end()); }
    std::uint64_t size() const { return bytes.size(); }

    std::vector<std::uint8_t> bytes;

private:
    // Emits the low byte first, as ZIP requires: u32(0x04034B50) gives 50 4B 03 04. Higher bytes
    // that do not fit the width are dropped without an error.
    void put(std::uint64_t value, int width) {
        for (int i = 0; i < width; ++i) {
            bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
        }
    }
};

std::string deflate_raw(const std::string& data) {
    z_stream stream{};
    // Negative window bits leave out the zlib header and trailer, because ZIP entries hold raw
    // deflate data.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2 failed");
    }
    // Room for the worst case lets a single Z_FINISH call complete the stream.
    std::string out(deflateBound(&stream, data.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int status = deflate(&stream, Z_FINISH);
    // The length is read before deflateEnd, and the status is checked only after it, so the stream
    // is released on the failure path too.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (status != Z_STREAM_END) {
        throw std::runtime_error("deflate failed");
    }
    return out;
}

std::string compress_zstd(const std::string& data) {
    std::string out(ZSTD_compressBound(data.size()), '\0');
    const std::size_t size = ZSTD_compress(out.data(), out.size(), data.data(), data.size(), 3);
    if (ZSTD_isError(size)) {
        throw std::runtime_error("ZSTD_compress failed");
    }
    out.resize(size);
    return out;
}

}  // namespace

std::string packed(const Member& member) {
    switch (member.method) {
        case zip::method_deflate:
            return deflate_raw(member.data);
        case zip::method_zstd:
            return compress_zstd(member.data);
        // Any other method number keeps the bytes as they are, while the headers still record that
        // number.
        default:
            return member.data;
    }
}

namespace {

std::uint16_t version_needed(const Member& member, bool zip64) {
    // Zstandard needs the highest version here, so it is tested before zip64.
    if (member.method == zip::method_zstd) {
        return 63;
    }
    return zip64 ? 45 : 20;
}

}  // namespace

// Only the header field changes: packed ignores the flags, so setting a bit does not transform the
// data.
Member with_flags(Member member, std::uint16_t flags) {
    member.flags = flags;
    return member;
}

Member with_attributes(Member member, std::uint32_t external_attributes) {
    member.external_attributes = external_attributes;
    return member;
}

// Overrides just the uncompressed size in the headers; the data, its CRC and the compressed size
// still come from the real contents.
Member recording_size(Member member, std::uint64_t size) {
    member.recorded_size = size;
    return member;
}

Member recording_crc(Member member, std::uint32_t crc) {
    member.recorded_crc = crc;
    return member;
}

std::vector<std::uint8_t> write_archive(const std::vector<Member>& members, Form form, const std::string& comment) {
    const bool zip64 = form == Form::zip64;
    struct Written {
        std::uint64_t offset;
        std::uint64_t compressed_size;
        std::uint32_t crc;
    };
    Output out;
    std::vector<Written> written;
    for (const Member& member : members) {
        const std::string data = packed(member);
        const std::uint64_t size = member.recorded_size.value_or(member.data.size());
        // The CRC covers the uncompressed data, not the packed bytes.
        const auto crc = member.recorded_crc.value_or(static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(member.data.data()), static_cast<uInt>(member.data.size()))));
        // Must run before the header is written, since the offset has to point at the local
        // header's signature.
        written.push_back({out.size(), data.size(), crc});

        out.u32(0x04034B50);
        out.u16(version_needed(member, zip64));
        out.u16(member.flags);
        out.u16(member.method);
        out.u16(0);
        out.u16(dos_date_1980);
        out.u32(crc);
        out.u32(zip64 ? all_ones : data.size());
        out.u32(zip64 ? all_ones : size);
        out.u16(member.name.size());
        // The extra field is 20 bytes: a 4-byte id and length, then two 8-byte sizes.
        out.u16(zip64 ? 20 : 0);
        out.text(member.name);
        if (zip64) {
            out.u16(0x0001);
            out.u16(16);
            // Uncompressed size comes first here, the reverse of the fixed header fields above.
            out.u64(size);
            out.u64(data.size());
        }
        out.text(data);
    }

    const std::uint64_t directory = out.size();
    for (std::size_t i = 0; i < members.size(); ++i) {
        const Member& member = members[i];
        const Written& entry = written[i];
        const std::uint64_t size = member.recorded_size.value_or(member.data.size());
        out.u32(0x02014B50);
        out.u16(63);  // made by MS-DOS, version 6.3: external attributes are MS-DOS ones
        out.u16(version_needed(member, zip64));
        out.u16(member.flags);
        out.u16(member.method);
        out.u16(0);
        out.u16(dos_date_1980);
        out.u32(entry.crc);
        out.u32(zip64 ? all_ones : entry.compressed_size);
        out.u32(zip64 ? all_ones : size);
        out.u16(member.name.size());
        // Eight bytes more than in the local header, because the directory's extra field also
        // carries the offset.
        out.u16(zip64 ? 28 : 0);
        out.u16(0);
        out.u16(0);
        out.u16(0);
        out.u32(member.external_attributes);
        out.u32(zip64 ? all_ones : entry.offset);
        out.text(member.name);
        if (zip64) {
            out.u16(0x0001);
            out.u16(24);
            out.u64(size);
            out.u64(entry.compressed_size);
            out.u64(entry.offset);
        }
    }
    // Taken before any end record is appended, so that it counts directory entries only.
    const std::uint64_t directory_size = out.size() - directory;

    if (zip64) {
        const std::uint64_t zip64_end = out.size();
        out.u32(0x06064B50);
        // This size leaves out the signature and itself: 2 + 2 + 4 + 4 + 4 * 8 = 44.
        out.u64(44);
        out.u16(63);
        out.u16(45);
        out.u32(0);
        out.u32(0);
        out.u64(members.size());
        out.u64(members.size());
        out.u64(directory_size);
        out.u64(directory);
        // The locator gives the position of the Zip64 end record, which readers reach by searching
        // back from the end of the file.
        out.u32(0x07064B50);
        out.u32(0);
        out.u64(zip64_end);
        out.u32(1);
    }
    out.u32(0x06054B50);
    out.u16(0);
    out.u16(0);
    out.u16(zip64 ? 0xFFFF : members.size());
    out.u16(zip64 ? 0xFFFF : members.size());
    out.u32(zip64 ? all_ones : directory_size);
    out.u32(zip64 ? all_ones : directory);
    out.u16(comment.size());
    out.text(comment);
    // The move is needed because bytes is a member of a local object, which a plain return would
    // copy.
    return std::move(out.bytes);
}

std::vector<Member> fixture_members() {
    std::string text;
    for (int line = 0; line < 200; ++line) {
        text += "line " + std::to_string(line) + " of a texture pack's notes\n";
    }
    std::string noise;
    // A fixed seed and wrapping unsigned arithmetic give the same noise on every run.
    std::uint32_t state = 12345;
    for (int i = 0; i < 4096; ++i) {
        state = state * 1103515245u + 12345u;
        // Takes bits 16 to 23, as the low bits of such a generator repeat after short periods.
        noise.push_back(static_cast<char>(state >> 16));
    }
    return {
        with_attributes(Member("textures/"), 0x10),
        Member("textures/a/notes.txt", text, zip::method_zstd),
        Member("textures/a/noise.bin", noise, zip::method_zstd),
        Member("textures/empty.bin", "", zip::method_zstd),
        Member("textures/deflated.txt", text.substr(0, 1500), zip::method_deflate),
        Member("textures/stored.bin", noise.substr(0, 700)),
    };
}

std::string as_text(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace ziptest
