#pragma once

// A small zip writer for tests: archives with chosen names, methods, flags and layouts, and
// entries that lie about their sizes. Its Zstandard entries (ZSTD_compress) are checked by
// Debian's 7z through the committed fixtures it writes (fixtures/make_fixtures.py).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "zip/archive.h"

namespace ziptest {

// One entry to write. Its data is compressed by `method` when that is stored, deflate or
// Zstandard; any other method number is written with the data as it is.
struct Member {
    Member(std::string name, std::string data = {}, std::uint16_t method = zip::method_stored)
        : name(std::move(name)), data(std::move(data)), method(method) {}

    std::string name;
    std::string data;
    std::uint16_t method;
    std::uint16_t flags = 0;
    std::uint32_t external_attributes = 0;
    // Recorded in place of the true uncompressed size, to make an entry that lies.
    std::optional<std::uint64_t> recorded_size;
    // Recorded in place of the true CRC-32, as if the data had been damaged.
    std::optional<std::uint32_t> recorded_crc;
};

Member with_flags(Member member, std::uint16_t flags);
Member with_attributes(Member member, std::uint32_t external_attributes);
Member recording_size(Member member, std::uint64_t size);
Member recording_crc(Member member, std::uint32_t crc);

enum class Form {
    plain,
    // Sizes and offsets only in Zip64 extra fields, the directory only in the Zip64 end record.
    zip64,
};

std::vector<std::uint8_t> write_archive(const std::vector<Member>& members, Form form = Form::plain,
                                        const std::string& comment = {});

// The member's data as the archive holds it.
std::string packed(const Member& member);

// The members of the committed writer fixtures: Zstandard entries and one of each other method.
std::vector<Member> fixture_members();

std::string as_text(std::span<const std::uint8_t> bytes);

}  // namespace ziptest
