/*
 * Feeds the diagnostics made-up retrace times and checks what reaches RDRAM, the log and the dump
 * files. The list parsers are tested alone first, and their results then fill the switches that
 * choose which diagnostics run. Time is passed in as nanoseconds, so whole seconds go by without
 * waiting. Periodic output depends on the time since an earlier retrace, which is why the tests
 * start with a call that prints nothing or opens the interval.
 */
#include "enhancements/diagnostics.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "log_capture.h"
#include "testsupport/rdram.h"
#include "testsupport/temp_dir.h"

namespace {

using vantor::Diagnostics;
using vantor::DiagnosticsSwitches;

constexpr std::int64_t second = 1'000'000'000;

TEST(PokeList, keeps_entries_with_a_value_inside_the_game_rdram_only) {
    // Dropped are 00001000 and 80800000, which lie below and just past the 8 MiB at 80000000, the
    // entry without a value and the one without an address. 807FFFFF is the last byte that still
    // counts.
    const auto pokes =
        vantor::parse_poke_list("80001000=12,0x80001001=0x34,00001000=ff,80800000=ff,80002000,=5,807FFFFF=1FF");
    ASSERT_EQ(pokes.size(), 3u);
    EXPECT_EQ(pokes[0].address, 0x80001000u);
    EXPECT_EQ(pokes[0].value, 0x12);
    EXPECT_EQ(pokes[1].address, 0x80001001u);
    EXPECT_EQ(pokes[1].value, 0x34);
    EXPECT_EQ(pokes[2].address, 0x807FFFFFu);
    EXPECT_EQ(pokes[2].value, 0xFF);  // the low byte of the value
}

TEST(WatchList, reads_addresses_counts_and_pointers_in_c_notation) {
    const struct {
        const char* text;
        bool through_pointer;
        std::uint32_t address, offset, count;
    } cases[] = {
        {"0x80001000:2", false, 0x80001000, 0, 2},
        {"2147487744", false, 0x80001000, 0, 1},
        {"*0x80002000+8", true, 0x80002000, 8, 1},
        {"*0x80002000+0x10:3", true, 0x80002000, 0x10, 3},
        {"010", false, 8, 0, 1},
        {"banana:2", false, 0, 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto entries = vantor::parse_watch_list(c.text);
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].through_pointer, c.through_pointer);
        EXPECT_EQ(entries[0].address, c.address);
        EXPECT_EQ(entries[0].offset, c.offset);
        EXPECT_EQ(entries[0].count, c.count);
    }
    EXPECT_EQ(vantor::parse_watch_list("1,2,3").size(), 3u);
}

class DiagnosticsTest : public ::testing::Test {
protected:
    // Hands over the RDRAM base straight away; a test about the time before the base is known has
    // to build its own object.
    std::unique_ptr<Diagnostics> make(DiagnosticsSwitches switches) {
        auto diagnostics = std::make_unique<Diagnostics>(std::move(switches), log.file());
        diagnostics->set_port_rdram(rdram.base());
        return diagnostics;
    }

    testsupport::Rdram rdram;
    LogCapture log;
};

TEST_F(DiagnosticsTest, poked_bytes_hold_at_every_retrace_whatever_the_game_wrote) {
    DiagnosticsSwitches switches;
    switches.poke = vantor::parse_poke_list("80001000=12,0x80001001=0x34,00001000=ff,80800000=ff");
    auto diagnostics = make(std::move(switches));

    for (int vi = 0; vi < 3; ++vi) {
        // Other values are written before each retrace, so a poke applied just once would fail
        // from the second pass on.
        rdram.write_u8(0x80001000, 0xAA);
        rdram.write_u8(0x80001001, 0xBB);
        diagnostics->per_vi(vi * second / 60);
        EXPECT_EQ(rdram.read_u8(0x80001000), 0x12);
        EXPECT_EQ(rdram.read_u8(0x80001001), 0x34);
        EXPECT_EQ(rdram.read_u8(0x80001002), 0x00);
    }
    EXPECT_EQ(log.take(), "");
}

TEST_F(DiagnosticsTest, nothing_touches_rdram_before_its_base_is_known) {
    DiagnosticsSwitches switches;
    switches.poke = vantor::parse_poke_list("80001000=12");
    switches.watch = vantor::parse_watch_list("*0x80002000");
    // Built without make(), so no base has been set. The second call is a full second later, when
    // a watch would otherwise be due.
    Diagnostics diagnostics{std::move(switches), log.file()};
    diagnostics.per_vi(0);
    diagnostics.per_vi(second);
    EXPECT_EQ(rdram.read_u8(0x80001000), 0);
    EXPECT_EQ(log.take(), "");
}

