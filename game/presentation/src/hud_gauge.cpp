// The dial gauge of a race player's HUD: a face, a needle that turns toward a value of the car at
// a bounded rate, an indicator whose picture follows a byte of the car, and a three-digit readout
// of another value. Every piece shares the face's view origin and stacks its layer on its parent's.

#include <algorithm>
#include <utility>

#include "sprite_steps.h"

namespace {

using namespace game;
using namespace game::presentation;

constexpr std::uint16_t face_picture = 133;
constexpr std::uint16_t needle_picture = 134;
constexpr std::uint16_t indicator_pictures = 135;
constexpr std::uint16_t indicator_first_picture = 136;
constexpr std::uint16_t digit_pictures = 143;
constexpr std::uint16_t readout_picture = 153;
constexpr std::uint8_t no_indicator_value = 255;
constexpr std::int16_t no_digit = -1;
// Needles and digits lie above the piece they stand on.
constexpr std::uint32_t raised_layer = 16;
// The needle rises at most this much a frame and falls at most that much.
constexpr float needle_rise = 640.0f;
constexpr float needle_fall = -1024.0f;
// The readout shows three digits.
constexpr std::int32_t largest_readout = 999;

constexpr std::uint32_t needle_id = 0x1421;
constexpr std::uint32_t indicator_id = 0x1422;
constexpr std::uint32_t readout_id = 0x1423;
constexpr std::uint32_t first_digit_id = 0x1424;

GaugePiece current_piece(std::uint8_t* rdram) { return self<GaugePiece>(rdram); }

// The set-up every piece shares: its name, its sprite, the gauge's view origin and its layer above
// its parent's.
GaugePiece set_up_piece(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t name, std::uint32_t descriptor,
                        std::uint32_t extra_layer) {
    const GaugePiece piece = current_piece(rdram);
    const GaugePiece parent = make_parent_current<GaugePiece>(piece);
    name_object(rdram, ctx, piece, name);
    call(rdram, ctx, address::init_sprite_object, descriptor);
    piece.origin().set(parent.origin().get());
    add_layer(piece, parent.layer().get() + extra_layer);
    return piece;
}

// The car whose values a piece shows: the face's parent is the race player, whose parent is the car.
CarObject car_of_face(std::uint8_t* rdram, const GameObject& face) {
    const RacePlayer player{rdram, face.parent()};
    current_parent_u32_800DB5D4.set(rdram, player.parent());
    return {rdram, player.parent()};
}

CarObject car_of_piece(std::uint8_t* rdram, const GameObject& piece) {
    return car_of_face(rdram, GameObject{rdram, piece.parent()});
}

void set_up_digit(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t digit) {
    const GaugePiece piece = set_up_piece(rdram, ctx, readout_digit_names_800AAA50[digit - 1].address,
                                          gauge_readout_sprite_8008F1BC, raised_layer);
    piece.position().x().set(readout_digit_x_f64_800AADA8[digit - 1].get(rdram));
    piece.digit_number().set(static_cast<std::int16_t>(digit));
    piece.digit_value().set(no_digit);
    piece.set_callback(address::update_readout_digit);
}

}  // namespace

// Sets the gauge's face up in the player's view, with the needle, indicator and readout on it.
GAME_FUNCTION(init_hud_gauge) {
    const GaugePiece face = current_piece(rdram);
    for (const auto& [step, id] : {std::pair{address::init_gauge_needle, needle_id},
                                   {address::init_gauge_indicator, indicator_id},
                                   {address::init_gauge_readout, readout_id}}) {
        create_child(rdram, ctx, step, id);
    }
    const RacePlayer player = make_parent_current<RacePlayer>(face);
    name_object(rdram, ctx, face, gauge_face_name_800AAA24);
    call(rdram, ctx, address::init_sprite_object, gauge_sprite_8008F194);
    face.image().set(load<std::uint32_t>(rdram, player.camera_address().get() + 0x50));
    face.origin().set(static_cast<double>(player.view_left().get()));
    add_layer(face, player.layer().get());
    restart_animation(face, face_picture);
    face.set_callback(address::draw_gauge_part);
}

// Draws the gauge's face.
GAME_FUNCTION(draw_gauge_part) { animate_and_draw(rdram, ctx); }

// Sets the needle up at 0, turned by its angle.
GAME_FUNCTION(init_gauge_needle) {
    const GaugePiece needle = set_up_piece(rdram, ctx, gauge_needle_name_800AAA2C, gauge_sprite_8008F194, raised_layer);
    needle.attributes().set(needle.attributes().get() | SpriteObject::rotated);
    restart_animation(needle, needle_picture);
    needle.needle_value().set(0.0f);
    needle.set_callback(address::update_gauge_needle);
}

