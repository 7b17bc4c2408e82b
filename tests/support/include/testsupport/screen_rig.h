#pragma once

// The screen rig: a stage for tests of the game's screens (the front-end pages and prompts, the
// race presentation). It runs the game's real object system frame by frame over a GameCodeTest's
// console memory and puts recording fakes where a screen reaches the rest of the game:
//
//   - ScreenFakes: the 2D list (texts read when queued), sprite objects, the persistent draw list,
//     the screen fade, the sound layer and the race views' neighbours (the race camera, the view
//     build, resource requests), bound at their game addresses, and a synthetic track for the race
//     views. Each frame of the run gets a FrameRecord of what was drawn and called in it.
//   - ScreenRig: ScreenFakes plus a FakeConsoleOs, the real object runner, the pads, a controller
//     thread that answers save requests, and scenario tables that cue input frame by frame.
//
// Console memory starts as the boot leaves it: the area the boot clears is zero, and everything
// that comes from the ROM (the main section's data, the overlay's code and data) stays poisoned
// until a test writes it. A fake that reads ROM data a test never wrote (a sprite descriptor, a
// sprite image, a text) fails the test, so a screen that reads the wrong address shows.
//
//   class MainMenu : public testsupport::ScreenTest {
//   protected:
//       MainMenu() {
//           bind(game::address::run_main_menu_page, run_main_menu_page);  // the screen's code
//           rig.fakes.write_sprite_descriptor(0x801C06D0, {.x = 40.0f});  // its ROM data
//       }
//   };
//
//   TEST_F(MainMenu, down_moves_the_cursor) {
//       rig.create(game::address::run_main_menu_page, 0x4000);
//       rig.play(3, {ScreenRig::press_at(2, testsupport::button::down)});
//       EXPECT_EQ(rig.fakes.calls_to("play_sound_effect").size(), 1u);
//   }
//
// One rig at a time; it undoes its bindings when it ends. ScreenFakes alone can serve a test that
// runs its own frame loop (the flow's chains): it binds over that test's own fakes when it is
// constructed after them, and `run_2d_pass` ends each of its frames.

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "testsupport/game_harness.h"

