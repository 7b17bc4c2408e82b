// The scene objects: the two scene requests, the selection sprites, and the banner scene run
// frame by frame under the real object runner.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "game/addresses.h"
#include "game/objects.h"
#include "game/race.h"
#include "game/sections.h"
#include "testsupport/game_harness.h"

namespace {

namespace address = game::address;

// This object stands in as the current one whenever a test creates an object or calls a scene
// request.
constexpr std::uint32_t flow_object = 0x800E8810;
// The scenes use this halfword as the index of the selected entry: the requests reset it to 0, and
// each selection sprite compares it with its own entry.
constexpr std::uint32_t language = 0x80093790;
// The ticks that one frame takes. Timed waits count in these, so the fixture's value fixes how
// many frames a wait lasts.
constexpr std::uint32_t frame_ticks = 0x800DB24A;
// The pool's first slot serves as the list's head, and the link to the next object is at +4 of
// each object.
constexpr std::uint32_t list_head = 0x800DB5D8;

// The 64-bit result is returned in a pair of registers, so both halves are cleared.
void zero_u64(std::uint8_t*, vantor::RegisterContext* ctx) {
    ctx->r2 = 0;
    ctx->r3 = 0;
}
void ignore(std::uint8_t*, vantor::RegisterContext*) {}

// Scene steps and object routines are the real ones, while sound, sprite and draw calls are
// recorded fakes. The tests read object fields by offset: the step at 0, the next object at 0x04,
// the owner at 0x0C, the id at 0x10, the wait or message word at 0x1C, the animation at 0x76,
// alpha at 0x84, brightness at 0x85, a flag byte at 0x118 and a selection sprite's entry at 0x120.
class Scenes : public testsupport::GameCodeTest {
protected:
    Scenes() {
        for (const game::FunctionEntry& entry : game::main_code_section().functions) {
            // The scene steps are bound by address range, both ends included, so a step outside
            // these two addresses needs a binding of its own.
            if (entry.address >= address::scene_idle_step_a && entry.address <= address::scene_caption_follow_step_3) {
                bind(entry.address, entry.function);
            }
        }
        bind({{address::empty_step, empty_step},
              {address::init_object_pool, init_object_pool},
              {address::run_objects, run_objects},
              {address::create_game_object, create_game_object},
              {address::kill_current_object, kill_current_object},
              {address::game_sprintf, ignore},
              {address::os_get_time, zero_u64},
              {address::multiply_64, zero_u64},
              {address::divide_u64, zero_u64}});
        // These calls are recorded by name and arguments and do nothing else, so a test can check
        // their order and count.
        for (const auto& [routine, name] : {std::pair{address::load_music, "load_music"},
                                            {address::start_music, "start_music"},
                                            {address::play_sound_effect, "play_sound_effect"},
                                            {address::set_music_volume, "set_music_volume"},
                                            {address::set_sound_effect_volume, "set_sound_effect_volume"},
                                            {address::stop_music, "stop_music"},
                                            {address::stop_all_sound_effects, "stop_all_sound_effects"},
                                            {address::update_sprite_animation, "update_sprite_animation"}}) {
            fakes.bind(routine, name);
        }
        // The fake leaves the sprite fully visible and bright. A step that wants it hidden or
        // dimmed has to write its value after this call, and the tests would notice the opposite
        // order.
        fakes.bind(address::init_sprite_object, "init_sprite_object", [this](std::uint8_t*, vantor::RegisterContext*) {
            rdram.write_u8(current() + 0x84, 255);
            rdram.write_u8(current() + 0x85, 255);
        });
        // Drawing is noted as the object that was current at the time, which is how a test sees
        // who asked to be shown.
        fakes.bind(address::queue_object_draw, "queue_object_draw",
                   [this](std::uint8_t*, vantor::RegisterContext*) { drawn.push_back(current()); });
        // The pool as the boot leaves it: cleared.
        for (std::uint32_t a = list_head; a < list_head + 128 * 0x1A0; a += 4) {
            // The clearing comes before init_object_pool, which builds its list in this memory;
            // the other way round it would wipe the links.
            rdram.write_u32(a, 0);
        }
        call(address::init_object_pool);
        // With 100 ticks a frame, a wait of 14400 ticks takes 144 frames.
        rdram.write_u16(frame_ticks, 100);
    }