// Turns the needle toward the car's value, at most 640 up and 1024 down a frame.
GAME_FUNCTION(update_gauge_needle) {
    const GaugePiece needle = current_piece(rdram);
    const float target = car_of_piece(rdram, needle).shown_engine_speed().get();
    const float value = needle.needle_value().get();
    if (!(value == target)) {
        const float step = std::clamp(target - value, needle_fall, needle_rise);
        needle.needle_step().set(step);
        needle.needle_value().set(value + step);
    }
    const double angle = static_cast<double>(needle.needle_value().get()) * needle_angle_factor_f64_800AAD98.get(rdram) /
                         needle_angle_divisor_f64_800AADA0.get(rdram);
    needle.angle().set(static_cast<float>(angle));
    animate_and_draw(rdram, ctx);
}

// Sets the indicator up; its first drawing frame shows the car's value.
GAME_FUNCTION(init_gauge_indicator) {
    const GaugePiece indicator = set_up_piece(rdram, ctx, gauge_indicator_name_800AAA38, gauge_indicator_sprite_8008F1A8, 0);
    restart_animation(indicator, indicator_first_picture);
    indicator.indicator_value().set(no_indicator_value);
    indicator.set_callback(address::update_gauge_indicator);
}

// Shows the picture of the car's indicator value when it changes.
GAME_FUNCTION(update_gauge_indicator) {
    const GaugePiece indicator = current_piece(rdram);
    const std::uint8_t value = car_of_piece(rdram, indicator).shown_gear().get();
    if (value != indicator.indicator_value().get()) {
        indicator.indicator_value().set(value);
        restart_animation(indicator, static_cast<std::uint16_t>(indicator_pictures + value));
    }
    animate_and_draw(rdram, ctx);
}

// Sets the readout up with its three digits.
GAME_FUNCTION(init_gauge_readout) {
    const std::uint32_t digit_steps[] = {address::init_readout_digit_1, address::init_readout_digit_2,
                                         address::init_readout_digit_3};
    for (std::uint32_t digit = 0; digit < 3; ++digit) {
        create_child(rdram, ctx, digit_steps[digit], first_digit_id + digit);
    }
    const GaugePiece readout = set_up_piece(rdram, ctx, gauge_readout_name_800AAA44, gauge_readout_sprite_8008F1BC, 0);
    restart_animation(readout, readout_picture);
    readout.set_callback(address::update_gauge_readout);
}

// Splits the car's readout value into its hundreds, tens and ones. The game let values of 1000
// and more (and below 0) give digits outside 0..9, which have no picture; the value is clamped.
GAME_FUNCTION(update_gauge_readout) {
    const GaugePiece readout = current_piece(rdram);
    const float value = car_of_piece(rdram, readout).secondary_engine_value().get();
    std::int32_t left = std::clamp(vantor::trunc_to_s32(value), 0, largest_readout);
    readout.readout_scratch().set(static_cast<std::int16_t>(left));
    for (std::uint32_t digit = 1, unit = 100; digit <= 3; ++digit, unit /= 10) {
        readout.readout_digit(digit).set(static_cast<std::int16_t>(left / static_cast<std::int32_t>(unit)));
        left %= static_cast<std::int32_t>(unit);
        readout.readout_scratch().set(static_cast<std::int16_t>(left));
    }
    animate_and_draw(rdram, ctx);
}

// The readout's hundreds, tens and ones digits.
GAME_FUNCTION(init_readout_digit_1) { set_up_digit(rdram, ctx, 1); }
GAME_FUNCTION(init_readout_digit_2) { set_up_digit(rdram, ctx, 2); }
GAME_FUNCTION(init_readout_digit_3) { set_up_digit(rdram, ctx, 3); }

// Shows the picture of the readout's digit when it changes.
GAME_FUNCTION(update_readout_digit) {
    const GaugePiece digit = current_piece(rdram);
    const GaugePiece readout = make_parent_current<GaugePiece>(digit);
    const std::int16_t value = readout.readout_digit(static_cast<std::uint32_t>(digit.digit_number().get())).get();
    if (value != digit.digit_value().get()) {
        digit.digit_value().set(value);
        restart_animation(digit, static_cast<std::uint16_t>(digit_pictures + value));
    }
    animate_and_draw(rdram, ctx);
}
