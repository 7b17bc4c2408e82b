/*
 * These tests check how a task's microcode is recognised from its text and data segments, and what
 * is reported when it is not. Most write segments into emulated RDRAM, add rows for them to the
 * global text and data databases, then either call the manager's identify directly or go through
 * the processor's loadMicrocode, which also sets currentGBI. Results are judged by the returned
 * record and by the exact text captured from stdout and stderr, so a change of wording fails them
 * too. The last test needs no memory and checks the descriptor table by itself.
 */
#include <gtest/gtest.h>
#include <xxhash.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "testsupport/display_list_harness.h"
#include "zorv/gbi_database.h"
#include "zorv/rsp.h"

namespace Zorv {
namespace {

using testsupport::databaseRow;
using testsupport::DisplayListHarness;
using testsupport::teachMicrocode;
using testsupport::writeSegment;

// Builds the line a measuring row is expected to print. The longest result is 45 characters (8 +
// 16 + 12 + 8 and the newline), so 64 bytes leave room for the terminator.
std::string hashLine(uint64_t hash, uint32_t size) {
    char line[64];
    std::snprintf(line, sizeof line, "HASH: 0x%016llXULL SIZE: 0x%X\n", static_cast<unsigned long long>(hash), size);
    return line;
}

// Each test teaches the database what it needs and leaves it as it found it.
class Identification : public ::testing::Test {
protected:
    // The databases are globals, so rows left behind would take part in the lookups of later
    // tests.
    void TearDown() override {
        gbiTextDatabase = savedText_;
        gbiDataDatabase = savedData_;
    }

    // Goes past the processor, so currentGBI stays as it was and the lookup result comes back
    // directly, null when nothing matched.
    GBI* identify(uint32_t text, uint32_t data) { return h.processor.gbiManager.identify(h.state.rdram, text, data); }

private:
    // The member initialisers copy the databases before the test body can add a row, and before h
    // is constructed, as h is declared later.
    std::vector<GBIDatabaseEntry> savedText_ = gbiTextDatabase;
    std::vector<GBIDatabaseEntry> savedData_ = gbiDataDatabase;

protected:
    DisplayListHarness h;
};

TEST_F(Identification, an_unknown_microcode_is_reported_and_its_tasks_skipped_every_time) {
    // The second pass must print the same three lines: a failed lookup is not remembered as an
    // answer that silences the next one.
    for (int task = 0; task < 2; task++) {
        testing::internal::CaptureStderr();
        h.processor.loadMicrocode(0x1000, 0x2000, true);
        h.processor.processTask(0x3000);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "Unable to find a matching GBI in the current database. This game is not supported in HLE.\n"
                  "[zorv] unknown microcode (text 0x001000, data 0x002000)\n"
                  "[zorv] task 0x00003000 skipped: unknown microcode\n");
    }
    // A skipped task still counts as a display list, so two skipped tasks give 2.
    EXPECT_EQ(h.state.displayListCounter, 2u);
}

// The descriptor is the last of the text row's list that the data row lists too.
TEST_F(Identification, the_microcode_is_the_one_both_segments_name) {
    struct Case {
        std::vector<std::string_view> text;
        std::vector<std::string_view> data;
        const char* expected;
    };
    // In the first case the lists share one name. The other two share both names and differ just
    // in the order of the text list, so the result flips with it while the data list stays the
    // same.
    const Case cases[] = {
        {{"F3DEX 1.21", "F3DEX 1.23 (Variant)"}, {"F3DEX 1.21", "F3DEX 1.21 (Variant)"}, "F3DEX 1.21"},
        {{"F3DLX 1.21", "F3DEX.NoN 1.21"}, {"F3DLX 1.21", "F3DEX.NoN 1.21"}, "F3DEX.NoN 1.21"},
        {{"F3DEX.NoN 1.21", "F3DLX 1.21"}, {"F3DLX 1.21", "F3DEX.NoN 1.21"}, "F3DLX 1.21"},
    };
    // Each case uses two seeds, one per segment, so the seed is 1000, 1002 and 1004 at the top of
    // the loop and the text lands at 0x100000, 0x108000 and 0x110000. The data starts 0x2000
    // later, clear of the 0x1430 bytes of text.
    uint32_t seed = 1000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        const uint32_t text = 0x100000 + (seed - 1000) * 0x4000;
        const uint32_t data = text + 0x2000;
        writeSegment(h.rdram, text, 0x1430, seed++);
        writeSegment(h.rdram, data, 0x800, seed++);
        addGBIDatabaseEntry(gbiTextDatabase, databaseRow(h.rdram, text, 0x1430, c.text));
        addGBIDatabaseEntry(gbiDataDatabase, databaseRow(h.rdram, data, 0x800, c.data));

        const GBI* gbi = identify(text, data);
        ASSERT_NE(gbi, nullptr);
        EXPECT_EQ(gbi->family, GBIFamily::F3DEX);
        // The family is the same for all the candidates, so the flags are what shows which
        // descriptor was chosen.
        EXPECT_EQ(gbi->databaseFlags, findGBIDescriptor(c.expected)->flags);
    }
}

