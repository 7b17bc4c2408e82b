// The backdrop strips behind the 3D views: a band of the track's backdrop image that scrolls
// sideways with the view's heading and up and down with the camera's pitch. Each player's view has
// a player strip; the front-end scenes have a scene strip that follows their view object.

#include "sprite_steps.h"

#include "game/flow.h"

namespace {

using namespace game;
using namespace game::presentation;

constexpr std::uint8_t strip_attributes = 144;
constexpr std::uint8_t player_strip_first_band = 14;
constexpr std::int32_t player_strip_wait = 30000;
// The scene's view object asks for the strip to take its place again with this bit.
constexpr std::uint8_t scene_moved = 0x02;

// The view that a strip belongs to: its camera record, scale and origin; a scene's view also keeps
// the strip's x.
class StripView : public RacePlayer {
public:
    using RacePlayer::RacePlayer;
    Field<float> strip_x() const { return field<float>(0x138); }
    // Bit 0: the view is shown; `scene_moved`.
    Field<std::uint8_t> view_flags() const { return field<std::uint8_t>(0x82); }
    std::uint32_t camera_word() const { return load<std::uint32_t>(rdram(), camera_address().get() + 0x50); }
};

std::uint32_t backdrop_sprite(const std::uint8_t* rdram) {
    const auto pair = static_cast<std::uint32_t>(track_number_s16_800E8868.get(rdram) - 1) / 2;
    return backdrop_sprites_u32_8008F760[pair].get(rdram);
}

// Takes the view's origin, scale and camera word.
void follow_view(const BackdropStrip& strip, const StripView& view) {
    strip.origin().set(static_cast<double>(view.view_left().get()));
    strip.scale().set(view.view_scale().get());
    strip.camera_word().set(view.camera_word());
}

// The set-up both strips share, up to preparing the sprite once.
void set_up_strip(std::uint8_t* rdram, vantor::RegisterContext* ctx, const BackdropStrip& strip, const StripView& view,
                  std::uint32_t name, double x, std::uint8_t band) {
    name_object(rdram, ctx, strip, name);
    strip.position().x().set(x);
    strip.position().y().set(0.0);
    follow_view(strip, view);
    strip.layer().set(0);
    strip.attributes().set(strip_attributes);
    strip.band().set(band);
    strip.image().set(backdrop_sprite(rdram));
    call(rdram, ctx, address::queue_sprite_object_draw);
}

double pitch_offset(std::uint8_t* rdram, vantor::RegisterContext* ctx, const StripView& view) {
    return call_f64(rdram, ctx, address::compute_backdrop_pitch, view.camera_address().get());
}

}  // namespace

// Points the strip's bitmap record at band a0 / 2 of the backdrop image (64 bytes a band).
GAME_FUNCTION(select_backdrop_band) {
    const BackdropStrip strip = self<BackdropStrip>(rdram);
    const std::uint32_t pixels = load<std::uint32_t>(rdram, strip.image().get() + 8) + 32 * argument(rdram, ctx, 0);
    const std::uint32_t bitmap = strip.bitmap();
    store<std::uint32_t>(rdram, bitmap + 0x00, 48);
    store<std::uint32_t>(rdram, bitmap + 0x04, pixels);
    store<std::uint16_t>(rdram, bitmap + 0x08, 256);
    store<std::uint16_t>(rdram, bitmap + 0x0A, 31);
    store<std::uint16_t>(rdram, bitmap + 0x0C, 0);
    store<std::uint16_t>(rdram, bitmap + 0x0E, 0);
    store<std::uint32_t>(rdram, bitmap + 0x10, pixels);
    store<std::int32_t>(rdram, bitmap + 0x14, -1);
}

