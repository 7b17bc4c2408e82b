// The picture items and transition pictures of the menu pages, the shared page sprites, the
// background and the title banners.

#include <gtest/gtest.h>

#include <cstdio>

#include "front_end_fixture.h"
#include "game/objects.h"

namespace {

using namespace front_end_test;
using game::MenuState;

// Stands in for a page controller that does nothing while its elements are looked at.
constexpr std::uint32_t idle_page = 0x80702000;
void idle_page_step(std::uint8_t*, vantor::RegisterContext*) {}

// Each test starts with a page resting at 576 whose own step does nothing, so whatever changes on
// screen comes from the elements under test. Those are made either by a creator run as the page or
// by child(), and they read the page's fields as their parent. Tests change these fields between
// frames and then look at the recorded draws. An element's first frame sets it up, and drawing
// starts with the second.
class PageSprites : public FrontEndTest {
protected:
    PageSprites() {
        bind(idle_page, idle_page_step);
        page = scroller(resting_page(576.0, idle_page));
    }
    // Calls a creator as the page's set-up does, while the page is current.
    void create_from_page(vantor::GameFunction* creator) { run_as(page.address(), creator); }
    // The third argument makes the page the parent of the new object, which is where the element
    // finds position, alpha, pictures and directions.
    std::uint32_t child(std::uint32_t step, std::uint32_t id) { return rig.create(step, id, page.address()); }

    // Address 0 holds the place until the constructor body has bound the idle step and created the
    // real page.
    game::PageScroller page{rdram.base(), 0};
};

// Each creator makes a title at first_id, two labels after it, and two more sprites at +0x11 and
// +0x12 that are lit through alpha instead of brightness. The ids of the three pages don't
// overlap, so all of them can stay alive on one page without mixing their draws.
TEST_F(PageSprites, two_item_page_items_light_by_their_cursor_and_a_title_never_does) {
    struct PageCase {
        vantor::GameFunction* creator;
        std::uint32_t first_id;
        std::uint32_t cursor;
        std::uint16_t title_picture;
        std::uint16_t label_pictures[2];
        std::uint32_t first_name;
    };
    const PageCase cases[] = {
        {create_series_page_items, 0x4210, MenuState::series_cursor, 294, {299, 300}, 0},
        {create_race_type_page_items, 0x4310, MenuState::race_type_cursor, 295, {315, 316}, 5},
        {create_two_player_page_items, 0x4410, MenuState::two_player_cursor, 296, {345, 346}, 10},
    };
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.first_id);
        // The cursor counts from zero, so 1 lights the second item: its label goes to brightness
        // 255 and its partner sprite to alpha 128, while the first item and the title stay at 32.
        menus().set_value(c.cursor, 1);
        create_from_page(c.creator);
        rig.run_frame();  // created: nothing drawn yet
        // draws_of() gathers the draws of all frames so far, so an empty result means the object
        // has not been drawn at all, and back() is its latest draw.
        EXPECT_TRUE(rig.fakes.draws_of(c.first_id).empty());
        rig.run_frame();  // the first drawn frame is already lit
        const std::uint32_t ids[] = {c.first_id, c.first_id + 1, c.first_id + 2, c.first_id + 0x11, c.first_id + 0x12};
        const auto title = rig.fakes.draws_of(ids[0]).back();
        EXPECT_EQ(title.animation, c.title_picture);
        EXPECT_EQ(title.brightness, 32);
        EXPECT_EQ(rig.fakes.draws_of(ids[1]).back().brightness, 32);
        EXPECT_EQ(rig.fakes.draws_of(ids[2]).back().brightness, 255);
        EXPECT_EQ(rig.fakes.draws_of(ids[2]).back().animation, c.label_pictures[1]);
        EXPECT_EQ(rig.fakes.draws_of(ids[3]).back().alpha, 32);
        EXPECT_EQ(rig.fakes.draws_of(ids[4]).back().alpha, 128);
        EXPECT_EQ(rig.fakes.draws_of(ids[4]).back().animation, 120);
        char name[8];
        // Gives N0, N5 and N10, the names expected on the three titles.
        std::snprintf(name, sizeof name, "N%u", c.first_name);
        EXPECT_EQ(rdram.read_string(rig.object_with_id(ids[0]) + game::GameObject::name_offset), name);
        // No cursor value lights a title: not even 0xFFFF.
        menus().set_value(c.cursor, -1);
        rig.run_frame();
        EXPECT_EQ(rig.fakes.draws_of(ids[0]).back().brightness, 32);
    }
}