// Both segments are known here but their name lists have nothing in common, which gives a message
// of its own, different from the one for an unknown segment.
TEST_F(Identification, segments_that_share_no_microcode_are_reported) {
    writeSegment(h.rdram, 0x10000, 0x1000, 11);
    writeSegment(h.rdram, 0x20000, 0x800, 12);
    addGBIDatabaseEntry(gbiTextDatabase, databaseRow(h.rdram, 0x10000, 0x1000, {"F3DEX 1.23"}));
    addGBIDatabaseEntry(gbiDataDatabase, databaseRow(h.rdram, 0x20000, 0x800, {"F3DEX2.fifo 2.08"}));
    testing::internal::CaptureStderr();
    EXPECT_EQ(identify(0x10000, 0x20000), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Unable to find a GBI that is shared between the text and data segment. Is the GBI database configured "
              "incorrectly?\n");
}

// Measuring rows print the stream's digest at their size: each equals the one-shot hash of that
// prefix, and the part of a segment past the end of RDRAM hashes as zeros.
TEST_F(Identification, each_digest_of_the_stream_is_the_hash_of_its_prefix) {
    writeSegment(h.rdram, 0x30000, 0x18D0, 21);
    const uint32_t sizes[] = {0xEA0, 0x1000, 0x18D0};
    for (uint32_t size : sizes) addGBIDatabaseEntry(gbiTextDatabase, databaseRow(h.rdram, 0x30000, size, {}));
    // A second row of the same size, added after the larger one. The expected output has the
    // 0x1000 line twice and before 0x18D0, so rows print by size, not in the order added, and
    // duplicates are kept.
    addGBIDatabaseEntry(gbiTextDatabase, databaseRow(h.rdram, 0x30000, 0x1000, {}));

    // The page ends at 0x800000, the end of RDRAM, so a row of 0xFC0 bytes reads 0x800 real ones
    // and 0x7C0 past the end, which stay zero in the buffer below.
    const uint32_t lastPage = 0x7FF800;
    writeSegment(h.rdram, lastPage, 0x800, 22);
    addGBIDatabaseEntry(gbiDataDatabase, databaseRow(h.rdram, lastPage, 0xFC0, {}));
    std::vector<uint8_t> pastTheEnd(0xFC0, 0);
    std::copy_n(h.rdram.base() + lastPage, 0x800, pastTheEnd.begin());

    testing::internal::CaptureStdout();
    // Measuring rows name no microcode, so the lookup also complains on stderr; that text is
    // captured and dropped.
    testing::internal::CaptureStderr();
    identify(0x30000, lastPage);
    testing::internal::GetCapturedStderr();
    const auto prefix = [&](uint32_t size) { return testsupport::prefixHash(h.rdram, 0x30000, size); };
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              hashLine(prefix(0xEA0), 0xEA0) + hashLine(prefix(0x1000), 0x1000) + hashLine(prefix(0x1000), 0x1000) +
                  hashLine(prefix(0x18D0), 0x18D0) +
                  hashLine(XXH3_64bits(pastTheEnd.data(), pastTheEnd.size()), 0xFC0));
}