    std::uint32_t current() const { return rdram.read_u32(0x800DB5D0); }
    std::uint32_t step_of(std::uint32_t object) const { return rdram.read_u32(object); }
    std::uint8_t alpha(std::uint32_t object) const { return rdram.read_u8(object + 0x84); }
    // The word has two uses: a step that waits keeps its remaining time here, and a shown banner
    // receives its captions' messages here.
    std::uint32_t wait_word(std::uint32_t object) const { return rdram.read_u32(object + 0x1C); }

    // An object of the pool with `step`, made the current object as the runner would.
    std::uint32_t object_with_step(std::uint32_t step, std::uint32_t id = 0x4000) {
        // The creator is set first, because creation works on behalf of the current object:
        // captions made while the banner runs name it as their owner. The new object becomes
        // current afterwards, so that its step can also be called directly.
        rdram.write_u32(0x800DB5D0, flow_object);
        const std::uint32_t object = call(address::create_game_object, {step, id, 0});
        rdram.write_u32(0x800DB5D0, object);
        return object;
    }
    // The live objects (between the list's ends), in list order.
    std::vector<std::uint32_t> live_objects() const {
        std::vector<std::uint32_t> out;
        // Both ends of the list are skipped: the walk starts behind the head and stops at the
        // object whose own link is 0xFFFF, which is the tail. In an empty list the head links
        // straight to the tail, and the result is empty.
        for (std::uint32_t o = rdram.read_u32(list_head + 4); o != 0xFFFF && rdram.read_u32(o + 4) != 0xFFFF;
             o = rdram.read_u32(o + 4)) {
            out.push_back(o);
        }
        return out;
    }
    // Gives the first match in list order, or 0 when no live object has the id, which the tests
    // use to show that a caption does not exist yet.
    std::uint32_t with_id(std::uint32_t id) const {
        for (const std::uint32_t o : live_objects()) {
            if (rdram.read_u32(o + 0x10) == id) {
                return o;
            }
        }
        return 0;
    }
    void run_frame() {
        // The list is emptied first, so after a frame it holds that frame's draws alone.
        drawn.clear();
        call(address::run_objects);
    }
    // Runs frames until `done` holds; the frames run (-1 beyond `limit`).
    int run_until(const std::function<bool()>& done, int limit = 2000) {
        for (int frames = 0; frames <= limit; ++frames) {
            // The condition is tested before a frame is run, so 0 means that it held already and n
            // means that it first held after n frames.
            if (done()) {
                return frames;
            }
            run_frame();
        }
        return -1;
    }

    // The banner scene up to its fade-out: the banner and its three captions.
    struct BannerScene {
        std::uint32_t banner, captions[3];
    };
    BannerScene run_banner_to_fade_out() {
        BannerScene scene{};
        scene.banner = object_with_step(address::scene_banner_start_step);
        // EXPECT is used because an ASSERT returns without a value, which a function with a result
        // does not allow. A run that never gets there shows up as -1.
        EXPECT_GE(run_until([&] { return step_of(scene.banner) == address::scene_banner_fade_out_step; }), 0);
        for (std::uint32_t c = 0; c < 3; ++c) {
            // By the fade-out all three captions exist, with consecutive ids from 0x4100, so each
            // lookup finds its object.
            scene.captions[c] = with_id(0x4100 + c);
        }
        return scene;
    }