TEST_F(PageSprites, successive_page_entries_show_successive_transition_pictures_and_the_list_starts_again) {
    game::transition_picture_cursor_u32_801CB108.set(rdram.base(), game::transition_pictures_801C03A0);
    // Set to 1 beforehand so that the 0 below proves the creator cleared it.
    page.set_arrived(1);
    create_from_page(create_main_menu_transition_pictures);
    EXPECT_EQ(page.arrived(), 0) << "the pictures ride with the whole slide";
    rig.run_frame();
    std::vector<std::uint16_t> shown;
    for (std::uint32_t id = 0x4010; id < 0x4014; ++id) {
        shown.push_back(sprite(rig.object_with_id(id)).animation());
    }
    EXPECT_EQ(shown, (std::vector<std::uint16_t>{10, 11, 12, 10}));
    // Four pictures were taken from a list of three: 10, 11, 12, then 10 again. The cursor is
    // therefore one entry past the start, and an entry is two bytes wide.
    EXPECT_EQ(game::transition_picture_cursor_u32_801CB108.get(rdram.base()), game::transition_pictures_801C03A0 + 2);
}

TEST_F(PageSprites, a_transition_picture_rides_with_the_page_until_it_arrives_then_leaves_to_the_left) {
    game::transition_picture_cursor_u32_801CB108.set(rdram.base(), game::transition_pictures_801C03A0);
    create_from_page(create_series_page_transition_pictures);
    rig.run_frame();  // set up, not drawn
    page.set_x(560.0);
    rig.run_frames(3);
    // The picture was placed with the page at 576, so a page that has moved back to 560 shows it
    // 576 - 560 = 16 pixels further right.
    EXPECT_EQ(last_drawn_x(0x4010), picture_x + 576.0 - 560.0);
    page.set_arrived(1);
    rig.run_frame();  // drawn where it rides, then it starts to leave
    EXPECT_EQ(last_drawn_x(0x4010), picture_x + 16.0);
    rig.run_frame();
    EXPECT_EQ(last_drawn_x(0x4010), picture_x);
    // It moves on while it still stands right of -64: from -60 to -76, then, arranging its end,
    // once more to -92; it is gone the frame after.
    const int frames = rig.run_until([&] { return rig.object_with_id(0x4010) == 0; }, 40);
    // Twelve more draws at 16 pixels each carry it 192 pixels left to -92, and the thirteenth
    // frame finds it gone. The limit of 40 keeps a picture that stays from running the test
    // forever.
    EXPECT_EQ(frames, 13);
    EXPECT_EQ(last_drawn_x(0x4010), -92.0);
}

TEST_F(PageSprites, a_full_object_pool_leaves_the_transition_pictures_out) {
    // create() returns 0 once no object is left, which ends the loop with the pool full.
    while (rig.create(game::address::empty_step, 0x7000) != 0) {
    }
    page.set_arrived(1);
    create_from_page(create_two_player_page_transition_pictures);
    // The creator clears the arrived flag even when it gets no object for its pictures.
    EXPECT_EQ(page.arrived(), 0);
    EXPECT_EQ(rig.object_with_id(0x4010), 0u);
}

// Adds nothing to PageSprites; it groups the tests of the page frames under their own name.
class PageFrames : public PageSprites {};

TEST_F(PageFrames, a_frame_created_without_a_direction_rests_at_once) {
    page.set_frame_picture(280);
    child(game::address::init_page_frame_twin, 0x4080);
    rig.run_frames(2);
    const auto draws = rig.fakes.draws_of(0x4080);
    // One draw in two frames: the first frame sets the picture up and the second already draws it
    // at rest, since the page holds no direction.
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].x, 16.0);
    EXPECT_EQ(draws[0].animation, 280);
    EXPECT_EQ(sprite(rig.object_with_id(0x4080)).callback(), game::address::hold_page_frame);
}