TEST_F(Identification, the_same_pair_again_hashes_nothing_but_starts_the_task) {
    const auto microcode = teachMicrocode(h.rdram, "F3DEX 1.23", 0x50000, 0x58000);
    // This measuring row makes hashing visible: whenever the text is hashed a HASH line appears,
    // so empty output on the second load proves the hash was skipped.
    addGBIDatabaseEntry(gbiTextDatabase, databaseRow(h.rdram, microcode.textAddress, 0x100, {}));

    testing::internal::CaptureStdout();
    h.processor.loadMicrocode(microcode.textAddress, microcode.dataAddress, true);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("HASH:"), std::string::npos);
    ASSERT_NE(h.processor.currentGBI, nullptr);

    // Spoils a value that starting a task sets, so 256 afterwards can only come from the second
    // load.
    h.state.rsp->fogMultiplier = 0.0f;
    testing::internal::CaptureStdout();
    h.processor.loadMicrocode(microcode.textAddress, microcode.dataAddress, true);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(h.state.rsp->fogMultiplier, 256.0f);
}

TEST_F(Identification, microcodes_of_one_family_share_its_record_with_the_flags_of_the_last) {
    const auto light = teachMicrocode(h.rdram, "F3DEX2.fifo 2.08 (POSLIGHT)", 0x60000, 0x68000);
    const auto plain = teachMicrocode(h.rdram, "F3DEX2.fifo 2.08", 0x70000, 0x78000);
    h.processor.loadMicrocode(light.textAddress, light.dataAddress, true);
    GBI* record = h.processor.currentGBI;
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->databaseExtra, 1);
    h.processor.loadMicrocode(plain.textAddress, plain.dataAddress, true);
    // The same pointer comes back with its contents changed, so a record kept from an earlier load
    // describes the microcode loaded last, not the one it was fetched for.
    EXPECT_EQ(h.processor.currentGBI, record);
    EXPECT_EQ(record->databaseExtra, 0);
}

