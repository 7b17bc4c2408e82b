// Reading a pack's files within their limits: what is skipped, and the one line that says why.

#include "pack_files.h"

#include <gtest/gtest.h>

#include "zorv/low_mip_cache.h"

namespace Zorv {
namespace {

// One file of a chosen size whose load gives a chosen answer.
class OneFile final : public FileSystem {
public:
    // The three values decide every answer, whatever path is asked for, so a test can claim a file
    // of a terabyte without having one.
    OneFile(uint64_t size, bool loads, std::string reason) : size(size), loads(loads), reason(std::move(reason)) {}

    // There is nothing to list: the reader under test is expected to ask for a file by its path
    // and not to walk the pack.
    FileSystemIterator begin() const override { return nullptr; }
    FileSystemIterator end() const override { return nullptr; }
    bool load(std::string_view, std::span<uint8_t> destination, std::string* error) const override {
        // Notes how much room the reader offered. The bytes themselves are left unwritten, as the
        // tests look only at sizes and messages.
        loadedBytes = destination.size();
        if (!loads && error != nullptr) *error = reason;
        return loads;
    }
    uint64_t getSize(std::string_view) const override { return size; }
    bool exists(std::string_view) const override { return size != 0; }
    std::string makeCanonical(std::string_view path) const override { return std::string(path); }
    std::string describe(std::string_view path) const override { return "pack.zvk: " + std::string(path); }

    uint64_t size;
    bool loads;
    std::string reason;
    // Mutable because load is const. It stays 0 when load is not called, which is how the tests
    // see that a file was refused by its size alone.
    mutable uint64_t loadedBytes = 0;
};

TEST(PackFiles, a_file_is_read_whole_or_skipped_with_one_line_that_names_it_and_the_reason) {
    const struct {
        const char* what;
        uint64_t size;
        bool loads;
        std::string reason;
        bool read;
        std::string line;
    } cases[] = {
        {"a file that reads", 100, true, "", true, ""},
        {"an empty or missing file", 0, true, "", false, ""},
        {"a file at its limit", MaxDatabaseFileBytes, true, "", true, ""},
        {"a file past its limit, never allocated", uint64_t{1} << 40, true, "", false,
         "Skipping pack.zvk: zorv.json: 1099511627776 bytes, more than the 67108864 such a file may have\n"},
        {"a damaged entry", 100, false, "damaged zip entry: CRC-32 00000001, recorded 00000002", false,
         "Skipping pack.zvk: zorv.json: damaged zip entry: CRC-32 00000001, recorded 00000002\n"},
        {"a file that fails without a reason", 100, false, "", false, "Skipping pack.zvk: zorv.json: it cannot be read\n"},
    };
    // One buffer serves all the cases and is trimmed after each, so sizes that follow one another
    // also test its reuse.
    PackFileBytes bytes;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        const OneFile file(test.size, test.loads, test.reason);
        // Each capture has to be ended by GetCapturedStderr before the next begins, so the call
        // under test stands between the two.
        testing::internal::CaptureStderr();
        EXPECT_EQ(readPackFile(file, DatabaseFileName, MaxDatabaseFileBytes, bytes), test.read);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), test.line);
        if (test.read) {
            EXPECT_EQ(bytes.bytes().size(), test.size);
        }
        // A damaged file was still offered its 100 bytes before it failed, whereas one past the
        // limit shows 0.
        EXPECT_EQ(file.loadedBytes, test.size <= MaxDatabaseFileBytes ? test.size : 0);
        bytes.trim();
    }
}

// Each named limit at its edge: a file of exactly the limit is read, one byte more is skipped
// before anything is allocated for it.
TEST(PackFiles, each_kind_of_file_is_read_up_to_its_limit_and_skipped_one_byte_past_it) {
    const struct {
        const char* path;
        uint64_t limit;
    } kinds[] = {{DatabaseFileName, MaxDatabaseFileBytes},
                 {LowMipCacheFileName, MaxLowMipCacheFileBytes},
                 {"textures/a.dds", MaxImageFileBytes}};
    PackFileBytes bytes;
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.path);
        // Nothing is captured for this half; only the answer and the size offered are checked. The
        // other half repeats the call with one more byte and also expects the exact line.
        const OneFile atLimit(kind.limit, true, "");
        EXPECT_TRUE(readPackFile(atLimit, kind.path, kind.limit, bytes));
        EXPECT_EQ(atLimit.loadedBytes, kind.limit);
        bytes.trim();

        const OneFile past(kind.limit + 1, true, "");
        testing::internal::CaptureStderr();
        EXPECT_FALSE(readPackFile(past, kind.path, kind.limit, bytes));
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "Skipping pack.zvk: " + std::string(kind.path) + ": " + std::to_string(kind.limit + 1) +
                      " bytes, more than the " + std::to_string(kind.limit) + " such a file may have\n");
        // Zero means load was not reached, so the size was compared with the limit first.
        EXPECT_EQ(past.loadedBytes, 0u);
    }
}

}  // namespace
}  // namespace Zorv