// Both frames carry the id 0x4080, so the draws are told apart by object address. The direction on
// the page drives both: the new frame enters from the left while the old one leaves to the right.
TEST_F(PageFrames, a_page_change_slides_the_new_frame_in_and_the_resting_one_out) {
    page.set_frame_picture(272);
    const std::uint32_t old_frame = child(game::address::init_page_frame, 0x4080);
    rig.run_frames(2);  // at rest
    page.set_frame_direction(1);
    page.set_frame_picture(280);
    child(game::address::init_page_frame_twin, 0x4080);
    // One frame to set up the new picture and 18 to draw it on its way in.
    rig.run_frames(19);

    std::vector<double> new_frame;
    for (const auto& draw : rig.fakes.draws_of(0x4080)) {
        if (draw.object != old_frame) {
            new_frame.push_back(draw.x);
        }
    }
    // Its first drawn frame starts its animation, which holds it still for that frame: from one
    // page to the left it moves 16 pixels a frame and is put on its rest in the 18th.
    std::vector<double> expected;
    // Seventeen positions, from 288 pixels left of frame_x to 32 left of it; the rest position
    // added after the loop makes the 18th.
    for (int k = 18; k >= 2; --k) {
        expected.push_back(frame_x - 16.0 * k);
    }
    expected.push_back(16.0);
    EXPECT_EQ(new_frame, expected);
    EXPECT_EQ(page.frame_direction(), 0) << "cleared at rest";

    std::vector<double> old_draws;
    for (const auto& draw : rig.fakes.draws_of(0x4080)) {
        // Leaves out the draw at rest in frame 2, so that the list starts with the first move,
        // from 16 to 32.
        if (draw.object == old_frame && draw.frame > 2) {
            old_draws.push_back(draw.x);
        }
    }
    ASSERT_EQ(old_draws.size(), 18u);
    EXPECT_EQ(old_draws.front(), 32.0);
    EXPECT_EQ(old_draws.back(), 16.0 + 18 * 16.0);
    // Masked, because other flag bits may be set as well.
    EXPECT_EQ(sprite(old_frame).flags() & game::ScreenSprite::ending, game::ScreenSprite::ending);
    EXPECT_EQ(sprite(old_frame).callback(), game::address::kill_current_object);
    // The old frame's callback is already the kill step, but it needs one more frame to run.
    rig.run_frame();
    int frames_left = 0;
    // Counted over all objects, because a lookup by id could not show whether one or two frames
    // with the same id remain.
    for (const auto& object : rig.objects()) {
        frames_left += object.id == 0x4080 ? 1 : 0;
    }
    EXPECT_EQ(frames_left, 1) << "the old frame is gone";
}

TEST_F(PageFrames, back_is_255_in_the_frame_byte_and_minus_one_in_the_second_frames_halfword) {
    // The first frame's direction is a byte, where -1 and 255 are the same bits. The second
    // frame's is a halfword, where 255 is 0x00FF and differs from -1, so each field needs its own
    // value for back.
    page.set_frame_direction(255);
    page.set_second_frame_direction(-1);
    page.set_second_frame_picture(314);
    child(game::address::init_page_frame, 0x4080);
    child(game::address::init_second_page_frame, 0x4081);
    rig.run_frame();
    EXPECT_EQ(sprite(rig.object_with_id(0x4080)).x(), frame_x + 288.0);
    EXPECT_EQ(sprite(rig.object_with_id(0x4081)).x(), frame_x + 288.0);
    rig.run_frames(18);
    EXPECT_EQ(last_drawn_x(0x4081), second_frame_rest_x);
    EXPECT_EQ(rig.fakes.draws_of(0x4081).back().animation, 314);
    EXPECT_EQ(page.second_frame_direction(), 0);

    // A halfword of 255 is no direction for the second frame.
    page.set_second_frame_direction(255);
    rig.run_frame();
    EXPECT_EQ(sprite(rig.object_with_id(0x4081)).callback(), game::address::hold_second_page_frame);
    page.set_second_frame_direction(-1);
    rig.run_frame();
    // A resting frame reacts in the same frame in which it sees the direction, and for back it
    // leaves to the left.
    EXPECT_EQ(last_drawn_x(0x4081), second_frame_rest_x - 16.0);
}

TEST_F(PageFrames, a_follower_of_an_ending_frame_is_not_drawn_again_and_goes_next_frame) {
    const std::uint32_t frame = child(game::address::init_page_frame, 0x4080);
    rig.run_frames(2);
    // Created with the page frame as its parent, so it copies that frame's position and watches
    // its ending flag.
    const std::uint32_t follower = rig.create(game::address::follow_parent_frame, 0x4090, frame);
    rig.run_frame();
    EXPECT_EQ(last_drawn_x(0x4090), 16.0);
    sprite(frame).set_flags(game::ScreenSprite::ending);
    rig.run_frame();
    // The parent is still drawn in the frame in which it is marked as ending. The follower skips
    // its draw, switches to the kill step and disappears one frame later.
    EXPECT_EQ(rig.fakes.frame().sprites.back().id, 0x4080u) << "the follower is not drawn";
    EXPECT_EQ(sprite(follower).callback(), game::address::kill_current_object);
    rig.run_frame();
    EXPECT_EQ(rig.object_with_id(0x4090), 0u);
}