namespace testsupport {

// Pad bits as the game's pad sets hold them (the stick is folded into the directions).
namespace button {
inline constexpr std::uint16_t a = 0x8000;
inline constexpr std::uint16_t b = 0x4000;
inline constexpr std::uint16_t z = 0x2000;
inline constexpr std::uint16_t start = 0x1000;
inline constexpr std::uint16_t up = 0x0800;
inline constexpr std::uint16_t down = 0x0400;
inline constexpr std::uint16_t left = 0x0200;
inline constexpr std::uint16_t right = 0x0100;
}  // namespace button

// A sprite object as it stood when a step queued it on the frame's object draw list.
struct SpriteDraw {
    int frame = 0;
    std::uint32_t object = 0;
    std::uint32_t id = 0;
    std::uint32_t step = 0;  // the object's callback at the time
    double x = 0.0;
    double y = 0.0;
    std::int16_t animation_set = 0;
    std::uint16_t animation = 0;
    std::uint8_t palette_offset = 0;
    std::uint8_t alpha = 0;
    std::uint8_t brightness = 0;
};

// An entry of the persistent draw list with the sprite's fields as they were when it was queued.
// The entry stays until the list is cleared, also after its object is killed.
struct PersistentDraw {
    int frame = 0;  // the frame that queued it
    std::uint32_t object = 0;
    std::uint32_t id = 0;
    std::uint32_t image = 0;       // the sprite image record (+0x88)
    std::uint32_t frame_data = 0;  // the word +0x84
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    std::uint16_t layer = 0;
    std::uint8_t attributes = 0;
    std::uint8_t palette_offset = 0;
};

// An element of the frame's 2D list with its text read when it was queued.
struct Element2d {
    std::uint32_t source = 0;
    std::string text;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint16_t font = 0;
    std::int16_t palette = 0;
    std::uint16_t shade = 255;
    bool copied = false;  // queue_text and queue_text_alpha copy their text
};

// A call of a neighbouring routine that the fakes record: the sound layer, the fade starts, the
// persistent list's clear and the kill ranges.
struct RoutineCall {
    std::string routine;
    std::vector<std::uint32_t> args;
    bool operator==(const RoutineCall&) const = default;
};
void PrintTo(const RoutineCall& call, std::ostream* out);

// A view that `build_object_view_matrix` built: its camera record as it stood then.
struct ViewBuild {
    int frame = 0;
    std::uint32_t camera = 0;
    double eye[3] = {};
    double target[3] = {};
    std::int16_t view_section = 0;   // +0x54
    std::uint16_t car_section = 0;   // +0x56
};

// What one frame of the run drew and called; the fade as the frame's 2D pass left it.
struct FrameRecord {
    int number = 0;  // 0 gathers what happens before the first frame
    std::vector<SpriteDraw> sprites;
    std::vector<Element2d> elements;
    std::vector<RoutineCall> calls;
    std::vector<ViewBuild> views;
    std::int16_t fade_state = 0;
    std::int32_t fade_alpha = 0;
};

// A sprite object's set-up record in ROM data.
struct SpriteDescriptor {
    std::uint8_t animation_set = 0;
    float x = 0.0f;
    float y = 0.0f;
    std::uint16_t layer = 0;
    std::uint8_t attributes = 0;
    std::uint32_t image = 0;
};

// A background sprite's image record in ROM data.
struct SpriteImage {
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint32_t pixels = 0;
    std::uint32_t palette = 0;
    std::uint16_t colours = 0;
    std::uint16_t base_palette = 0;
    std::uint8_t pixel_size = 0;
};

// A track for the race views, in the course data's layout: the view section list (each
// section's reference point), and the course record's ranking points (one per section), trackside
// camera ranges and definitions (their points halved, as the course keeps them) and stop zone.
struct SyntheticTrack {
    struct Point {
        double x = 0.0;
        double z = 0.0;
    };
    struct CameraRange {
        float half_x = 0.0f;
        float half_z = 0.0f;
        float height = 0.0f;
        std::int16_t rule = 0;
        std::uint16_t view_parameter = 0;
        std::uint16_t first_section = 0;
        std::uint16_t last_section = 0;
    };
    // Kinds 1 and 2 take a point (halved), kind 3 a radius and a bearing offset; the rail's lead
    // or the arc's start, and the arc's span.
    struct CameraDefinition {
        float first = 0.0f;
        float second = 0.0f;
        std::int16_t aim_height = 0;
        std::int16_t kind = 0;
        std::int16_t lead_or_start = 0;
        std::int16_t span = 0;
    };
    std::vector<Point> view_sections;
    std::vector<Point> section_points;  // in world units (the course keeps them halved)
    std::vector<CameraRange> camera_ranges;
    std::vector<CameraDefinition> camera_definitions;
    std::uint16_t stop_zone_section = 0;
    float stop_zone_radius = 0.0f;
    Point stop_zone;
};

class ScreenFakes {
public:
    // The persistent draw list holds six entries; a seventh is refused.
    static constexpr std::size_t persistent_capacity = 6;
    // The 2D list holds 256 elements a frame; a screen that queues more fails the test.
    static constexpr std::size_t elements_per_frame = 256;

    explicit ScreenFakes(Rdram& rdram);
    ~ScreenFakes();
    ScreenFakes(const ScreenFakes&) = delete;
    ScreenFakes& operator=(const ScreenFakes&) = delete;

    // Frame records, oldest first; the last one is the frame that runs (or ran last).
    const std::vector<FrameRecord>& frames() const { return frames_; }
    const FrameRecord& frame() const { return frames_.back(); }
    void begin_frame(int number);
    // What the frame's 2D pass does to the fade: one step of the fade machine.
    void run_2d_pass();
    // Drops every record but the current frame's (long runs, benchmarks).
    void forget_frames();

    // The recorded calls of `routine` over all frames, in order.
    std::vector<RoutineCall> calls_to(const std::string& routine) const;
    // Every draw of the objects with `id` over all frames, in order.
    std::vector<SpriteDraw> draws_of(std::uint32_t id) const;

    std::vector<PersistentDraw> persistent;
    int persistent_refused = 0;

    // The sound layer's state as the fakes keep it.
    std::optional<std::uint32_t> loaded_music;
    bool music_playing = false;

    // The race views' neighbours: `update_race_camera` and `request_resource` (answering 0) are
    // recorded as calls; `build_object_view_matrix` records the view it builds (in the frame's
    // `views`) and answers with one result record whose two view angles, +0xF0 and +0xF4, are
    // these.
    static constexpr std::uint32_t view_result = 0x80680000;
    float view_heading = 0.0f;
    float view_pitch = 0.0f;
    std::vector<ViewBuild> views_built() const;