// The strip's vertical offset for the camera record a0: by the camera's pitch, from the squares of
// its eye-to-aim differences (f0, a double).
GAME_FUNCTION(compute_backdrop_pitch) {
    const RecordView camera{rdram, argument(rdram, ctx, 0)};
    const auto at = [&](std::uint32_t offset) { return load<double>(rdram, camera.address() + offset); };
    const double dx = at(0x08) - at(0x20);
    const double dy = at(0x10) - at(0x28);
    const double dz = at(0x18) - at(0x30);
    const double h = dx * dx + dz * dz;
    if (h == 0.0) {
        set_result_f64(ctx, 0.0);
        return;
    }
    const float angle = call_f32(rdram, ctx, address::atan2_degrees, dy * dy, h);
    const float sine_of = sine(rdram, ctx, radians(rdram, angle, backdrop_pitch_radians_f64_800AAE10));
    set_result_f64(ctx, 240.0 * static_cast<double>(sine_of));
}

// Scrolls the player's strip with the view, or hides it; takes a new band when the game asks.
GAME_FUNCTION(run_player_strip) {
    const BackdropStrip strip = self<BackdropStrip>(rdram);
    const StripView view = make_parent_current<StripView>(strip);
    if ((hidden_strips_u16_80160852.get(rdram) & strip.player().get()) != 0) {
        strip.attributes().set(strip.attributes().get() & ~BackdropStrip::shown);
    } else {
        strip.attributes().set(strip.attributes().get() | BackdropStrip::shown);
        const float heading = view.view_heading().get();
        strip.heading().set(heading);
        const double scale = static_cast<double>(strip.scale().get());
        strip.position().x().set((144.0 - 144.0 / scale) - static_cast<double>(heading) / 90.0 * 288.0);
        strip.position().y().set(pitch_offset(rdram, ctx, view));
        call(rdram, ctx, address::update_sprite_object_motion);
    }
    const auto band = static_cast<std::uint8_t>(flow_cleared_u16_8015FD64.get(rdram));
    if (band != strip.band().get()) {
        strip.band().set(band);
        call(rdram, ctx, address::select_backdrop_band, 2u * band);
    }
}

// Sets the player's strip up in the player's view.
GAME_FUNCTION(init_player_strip) {
    const BackdropStrip strip = self<BackdropStrip>(rdram);
    const StripView view = make_parent_current<StripView>(strip);
    strip.player().set(view.player().get());
    set_up_strip(rdram, ctx, strip, view, player_strip_name_800AAB70, 0.0, player_strip_first_band);
    strip.attributes().set(strip.attributes().get() | BackdropStrip::shown);
    strip.set_wait(player_strip_wait);
    strip.set_callback(address::run_player_strip);
}

// Scrolls the scene's strip with its view, shown while the view is, and takes the view's place
// again when the view asks.
GAME_FUNCTION(run_scene_strip) {
    const BackdropStrip strip = self<BackdropStrip>(rdram);
    const StripView view = make_parent_current<StripView>(strip);
    const std::uint8_t view_flags = view.view_flags().get();
    strip.attributes().set(static_cast<std::uint8_t>((strip.attributes().get() & ~BackdropStrip::shown) |
                                                     (view_flags & BackdropStrip::shown)));
    if ((view_flags & scene_moved) != 0) {
        view.view_flags().set(view_flags & ~scene_moved);
        strip.position().x().set(static_cast<double>(view.strip_x().get()));
        follow_view(strip, view);
        call(rdram, ctx, address::prepare_sprite_object_draw);
    }
    const float heading = view.view_heading().get();
    strip.heading().set(heading);
    strip.position().x().set(-(576.0 * static_cast<double>(heading)) / 90.0);
    strip.position().y().set(pitch_offset(rdram, ctx, view));
    call(rdram, ctx, address::update_sprite_object_motion);
}

// Sets the scene's strip up in its view.
GAME_FUNCTION(init_scene_strip) {
    const BackdropStrip strip = self<BackdropStrip>(rdram);
    const StripView view = make_parent_current<StripView>(strip);
    set_up_strip(rdram, ctx, strip, view, scene_strip_name_800AAB7C, static_cast<double>(view.strip_x().get()), 0);
    strip.bitmap_tail().set(0.0f);
    strip.set_callback(address::run_scene_strip);
}