// With the text known and the data not, the data's "RSP" signature names the microcode and gives
// what a new database row needs.
TEST_F(Identification, an_unknown_data_segment_is_named_by_its_signature) {
    struct Case {
        const char* name;
        const char* printed;
    };
    // The sizes follow from the values written below. For F3DEX2 the text is 0x1000 + 0x38F + 1 =
    // 0x1390 and the data size is the 0x420 at 0x380; for S2DEX2 the text is 0x1800 + 0xBF + 1 =
    // 0x18C0, with no data estimate. A bare RSP gives a name without sizes.
    const Case cases[] = {
        {"RSP Gfx ucode F3DEX2.fifo 2.08",
         "Detected name in data: RSP Gfx ucode F3DEX2.fifo 2.08\nDetected text size is 0x1390\n"
         "Estimated data size is 0x420\n"},
        {"RSP Gfx ucode S2DEX2.fifo 2.08",
         "Detected name in data: RSP Gfx ucode S2DEX2.fifo 2.08\nDetected text size is 0x18C0\n"},
        {"RSP", "Detected name in data: RSP\n"},
        {"no signature", ""},
    };
    writeSegment(h.rdram, 0x10000, 0x1000, 31);
    addGBIDatabaseEntry(gbiTextDatabase, databaseRow(h.rdram, 0x10000, 0x1000, {"F3DEX2.fifo 2.08"}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t data = 0x20000;
        // All cases reuse one address, so the segment is zeroed to leave nothing of the previous
        // name.
        std::fill_n(h.rdram.base() + data, 0x800, 0);
        h.rdram.writeBytes(data + 0x100, c.name, std::strlen(c.name));
        h.rdram.write8(data + 0x100 + static_cast<uint32_t>(std::strlen(c.name)), '\n');
        // The size fields of both layouts are written for every case, so it is the name that
        // decides which are read, if any.
        h.rdram.write32(data + 0x410, 0x1000);
        h.rdram.write16(data + 0x414, 0x38F);
        h.rdram.write16(data + 0x380, 0x420);
        h.rdram.write32(data + 0x31C, 0x1800);
        h.rdram.write16(data + 0x320, 0xBF);

        testing::internal::CaptureStderr();
        // A recognised signature only adds to the report; the lookup still fails until the data
        // has a row.
        EXPECT_EQ(identify(0x10000, data), nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  std::string("Unable to find a matching GBI in the current database. This game is not supported in "
                              "HLE.\n") +
                      c.printed);
    }
}

TEST(GBIDatabase, knows_every_microcode_by_family_with_the_flags_its_name_gives) {
    std::map<GBIFamily, int> perFamily;
    for (const GBIDescriptor& descriptor : gbiDescriptors()) perFamily[descriptor.family]++;
    EXPECT_EQ(gbiDescriptors().size(), 110u);
    // The counts add up to the 110 above, so a new descriptor means changing both. Comparing whole
    // maps also fails on a family that is not listed.
    EXPECT_EQ(perFamily, (std::map<GBIFamily, int>{{GBIFamily::None, 17},
                                                   {GBIFamily::F3D, 14},
                                                   {GBIFamily::F3DGE007, 1},
                                                   {GBIFamily::F3DPD, 1},
                                                   {GBIFamily::F3DWaveRace, 1},
                                                   {GBIFamily::F3DEX, 30},
                                                   {GBIFamily::F3DEX2, 29},
                                                   {GBIFamily::F3DZEX2, 3},
                                                   {GBIFamily::S2DEX, 4},
                                                   {GBIFamily::S2DEX2, 8},
                                                   {GBIFamily::L3DEX2, 2}}));

    struct Case {
        const char* name;
        std::array<uint8_t, 4> flags;
        uint8_t pointLighting;
    };
    // The Rej rows show that either spelling, .Rej or .ReJ, sets the first and third flags, and
    // NoN sets the second. A trailing H sets the fourth for F3DEX2 but not for F3DZEX2. Point
    // lighting comes with POSLIGHT and with F3DZEX2 2.08I, though not with 2.06H.
    const Case cases[] = {
        {"F3DEX 1.23", {0, 0, 0, 0}, 0},
        {"F3DLX2.fifo 2.03.Rej", {1, 0, 1, 0}, 0},
        {"F3DLP 0.96.Rej", {1, 0, 1, 0}, 0},
        {"F3DFLX2.fifo 2.03F.ReJ", {1, 0, 1, 0}, 0},
        {"2.0D, 04-01-96 (F3D.NoN SDK 2.0E)", {0, 1, 0, 0}, 0},
        {"F3DEX2.fifo 2.04H", {0, 0, 0, 1}, 0},
        {"F3DEX2.NoN.fifo 2.08H", {0, 1, 0, 1}, 0},
        {"F3DZEX2.NoN.fifo 2.06H", {0, 1, 0, 0}, 0},
        {"F3DZEX2.NoN.fifo 2.08I", {0, 1, 0, 0}, 1},
        {"F3DEX2.fifo 2.08 (POSLIGHT)", {0, 0, 0, 0}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GBIDescriptor* descriptor = findGBIDescriptor(c.name);
        ASSERT_NE(descriptor, nullptr);
        EXPECT_EQ(descriptor->flags, c.flags);
        EXPECT_EQ(descriptor->pointLighting, c.pointLighting);
    }
    // A name outside the table gives null, not a near match.
    EXPECT_EQ(findGBIDescriptor("F3DEX 9.99"), nullptr);
}

}  // namespace
}  // namespace Zorv
