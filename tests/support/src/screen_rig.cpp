#include "testsupport/screen_rig.h"

#include <cstdio>
#include <utility>

#include "game/addresses.h"
#include "game/boot.h"
#include "game/call.h"
#include "game/flow.h"
#include "game/graphics.h"
#include "game/input.h"
#include "game/loader.h"
#include "game/objects.h"
#include "game/resources.h"
#include "game/scheduler.h"
#include "game/system_library.h"
#include "vantor/overlays.h"

namespace testsupport {

// GoogleTest finds this overload by argument-dependent lookup, so a failed expectation shows a
// call as text, such as load_music(5), in place of raw bytes.
void PrintTo(const RoutineCall& call, std::ostream* out) {
    *out << call.routine << "(";
    for (std::size_t i = 0; i < call.args.size(); ++i) {
        *out << (i == 0 ? "" : ", ") << call.args[i];
    }
    *out << ")";
}

namespace {

// The table holds plain functions with no room for an instance, so this pointer links them to the
// test's object. The constructor sets it and the destructor clears it, which allows one live
// ScreenFakes at a time.
ScreenFakes* active_fakes = nullptr;

ScreenFakes& fakes() {
    // Throwing ends the scenario with a message where a null dereference would take down the whole
    // test program.
    if (active_fakes == nullptr) {
        throw ScenarioEnd{"a screen fake was called without ScreenFakes"};
    }
    return *active_fakes;
}

std::uint32_t arg(const std::uint8_t* rdram, const vantor::RegisterContext* ctx, unsigned n) {
    return game::argument(rdram, ctx, n);
}

std::string hex(std::uint32_t value) {
    // Eleven characters hold the 0x prefix, eight digits and the terminator.
    char text[11];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

// The screen fade and the picture layer.
constexpr std::uint32_t fade_step_8015FC10 = 0x8015FC10;
constexpr std::uint32_t fade_red_8015FC14 = 0x8015FC14;
constexpr std::uint32_t fade_green_8015FC18 = 0x8015FC18;
constexpr std::uint32_t fade_blue_8015FC1C = 0x8015FC1C;
constexpr std::uint32_t fade_alpha_8015FC20 = 0x8015FC20;
constexpr std::uint32_t picture_state_8015FC24 = 0x8015FC24;
constexpr std::uint32_t loaded_picture_8015FC26 = 0x8015FC26;
// Values of the signed state halfword. A fade-in goes from -1 to 0 when alpha reaches 0; a
// fade-out goes from 1 to -4 when alpha reaches 255. State 2 stays as it is and takes alpha
// straight from the step word.
constexpr std::int16_t fade_idle = 0;
constexpr std::int16_t fading_in = -1;
constexpr std::int16_t fading_out = 1;
constexpr std::int16_t fade_covered = -4;
constexpr std::int16_t fade_level = 2;

// Fields of a sprite object that the fakes read and write.
constexpr std::uint32_t sprite_x = 0x40;
constexpr std::uint32_t sprite_y = 0x48;
constexpr std::uint32_t sprite_z = 0x50;
constexpr std::uint32_t sprite_scale = 0x58;
constexpr std::uint32_t sprite_x_step = 0x68;
constexpr std::uint32_t sprite_y_step = 0x6C;
constexpr std::uint32_t sprite_spare_step = 0x70;
constexpr std::uint32_t sprite_animation_set = 0x74;
constexpr std::uint32_t sprite_animation = 0x76;
constexpr std::uint32_t sprite_layer = 0x80;
constexpr std::uint32_t sprite_attributes = 0x82;
constexpr std::uint32_t sprite_palette_offset = 0x83;
constexpr std::uint32_t sprite_alpha = 0x84;
constexpr std::uint32_t sprite_brightness = 0x85;
constexpr std::uint32_t sprite_image = 0x88;
constexpr std::uint32_t sprite_animation_control = 0x118;
constexpr std::uint32_t descriptor_size = 0x14;
constexpr std::uint32_t sprite_image_size = 0x14;
// Bounds the read of a text that has no terminator.
constexpr std::uint32_t longest_text = 512;

// The sprite routines get their object from this global and not from an argument, so it must name
// the intended object when they are called.
std::uint32_t current_object(const Rdram& memory) { return memory.read_u32(game::current_object_u32_800DB5D0.address); }

// Fills the current object from the descriptor in argument 0. Positions widen from float to
// double; scale, steps, alpha and brightness get fixed starting values. The animation number and
// its control byte are left alone.
void fake_init_sprite_object(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    ScreenFakes& f = fakes();
    Rdram& m = f.rdram();
    const std::uint32_t descriptor = arg(rdram, ctx, 0);
    // ADD_FAILURE does not stop the test, so the return is what keeps unwritten data out of the
    // object.
    if (f.holds_poison(descriptor, descriptor_size)) {
        ADD_FAILURE() << "init_sprite_object: the sprite descriptor at " << hex(descriptor) << " was never written";
        return;
    }
    const std::uint32_t o = current_object(m);
    std::int32_t set = m.read_u8(descriptor);
    // Set 16 is the one that depends on the language: with language 2 the object gets set 18.
    // Other sets are stored unchanged.
    if (set == 16) {
        set += m.read_s16(game::language_u16_80093790.address);
    }
    m.write_u16(o + sprite_animation_set, static_cast<std::uint16_t>(set));
    m.write_f64(o + sprite_x, m.read_f32(descriptor + 0x04));
    m.write_f64(o + sprite_y, m.read_f32(descriptor + 0x08));
    m.write_f64(o + sprite_z, 0.0);
    m.write_f32(o + sprite_scale, 1.0f);
    for (const std::uint32_t step : {sprite_x_step, sprite_y_step, sprite_spare_step}) {
        m.write_f32(o + step, 0.0f);
    }
    m.write_u16(o + sprite_layer, m.read_u16(descriptor + 0x0C));
    m.write_u8(o + sprite_attributes, m.read_u8(descriptor + 0x0E));
    m.write_u32(o + sprite_image, m.read_u32(descriptor + 0x10));
    m.write_u8(o + sprite_palette_offset, 0);
    m.write_u8(o + sprite_alpha, 255);
    m.write_u8(o + sprite_brightness, 255);
}

// A restart request starts the animation without moving; otherwise the move flag moves the
// sprite by its steps. (The frames of an animation are game data the fake does not step.)
void fake_update_sprite_animation(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    Rdram& m = fakes().rdram();
    const std::uint32_t o = current_object(m);
    const std::uint8_t control = m.read_u8(o + sprite_animation_control);
    // Masking with 0x3F drops bit 0x40 along with the restart bit, so 0xC1 becomes 0x01 and the
    // next call can move the sprite.
    if ((control & 0x80) != 0) {
        m.write_u8(o + sprite_animation_control, control & 0x3F);
        return;
    }
    // Just the low byte of the argument is the flag: 0x100 does not move the sprite, 0x101 does.
    if ((arg(rdram, ctx, 0) & 0xFF) != 0) {
        m.write_f64(o + sprite_x, m.read_f64(o + sprite_x) + m.read_f32(o + sprite_x_step));
        m.write_f64(o + sprite_y, m.read_f64(o + sprite_y) + m.read_f32(o + sprite_y_step));
    }
}

// Copies the values out of the object now, so later changes to the object, or its death, do not
// alter what the frame is recorded as showing.
void fake_queue_object_draw(std::uint8_t*, vantor::RegisterContext*) {
    ScreenFakes& f = fakes();
    const Rdram& m = f.rdram();
    const std::uint32_t o = current_object(m);
    f.current().sprites.push_back({
        .frame = f.current().number,
        .object = o,
        .id = m.read_u32(o + 0x10),
        .step = m.read_u32(o),
        .x = m.read_f64(o + sprite_x),
        .y = m.read_f64(o + sprite_y),
        .animation_set = m.read_s16(o + sprite_animation_set),
        .animation = m.read_u16(o + sprite_animation),
        .palette_offset = m.read_u8(o + sprite_palette_offset),
        .alpha = m.read_u8(o + sprite_alpha),
        .brightness = m.read_u8(o + sprite_brightness),
    });
}

// Records the sprite as it is queued; the real list keeps drawing an entry from its object's record
// (which a killed object leaves as it was) until the list is cleared, and drops a seventh entry.
void fake_queue_sprite_object_draw(std::uint8_t*, vantor::RegisterContext*) {
    ScreenFakes& f = fakes();
    const Rdram& m = f.rdram();
    const std::uint32_t o = current_object(m);
    const std::uint32_t image = m.read_u32(o + sprite_image);
    // Unlike a bad descriptor, a bad image does not end the call: the test is marked failed and
    // the draw is still recorded.
    if (f.holds_poison(image, sprite_image_size)) {
        ADD_FAILURE() << "queue_sprite_object_draw: the sprite image at " << hex(image) << " was never written";
    }
    // This list carries over from frame to frame, so an object that queues itself repeatedly
    // without a clear fills it. Refused entries are counted so that a test can notice them.
    if (f.persistent.size() >= ScreenFakes::persistent_capacity) {
        ++f.persistent_refused;
        return;
    }
    // frame_data takes the whole word at the alpha byte, which brings in brightness and the two
    // bytes after it.
    f.persistent.push_back({
        .frame = f.current().number,
        .object = o,
        .id = m.read_u32(o + 0x10),
        .image = image,
        .frame_data = m.read_u32(o + sprite_alpha),
        .x = m.read_f64(o + sprite_x),
        .y = m.read_f64(o + sprite_y),
        .z = m.read_f64(o + sprite_z),
        .layer = m.read_u16(o + sprite_layer),
        .attributes = m.read_u8(o + sprite_attributes),
        .palette_offset = m.read_u8(o + sprite_palette_offset),
    });
}

// Empties the list that outlives frames but leaves the count of refused entries standing.
void fake_clear_extra_draw_list(std::uint8_t*, vantor::RegisterContext*) {
    ScreenFakes& f = fakes();
    f.persistent.clear();
    f.record("clear_extra_draw_list", {});
}

// The poison check covers the word that holds the first character, not the full text. An unwritten
// text fails the test and yields an empty string.
std::string read_text(ScreenFakes& f, std::uint32_t address) {
    if (f.holds_poison(address, 1)) {
        ADD_FAILURE() << "the text at " << hex(address) << " was never written";
        return {};
    }
    std::string text;
    for (std::uint32_t i = 0; i < longest_text; ++i) {
        const std::uint8_t c = f.rdram().read_u8(address + i);
        if (c == 0) {
            break;
        }
        text.push_back(static_cast<char>(c));
    }
    return text;
}

// Shared body of the four text and element routines, which differ in the two flags. The text is
// read at once, so the record keeps what the buffer held at queue time even if the game reuses it.
void queue_element(const std::uint8_t* rdram, const vantor::RegisterContext* ctx, bool copied, bool shaded) {
    ScreenFakes& f = fakes();
    // Going over the limit fails the test, but the element is still added, so the record shows all
    // that was queued.
    if (f.current().elements.size() >= ScreenFakes::elements_per_frame) {
        ADD_FAILURE() << "more than " << ScreenFakes::elements_per_frame << " 2D elements queued in frame "
                      << f.current().number;
    }
    Element2d element;
    element.source = arg(rdram, ctx, 0);
    element.text = read_text(f, element.source);
    // Coordinates are kept signed so that positions left of or above the origin stay negative:
    // 0xFFFFFFF0 is recorded as -16.
    element.x = static_cast<std::int32_t>(arg(rdram, ctx, 1));
    element.y = static_cast<std::int32_t>(arg(rdram, ctx, 2));
    element.font = static_cast<std::uint16_t>(arg(rdram, ctx, 3));
    element.palette = static_cast<std::int16_t>(arg(rdram, ctx, 4));
    // Argument 5 is read for the shaded routines alone; the others record full shade, 255.
    element.shade = shaded ? static_cast<std::uint16_t>(arg(rdram, ctx, 5)) : 255;
    element.copied = copied;
    f.current().elements.push_back(std::move(element));
}

void fake_queue_2d_element(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    queue_element(rdram, ctx, false, false);
}
void fake_queue_2d_element_alpha(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    queue_element(rdram, ctx, false, true);
}
void fake_queue_text(std::uint8_t* rdram, vantor::RegisterContext* ctx) { queue_element(rdram, ctx, true, false); }
void fake_queue_text_alpha(std::uint8_t* rdram, vantor::RegisterContext* ctx) { queue_element(rdram, ctx, true, true); }

// The count has to match what the routine takes, since a larger one would record leftover values.
// Arguments are kept as raw 32-bit words, so -1 appears as 4294967295.
std::vector<std::uint32_t> args_of(const std::uint8_t* rdram, const vantor::RegisterContext* ctx, unsigned count) {
    std::vector<std::uint32_t> args;
    for (unsigned i = 0; i < count; ++i) {
        args.push_back(arg(rdram, ctx, i));
    }
    return args;
}

// The signed read matters: read unsigned, -1 and -4 would be 65535 and 65532 and match none of the
// state constants.
std::int16_t fade_state(const Rdram& m) { return m.read_s16(game::fade_state_s16_8015FC0C.address); }

// The fade machine's requests: a fade-in from idle or covered, a fade-out from idle.
void fake_start_fade_in(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    ScreenFakes& f = fakes();
    Rdram& m = f.rdram();
    // Recorded before the state is tested, so a request that the fade machine ignores still shows
    // up in the calls.
    f.record("start_fade_in", args_of(rdram, ctx, 4));
    if (fade_state(m) == fade_idle || fade_state(m) == fade_covered) {
        m.write_u32(fade_red_8015FC14, arg(rdram, ctx, 2));
        // A fade-in starts fully covered and counts down. When an object's step makes the request,
        // run_2d_pass takes the first step in the same frame.
        m.write_u32(fade_alpha_8015FC20, 255);
        m.write_u32(fade_step_8015FC10, arg(rdram, ctx, 3));
        m.write_u16(game::fade_state_s16_8015FC0C.address, static_cast<std::uint16_t>(fading_in));
    }
}

void fake_start_fade_out(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    ScreenFakes& f = fakes();
    Rdram& m = f.rdram();
    f.record("start_fade_out", args_of(rdram, ctx, 4));
    // A covered screen is not idle, so a second fade-out changes nothing until a fade-in has run
    // to its end.
    if (fade_state(m) == fade_idle) {
        m.write_u32(fade_red_8015FC14, arg(rdram, ctx, 2));
        m.write_u32(fade_alpha_8015FC20, 0);
        m.write_u32(fade_step_8015FC10, arg(rdram, ctx, 3));
        m.write_u16(game::fade_state_s16_8015FC0C.address, static_cast<std::uint16_t>(fading_out));
    }
}

// Returns 1 when the number equals that of the previous request, otherwise 0. A caller that polls
// with a new number therefore sees 0 and then 1, while switching to another number and back gives
// 0 both times.
void fake_load_music(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    ScreenFakes& f = fakes();
    const std::uint32_t music = arg(rdram, ctx, 0);
    f.record("load_music", {music});
    const bool loaded = f.loaded_music == music;
    f.loaded_music = music;
    game::set_result(ctx, loaded ? 1 : 0);
}

void fake_start_music(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    ScreenFakes& f = fakes();
    f.record("start_music", args_of(rdram, ctx, 1));
    f.music_playing = true;
}

// The result describes the state before the call: 0 if music was playing, 1 if it was already
// silent. That is why the flag is cleared after the result is set.
void fake_stop_music(std::uint8_t*, vantor::RegisterContext* ctx) {
    ScreenFakes& f = fakes();
    f.record("stop_music", {});
    game::set_result(ctx, f.music_playing ? 0 : 1);
    f.music_playing = false;
}

void fake_set_music_volume(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    // The volume is recorded as a byte, so an argument of 0x17F appears as 127.
    fakes().record("set_music_volume", {arg(rdram, ctx, 0) & 0xFF});
}

// Source 7 and above, or the mute bit, play nothing (-3).
void fake_play_sound_effect(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    ScreenFakes& f = fakes();
    f.record("play_sound_effect", args_of(rdram, ctx, 3));
    const bool muted = (f.rdram().read_u8(game::sound_mute_u8_800E8837.address) & 1) != 0;
    // The comparison is unsigned, so a negative source is refused like 7 and above. Refused calls
    // have been recorded by this point too.
    game::set_result(ctx, arg(rdram, ctx, 0) >= 7 || muted ? static_cast<std::uint32_t>(-3) : 0);
}

void fake_update_race_camera(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    fakes().record("update_race_camera", args_of(rdram, ctx, 1));
}

// Reports 0 without placing anything in memory, so a test has to write the data that the game code
// goes on to read.
void fake_request_resource(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    fakes().record("request_resource", args_of(rdram, ctx, 2));
    game::set_result(ctx, 0);
}

// Camera record fields as the view build reads them.
constexpr std::uint32_t camera_eye = 0x08;
constexpr std::uint32_t camera_target = 0x20;
constexpr std::uint32_t camera_view_section = 0x54;
constexpr std::uint32_t camera_car_section = 0x56;
constexpr std::uint32_t view_heading_offset = 0xF0;
constexpr std::uint32_t view_pitch_offset = 0xF4;

// Computes no matrix. It records the camera it was given and returns the fixed record at
// view_result, in which it writes just the heading and pitch chosen by the test.
void fake_build_object_view_matrix(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    ScreenFakes& f = fakes();
    Rdram& m = f.rdram();
    const std::uint32_t camera = arg(rdram, ctx, 0);
    ViewBuild view{.frame = f.current().number, .camera = camera};
    for (std::uint32_t axis = 0; axis < 3; ++axis) {
        view.eye[axis] = m.read_f64(camera + camera_eye + 8 * axis);
        view.target[axis] = m.read_f64(camera + camera_target + 8 * axis);
    }
    view.view_section = m.read_s16(camera + camera_view_section);
    view.car_section = m.read_u16(camera + camera_car_section);
    f.current().views.push_back(view);
    m.write_f32(ScreenFakes::view_result + view_heading_offset, f.view_heading);
    m.write_f32(ScreenFakes::view_result + view_pitch_offset, f.view_pitch);
    game::set_result(ctx, ScreenFakes::view_result);
}

void fake_stop_all_sound_effects(std::uint8_t*, vantor::RegisterContext*) {
    fakes().record("stop_all_sound_effects", {});
}
void fake_stop_all_sounds(std::uint8_t*, vantor::RegisterContext*) { fakes().record("stop_all_sounds", {}); }

// A player's held effects end with the player's race; no slot is released here (0).
void fake_release_held_effects(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    fakes().record("release_held_effects", args_of(rdram, ctx, 1));
    game::set_result(ctx, 0);
}

struct Fake {
    std::uint32_t address;
    vantor::GameFunction* function;
};

// The constructor binds each row and the destructor unbinds it, so a new fake needs no more than
// its function and a row here.
const Fake screen_fakes[] = {
    {game::address::init_sprite_object, fake_init_sprite_object},
    {game::address::update_sprite_animation, fake_update_sprite_animation},
    {game::address::queue_object_draw, fake_queue_object_draw},
    {game::address::queue_sprite_object_draw, fake_queue_sprite_object_draw},
    {game::address::clear_extra_draw_list, fake_clear_extra_draw_list},
    {game::address::queue_2d_element, fake_queue_2d_element},
    {game::address::queue_2d_element_alpha, fake_queue_2d_element_alpha},
    {game::address::queue_text, fake_queue_text},
    {game::address::queue_text_alpha, fake_queue_text_alpha},
    {game::address::start_fade_in, fake_start_fade_in},
    {game::address::start_fade_out, fake_start_fade_out},
    {game::address::load_music, fake_load_music},
    {game::address::start_music, fake_start_music},
    {game::address::stop_music, fake_stop_music},
    {game::address::set_music_volume, fake_set_music_volume},
    {game::address::play_sound_effect, fake_play_sound_effect},
    {game::address::stop_all_sound_effects, fake_stop_all_sound_effects},
    {game::address::stop_all_sounds, fake_stop_all_sounds},
    {game::address::release_held_effects, fake_release_held_effects},
    {game::address::update_race_camera, fake_update_race_camera},
    {game::address::request_resource, fake_request_resource},
    {game::address::build_object_view_matrix, fake_build_object_view_matrix},
};

}  // namespace

// One frame record exists from the start, so there is a place for calls made before the first
// begin_frame.
ScreenFakes::ScreenFakes(Rdram& rdram) : rdram_(rdram), frames_(1) {
    active_fakes = this;
    for (const Fake& fake : screen_fakes) {
        vantor::set_function_at(fake.address, fake.function);
        bound_.push_back(fake.address);
    }
    init_2d_layers();
}

// Entries are set to null, not back to whatever was bound before, so a later call cannot reach a
// fake whose instance is gone.
ScreenFakes::~ScreenFakes() {
    for (const std::uint32_t address : bound_) {
        vantor::set_function_at(address, nullptr);
    }
    active_fakes = nullptr;
}

// Leaves the fade idle with alpha at 255; an idle pass does not change alpha, so it reads 255
// until a fade starts. The step word is not set here.
void ScreenFakes::init_2d_layers() {
    rdram_.write_u16(game::fade_state_s16_8015FC0C.address, static_cast<std::uint16_t>(fade_idle));
    for (const std::uint32_t word : {fade_red_8015FC14, fade_green_8015FC18, fade_blue_8015FC1C, fade_alpha_8015FC20}) {
        rdram_.write_u32(word, 255);
    }
    rdram_.write_u16(picture_state_8015FC24, 0);
    rdram_.write_u16(loaded_picture_8015FC26, 255);
}

void ScreenFakes::begin_frame(int number) {
    frames_.emplace_back();
    frames_.back().number = number;
}

// Moves the fade on by one step. With step 100 a fade-out gives 100, 200, then 300 clamped to 255
// and state covered; a fade-in gives 155, 55, then -45 clamped to 0 and state idle. A step of 0
// never finishes either fade.
void ScreenFakes::run_2d_pass() {
    const std::int16_t state = fade_state(rdram_);
    auto alpha = static_cast<std::int32_t>(rdram_.read_u32(fade_alpha_8015FC20));
    const auto step = static_cast<std::int32_t>(rdram_.read_u32(fade_step_8015FC10));
    std::int16_t next = state;
    if (state == fading_in) {
        alpha -= step;
        if (alpha <= 0) {
            alpha = 0;
            next = fade_idle;
        }
    } else if (state == fading_out) {
        alpha += step;
        if (alpha >= 255) {
            alpha = 255;
            next = fade_covered;
        }
    } else if (state == fade_level) {
        alpha = step;
    }
    rdram_.write_u32(fade_alpha_8015FC20, static_cast<std::uint32_t>(alpha));
    rdram_.write_u16(game::fade_state_s16_8015FC0C.address, static_cast<std::uint16_t>(next));
    // The frame keeps the values after the step, so the frame that completes a fade already shows
    // the final state.
    current().fade_state = next;
    current().fade_alpha = alpha;
}

// Keeps the newest record, since the list must never be empty. The persistent draw list is
// separate and is not touched.
void ScreenFakes::forget_frames() { frames_.erase(frames_.begin(), frames_.end() - 1); }

void ScreenFakes::record(std::string routine, std::vector<std::uint32_t> args) {
    current().calls.push_back({std::move(routine), std::move(args)});
}

// Returns copies, oldest frame first and in call order within a frame, so the result stays valid
// after forget_frames. Frames already forgotten no longer contribute.
std::vector<RoutineCall> ScreenFakes::calls_to(const std::string& routine) const {
    std::vector<RoutineCall> out;
    for (const FrameRecord& record : frames_) {
        for (const RoutineCall& call : record.calls) {
            if (call.routine == routine) {
                out.push_back(call);
            }
        }
    }
    return out;
}

// Searches the per-frame sprites; draws queued on the persistent list do not appear here.
std::vector<SpriteDraw> ScreenFakes::draws_of(std::uint32_t id) const {
    std::vector<SpriteDraw> out;
    for (const FrameRecord& record : frames_) {
        for (const SpriteDraw& draw : record.sprites) {
            if (draw.id == id) {
                out.push_back(draw);
            }
        }
    }
    return out;
}

std::vector<ViewBuild> ScreenFakes::views_built() const {
    std::vector<ViewBuild> out;
    for (const FrameRecord& record : frames_) {
        out.insert(out.end(), record.views.begin(), record.views.end());
    }
    return out;
}

// Lays the arrays end to end from track_area, saving the cursor as each array's address before
// filling it. The course record comes last because it stores those addresses. A second call writes
// over the first track.
std::uint32_t ScreenFakes::write_track(const SyntheticTrack& track) {
    // The view section list: 40-byte records (word +0x00 non-zero, doubles x +0x08, z +0x18),
    // ended by a record whose first word is 0.
    constexpr std::uint32_t section_size = 40;
    std::uint32_t cursor = track_area;
    const std::uint32_t sections = cursor;
    for (const SyntheticTrack::Point& section : track.view_sections) {
        rdram_.write_u32(cursor, 1);
        rdram_.write_f64(cursor + 0x08, section.x);
        rdram_.write_f64(cursor + 0x10, 0.0);
        rdram_.write_f64(cursor + 0x18, section.z);
        cursor += section_size;
    }
    rdram_.write_u32(cursor, 0);
    // The terminator takes up a full record, although just its first word is written.
    cursor += section_size;

    const std::uint32_t points = cursor;
    for (const SyntheticTrack::Point& point : track.section_points) {
        // Points are stored at half scale as floats: an x of 300 is written as 150. The view
        // sections above keep full scale in doubles.
        rdram_.write_f32(cursor, static_cast<float>(point.x / 2.0));
        rdram_.write_f32(cursor + 4, static_cast<float>(point.z / 2.0));
        cursor += 8;
    }
    const std::uint32_t ranges = cursor;
    for (const SyntheticTrack::CameraRange& range : track.camera_ranges) {
        rdram_.write_f32(cursor + 0x00, range.half_x);
        rdram_.write_f32(cursor + 0x04, range.half_z);
        rdram_.write_f32(cursor + 0x08, range.height);
        rdram_.write_u16(cursor + 0x0C, static_cast<std::uint16_t>(range.rule));
        rdram_.write_u16(cursor + 0x0E, range.view_parameter);
        rdram_.write_u16(cursor + 0x10, range.first_section);
        rdram_.write_u16(cursor + 0x12, range.last_section);
        cursor += 20;
    }
    const std::uint32_t definitions = cursor;
    for (const SyntheticTrack::CameraDefinition& definition : track.camera_definitions) {
        rdram_.write_f32(cursor + 0x00, definition.first);
        rdram_.write_f32(cursor + 0x04, definition.second);
        rdram_.write_u16(cursor + 0x08, static_cast<std::uint16_t>(definition.aim_height));
        rdram_.write_u16(cursor + 0x0A, static_cast<std::uint16_t>(definition.kind));
        rdram_.write_u16(cursor + 0x0C, static_cast<std::uint16_t>(definition.lead_or_start));
        rdram_.write_u16(cursor + 0x0E, static_cast<std::uint16_t>(definition.span));
        cursor += 16;
    }

    // The course record: +0x08 ranking points, +0x0C camera ranges, +0x10 camera definitions,
    // +0x16 the number of sections, +0x1A the stop zone's section, +0x20 its radius, +0x28 and
    // +0x30 its x and z.
    constexpr std::uint32_t course_size = 0x38;
    // Rounds up to a multiple of 8 because the course record holds doubles. Camera ranges are 20
    // bytes, so an odd number of them can leave the cursor 4 bytes off: an end at 0x14 moves to
    // 0x18.
    const std::uint32_t course = (cursor + 7) & ~7u;
    // Clearing first makes the fields not set below read as 0 and not as leftover memory.
    for (std::uint32_t offset = 0; offset < course_size; offset += 4) {
        rdram_.write_u32(course + offset, 0);
    }
    rdram_.write_u32(course + 0x08, points);
    rdram_.write_u32(course + 0x0C, ranges);
    rdram_.write_u32(course + 0x10, definitions);
    // Counts the section points, not the view sections, which end with their own zero record.
    rdram_.write_u16(course + 0x16, static_cast<std::uint16_t>(track.section_points.size()));
    rdram_.write_u16(course + 0x1A, track.stop_zone_section);
    rdram_.write_f32(course + 0x20, track.stop_zone_radius);
    rdram_.write_f64(course + 0x28, track.stop_zone.x);
    rdram_.write_f64(course + 0x30, track.stop_zone.z);

    // The game finds the track through these two globals, so nothing written above takes effect
    // for it until they are set.
    rdram_.write_u32(game::current_track_u32_80114580.address, sections);
    rdram_.write_u32(game::course_line_u32_80162754.address, course);
    return course;
}

// The offsets mirror those that fake_init_sprite_object reads and must change together with them.
// The clearing loop makes the gap bytes at +0x01 to +0x03 and +0x0F read as 0.
void ScreenFakes::write_sprite_descriptor(std::uint32_t address, const SpriteDescriptor& descriptor) {
    for (std::uint32_t offset = 0; offset < descriptor_size; offset += 4) {
        rdram_.write_u32(address + offset, 0);
    }
    rdram_.write_u8(address + 0x00, descriptor.animation_set);
    rdram_.write_f32(address + 0x04, descriptor.x);
    rdram_.write_f32(address + 0x08, descriptor.y);
    rdram_.write_u16(address + 0x0C, descriptor.layer);
    rdram_.write_u8(address + 0x0E, descriptor.attributes);
    rdram_.write_u32(address + 0x10, descriptor.image);
}

// Writes the header alone: pixels and palette are addresses, and the data they point to has to be
// written separately.
void ScreenFakes::write_sprite_image(std::uint32_t address, const SpriteImage& image) {
    for (std::uint32_t offset = 0; offset < sprite_image_size; offset += 4) {
        rdram_.write_u32(address + offset, 0);
    }
    rdram_.write_u16(address + 0x00, image.width);
    rdram_.write_u16(address + 0x02, image.height);
    rdram_.write_u32(address + 0x04, image.pixels);
    rdram_.write_u32(address + 0x08, image.palette);
    rdram_.write_u16(address + 0x0C, image.colours);
    rdram_.write_u16(address + 0x0E, image.base_palette);
    rdram_.write_u8(address + 0x10, image.pixel_size);
}

void ScreenFakes::write_halfwords(std::uint32_t address, const std::vector<std::uint16_t>& values) {
    for (const std::uint16_t value : values) {
        rdram_.write_u16(address, value);
        address += 2;
    }
}

// True if one poison word lies anywhere in the range. The start is rounded down because poison is
// recognised by whole words: address 0x80200006 with size 4 tests the words at 0x80200004 and
// 0x80200008. A partly written word no longer matches and counts as written.
bool ScreenFakes::holds_poison(std::uint32_t address, std::uint32_t size) const {
    const std::uint64_t first = address & ~3u;
    // The sum is 64 bits wide so that an address near the top of the range cannot wrap round to a
    // small one.
    const std::uint64_t end = std::uint64_t{address} + size;
    // A range outside memory counts as unwritten, so a null pointer is reported by the caller and
    // not read.
    if (first < kseg0_base || end > kseg0_base + rdram_.size()) {
        return true;
    }
    for (std::uint64_t word = first; word < end; word += 4) {
        if (rdram_.read_u32(static_cast<std::uint32_t>(word)) == poison_word) {
            return true;
        }
    }
    return false;
}

namespace {

// The kill ranges, recorded on their way to the object system.
void recording_kill_range(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    // Recorded before the call is passed on, because the routine works on the same register
    // context and may change the arguments.
    fakes().record("queue_object_kill_range", args_of(rdram, ctx, 2));
    queue_object_kill_range(rdram, ctx);
}

}  // namespace

// The order matters: clear the boot area, write what boot leaves there, bind the object system,
// and then call into it. The os and fakes members are built before this body runs.
ScreenRig::ScreenRig(Rdram& rdram, vantor::RegisterContext& ctx) : os(rdram), fakes(rdram), rdram_(rdram), ctx_(ctx) {
    // What the boot leaves: its cleared area, and the resident texts the object system names
    // its objects with.
    for (std::uint32_t a = game::boot_cleared_800C6D20; a < game::boot_cleared_end_801A2520; a += 4) {
        rdram_.write_u32(a, 0);
    }
    rdram_.write_string(game::head_name_text_800AA350, "head");
    rdram_.write_string(game::tail_name_text_800AA35C, "tail");
    rdram_.write_string(game::object_name_format_800AA38C, "%X");
    game::language_u16_80093790.set(rdram_.base(), 0);
    // The fakes set these words when they were built, but the clearing loop above has zeroed them
    // since.
    fakes.init_2d_layers();

    const std::pair<std::uint32_t, vantor::GameFunction*> object_system[] = {
        {game::address::empty_step, empty_step},
        {game::address::init_object_pool, init_object_pool},
        {game::address::run_objects, run_objects},
        {game::address::create_game_object, create_game_object},
        {game::address::kill_current_object, kill_current_object},
        {game::address::queue_object_kill_range, recording_kill_range},
        {game::address::set_object_step, set_object_step},
        {game::address::wait_step, wait_step},
        {game::address::game_sprintf, game_sprintf},
    };
    for (const auto& [address, function] : object_system) {
        bind(address, function);
    }
    // game::call goes through the address table, so the bindings above have to be in place first.
    game::call(rdram_.base(), &ctx_, game::address::init_object_pool);
    // Creates the queue that answer_one_save_request reads, after the clearing loop so that it is
    // not wiped.
    game::call(rdram_.base(), &ctx_, game::address::os_create_message_queue, game::save_request_queue_800F1330,
               game::save_request_slots_800F1348, game::save_request_queue_slots);
    set_pad_count(1);
}

// This body runs before the members are destroyed, so the object system and anything a test bound
// are removed before the fakes remove theirs.
ScreenRig::~ScreenRig() {
    for (const std::uint32_t address : bound_) {
        vantor::set_function_at(address, nullptr);
    }
}

// Binding an address that already has a function replaces it, which lets a test override a fake.
// The address ends up null when the rig is destroyed.
void ScreenRig::bind(std::uint32_t address, vantor::GameFunction* function) {
    vantor::set_function_at(address, function);
    bound_.push_back(address);
}

std::uint32_t ScreenRig::create(std::uint32_t step, std::uint32_t id, std::uint32_t parent) {
    // The parent is passed through the current-object global, with the third argument saying
    // whether there is one. The earlier current object is not restored here.
    game::current_object_u32_800DB5D0.set(rdram_.base(), parent);
    return game::call(rdram_.base(), &ctx_, game::address::create_game_object, step, id, parent != 0 ? 1u : 0u);
}

std::vector<ScreenRig::LiveObject> ScreenRig::objects() const {
    std::vector<LiveObject> out;
    // Walks the links at +0x04 between the head and tail markers, which are not reported
    // themselves. The test for none ends the walk if a link is empty before the tail is reached.
    for (std::uint32_t o = rdram_.read_u32(game::list_head_800DB5D8 + 4);
         o != game::GameObject::none && o != game::list_tail_800DB778; o = rdram_.read_u32(o + 4)) {
        out.push_back({o, rdram_.read_u32(o), rdram_.read_u32(o + 0x10), rdram_.read_u32(o + 0x0C)});
    }
    return out;
}

// Returns the first match in list order, so later objects with the same id are hidden; 0 means
// there is none.
std::uint32_t ScreenRig::object_with_id(std::uint32_t id) const {
    for (const LiveObject& object : objects()) {
        if (object.id == id) {
            return object.object;
        }
    }
    return 0;
}

// Takes at most one message per frame, so two queued requests need two frames. It runs before the
// objects, so a request sent by an object's step is answered in the next frame at the earliest.
void ScreenRig::answer_one_save_request() {
    game::StackFrame frame{&ctx_, 0x18};
    const std::uint32_t message = frame.address(0x10);
    // The last argument, 0, asks for a receive that does not block; a non-zero result means the
    // queue was empty.
    if (game::call(rdram_.base(), &ctx_, game::address::os_receive_message, game::save_request_queue_800F1330, message,
                   0u) != 0) {
        return;
    }
    const std::uint32_t record = rdram_.read_u32(message);
    const std::int16_t code = rdram_.read_s16(record);
    const std::int16_t answer = answer_save_request ? answer_save_request(record, code) : std::int16_t{0};
    // The answer goes back negated into the halfword that held the request code, so the code has
    // to be read first. An answer of 1 is stored as -1; without a handler the answer is 0.
    rdram_.write_u16(record, static_cast<std::uint16_t>(-answer));
    answered_requests.push_back({frame_number_, record, code, answer});
}

void ScreenRig::run_frame() {
    std::uint8_t* base = rdram_.base();
    // Opened before anything else so that the save answer, the calls and the draws of this frame
    // share one number.
    fakes.begin_frame(++frame_number_);
    answer_one_save_request();
    game::retrace_count_u32_800F1318.set(base, game::retrace_count_u32_800F1318.get(base) + retraces_per_frame);
    game::pass_counter_s16_800DB246.set(base, static_cast<std::int16_t>(game::pass_counter_s16_800DB246.get(base) + 1));
    game::call(base, &ctx_, game::address::run_objects);
    // Follows the objects so that a fade they request moves in this frame.
    fakes.run_2d_pass();
    // Pressed and repeat bits last for one frame. Held bits stay until release, so a pressed
    // button goes on reading as held.
    for (std::uint32_t pad = 0; pad < 4; ++pad) {
        game::pad_pressed_u16_800F1410[pad].set(base, 0);
        game::pad_repeat_u16_800F1418[pad].set(base, 0);
    }
}

void ScreenRig::run_frames(int count) {
    for (int i = 0; i < count; ++i) {
        run_frame();
    }
}

// Returns the number of frames run before the condition held, 0 if it held at once, or -1 if it
// never did. With a limit of 3 it runs up to three frames and asks four times, the last time after
// the third frame.
int ScreenRig::run_until(const std::function<bool()>& done, int limit) {
    for (int frames = 0; frames <= limit; ++frames) {
        if (done()) {
            return frames;
        }
        if (frames < limit) {
            run_frame();
        }
    }
    return -1;
}

// Cue frames count from 1 within this call, not from the rig's frame number. Cues act just before
// their frame, in list order, so a press is visible to the objects in it; a cue outside 1 to
// frames does not run.
void ScreenRig::play(int frames, const std::vector<Cue>& cues) {
    for (int n = 1; n <= frames; ++n) {
        for (const Cue& cue : cues) {
            if (cue.frame == n) {
                cue.action(*this);
            }
        }
        run_frame();
    }
}

ScreenRig::Cue ScreenRig::press_at(int frame, std::uint16_t buttons, std::uint32_t pad) {
    // The rig is handed over when the cue runs, so a cue can be built ahead of time and used with
    // another rig.
    return {frame, [buttons, pad](ScreenRig& rig) { rig.press(buttons, pad); }};
}

void ScreenRig::press(std::uint16_t buttons, std::uint32_t pad) {
    std::uint8_t* base = rdram_.base();
    // The new buttons are merged with those already set, so several presses before one frame add
    // up.
    for (const auto& set :
         {game::pad_held_u16_800F13B8, game::pad_pressed_u16_800F1410, game::pad_repeat_u16_800F1418}) {
        set[pad].set(base, static_cast<std::uint16_t>(set[pad].get(base) | buttons));
    }
}

// Sets the repeat bits without the pressed or held ones, so code that waits for a fresh press does
// not react.
void ScreenRig::repeat(std::uint16_t buttons, std::uint32_t pad) {
    const auto set = game::pad_repeat_u16_800F1418[pad];
    set.set(rdram_.base(), static_cast<std::uint16_t>(set.get(rdram_.base()) | buttons));
}

// Gives a button that is down with no press edge, as if it had been pressed in an earlier frame.
void ScreenRig::hold(std::uint16_t buttons, std::uint32_t pad) {
    const auto set = game::pad_held_u16_800F13B8[pad];
    set.set(rdram_.base(), static_cast<std::uint16_t>(set.get(rdram_.base()) | buttons));
}

// Clears all held buttons of the pad at once; there is no release of a single button.
void ScreenRig::release(std::uint32_t pad) { game::pad_held_u16_800F13B8[pad].set(rdram_.base(), 0); }

void ScreenRig::set_pad_count(std::int32_t pads) { game::pad_count_s32_800F1448.set(rdram_.base(), pads); }

}  // namespace testsupport
