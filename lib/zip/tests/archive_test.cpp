/*
 * Tests the zip reader on fixture files and on archives built in memory by the test writer. Opened
 * keeps the bytes, the error and the archive together, while extract_text and streamed_text read
 * an entry in the two ways the reader offers, so that one test can hold both to the same result.
 * Damaged archives start as good ones and have bytes changed at offsets worked out from the
 * records' layout. Many tests compare error messages word for word, so a new wording in the reader
 * has to be repeated here.
 */
#include "zip/archive.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "testsupport/temp_dir.h"
#include "zip_writer.h"

namespace zip {
namespace {

using ziptest::Member;
using ziptest::recording_size;
using ziptest::with_attributes;
using ziptest::with_flags;

const std::filesystem::path fixtures = ZIP_FIXTURES;

// The file is read as text, and each char becomes an unsigned byte of the same bits.
std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path) {
    const std::string text = testsupport::read_file(path);
    return {text.begin(), text.end()};
}

// An archive opened on bytes of its own.
class Opened {
public:
    explicit Opened(std::vector<std::uint8_t> bytes)
        : bytes_(std::move(bytes)), archive_(Archive::open(bytes_, &error_)) {}
    // The archive was opened on this object's own `bytes_`, and a copy would hold its bytes at
    // another address.
    Opened(const Opened&) = delete;
    Opened& operator=(const Opened&) = delete;

    // ASSERT_TRUE accepts an explicit conversion. The two operators below do not check for an
    // archive, so a test has to assert this first.
    explicit operator bool() const { return archive_.has_value(); }
    const Archive& operator*() const { return *archive_; }
    const Archive* operator->() const { return &*archive_; }
    const std::string& error() const { return error_; }

private:
    // The order of these members matters: `archive_` is initialised from `bytes_` and writes its
    // reason to `error_`, so both must be built before it. The initialiser list above does not
    // decide this, the declarations do.
    std::vector<std::uint8_t> bytes_;
    std::string error_;
    std::optional<Archive> archive_;
};

// The entry's data, or nothing (with the reason in `error`) when it does not extract.
std::optional<std::string> extract_text(const Archive& archive, const Entry& entry, std::string* error = nullptr) {
    // The buffer has exactly the declared size, so an entry that would give more or less does not
    // extract.
    std::vector<std::uint8_t> buffer(entry.contents.uncompressed_size);
    if (!archive.extract(entry, buffer, error)) {
        return std::nullopt;
    }
    return ziptest::as_text(buffer);
}

// A missing name and a failed extraction both give nothing, so a comparison with the expected text
// fails for either.
std::optional<std::string> extract_text(const Archive& archive, std::string_view name) {
    const Entry* entry = archive.find(name);
    return entry == nullptr ? std::nullopt : extract_text(archive, *entry);
}

// Streamed extraction: the entry's data as the sink received it, or nothing (with the reason in
// `error`). The pieces must follow one another without gaps.
std::optional<std::string> streamed_text(const Archive& archive, const Entry& entry, std::string* error = nullptr) {
    std::string received;
    const bool done = archive.extract_to(
        entry,
        [&received](std::uint64_t offset, std::span<const std::uint8_t> piece) {
            // The offset must equal the number of bytes received so far, which rules out gaps,
            // repeats and pieces out of order.
            EXPECT_EQ(offset, received.size());
            EXPECT_FALSE(piece.empty());
            received += ziptest::as_text(piece);
            return true;
        },
        error);
    // Checked after a failure too: an entry that holds more than it declares must not have sent
    // the surplus to the sink.
    EXPECT_LE(received.size(), entry.contents.uncompressed_size) << entry.name;
    return done ? std::optional{received} : std::nullopt;
}

TEST(ZipFixtures, archives_of_info_zip_and_python_zipfile_extract_byte_exact) {
    for (const char* fixture : {"info-zip-zip64.zip", "python-zipfile.zip"}) {
        SCOPED_TRACE(fixture);
        const Opened archive(read_bytes(fixtures / fixture));
        ASSERT_TRUE(archive) << archive.error();
        for (const char* name : {"textures/a/b.png", "textures/c.txt"}) {
            // The expected text comes from the source files kept next to the archives, so nothing
            // in this comparison was produced by the test writer.
            EXPECT_EQ(extract_text(*archive, name), testsupport::read_file(fixtures / "source" / name)) << name;
        }
        ASSERT_NE(archive->find("textures/"), nullptr);
        EXPECT_TRUE(archive->find("textures/")->is_directory());
    }
}

TEST(ZipFixtures, zip64_values_come_only_from_the_fields_that_are_all_ones) {
    const Opened archive(read_bytes(fixtures / "info-zip-zip64.zip"));
    ASSERT_TRUE(archive) << archive.error();
    const Entry* stored = archive->find("textures/a/b.png");
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->contents.method, method_stored);
    // Equal sizes are also what a stored entry needs to pass when the archive opens. A value taken
    // from the wrong place in the extra field would break that.
    EXPECT_EQ(stored->contents.uncompressed_size, 3000u);
    EXPECT_EQ(stored->contents.compressed_size, 3000u);
    EXPECT_EQ(archive->find("textures/c.txt")->contents.method, method_deflate);
}