TEST_F(PageSprites, a_scroller_follower_keeps_its_place_on_the_strip) {
    const std::uint32_t follower = child(game::address::empty_step, 0x4910);
    sprite(follower).set_x(30.0);
    run_as(follower, attach_to_scroller);
    // The anchor is the place on the strip: 30 on screen plus the page's 576. With the page at 592
    // it is drawn at 606 - 592 = 14.
    EXPECT_EQ(sprite(follower).anchor(), 606.0f);
    page.set_x(592.0);
    rig.run_frame();
    EXPECT_EQ(last_drawn_x(0x4910), 14.0);
}

TEST_F(PageSprites, the_shared_sprites_follow_the_main_cursor_and_the_page_alpha) {
    child(game::address::init_main_item_sprite, 0x4002);
    child(game::address::init_fading_menu_sprite, 0x4001);
    rig.run_frame();
    menus().set_value(MenuState::main_cursor, 3);
    // The value is wider than a byte on purpose: only the low byte, 0xA7, reaches the sprite.
    page.set_page_alpha(0x1A7);
    rig.run_frame();
    EXPECT_EQ(rig.fakes.draws_of(0x4002).back().palette_offset, 3);
    EXPECT_EQ(rig.fakes.draws_of(0x4002).back().animation, 117);
    EXPECT_EQ(rig.fakes.draws_of(0x4001).back().alpha, 0xA7);
    EXPECT_EQ(rig.fakes.draws_of(0x4001).back().animation, 118);
    page.set_page_alpha(0x100);  // low byte 0: not drawn
    rig.run_frame();
    // The one sprite left is the main item; the fading one is skipped at alpha 0.
    EXPECT_EQ(rig.fakes.frame().sprites.size(), 1u);
    EXPECT_EQ(sprite(rig.object_with_id(0x4001)).alpha(), 0);
}

TEST_F(PageSprites, the_background_is_queued_once_and_its_entry_outlives_the_object) {
    const std::uint32_t background = rig.create(game::address::init_shared_background, 0x4003);
    rig.create(game::address::init_shared_background, 0x4001);
    rig.run_frames(3);
    // Three frames ran but each object queued itself once, because it then moves on to an idle
    // step. A second entry would mean it queues itself every frame.
    ASSERT_EQ(rig.fakes.persistent.size(), 2u) << "one entry per background object";
    const auto& entry = rig.fakes.persistent.front();
    EXPECT_EQ(entry.object, rig.object_with_id(0x4001));
    EXPECT_EQ(entry.image, 0x801C8F1Cu);
    EXPECT_EQ(entry.frame_data, 0x8008E7BCu);
    EXPECT_EQ(entry.x, 0.0);
    EXPECT_EQ(entry.layer, 0);
    EXPECT_EQ(entry.attributes, 0) << "queued before it marks itself";
    // The entry kept the attribute value from the moment of queueing, so it still reads 0 while
    // the object now reads 1.
    EXPECT_EQ(sprite(background).attributes(), 1);
    EXPECT_EQ(sprite(background).callback(), game::address::background_idle_step);
    EXPECT_TRUE(rig.fakes.draws_of(0x4003).empty()) << "never on the per-frame list";

    sprite(background).set_callback(game::address::kill_current_object);
    rig.run_frame();
    // Killing the object does not take its entry off the persistent list.
    EXPECT_EQ(rig.fakes.persistent.size(), 2u);
}

TEST_F(PageSprites, each_banner_shows_its_screens_animation_from_its_first_drawn_frame) {
    struct BannerCase {
        std::uint32_t step;
        std::uint16_t animation;
        float x;
    };
    const BannerCase banners[] = {
        {game::address::init_title_banner_modes_2_8, 283, 60.0f},
        {game::address::init_title_banner_mode3, 285, 60.0f},
        {game::address::init_title_banner_modes_4_5_9_10, 288, 60.0f},
        {game::address::init_title_banner_series_result, 278, 60.0f},
        {game::address::init_title_banner_standings_summary, 279, 60.0f},
        {game::address::init_title_banner_standings_table, 286, 60.0f},
    };
    std::uint32_t id = 0x4802;
    for (const BannerCase& banner : banners) {
        rig.create(banner.step, id);
        rig.run_frames(2);
        const auto draws = rig.fakes.draws_of(id);
        // A single draw after two frames shows that no frame with another animation came before
        // it. Earlier banners stay alive, so each one gets an id of its own to keep the draws
        // apart.
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(draws[0].animation, banner.animation);
        EXPECT_EQ(draws[0].x, banner.x);
        ++id;
    }
}

}  // namespace