TEST_F(DiagnosticsTest, the_watch_prints_once_a_second_words_pointers_and_bare_addresses) {
    rdram.write_u32(0x80001000, 0x11223344);
    rdram.write_u32(0x80001004, 0xCAFEF00D);
    rdram.write_u32(0x80002000, 0x80003000);  // a pointer
    rdram.write_u32(0x80003008, 0x0000BEEF);
    rdram.write_u32(0x807FFFFC, 0x01020304);
    DiagnosticsSwitches switches;
    // Eight entries give six lines. A misaligned address prints without words, the pointer entry
    // reads 0x80003000 and adds 8, and a count of 3 at the last word of RDRAM stops after one. The
    // misaligned pointer, the pointer outside RDRAM and the plain 0 yield a single line between
    // them.
    switches.watch = vantor::parse_watch_list(
        "0x80001000:2,0x80001002:2,*0x80002000+8,*0x80002001,*0x00002000,0,0x807FFFFC:3,0x80001000:0");
    auto diagnostics = make(std::move(switches));

    diagnostics->per_vi(0);
    diagnostics->per_vi(second / 2);
    EXPECT_EQ(log.take(), "");
    diagnostics->per_vi(second);
    EXPECT_EQ(log.take(),
              "[watch] 80001000: 11223344 CAFEF00D\n"
              "[watch] 80001002:\n"
              "[watch] 80003008: 0000BEEF\n"
              "[watch] 00000000:\n"
              "[watch] 807FFFFC: 01020304\n"
              "[watch] 80001000:\n");
}

TEST_F(DiagnosticsTest, stats_count_a_second_of_tasks_retraces_and_samples_then_start_again) {
    DiagnosticsSwitches switches;
    switches.stats = true;
    auto diagnostics = make(std::move(switches));
    // Static, so that the lambda below can read it without a capture.
    static std::size_t queued = 0;
    diagnostics->set_queued_audio_bytes_reader([] { return queued; });

    const std::size_t queue_sizes[] = {4096, 1024, 8192};
    for (std::size_t vi = 0; vi < 3; ++vi) {
        queued = queue_sizes[vi];
        diagnostics->count_gfx_task(0);
        diagnostics->count_audio_samples(800);
        diagnostics->per_vi(static_cast<std::int64_t>(vi) * second / 2);
    }
    // The retrace that completes the second is itself counted: three calls at 0, 0.5 and 1 s give
    // 3 tasks and 3 * 800 = 2400 samples, with 1024 the smallest queue seen.
    EXPECT_EQ(log.take(), "[stats] gfx tasks/s: 3  VIs/s: 3  audio samples/s: 2400  min audio queue: 1024 bytes\n");
    queued = 2048;
    diagnostics->per_vi(2 * second);
    // The minimum restarts too: 2048 would not show if the earlier 1024 were kept.
    EXPECT_EQ(log.take(), "[stats] gfx tasks/s: 0  VIs/s: 1  audio samples/s: 0  min audio queue: 2048 bytes\n");
}

TEST_F(DiagnosticsTest, rdram_dumps_are_numbered_files_of_the_eight_mib_as_held) {
    testsupport::TempDir dir;
    rdram.write_u32(0x80000010, 0xA1B2C3D4);
    DiagnosticsSwitches switches;
    switches.dump_dir = dir.path();
    auto diagnostics = make(std::move(switches));

    diagnostics->per_vi(0);
    diagnostics->per_vi(second);
    diagnostics->per_vi(2 * second);
    // Three retraces spanning two seconds complete two intervals, hence files 0 and 1 and no
    // third.
    EXPECT_FALSE(std::filesystem::exists(dir / "ram_2.bin"));
    const std::string dump = testsupport::read_file(dir / "ram_1.bin");
    ASSERT_EQ(dump.size(), 0x800000u);
    // Compared with host memory directly, so a dump that reordered bytes would fail.
    EXPECT_EQ(std::memcmp(dump.data(), rdram.base(), dump.size()), 0);
    EXPECT_TRUE(std::filesystem::exists(dir / "ram_0.bin"));
}

TEST_F(DiagnosticsTest, frame_time_marks_count_microseconds_from_the_first_mark) {
    testsupport::TempDir dir;
    DiagnosticsSwitches switches;
    // The inner scope destroys the writer before the file is read, so buffered marks are on disk
    // by then.
    switches.frametimes_path = dir / "frames.txt";
    {
        auto diagnostics = make(std::move(switches));
        diagnostics->per_vi(5'000'000);
        diagnostics->count_gfx_task(5'016'667'999);
        diagnostics->write_frametime_mark('X', 4'000'000);
    }
    // The first mark, at 5,000,000 ns, is the origin. The second lies 5,011,667,999 ns later and
    // is cut down to 5011667 microseconds; the third is 1,000,000 ns earlier and comes out
    // negative.
    EXPECT_EQ(testsupport::read_file(dir / "frames.txt"), "V 0\nG 5011667\nX -1000\n");

    DiagnosticsSwitches unwritable;
    unwritable.frametimes_path = dir / "missing" / "frames.txt";
    auto diagnostics = make(std::move(unwritable));
    diagnostics->per_vi(0);  // a file that cannot be opened is simply not written
}

}  // namespace