TEST(ZipFixtures, a_bzip2_entry_is_listed_but_does_not_extract) {
    const Opened archive(read_bytes(fixtures / "info-zip-bzip2.zip"));
    ASSERT_TRUE(archive) << archive.error();
    const Entry* bzip2 = archive->find("textures/c.txt");
    ASSERT_NE(bzip2, nullptr);
    // The reader has no size bound for this method, so the archive opens and only the extraction
    // fails. The other entry of the same archive still has to read.
    EXPECT_EQ(bzip2->contents.method, 12);
    EXPECT_FALSE(bzip2->contents.is_supported());
    std::string error;
    EXPECT_FALSE(extract_text(*archive, *bzip2, &error));
    EXPECT_EQ(error, "\"textures/c.txt\": unsupported zip compression method 12");
    EXPECT_EQ(extract_text(*archive, "other/c.png"), testsupport::read_file(fixtures / "source/other/c.png"));
}

TEST(ZipFixtures, the_writers_zstandard_archives_checked_by_7z_extract_in_both_layouts) {
    for (const char* fixture : {"writer-zstd.zip", "writer-zstd-zip64.zip"}) {
        SCOPED_TRACE(fixture);
        const Opened archive(read_bytes(fixtures / fixture));
        ASSERT_TRUE(archive) << archive.error();
        const std::vector<Member> members = ziptest::fixture_members();
        // The count is compared first, because the loop looks up only the expected names and would
        // not notice an entry too many.
        ASSERT_EQ(archive->entries().size(), members.size());
        for (const Member& member : members) {
            EXPECT_EQ(extract_text(*archive, member.name), member.data) << member.name;
        }
    }
}

TEST(ZipArchive, the_destination_must_hold_the_entry_and_only_its_size_is_written) {
    for (const std::uint16_t method : {method_stored, method_deflate, method_zstd}) {
        SCOPED_TRACE(method);
        const Opened archive(ziptest::write_archive({Member("a", "abcdef", method)}));
        ASSERT_TRUE(archive) << archive.error();
        const Entry& entry = archive->entries().at(0);

        // Five bytes are one too few for "abcdef" and must be refused. With eight, the last two
        // must keep their '#'.
        std::vector<std::uint8_t> short_buffer(5);
        EXPECT_FALSE(archive->extract(entry, short_buffer));
        std::vector<std::uint8_t> larger(8, '#');
        ASSERT_TRUE(archive->extract(entry, larger));
        EXPECT_EQ(ziptest::as_text(larger), "abcdef##");
    }
}

TEST(ZipArchive, empty_entries_of_every_method_extract_into_no_room_whole_and_streamed) {
    std::vector<std::uint8_t> bytes = ziptest::write_archive({Member("stored", ""), Member("deflate", "", method_deflate),
                                                              Member("zstd", "", method_zstd), Member("no frame", "", 12)});
    // The last one becomes a Zstandard entry of no bytes at all: no frame, which reads as empty.
    const std::size_t no_frame = Archive::open(bytes)->entries().back().contents.local_header_offset;
    bytes[no_frame + 8] = method_zstd;
    // The last central record starts 46 + 8 bytes before the 22-byte end record, 8 being the
    // length of "no frame", and holds its method at byte 10. The reader goes by this copy; the one
    // in the local header, at byte 8, is changed with it so that the two agree.
    bytes[bytes.size() - 22 - (46 + 8) + 10] = method_zstd;
    const Opened archive(std::move(bytes));
    ASSERT_TRUE(archive) << archive.error();
    for (const Entry& entry : archive->entries()) {
        EXPECT_EQ(entry.contents.method, entry.name == "deflate" ? method_deflate : entry.name == "stored" ? method_stored : method_zstd);
        // The destination is a span without a pointer, so this also runs the paths that must not
        // hand a null pointer to memcpy or zlib.
        EXPECT_TRUE(archive->extract(entry, {})) << entry.name;
        EXPECT_EQ(streamed_text(*archive, entry), "") << entry.name;
    }
}