    // Writes `track` into free memory and makes it the current track (0x80114580) and the
    // current course record (0x80162754); returns the course record's address.
    static constexpr std::uint32_t track_area = 0x80690000;
    std::uint32_t write_track(const SyntheticTrack& track);

    // The fade and picture layers as the graphics start-up leaves them: idle, white, opaque.
    void init_2d_layers();

    // ROM data a screen reads.
    void write_sprite_descriptor(std::uint32_t address, const SpriteDescriptor& descriptor);
    void write_sprite_image(std::uint32_t address, const SpriteImage& image);
    void write_halfwords(std::uint32_t address, const std::vector<std::uint16_t>& values);
    // True when a word of [address, address + size) still holds the poison (never written).
    bool holds_poison(std::uint32_t address, std::uint32_t size) const;

    Rdram& rdram() { return rdram_; }
    FrameRecord& current() { return frames_.back(); }
    void record(std::string routine, std::vector<std::uint32_t> args);

private:
    Rdram& rdram_;
    std::vector<FrameRecord> frames_;
    std::vector<std::uint32_t> bound_;
};

class ScreenRig {
public:
    ScreenRig(Rdram& rdram, vantor::RegisterContext& ctx);
    ~ScreenRig();
    ScreenRig(const ScreenRig&) = delete;
    ScreenRig& operator=(const ScreenRig&) = delete;

    // Binds `function` at `address` until the rig ends.
    void bind(std::uint32_t address, vantor::GameFunction* function);

    // Creates an object as the flow or a screen would: without a parent, or as a child of `parent`.
    std::uint32_t create(std::uint32_t step, std::uint32_t id, std::uint32_t parent = 0);
    // Objects in the list (between its ends), in list order.
    struct LiveObject {
        std::uint32_t object;
        std::uint32_t step;
        std::uint32_t id;
        std::uint32_t parent;
    };
    std::vector<LiveObject> objects() const;
    // The first object with `id`, or 0.
    std::uint32_t object_with_id(std::uint32_t id) const;

    // One frame of the game's main loop: the controller thread's cycle (at most one save request
    // answered), the retrace count, every object's step, the 2D pass; then the pads' edges end.
    void run_frame();
    void run_frames(int count);
    // Runs frames until `done` holds before a frame; the frames run, or -1 after `limit`.
    int run_until(const std::function<bool()>& done, int limit = 600);
    int frame_number() const { return frame_number_; }

    // A scenario table: before frame n of the run (1 = the first frame `play` runs) the actions
    // of the cues for n run, in table order.
    struct Cue {
        int frame;
        std::function<void(ScreenRig&)> action;
    };
    void play(int frames, const std::vector<Cue>& cues);
    static Cue press_at(int frame, std::uint16_t buttons, std::uint32_t pad = 0);

    // Pads for the next frame: a press is held, newly pressed and repeated; a repeat alone is a
    // held direction reported again. Pressed and repeat sets last one frame; held stays until
    // released.
    void press(std::uint16_t buttons, std::uint32_t pad = 0);
    void repeat(std::uint16_t buttons, std::uint32_t pad = 0);
    void hold(std::uint16_t buttons, std::uint32_t pad = 0);
    void release(std::uint32_t pad = 0);
    void set_pad_count(std::int32_t pads);

    // The controller thread's answer to a request record (the dispatcher's result: 0 for success
    // or a positive error code, stored negated); none set answers 0.
    std::function<std::int16_t(std::uint32_t record, std::int16_t code)> answer_save_request;
    struct AnsweredRequest {
        int frame;
        std::uint32_t record;
        std::int16_t code;
        std::int16_t answer;
    };
    std::vector<AnsweredRequest> answered_requests;

    std::uint32_t retraces_per_frame = 1;

    FakeConsoleOs os;
    ScreenFakes fakes;

private:
    void answer_one_save_request();

    Rdram& rdram_;
    vantor::RegisterContext& ctx_;
    std::vector<std::uint32_t> bound_;
    int frame_number_ = 0;
};

// A GameCodeTest with a screen rig over its memory.
class ScreenTest : public GameCodeTest {
protected:
    ScreenRig rig{rdram, ctx};
};

}  // namespace testsupport
