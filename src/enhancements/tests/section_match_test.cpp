/*
 * Checks which track section is accepted when a point's search meets more than one that holds it,
 * or only one far away. search() plays the game's loop: for each candidate offset it runs
 * record_track_point, then the fake finder, then log_track_section_match, which can turn a match
 * in r2 into a miss so that the loop goes on. The finder moves the point's state when it matches,
 * so a refused match has to be undone. The count of kept searches lasts from one search to the
 * next within a test.
 */
#include "enhancements/section_match.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <vector>

#include "log_capture.h"
#include "testsupport/game_harness.h"
#include "vantor/rdram.h"

namespace {

constexpr std::uint32_t find_track_section = 0x8003E610;
constexpr std::uint32_t candidates = 0x800949B0;
constexpr std::uint32_t table = 0x80230000;
constexpr std::uint32_t vertices = 0x80230100;
constexpr std::uint32_t sections = 0x80231000;
constexpr std::uint32_t point = 0x80240000;
constexpr std::uint32_t probe_set = 0x80241000;
constexpr std::uint32_t section_count = 20;

// The sections that hold the point; a match moves the point's search state onto the section.
std::set<std::uint32_t> holding;
// The section's address arrives as the second argument, in r5, and the answer leaves in r2: 0 for
// a match, 1 for none.
void fake_find(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    const auto section = (static_cast<std::uint32_t>(ctx->r5) - sections) / 32;
    const bool inside = holding.contains(section);
    if (inside) {
        vantor::write_u32(rdram, point, section << 14);
    }
    ctx->r2 = inside ? 0 : 1;
}

class SectionMatch : public testsupport::GameCodeTest {
protected:
    SectionMatch() {
        bind(find_track_section, fake_find);
        rdram.write_u16(table, section_count);
        rdram.write_u32(table + 4, vertices);
        rdram.write_u32(table + 8, sections);
        for (std::uint32_t i = 0; i < section_count; ++i) {
            rdram.write_u32(sections + 32 * i, i << 16);  // lap position i
        }
        rdram.write_u32(probe_set + 4, table);
        order({+5, -1, +1});
    }
    void order(std::vector<std::int16_t> offsets) {
        // Fills the table up to 139 entries with offset 0, which tries the previous section again.
        // No test here puts that section in holding, so the filler doesn't match.
        offsets.resize(139, 0);
        for (std::uint32_t j = 0; j < offsets.size(); ++j) {
            rdram.write_u16(candidates + 2 * j, static_cast<std::uint16_t>(offsets[j]));
        }
    }
    // One search of the game: the candidates in order until one holds the point; the offset
    // accepted.
    std::optional<std::int16_t> search() {
        for (std::uint32_t k = 0; k < 18; ++k) {
            // Word 0 holds the previous section in the form the finder writes, section << 14. The
            // other 17 words get distinct values, so that a changed one shows in state_restored().
            rdram.write_u32(point + 4 * k, k == 0 ? previous << 14 : k);
        }
        for (std::uint32_t j = 0; j < 139; ++j) {
            const auto offset = static_cast<std::int16_t>(rdram.read_u16(candidates + 2 * j));
            ctx.r17 = static_cast<std::int32_t>(candidates + 2 * j);
            ctx.r18 = 2 * j;
            ctx.r19 = static_cast<std::int32_t>(point);
            ctx.r20 = static_cast<std::int32_t>(probe_set);
            match.record_track_point(rdram.base(), ctx);
            // section_count is added before the modulo because the sum is unsigned: 0 + 20 - 1
            // gives 19, whereas 0 - 1 would wrap around and give 15.
            const std::uint32_t section = (previous + section_count + offset) % section_count;
            call(fake_find, {vertices, sections + 32 * section, point});
            match.log_track_section_match(rdram.base(), ctx);
            if (ctx.r2 != 1) {
                return offset;
            }
        }
        return std::nullopt;
    }
    bool state_restored() const {
        for (std::uint32_t k = 0; k < 18; ++k) {
            if (rdram.read_u32(point + 4 * k) != (k == 0 ? previous << 14 : k)) {
                return false;
            }
        }
        return true;
    }

    std::uint32_t previous = 5;
    LogCapture log;
    // The 3 returned here is the frame number that the log prints as f3.
    vantor::SectionMatch match{[] { return 3u; }, {log.file(), log.file()}};
};

TEST_F(SectionMatch, a_first_match_one_section_away_is_accepted) {
    order({+1, +5});
    holding = {6, 10};
    EXPECT_EQ(search(), std::optional<std::int16_t>{+1});
    EXPECT_EQ(log.take(), "");
}

TEST_F(SectionMatch, a_far_first_match_gives_way_to_a_later_candidate_one_section_away) {
    holding = {10, 6};
    EXPECT_EQ(search(), std::optional<std::int16_t>{+1});
    EXPECT_EQ(log.take(), "[track] f3 point 80240000 section 5: first match +5 (1 sections) -> took +1\n");
}

TEST_F(SectionMatch, a_far_match_alone_keeps_the_section_for_90_searches_then_is_taken) {
    holding = {10};
    for (int search_number = 1; search_number <= 90; ++search_number) {
        ASSERT_EQ(search(), std::nullopt) << search_number;
        ASSERT_TRUE(state_restored());
    }
    EXPECT_EQ(match.kept_searches(point), 90u);
    // Search 91 accepts +5 on the very first candidate, the only entry with that offset, instead
    // of running through the table.
    EXPECT_EQ(search(), std::optional<std::int16_t>{+5});
    const std::string first = "[track] f3 point 80240000 section 5: first match +5 (5 sections) -> kept, best +5\n";
    EXPECT_EQ(log.take().substr(0, first.size()), first);
}

TEST_F(SectionMatch, the_last_section_of_the_lap_is_next_to_the_first) {
    previous = 0;
    order({-1, +1});
    holding = {19, 1};
    EXPECT_EQ(search(), std::optional<std::int16_t>{-1});
    EXPECT_EQ(log.take(), "");
}

}  // namespace
