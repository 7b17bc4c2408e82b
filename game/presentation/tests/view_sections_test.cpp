// The view sections: the full search (no track, an empty list, ties), the one-step follow (one
// section a call, ties ahead, wrapping at both ends of short and long lists) and the view record
// forms, with x and z passed as doubles in a2:a3 and on the stack.

#include <gtest/gtest.h>

#include "game/graphics.h"
#include "game/loader.h"
#include "presentation_fixture.h"

namespace {

using namespace presentation_test;

// The halfword that receives the section found; the follow also reads its starting section from
// it.
constexpr std::uint32_t result = 0x80300000;
constexpr std::uint32_t view = 0x80300100;

class ViewSections : public PresentationTest {
protected:
    // Sections along z at 100 apart, from 0.
    void straight_track(std::uint32_t sections) {
        testsupport::SyntheticTrack track;
        for (std::uint32_t i = 0; i < sections; ++i) {
            track.view_sections.push_back({0.0, 100.0 * i});
        }
        rig.fakes.write_track(track);
    }
    std::int32_t locate(double x, double z) {
        return static_cast<std::int32_t>(call(locate_view_section, {result, x, z}));
    }
    // Stores the starting section first, because the follow takes it from memory and not as an
    // argument.
    std::int32_t follow(std::int16_t from, double x, double z) {
        rdram.write_u16(result, static_cast<std::uint16_t>(from));
        return static_cast<std::int32_t>(call(follow_view_section, {result, x, z}));
    }
    std::int16_t last_section() { return game::last_section_s16_80114588.get(rdram.base()); }
};

TEST_F(ViewSections, without_a_track_both_searches_give_minus_one_and_write_nothing) {
    game::current_track_u32_80114580.set(rdram.base(), 0);
    game::last_section_s16_80114588.set(rdram.base(), 9);
    rdram.write_u16(result, 4);
    EXPECT_EQ(locate(0.0, 0.0), -1);
    // Called directly, since the helper would overwrite the 4 whose survival is checked next.
    EXPECT_EQ(static_cast<std::int32_t>(call(follow_view_section, {result, 0.0, 0.0})), -1);
    EXPECT_EQ(rdram.read_s16(result), 4);
    EXPECT_EQ(last_section(), 9);
}

TEST_F(ViewSections, an_empty_list_gives_minus_one_and_no_last_section) {
    straight_track(0);
    EXPECT_EQ(locate(0.0, 0.0), -1);
    // Unlike the case without a track, an empty list does write: -1 goes to both the result and
    // the last section.
    EXPECT_EQ(rdram.read_s16(result), -1);
    EXPECT_EQ(last_section(), -1);
}

TEST_F(ViewSections, the_full_search_finds_the_nearest_in_the_plane_and_keeps_the_earlier_of_a_tie) {
    straight_track(6);
    EXPECT_EQ(locate(30.0, 320.0), 3);
    EXPECT_EQ(rdram.read_s16(result), 3);
    // The full search also records the index of the list's last section, 5 for six sections.
    EXPECT_EQ(last_section(), 5);
    EXPECT_EQ(locate(-7.0, 250.0), 2) << "between 2 and 3";
    EXPECT_EQ(locate(0.0, 9000.0), 5);
}

TEST_F(ViewSections, the_follow_moves_one_section_a_call_toward_a_nearer_one) {
    straight_track(12);
    // Run after each new track and before following, so that the last section on record belongs to
    // this list.
    locate(0.0, 0.0);
    std::vector<std::int32_t> path;
    std::int16_t index = 0;
    for (int i = 0; i < 5; ++i) {
        index = static_cast<std::int16_t>(follow(index, 0.0, 400.0));
        path.push_back(index);
    }
    EXPECT_EQ(path, (std::vector<std::int32_t>{1, 2, 3, 4, 4}));
    // Sections 6 and 7 are both 50 away from 650, and a tie with the current section means no
    // move.
    EXPECT_EQ(follow(7, 0.0, 650.0), 7) << "the nearest, 6, is no nearer than here";
}

TEST_F(ViewSections, of_equal_sections_ahead_and_behind_the_follow_takes_the_one_ahead) {
    testsupport::SyntheticTrack track;
    // Section 1 lies ahead of 0, and section 9 lies behind it through the wrap. The seven far
    // sections between them keep 9 out of the look ahead, which covers seven sections. At z 0 both
    // are 10 away; at z -1 section 9 is nearer, 9 against 11.
    track.view_sections = {{1000.0, 0.0}, {0.0, 10.0}};
    track.view_sections.insert(track.view_sections.end(), 7, {5000.0, 5000.0});
    track.view_sections.push_back({0.0, -10.0});
    rig.fakes.write_track(track);
    locate(0.0, 0.0);
    EXPECT_EQ(follow(0, 0.0, 0.0), 1);
    EXPECT_EQ(follow(0, 0.0, -1.0), 9);
}

TEST_F(ViewSections, the_follow_wraps_at_both_ends_of_the_list) {
    straight_track(20);
    locate(0.0, 0.0);
    // The nearest section is 3, but a call moves one step towards it, so the result is 0.
    EXPECT_EQ(follow(19, 0.0, 300.0), 0) << "from the last section it looks ahead at 0 to 6";
    EXPECT_EQ(follow(0, 0.0, 1700.0), 19) << "from 0 it looks behind at 19 down to 13";

    straight_track(3);
    locate(0.0, 0.0);
    EXPECT_EQ(follow(2, 0.0, 100.0), 0) << "the look ahead wraps on to 1 through 0, so the step goes ahead";
    // Section 2 is one step behind through the wrap and two steps ahead; the tie goes ahead, so
    // the result is 1.
    EXPECT_EQ(follow(0, 0.0, 200.0), 1);
}

TEST_F(ViewSections, the_view_record_forms_search_from_the_eye_into_its_section) {
    straight_track(8);
    const game::RaceCamera camera{rdram.base(), view};
    // The height of 999 has no effect, as the distance is taken in x and z.
    camera.set_eye({5.0, 999.0, 510.0});
    EXPECT_EQ(call(locate_view_record_section, {view}), 5u);
    EXPECT_EQ(camera.view_section().get(), 5);
    // Section 7 is nearest to 690, but the follow starts from the 5 stored in the record and moves
    // one step, to 6.
    camera.set_eye({5.0, 999.0, 690.0});
    EXPECT_EQ(call(follow_view_record_section, {view}), 6u);
    EXPECT_EQ(camera.view_section().get(), 6);
}

}  // namespace