    testsupport::RecordingFakes fakes{rdram};
    std::vector<std::uint32_t> drawn;
};

TEST_F(Scenes, a_scene_request_goes_on_through_the_scene_word_with_the_first_entry_selected) {
    for (const auto& [request, next] :
         {std::pair{address::request_scene_step_a, 0x800029C8u}, {address::request_scene_step_b, 0x800028CCu}}) {
        rdram.write_u32(0x800DB5D0, flow_object);
        // A selection other than the first, so that the reset to 0 can be seen.
        rdram.write_u16(language, 2);
        call(request);
        EXPECT_EQ(rdram.read_u32(0x801653A4), next);
        EXPECT_EQ(rdram.read_u16(language), 0);
        // The next step ends up both in the scene word and in the current object.
        EXPECT_EQ(step_of(flow_object), next);
    }
}

TEST_F(Scenes, each_selection_sprite_is_set_up_dimmed_for_its_entry_with_its_animation_restarting) {
    struct Case {
        std::uint32_t step;
        std::uint16_t animation, entry;
    };
    // Counts the table rows, which are in the order of the sprite records.
    std::uint32_t k = 0;
    for (const Case c : {Case{address::selection_sprite_setup_step_0, 0x103, 0},
                         {address::selection_sprite_setup_step_1, 0xDF, 0},
                         {address::selection_sprite_setup_step_2, 0xE3, 1},
                         {address::selection_sprite_setup_step_3, 0xE0, 1},
                         {address::selection_sprite_setup_step_4, 0xE4, 2},
                         {address::selection_sprite_setup_step_5, 0xE1, 2}}) {
        const std::uint32_t sprite = object_with_step(c.step);
        // Bit 0 is set beforehand, so 0x81 shows that the setup adds 0x80 and keeps the other
        // bits.
        rdram.write_u8(sprite + 0x118, 0x01);
        call(c.step);
        // The setup's last recorded call is the sprite's initialisation, and its first argument is
        // the record. Records are 20 bytes apart, so row 5 uses 0x800937A0 + 100 = 0x80093804.
        EXPECT_EQ(fakes.calls.back().a[0], 0x800937A0 + 20 * k) << k;
        EXPECT_EQ(rdram.read_u16(sprite + 0x76), c.animation) << k;
        EXPECT_EQ(rdram.read_u16(sprite + 0x120), c.entry) << k;
        // The initialisation left 255 here, so the dimming must come after it.
        EXPECT_EQ(rdram.read_u8(sprite + 0x85), 40) << k;
        EXPECT_EQ(rdram.read_u8(sprite + 0x118), 0x81) << k;
        EXPECT_EQ(step_of(sprite), address::selection_sprite_step) << k;
        ++k;
    }
}

TEST_F(Scenes, the_selected_entrys_sprite_is_bright_at_once_and_another_dims_to_40_in_36_frames) {
    const std::uint32_t sprite = object_with_step(address::selection_sprite_step);
    rdram.write_u16(sprite + 0x120, 1);
    // The sprite starts dimmed, so 255 after a single call shows that brightening is a jump and
    // not a ramp.
    rdram.write_u8(sprite + 0x85, 40);
    rdram.write_u16(language, 1);
    call(address::selection_sprite_step);
    EXPECT_EQ(rdram.read_u8(sprite + 0x85), 255);
    rdram.write_u16(language, 0);
    int frames = 0;
    // The bound of 100 ends the loop should the brightness never settle at 40.
    while (rdram.read_u8(sprite + 0x85) != 40 && frames < 100) {
        call(address::selection_sprite_step);
        ++frames;
    }
    // The way from 255 to 40 is 215, at 6 a frame: 35 frames reach 45, and the 36th would pass 40
    // and is held there.
    EXPECT_EQ(frames, 36);
    call(address::selection_sprite_step);
    EXPECT_EQ(rdram.read_u8(sprite + 0x85), 40);
    // One call while selected, 36 while dimming and one at the floor make 38: the animation
    // advances and the sprite is drawn in each of them. The step is called directly, without
    // run_frame(), so the draws add up.
    EXPECT_EQ(fakes.count("update_sprite_animation"), 38u);
    EXPECT_EQ(fakes.calls_to("update_sprite_animation").front().a[0], 1u);
    EXPECT_EQ(drawn.size(), 38u);
}

TEST_F(Scenes, the_banner_starts_its_music_waits_unseen_and_fades_in_over_128_frames) {
    rdram.write_u16(0x800E8872, 1);
    // The animation is the low half of this word. The high half is all ones, so taking more than
    // 16 bits would show.
    rdram.write_u32(0x80094D04, 0xFFFF0123);
    const std::uint32_t banner = object_with_step(address::scene_banner_start_step);
    run_frame();
    // The first frame makes exactly these three sound calls, and the sprite is not set up yet.
    ASSERT_EQ(fakes.calls.size(), 3u);
    EXPECT_EQ(fakes.calls[0].name, "load_music");
    EXPECT_EQ(fakes.calls[0].a[0], 3u);
    EXPECT_EQ(fakes.calls[1].name, "start_music");
    EXPECT_EQ(fakes.calls[1].a[0], 1u);
    EXPECT_EQ(fakes.calls[2].name, "play_sound_effect");
    EXPECT_EQ(fakes.calls[2].a[0], 4u);
    // The same 20 comes back as the first argument of the volume calls during the fade-out, so the
    // two have to agree.
    EXPECT_EQ(fakes.calls[2].a[1], 20u);
    EXPECT_EQ(fakes.calls[2].a[2], 0x80u);

    // 14400 ticks at 100 a frame.
    EXPECT_EQ(run_until([&] { return step_of(banner) == address::scene_banner_fade_in_step; }), 144);
    EXPECT_EQ(fakes.count("queue_object_draw"), 0u) << "nothing shows while it waits";
    EXPECT_EQ(fakes.calls_to("init_sprite_object").back().a[0], 0x80094D14u);
    // The initialisation set alpha to 255, and the step puts it to 0 afterwards so that the fade
    // starts unseen.
    EXPECT_EQ(alpha(banner), 0);
    EXPECT_EQ(rdram.read_u16(banner + 0x76), 0x0123);
    EXPECT_EQ(rdram.read_u8(banner + 0x118) & 0x80, 0x80);

    // Alpha rises by 2 a frame and reaches 254 after 127 frames. The next would make 256, which
    // does not fit in the byte, so frame 128 stops at 255 and goes on to the hold.
    for (int frame = 1; frame <= 127; ++frame) {
        run_frame();
        ASSERT_EQ(alpha(banner), 2 * frame);
        ASSERT_EQ(drawn, std::vector<std::uint32_t>{banner});
    }
    EXPECT_EQ(step_of(banner), address::scene_banner_fade_in_step);
    run_frame();
    EXPECT_EQ(alpha(banner), 255);
    EXPECT_EQ(step_of(banner), address::scene_banner_hold_step);
    EXPECT_EQ(wait_word(banner), 90u);
}

TEST_F(Scenes, the_captions_come_in_one_after_another_and_the_seconds_hold_starts_the_fade_out) {
    rdram.write_u16(0x800E8874, 1);
    // This word gives the third caption's animation, 0x150; those of the first two are fixed.
    rdram.write_u32(0x80094D0C, 0x00000150);
    const std::uint32_t banner = object_with_step(address::scene_banner_start_step);
    ASSERT_GE(run_until([&] { return step_of(banner) == address::scene_banner_show_step; }), 0);
    const std::uint32_t first = with_id(0x4100);
    ASSERT_NE(first, 0u);
    EXPECT_EQ(rdram.read_u32(first + 0x0C), banner);
    EXPECT_EQ(rdram.read_u16(first + 0x76), 0x177);
    // The second caption waits for the first one's message.
    EXPECT_EQ(with_id(0x4101), 0u);

    ASSERT_GE(run_until([&] { return step_of(first) == address::scene_caption_hold_step_1; }), 0);
    EXPECT_EQ(alpha(first), 255);
    EXPECT_EQ(wait_word(banner), 1u) << "the message to bring in the others";
    EXPECT_EQ(rdram.read_u32(0x800DB5D4), banner);
    // The banner acts on a message in the frame after it was sent: it creates the other two
    // captions and clears the word, ready for the next message.
    run_frame();
    const std::uint32_t second = with_id(0x4101);
    const std::uint32_t third = with_id(0x4102);
    ASSERT_NE(second, 0u);
    ASSERT_NE(third, 0u);
    EXPECT_EQ(rdram.read_u32(second + 0x0C), banner);
    EXPECT_EQ(rdram.read_u32(third + 0x0C), banner);
    EXPECT_EQ(rdram.read_u16(second + 0x76), 0xD3);
    EXPECT_EQ(rdram.read_u16(third + 0x76), 0x150);
    EXPECT_EQ(wait_word(banner), 0u);

    ASSERT_GE(run_until([&] { return step_of(second) == address::scene_caption_follow_step_2; }), 0);
    EXPECT_EQ(step_of(first), address::scene_caption_follow_step_1);
    EXPECT_EQ(alpha(first), 255) << "following the banner, the first caption stays visible";
    // Message 2 has arrived, but the banner has not run since, so it is still in its show step. It
    // takes one more frame to start the fade-out.
    EXPECT_EQ(wait_word(banner), 2u);
    EXPECT_EQ(step_of(banner), address::scene_banner_show_step);
    run_frame();
    EXPECT_EQ(step_of(banner), address::scene_banner_fade_out_step);
    // Entering the fade-out does not touch the volume yet; that begins with the fade-out step's
    // own first frame.
    EXPECT_EQ(fakes.count("set_music_volume"), 0u);
}

TEST_F(Scenes, other_messages_leave_the_shown_banner_as_it_is) {
    const std::uint32_t banner = object_with_step(address::scene_banner_show_step);
    // Messages 1 and 2 are the ones with a meaning. 0 is the empty word, and the other two values
    // must be neither acted on nor cleared.
    for (const std::uint32_t message : {0u, 3u, 0xFFFFFFFFu}) {
        rdram.write_u32(banner + 0x1C, message);
        call(address::scene_banner_show_step);
        EXPECT_EQ(step_of(banner), address::scene_banner_show_step) << message;
        EXPECT_EQ(wait_word(banner), message);
    }
    // Just the banner is alive, so no caption was created either.
    EXPECT_EQ(live_objects().size(), 1u);
}

TEST_F(Scenes, the_fade_out_takes_the_music_and_effect_down_with_the_banner_then_stops_them_and_ends_the_scene) {
    const BannerScene scene = run_banner_to_fade_out();
    // The calls made on the way to the fade-out are dropped, so the counts below cover the fade
    // alone.
    fakes.calls.clear();
    ASSERT_GE(run_until([&] { return step_of(scene.banner) == address::scene_banner_idle_step; }), 0);
    const auto music = fakes.calls_to("set_music_volume");
    const auto effect = fakes.calls_to("set_sound_effect_volume");
    // The volume goes from 254 down to 1, one call a frame. The step to 0 makes no volume call and
    // stops the sound instead, hence 254 calls and not 255.
    ASSERT_EQ(music.size(), 254u);
    ASSERT_EQ(effect.size(), 254u);
    for (std::uint32_t i = 0; i < 254; ++i) {
        EXPECT_EQ(music[i].a[0], 254 - i);
        EXPECT_EQ(effect[i].a[0], 20u);
        EXPECT_EQ(effect[i].a[1], 254 - i);
    }
    EXPECT_EQ(fakes.count("stop_music"), 1u);
    EXPECT_EQ(fakes.count("stop_all_sound_effects"), 1u);
    // Just the sound and music calls are kept, in order, because the sprite and draw calls
    // recorded between them would hide which sound call came last.
    std::vector<std::string> sound;
    for (const testsupport::RecordedCall& c : fakes.calls) {
        if (c.name.find("sound") != std::string::npos || c.name.find("music") != std::string::npos) {
            sound.push_back(c.name);
        }
    }
    EXPECT_EQ(sound.back(), "stop_all_sound_effects") << "the stops come after the last fade";
    EXPECT_EQ(sound[sound.size() - 2], "stop_music");
    // The byte is read as signed; unsigned it would be 248.
    EXPECT_EQ(rdram.read_s8(0x800E8835), -8);
    EXPECT_EQ(alpha(scene.banner), 0);
    for (const std::uint32_t caption : scene.captions) {
        EXPECT_EQ(alpha(caption), 0);
    }
    // The captions' removal is given two frames. Each frame empties the draw list, so the check
    // below covers the second one.
    run_frame();
    run_frame();
    EXPECT_EQ(live_objects(), std::vector<std::uint32_t>{scene.banner}) << "the captions go with the banner";
    EXPECT_TRUE(drawn.empty()) << "the idle banner shows nothing";
}

TEST_F(Scenes, the_captions_follow_the_banners_alpha_down) {
    const BannerScene scene = run_banner_to_fade_out();
    for (int frame = 0; frame < 100; ++frame) {
        run_frame();
        for (const std::uint32_t caption : scene.captions) {
            // The captions match the banner within the same frame and do not lag one behind.
            ASSERT_EQ(alpha(caption), alpha(scene.banner)) << frame;
        }
    }
    // One step a frame: 255 - 100 = 155.
    EXPECT_EQ(alpha(scene.banner), 155);
}

}  // namespace