TEST(ZipArchive, compressed_entries_that_do_not_give_exactly_their_recorded_size_fail) {
    // Larger than one streamed piece, so a size can be passed in the middle of the stream.
    const std::string data(200'000, 'x');
    for (const std::uint16_t method : {method_deflate, method_zstd}) {
        for (const std::uint64_t recorded :
             {std::uint64_t{0}, std::uint64_t{70'000}, data.size() - 1, data.size() + 1}) {
            // A recorded 0 is passed by the first piece. 70,000 is passed only after a full piece
            // of 65,536 bytes has gone out. The last two sizes miss the real one by a single byte
            // on either side.
            SCOPED_TRACE(testing::Message() << "method " << method << ", recorded " << recorded);
            const Opened archive(ziptest::write_archive({recording_size(Member("a", data, method), recorded)}));
            ASSERT_TRUE(archive) << archive.error();
            EXPECT_FALSE(extract_text(*archive, archive->entries().at(0)));
            EXPECT_FALSE(streamed_text(*archive, archive->entries().at(0)));
        }
        // Data that ends within one piece, declared empty with the CRC-32 of nothing: the bytes
        // past the size fail it, though the stream ends and the CRC of what was given matches.
        SCOPED_TRACE(testing::Message() << "method " << method << ", short data declared empty");
        const Opened archive(
            ziptest::write_archive({ziptest::recording_crc(recording_size(Member("a", "sixteen bytes...", method), 0), 0)}));
        ASSERT_TRUE(archive) << archive.error();
        EXPECT_FALSE(extract_text(*archive, archive->entries().at(0)));
        EXPECT_FALSE(streamed_text(*archive, archive->entries().at(0)));
    }
}

// Where the member's data starts in the archive, behind its local header.
std::size_t data_offset(const std::vector<std::uint8_t>& bytes, const Entry& entry) {
    const std::size_t header = entry.contents.local_header_offset;
    // The lengths of the name and the extra field are little-endian 16-bit values at bytes 26 and
    // 28. A member at 0 named "a.png" without an extra field has its data at 35.
    return header + 30 + (bytes[header + 26] | bytes[header + 27] << 8) + (bytes[header + 28] | bytes[header + 29] << 8);
}

TEST(ZipArchive, entries_that_cannot_be_read_fail_naming_the_entry_and_the_reason) {
    // The long run of one character gives both compressors something to shorten, while the
    // sentence in front leaves literals in which a bit can be flipped.
    const std::string text = "a replacement image's bytes, long enough to be compressed: " + std::string(100, '~');
    struct Case {
        const char* what;
        Member member;
        std::size_t damaged_byte;  // in the entry's data, flipped in its lowest bit (npos leaves it)
        const char* error;
    };
    constexpr std::size_t none = std::string::npos;
    // The three flipped bits share the recorded CRC-32, as it covers the uncompressed text
    // whatever the method. The computed values depend on which byte comes out wrong. The positions
    // 40 and 20 count into the encoders' output, so a library version that compresses differently
    // may need other positions and values.
    const Case cases[] = {
        {"an encrypted entry", with_flags(Member("a.png", "x"), 1), none,
         "\"a.png\": encrypted zip entries are not supported"},
        {"a bzip2 entry", Member("a.png", "x", 12), none, "\"a.png\": unsupported zip compression method 12"},
        {"a flipped bit in stored data", Member("a.png", text), 20,
         "\"a.png\": damaged zip entry: CRC-32 44EDB391, recorded 410D8184"},
        {"a flipped bit in a deflated literal", Member("a.png", text, method_deflate), 40,
         "\"a.png\": damaged zip entry: CRC-32 4667832F, recorded 410D8184"},
        {"a flipped bit in a Zstandard literal", Member("a.png", text, method_zstd), 20,
         "\"a.png\": damaged zip entry: CRC-32 807C3487, recorded 410D8184"},
        {"a damaged deflate stream", Member("a.png", "xyz", method_deflate), 0,
         "\"a.png\": damaged zip entry: deflate data"},
        {"a damaged Zstandard frame", Member("a.png", "xyz", method_zstd), 0,
         "\"a.png\": damaged zip entry: Zstandard data"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        std::vector<std::uint8_t> bytes = ziptest::write_archive({test.member});
        if (test.damaged_byte != none) {
            // The undamaged archive is opened once just to learn where the data starts.
            const std::size_t at = data_offset(bytes, Archive::open(bytes)->entries().at(0)) + test.damaged_byte;
            // Byte 0 is inverted whole to break the structure of the compressed stream. Elsewhere
            // a single bit changes, so that the data still decodes and only the CRC-32 can tell.
            bytes[at] ^= test.damaged_byte == 0 ? 0xFF : 0x01;
        }
        const Opened archive(std::move(bytes));
        ASSERT_TRUE(archive) << archive.error();
        std::string error;
        EXPECT_FALSE(extract_text(*archive, archive->entries().at(0), &error));
        EXPECT_EQ(error, test.error);
        // Streaming has its own decompression loops, so this makes sure that both ways report the
        // same reason.
        std::string streamed_error;
        EXPECT_FALSE(streamed_text(*archive, archive->entries().at(0), &streamed_error));
        EXPECT_EQ(streamed_error, test.error);
    }
}

TEST(ZipArchive, directories_are_marked_by_a_trailing_slash_or_their_attribute) {
    const Opened archive(ziptest::write_archive({
        Member("folder/"),
        with_attributes(Member("attribute"), 0x10),
        with_attributes(Member("file"), 0x20),
    }));
    ASSERT_TRUE(archive) << archive.error();
    // The first has only the slash to mark it and the second only the attribute, so each sign is
    // tested on its own. The third has a different attribute bit, which must not count.
    EXPECT_TRUE(archive->find("folder/")->is_directory());
    EXPECT_TRUE(archive->find("attribute")->is_directory());
    EXPECT_FALSE(archive->find("file")->is_directory());
}

TEST(ZipArchive, names_are_found_exactly_and_the_last_copy_wins) {
    const Opened archive(ziptest::write_archive({
        Member("Mod.json", "old"),
        Member("mod.json", "lower"),
        Member("Mod.json", "new"),
    }));
    ASSERT_TRUE(archive) << archive.error();
    // Both copies of "Mod.json" stay in the list; only the lookup by name prefers the later one.
    EXPECT_EQ(archive->entries().size(), 3u);
    EXPECT_EQ(extract_text(*archive, "Mod.json"), "new");
    EXPECT_EQ(extract_text(*archive, "mod.json"), "lower");
    EXPECT_EQ(archive->find("MOD.JSON"), nullptr);
    EXPECT_EQ(archive->find("Mod.json/"), nullptr);
}

TEST(ZipArchive, the_end_record_is_found_behind_a_comment_of_any_length) {
    // The longest comment puts the end record exactly as far back as the search goes; a comment
    // that holds an end record signature of its own does not mislead it.
    for (const std::string& comment :
         {std::string(0xFFFF, 'c'), std::string("PK\x05\x06", 4) + std::string(16, '-') + "\xFF\xFF" + "tail"}) {
        // The second comment begins like an end record: signature, sixteen filler bytes, then FF
        // FF where the comment length belongs. That claims 65,535 bytes with only the four of
        // "tail" behind it, so the search must go on to the real record.
        const Opened archive(ziptest::write_archive({Member("a", "x")}, ziptest::Form::plain, comment));
        ASSERT_TRUE(archive) << archive.error();
        EXPECT_EQ(extract_text(*archive, "a"), "x");
    }
}

TEST(ZipArchive, bytes_that_are_not_one_archive_on_one_disk_are_refused_with_a_reason) {
    const std::vector<std::uint8_t> plain = ziptest::write_archive({Member("a", "x")});
    const std::vector<std::uint8_t> zip64 = ziptest::write_archive({Member("a", "x")}, ziptest::Form::zip64);
    // Counts from the end, 1 being the last byte. The end record starts 22 bytes from the end, so
    // `22 - 8` addresses its byte 8. The vector comes in by value, which leaves the original as it
    // was.
    const auto changed = [](std::vector<std::uint8_t> bytes, std::size_t from_end, std::uint8_t value) {
        bytes[bytes.size() - from_end] = value;
        return bytes;
    };
    // The number of disks fills the last four bytes of the locator, right in front of the end
    // record; its lowest byte comes first.
    const std::size_t zip64_locator_disks = 22 + 4;
    // Each case has to get past the checks that run before the one it aims at. The entry count is
    // changed in both of its fields, because two different counts would be reported first. A
    // directory offset with 0xFF in its lowest byte is at least 255, which lies past the end
    // record of so small an archive.
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const char* error;
    } cases[] = {
        {"nothing", {}, "not a zip archive: no end of central directory record"},
        {"another format", std::vector<std::uint8_t>(100, 'x'),
         "not a zip archive: no end of central directory record"},
        {"a second disk", changed(plain, 22 - 4, 1), "multi-disk zip archives are not supported"},
        {"two disks in the Zip64 locator", changed(zip64, zip64_locator_disks, 2),
         "multi-disk zip archives are not supported"},
        {"a directory past the end record", changed(plain, 22 - 16, 0xFF),
         "damaged zip archive: central directory outside the archive"},
        {"more entries than the directory holds", changed(changed(plain, 22 - 8, 9), 22 - 10, 9),
         "damaged zip archive: central directory too short for its 9 entries"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        std::string error;
        EXPECT_FALSE(Archive::open(test.bytes, &error));
        EXPECT_EQ(error, test.error);
    }
}

// Little-endian fields of an archive written by the test writer without a comment.
void put(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint64_t value, int width) {
    // Writes the lowest byte first: a value of 0x0102 with a width of 2 becomes 02 01. Higher
    // bytes that do not fit the width are dropped.
    for (int i = 0; i < width; ++i) {
        bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}
std::uint32_t u32_at(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    // The top byte is widened to 32 unsigned bits first, because 0x80 or more shifted left by 24
    // does not fit in an int.
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | std::uint32_t{bytes[at + 3]} << 24;
}
std::size_t end_record(const std::vector<std::uint8_t>& bytes) { return bytes.size() - 22; }
// The central record of entry `index`; every name has `name_size` bytes and no extra field.
std::size_t central_record(const std::vector<std::uint8_t>& bytes, std::size_t index, std::size_t name_size) {
    // Byte 16 of the end record holds the directory's offset. With names of six bytes each record
    // takes 52, so record 8 starts 416 bytes into the directory.
    return u32_at(bytes, end_record(bytes) + 16) + index * (46 + name_size);
}

// Archives made to lie, each refused as a whole when it opens, with the check that failed and
// the member it failed on; nothing is allocated for what they declare.
TEST(ZipArchive, hostile_archives_are_refused_at_open_with_the_check_that_failed) {
    const std::string thousand(1000, 'x');
    // Nine members, "m0.png" to "m8.png". All names have six bytes, which is the `name_size`
    // passed to central_record for them below.
    std::vector<Member> nine;
    for (const char digit : std::string_view("012345678")) {
        nine.emplace_back(std::string{'m', digit} + ".png", std::string("data ") + digit, method_deflate);
    }
    const std::vector<std::uint8_t> plain_nine = ziptest::write_archive(nine);
    // Takes the archive by value and changes the copy, so `plain_nine` can serve every case and
    // still be opened unchanged at the end.
    const auto patched = [](std::vector<std::uint8_t> bytes, const auto& change) {
        change(bytes);
        return bytes;
    };
    // A stored member whose data is a whole member of its own, which a second central record
    // names: the second member's bytes lie inside the first's.
    const std::vector<std::uint8_t> inner = ziptest::write_archive({Member("inner.png", std::string(100, 'i'))});
    // The local header, the nine letters of "inner.png" and its 100 bytes of data: a whole member
    // without its central record.
    const std::string inner_member = ziptest::as_text(std::span(inner).first(30 + 9 + 100));
    const std::vector<std::uint8_t> nested = patched(
        ziptest::write_archive({Member("outer.png", inner_member), Member("inner.png", std::string(100, 'i'))}),
        [](std::vector<std::uint8_t>& bytes) { put(bytes, central_record(bytes, 1, 9) + 42, 30 + 9, 4); });

    // The compressed sizes in the messages show how far off the claims are: 11 deflated bytes can
    // give 11 * 1032 = 11,352 at most, and 19 bytes of Zstandard 19 * 32768 = 622,592.
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::string error;
    } cases[] = {
        {"a stored member that declares less than it holds",
         ziptest::write_archive({recording_size(Member("a.png", "abcdef"), 3)}),
         "damaged zip archive: \"a.png\" is stored in 6 bytes but declares 3"},
        {"a stored member that declares 3 GiB", ziptest::write_archive({recording_size(Member("a.png", "abc"), 3u << 30)}),
         "damaged zip archive: \"a.png\" is stored in 3 bytes but declares 3221225472"},
        {"a deflated member that declares 3 GiB",
         ziptest::write_archive({recording_size(Member("zorv.json", thousand, method_deflate), 3u << 30)}),
         "damaged zip archive: \"zorv.json\" declares 3221225472 bytes, more than deflate can give from its 11 "
         "compressed bytes"},
        {"a Zstandard member that declares 2^40 bytes in Zip64 fields",
         ziptest::write_archive({recording_size(Member("a.png", thousand, method_zstd), std::uint64_t{1} << 40)},
                                ziptest::Form::zip64),
         "damaged zip archive: \"a.png\" declares 1099511627776 bytes, more than Zstandard can give from its 19 "
         "compressed bytes"},
        {"an end record that counts 2 of 9 entries",
         patched(plain_nine,
                 [](std::vector<std::uint8_t>& bytes) {
                     // Bytes 8 and 10 hold the two counts, and both change so that they still
                     // agree. The directory's size stays as it was, so the third record lies
                     // inside it.
                     put(bytes, end_record(bytes) + 8, 2, 2);
                     put(bytes, end_record(bytes) + 10, 2, 2);
                 }),
         "damaged zip archive: the end record counts 2 entries but the central directory holds more"},
        {"an end record that counts 2 of 9 entries and their size alone",
         patched(plain_nine,
                 [](std::vector<std::uint8_t>& bytes) {
                     put(bytes, end_record(bytes) + 8, 2, 2);
                     put(bytes, end_record(bytes) + 10, 2, 2);
                     // The size now ends with the second record, at 104 bytes. The third one lies
                     // between the directory and the end record, where the reader still has to
                     // notice it.
                     put(bytes, end_record(bytes) + 12, 2 * (46 + 6), 4);
                 }),
         "damaged zip archive: the end record counts 2 entries but the central directory holds more"},
        {"an end record whose two counts differ",
         patched(plain_nine, [](std::vector<std::uint8_t>& bytes) { put(bytes, end_record(bytes) + 8, 2, 2); }),
         "damaged zip archive: the end record counts 2 entries on its disk but 9 in all"},
        {"a directory longer than its entries",
         patched(plain_nine,
                 [](std::vector<std::uint8_t>& bytes) {
                     put(bytes, end_record(bytes) + 8, 8, 2);
                     put(bytes, end_record(bytes) + 10, 8, 2);
                     // Overwrites the signature of the ninth record, so that what follows the
                     // eight counted ones is not a central record. Only the sizes then disagree: 9
                     // * 52 = 468 against 8 * 52 = 416.
                     put(bytes, central_record(bytes, 8, 6), 0x12345678, 4);
                 }),
         "damaged zip archive: the central directory is 468 bytes long but its 8 entries take 416"},
        {"a directory cut short in its size",
         patched(plain_nine,
                 [](std::vector<std::uint8_t>& bytes) {
                     // 458 bytes still pass the test of the count, as nine records need at least
                     // 414. Record 8 starts at 416, though, and has 42 bytes left of the 46 it
                     // needs.
                     put(bytes, end_record(bytes) + 12, 9 * (46 + 6) - 10, 4);
                 }),
         "damaged zip archive: central directory record 8"},
        {"a directory cut short in the file",
         std::vector<std::uint8_t>(plain_nine.begin(), plain_nine.end() - 30),
         "not a zip archive: no end of central directory record"},
        {"two members that share their data",
         patched(plain_nine,
                 [](std::vector<std::uint8_t>& bytes) {
                     // Entry 5 gets the local header offset of entry 4 and, in the next line, its
                     // CRC-32 too. The checksum would then fit the shared data, and the shared
                     // range is what must be refused.
                     put(bytes, central_record(bytes, 5, 6) + 42, u32_at(bytes, central_record(bytes, 4, 6) + 42), 4);
                     put(bytes, central_record(bytes, 5, 6) + 16, u32_at(bytes, central_record(bytes, 4, 6) + 16), 4);
                 }),
         "damaged zip archive: \"m4.png\" and \"m5.png\" overlap"},
        {"a member inside another's data", nested,
         "damaged zip archive: \"outer.png\" and \"inner.png\" overlap"},
        {"a member without its local header",
         patched(plain_nine, [](std::vector<std::uint8_t>& bytes) { bytes[u32_at(bytes, central_record(bytes, 3, 6) + 42)] = 'X'; }),
         "damaged zip archive: no local header for \"m3.png\""},
        {"a member whose compressed bytes run into the directory",
         patched(plain_nine,
                 [](std::vector<std::uint8_t>& bytes) { put(bytes, central_record(bytes, 8, 6) + 20, 1000, 4); }),
         "damaged zip archive: the 1000 bytes of \"m8.png\" run past the members into the central directory"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        std::string error;
        // Opening alone must fail here; no case gets as far as extracting an entry.
        EXPECT_FALSE(Archive::open(test.bytes, &error));
        EXPECT_EQ(error, test.error);
    }
    // Unchanged, each of them opens.
    for (const std::vector<std::uint8_t>* bytes : {&plain_nine, &inner}) {
        std::string error;
        // Shows that the refusals above come from the changes and not from the archives they were
        // made from.
        EXPECT_TRUE(Archive::open(*bytes, &error)) << error;
    }
}

// Each method's bound at its edge: a member may declare exactly its compressed size times the
// method's ratio, and not one byte more.
TEST(ZipArchive, a_member_declaring_one_byte_past_its_methods_ratio_is_refused_at_open) {
    const std::string thousand(1000, 'x');
    // The ratios are written out here because the reader's constants are private to its source
    // file. A change of a bound there has to be made here as well.
    const struct {
        std::uint16_t method;
        std::uint64_t ratio;
        const char* name;
    } methods[] = {{method_deflate, 1032, "deflate"}, {method_zstd, 32768, "Zstandard"}};
    for (const auto& method : methods) {
        SCOPED_TRACE(method.name);
        const Member member("zorv.json", thousand, method.method);
        const Opened honest(ziptest::write_archive({member}));
        ASSERT_TRUE(honest) << honest.error();
        // The compressed size comes from an honest archive, so the limit follows whatever the
        // encoder gives. If that is 11 bytes of deflate, 11,352 declared bytes pass and 11,353 do
        // not.
        const std::uint64_t compressed = honest->entries().at(0).contents.compressed_size;
        const std::uint64_t most = compressed * method.ratio;

        std::string error;
        // The data does not really give that many bytes. Opening compares only the declared sizes,
        // so the untrue claim passes here and would be found on extraction.
        EXPECT_TRUE(Archive::open(ziptest::write_archive({recording_size(member, most)}), &error)) << error;
        EXPECT_FALSE(Archive::open(ziptest::write_archive({recording_size(member, most + 1)}), &error));
        EXPECT_EQ(error, "damaged zip archive: \"zorv.json\" declares " + std::to_string(most + 1) +
                             " bytes, more than " + method.name + " can give from its " + std::to_string(compressed) +
                             " compressed bytes");
    }
}

// The bounds on what a compressed byte stands for are those of the formats: the tools' output at
// its most compressible stays within them.
TEST(ZipArchive, members_compressed_as_far_as_their_method_goes_open_and_read) {
    // 8 MiB of zeros, enough that the fixed cost of headers hardly weighs on the ratio.
    const std::string zeros(8 << 20, '\0');
    for (const std::uint16_t method : {method_deflate, method_zstd}) {
        SCOPED_TRACE(method);
        const Opened archive(ziptest::write_archive({Member("zeros.bin", zeros, method)}));
        ASSERT_TRUE(archive) << archive.error();
        const Entry& entry = archive->entries().at(0);
        // Just below the bounds of 1032 and 32768. This shows that real data comes close to them,
        // so a tighter bound would soon turn away honest archives.
        EXPECT_GT(entry.contents.uncompressed_size / entry.contents.compressed_size, method == method_zstd ? 30000u : 1000u);
        EXPECT_EQ(extract_text(*archive, entry), zeros);
    }
}

// Every cut and every one-byte change of a small archive either fails or reads, and never reads
// outside the bytes: each variant lies in a heap block of its exact size, so the address
// sanitizer catches any read past either end.
TEST(ZipArchive, damaged_archives_fail_or_read_but_never_read_outside_their_bytes) {
    const std::vector<Member> members = {
        Member("stored.png", "stored data"),
        Member("deflated.png", std::string(200, 'd'), method_deflate),
        Member("zstd.png", std::string(200, 'z'), method_zstd),
    };
    // The Zip64 form adds the locator and the larger end record, so their bytes are cut and
    // changed as well.
    for (const ziptest::Form form : {ziptest::Form::plain, ziptest::Form::zip64}) {
        const std::vector<std::uint8_t> archive = ziptest::write_archive(members, form);
        const auto exercise = [](std::span<const std::uint8_t> source) {
            const std::vector<std::uint8_t> bytes(source.begin(), source.end());
            const std::optional<Archive> damaged = Archive::open(bytes);
            if (!damaged) {
                return false;
            }
            for (const Entry& entry : damaged->entries()) {
                // A changed byte may make an entry declare a huge size, above all under a method
                // for which opening sets no bound, so the buffer stops at 4096 bytes. Extraction
                // refuses an entry that declares more than that.
                std::vector<std::uint8_t> buffer(std::min<std::uint64_t>(entry.contents.uncompressed_size, 4096));
                // The result is not looked at: a change may fall on a byte that the reader does
                // not use, and the entry then still extracts.
                damaged->extract(entry, buffer);
            }
            return true;
        };

        for (std::size_t size = 0; size < archive.size(); ++size) {
            // The end record comes last and the archive has no comment, so even the shortest cut
            // takes a part of it away.
            EXPECT_FALSE(exercise(std::span(archive).first(size))) << "cut to " << size;
        }
        std::vector<std::uint8_t> changed = archive;
        for (std::size_t at = 0; at < archive.size(); ++at) {
            // Flips the lowest bit, the highest bit and then the whole byte, which moves lengths
            // and offsets a little, a lot and in every bit.
            for (const std::uint8_t flip : {0x01, 0x80, 0xFF}) {
                changed[at] = archive[at] ^ flip;
                exercise(changed);
            }
            // Puts the byte back, so that no more than one byte differs from the good archive at a
            // time.
            changed[at] = archive[at];
        }
    }
}

TEST(ZipStreaming, gives_every_method_and_fixture_byte_exact_in_pieces) {
    std::string large(300'000, '\0');
    for (std::size_t i = 0; i < large.size(); ++i) {
        // A fixed pattern, the same on every run: the char keeps the low eight bits of the shifted
        // product, which gives 0 for index 0 and 0xBB for index 1. Stored, the 300,000 bytes go
        // out in five pieces, so the offsets between pieces are tested too.
        large[i] = static_cast<char>((i * 2654435761u) >> 13);
    }
    std::vector<std::vector<std::uint8_t>> archives = {
        read_bytes(fixtures / "info-zip-zip64.zip"), read_bytes(fixtures / "python-zipfile.zip"),
        read_bytes(fixtures / "writer-zstd.zip"),
        ziptest::write_archive({Member("stored", large), Member("deflate", large, method_deflate),
                                Member("zstd", large, method_zstd), Member("empty", "", method_zstd)})};
    for (std::vector<std::uint8_t>& bytes : archives) {
        // Moves the bytes out of the list, which is fine as each archive is opened once.
        const Opened archive(std::move(bytes));
        ASSERT_TRUE(archive) << archive.error();
        for (const Entry& entry : archive->entries()) {
            if (!entry.is_directory()) {
                EXPECT_EQ(streamed_text(*archive, entry), extract_text(*archive, entry)) << entry.name;
            }
        }
    }
}

TEST(ZipStreaming, stops_when_the_sink_refuses_a_piece) {
    for (const std::uint16_t method : {method_stored, method_deflate, method_zstd}) {
        const Opened archive(ziptest::write_archive({Member("a", std::string(200'000, 'r'), method)}));
        ASSERT_TRUE(archive) << archive.error();
        int pieces = 0;
        std::string error;
        // The sink takes the first piece and refuses the second. The entry has 200,000 bytes and a
        // piece holds 65,536 at most, so more would follow if the refusal were ignored, and the
        // count would pass 2.
        EXPECT_FALSE(archive->extract_to(
            archive->entries().at(0), [&pieces](std::uint64_t, std::span<const std::uint8_t>) { return ++pieces < 2; },
            &error));
        EXPECT_EQ(pieces, 2) << method;
        // A refusal must be reported as such: the data is intact, and a message about damage would
        // send the reader of it the wrong way.
        EXPECT_EQ(error, "\"a\": the receiver of the entry refused its data") << method;
    }
}

}  // namespace
}  // namespace zip
