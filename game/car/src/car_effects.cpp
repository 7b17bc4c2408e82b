// A car's effect objects, in address order: the effect root (child 8 of the car), which takes the
// car's effect requests each frame and creates the effects, each kind within its cap; the eight
// kinds, each a start and a step: anchored to points of the car, receding behind it, spots left
// at its corners, following its corners, fixed at a wheel, drifting backward from a wheel, and
// the two scatter kinds thrown from the wheels into the world; and the routines they share. An
// effect plays its animation, draws and ends itself in the frame after the animation has played
// out. Arithmetic is in doubles unless a cast or a float says single: each cast to float is a
// rounding the game makes.

#include <bit>
#include <cstdint>

#include "car_maths.h"
#include "game/addresses.h"
#include "game/call.h"
#include "game/car.h"
#include "game/graphics.h"
#include "game/matrices.h"
#include "vantor/console_math.h"

using namespace game;

namespace {

// Display indices of the kinds.
namespace display {
inline constexpr std::uint32_t anchored = 0;
inline constexpr std::uint32_t receding = 1;
inline constexpr std::uint32_t corner_follow = 2;
inline constexpr std::uint32_t corner_spot = 3;
inline constexpr std::uint32_t fixed_wheel = 4;
inline constexpr std::uint32_t scatter_h = 5;
inline constexpr std::uint32_t scatter_g = 6;
inline constexpr std::uint32_t backward = 7;
}  // namespace display

// How many effects of a kind may live at once.
constexpr unsigned anchored_codes = 4;
constexpr std::uint8_t most_receding = 2;
constexpr std::uint8_t most_corner_spots = 3;
constexpr std::uint8_t most_wheel_effects = 6;
constexpr std::uint8_t most_scatter = 6;
constexpr std::uint8_t most_scatter_in_slot = 3;

// A code byte: its low nibble is the row of its offset table; bits 6, 5 and 4 negate x, y, z.
constexpr std::uint32_t code_row_mask = 0xF;
constexpr std::uint8_t negate_x = 0x40;
constexpr std::uint8_t negate_y = 0x20;
constexpr std::uint8_t negate_z = 0x10;
constexpr unsigned code_shift = 24;  // the code travels in the top byte of its argument
constexpr std::uint32_t offset_size = 12;

constexpr std::uint8_t effect_draw_flags = ModelRenderEntry::holds_matrix | ModelRenderEntry::sorted_apart;

// Offsets of the wheel kinds: the drop of the fixed and backward kinds, the backward kind's
// shift of the front slots, the scatter kinds' shift of z; the backward kind's drift a frame.
constexpr double wheel_drop = 16.0;
constexpr double backward_front_shift = 20.0;
constexpr double scatter_z_shift = 2.0;
constexpr double backward_drift = 3.5;
// The scatter kinds' random spread (the range of each draw and its centre) and drift a frame.
constexpr std::int32_t scatter_x_range = 1800;
constexpr double scatter_x_centre = 9.0;
constexpr std::int32_t scatter_z_range = 1000;
constexpr double scatter_z_centre = 5.0;
constexpr double scatter_drift_divisor = 4.5;
constexpr double scatter_drift_back = 10.0;
// The receding kind recedes by the engine value from this age on.
constexpr std::int32_t receding_delay = 5;
constexpr double receding_divisor = 8.5;

// The corner, wheel and slot bits of a request word.
constexpr unsigned corner_shift = 8;
constexpr unsigned backward_shift = 20;
constexpr unsigned wheel_shift = 16;
constexpr unsigned scatter_h_shift = 4;
constexpr std::uint32_t four_bits = 0xF;

float negated(float value, std::uint8_t code, std::uint8_t bit) { return (code & bit) != 0 ? 0.0f - value : value; }

void add(const Field<std::uint8_t>& count, int step) { count.set(static_cast<std::uint8_t>(count.get() + step)); }

void copy_matrix(std::uint8_t* rdram, std::uint32_t from, std::uint32_t to) {
    for (std::uint32_t offset = 0; offset < matrix_size; offset += 4) {
        store(rdram, to + offset, load<std::uint32_t>(rdram, from + offset));
    }
}

// The effect root and its car; a root's callback first makes the car the current parent.
struct Root {
    CarModelObject object;
    EffectRootState state;
    CarObject car;
};
Root root_of(std::uint8_t* rdram, std::uint32_t root_address) {
    const CarModelObject object{rdram, root_address};
    return {object, {rdram, object.step_state_address()}, {rdram, object.parent()}};
}

// The effect whose callback runs, with its root and car. An effect's callback makes its root and
// then its car the current parent.
struct Effect {
    CarModelObject object;
    EffectState state;
    Root root;
};
Effect enter_effect(std::uint8_t* rdram) {
    const CarModelObject object{rdram, current_object_u32_800DB5D0.get(rdram)};
    const Effect effect{object, {rdram, object.step_state_address()}, root_of(rdram, object.parent())};
    current_parent_u32_800DB5D4.set(rdram, effect.root.car.address());
    return effect;
}

void end(const GameObject& object) { object.set_callback(address::kill_current_object); }

// The start of an effect's step: one whose animation has played out gives back its count (or
// its slot) and ends, but is still placed and drawn this frame.
template <typename GiveBack>
Effect enter_step(std::uint8_t* rdram, GiveBack give_back) {
    const Effect effect = enter_effect(rdram);
    if ((effect.object.animation_flags().get() & sprite_animation::played_out) != 0) {
        give_back(effect);
        end(effect.object);
    }
    return effect;
}

void draw(std::uint8_t* rdram, vantor::RegisterContext* ctx, const Effect& effect) {
    car_maths::draw_car_model(rdram, ctx, effect_draw_mask_u16_801653C0.get(rdram) != 0,
                              effect.root.car.car_number().get());
}

void create_effect(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t start, std::uint32_t id) {
    call(rdram, ctx, address::create_game_object, start, id, 1u);
}

void place(std::uint8_t* rdram, vantor::RegisterContext* ctx, const Effect& effect, car_maths::PointF32 offset) {
    call(rdram, ctx, address::place_at_local_offset, effect.object.address(), effect.root.car.address(), offset.x,
         offset.y, offset.z);
}
// Placed again at the offset it keeps (rounded to single).
void place_at_offset(std::uint8_t* rdram, vantor::RegisterContext* ctx, const Effect& effect) {
    place(rdram, ctx, effect,
          {static_cast<float>(effect.state.offset_x().get()), static_cast<float>(effect.state.offset_y().get()),
           static_cast<float>(effect.state.offset_z().get())});
}

void init_sprite(std::uint8_t* rdram, vantor::RegisterContext* ctx, const Effect& effect, std::uint32_t index,
                 car_maths::PointF32 offset, std::uint32_t matrix) {
    call(rdram, ctx, address::init_effect_sprite, effect.state.address(), index, static_cast<double>(offset.x),
         static_cast<double>(offset.y), static_cast<double>(offset.z), matrix);
}

void copy_point(const WorldPoint& to, const WorldPoint& from) {
    to.x().set(from.x().get());
    to.y().set(from.y().get());
    to.z().set(from.z().get());
}

CarRecord car_record(std::uint8_t* rdram, vantor::RegisterContext* ctx, const CarObject& car) {
    return {rdram, call(rdram, ctx, address::get_car_record, static_cast<std::uint32_t>(car.car_number().get()))};
}

// The lowest set bit of the low `bits` bits, or `bits` when none is set.
unsigned lowest_bit(std::uint32_t word, unsigned bits) {
    const std::uint32_t low = word & ((1u << bits) - 1);
    return low == 0 ? bits : static_cast<unsigned>(std::countr_zero(low));
}

// Takes the lowest pending bit of slots 0..3 and marks it active; false when none is pending.
bool take_pending(const Field<std::uint8_t>& pending, const Field<std::uint8_t>& active, unsigned& slot) {
    slot = lowest_bit(pending.get(), 4);
    if (slot == 4) {
        return false;
    }
    pending.set(static_cast<std::uint8_t>(pending.get() & ~(1u << slot)));
    active.set(static_cast<std::uint8_t>(active.get() | (1u << slot)));
    return true;
}
// The effect takes the lowest pending slot and holds it; without one it ends.
bool hold_pending_slot(const Effect& effect, const Field<std::uint8_t>& pending, const Field<std::uint8_t>& active,
                       unsigned& slot) {
    if (!take_pending(pending, active, slot)) {
        end(effect.object);
        return false;
    }
    effect.state.slot().set(static_cast<std::uint16_t>(slot));
    return true;
}
void toggle(const Field<std::uint8_t>& bits, unsigned slot) {
    bits.set(static_cast<std::uint8_t>(bits.get() ^ (1u << slot)));
}

// The offset of a wheel code's slot: the slot's wheel (front or rear) of the code's row of the
// wheel offsets, x negated by the code, y dropped and then negated; z as the table holds it.
struct WheelOffset {
    std::uint8_t code;
    float x, y, z;
};
WheelOffset wheel_offset(std::uint8_t* rdram, const Root& root, unsigned slot, double drop) {
    const auto code = load<std::uint8_t>(rdram, root.state.wheel_codes().get() + slot);
    const car_maths::PointF32 base = car_maths::load_point(
        rdram, wheel_offsets_80092DF0 + wheel_offset_row_size * (code & code_row_mask) + offset_size * (slot / 2));
    return {code, negated(base.x, code, negate_x),
            negated(static_cast<float>(static_cast<double>(base.y) - drop), code, negate_y), base.z};
}

// The corner kinds' start: on a corner of the car's outline, turned with the car.
void start_at_corner(std::uint8_t* rdram, vantor::RegisterContext* ctx, const Effect& effect, unsigned corner,
                     std::uint32_t index, std::uint32_t step) {
    copy_point(effect.object.position(), car_record(rdram, ctx, effect.root.car).outline_corner(corner));
    init_sprite(rdram, ctx, effect, index, {0.0f, 0.0f, 0.0f}, effect.root.car.matrix_address());
    effect.object.set_callback(step);
}

// The anchored and receding kinds' start: the offset of a code from the kind's table, placed
// relative to the car.
car_maths::PointF32 start_at_code(std::uint8_t* rdram, vantor::RegisterContext* ctx, const Effect& effect,
                                  std::uint8_t code, std::uint32_t table) {
    effect.state.offset_table().set(table);
    const StackFrame frame{ctx, 0x18 + offset_size};
    const std::uint32_t out = frame.address(0x18);
    call(rdram, ctx, address::lookup_effect_offset, effect.state.address(),
         static_cast<std::uint32_t>(code) << code_shift, out, out + 4, out + 8);
    const car_maths::PointF32 offset = car_maths::load_point(rdram, out);
    place(rdram, ctx, effect, offset);
    return offset;
}

}  // namespace

// Start of a car's effect root: the car model's effect lists and no effect alive.
GAME_FUNCTION(start_car_effects) {
    (void)ctx;
    const Root root = root_of(rdram, current_object_u32_800DB5D0.get(rdram));
    current_parent_u32_800DB5D4.set(rdram, root.car.address());
    root.object.car_number().set(root.car.car_number().get());
    const std::uint32_t model =
        load<std::uint8_t>(rdram, model_indices_80093780 + static_cast<std::uint32_t>(root.car.model_set().get()));
    root.state.anchored_codes().set(anchored_codes_80094E18 + anchored_codes * model);
    root.state.receding_code().set(receding_codes_80094E30 + model);
    root.state.wheel_codes().set(wheel_codes_80094E38 + CarRecord::wheels * model);
    root.state.model_index().set(static_cast<std::uint16_t>(model));
    for (std::uint32_t offset = EffectRootState::counters_offset; offset < EffectRootState::counters_end; ++offset) {
        store<std::uint8_t>(rdram, root.state.address() + offset, 0);
    }
    root.object.set_callback(address::step_car_effects);
}

// The effect root's frame: takes and clears the car's requests, sets the effects' draw mask,
// rebuilds the effects' matrix and creates the effects asked for, each kind within its cap
// (the effects' starts, later in the frame, take their slots and count themselves in).
GAME_FUNCTION(step_car_effects) {
    const Root root = root_of(rdram, current_object_u32_800DB5D0.get(rdram));
    current_parent_u32_800DB5D4.set(rdram, root.car.address());
    const EffectRootState& state = root.state;
    const std::uint32_t w = root.car.effect_requests().get();
    root.car.effect_requests().set(0);
    state.engine_value().set(root.car.secondary_engine_value().get());
    if ((w & effect_request::end_effects) != 0) {
        end(root.object);
        return;
    }
    effect_draw_mask_u16_801653C0.set(rdram, (w & effect_request::car_draw_mask) != 0 ? 1 : 0);
    {
        const StackFrame frame{ctx, 0x18 + 2 * matrix_size};
        using car_maths::Axis;
        const std::uint32_t pitch =
            car_maths::rotation(rdram, ctx, frame.address(0x18), root.car.effect_pitch().get(), Axis::x);
        const std::uint32_t yaw =
            car_maths::rotation(rdram, ctx, frame.address(0x18 + matrix_size), root.car.effect_yaw().get(), Axis::y);
        car_maths::concat(rdram, ctx, pitch, yaw, state.matrix_address());
    }

    if ((w & effect_request::anchored) != 0 && state.anchored_alive().get() == 0) {
        for (unsigned k = 0; k < anchored_codes; ++k) {
            if (load<std::int8_t>(rdram, state.anchored_codes().get() + k) >= 0) {
                create_effect(rdram, ctx, address::start_anchored_effect, effect_id::anchored);
            }
        }
    }
    if ((w & effect_request::receding) != 0 && state.receding_alive().get() < most_receding) {
        create_effect(rdram, ctx, address::start_receding_effect, effect_id::receding);
    }

    const auto corners = static_cast<std::uint8_t>((w >> corner_shift) & four_bits);
    state.corner_follows_pending().set(corners);
    state.corner_spots_pending().set(corners);
    unsigned count = 0;
    double threshold = corner_follow_threshold_f64_800AD4D0.get(rdram);
    for (unsigned i = 0; i < 4; ++i) {
        if ((state.corner_spots_pending().get() & (1u << i)) == 0) {
            continue;
        }
        ++count;
        if (static_cast<double>(state.engine_value().get()) > threshold) {
            if ((state.corner_follows_active().get() & (1u << i)) != 0) {
                state.corner_follows_pending().set(
                    static_cast<std::uint8_t>(state.corner_follows_pending().get() & ~(1u << i)));
            } else {
                create_effect(rdram, ctx, address::start_corner_follow_effect, effect_id::corner);
                threshold = corner_follow_next_threshold_f64_800AD4D8.get(rdram);
            }
        }
    }
    for (unsigned j = 0; j < count; ++j) {
        if (state.corner_spots_alive().get() + j < most_corner_spots) {
            create_effect(rdram, ctx, address::start_corner_spot_effect, effect_id::corner);
        }
    }

    state.backward_pending().set(static_cast<std::uint8_t>((w >> backward_shift) & four_bits));
    for (unsigned i = 0; i < 4; ++i) {
        if ((state.backward_pending().get() & (1u << i)) == 0) {
            continue;
        }
        if ((state.backward_active().get() & (1u << i)) != 0) {
            state.backward_pending().set(static_cast<std::uint8_t>(state.backward_pending().get() & ~(1u << i)));
        } else {
            create_effect(rdram, ctx, address::start_backward_effect, effect_id::wheel);
        }
    }

    if ((w & effect_request::wheels) != 0) {
        state.wheel_requests().set(w);
        const auto wanted = static_cast<unsigned>(std::popcount(w & effect_request::wheels));
        for (unsigned j = 0; j < wanted; ++j) {
            if (state.wheel_effects_alive().get() + j < most_wheel_effects) {
                create_effect(rdram, ctx, address::start_fixed_wheel_effect, effect_id::wheel);
            }
        }
    }

    // Scatter G and H share one count; an H slot that G asked for in the same word is dropped.
    const auto create_scatter = [&](std::uint32_t slots, std::uint32_t start, std::uint32_t id) {
        const auto wanted = static_cast<unsigned>(std::popcount(slots & four_bits));
        for (unsigned j = 0; j < wanted; ++j) {
            if (state.scatter_alive().get() + j < most_scatter) {
                create_effect(rdram, ctx, start, id);
            }
        }
    };
    if ((w & effect_request::scatter_g) != 0) {
        state.scatter_g_requests().set(w);
        create_scatter(w, address::start_scatter_effect_g, effect_id::scatter_g);
    } else {
        state.scatter_g_requests().set(0);
    }
    if ((w & effect_request::scatter_h) != 0) {
        const std::uint32_t slots = (w >> scatter_h_shift) & ~state.scatter_g_requests().get();
        state.scatter_h_slots().set(slots);
        create_scatter(slots, address::start_scatter_effect_h, effect_id::scatter_h);
    }
}

// Start of an anchored effect: the next of the model's anchored codes, placed at its offset on
// the car and turned by the car's effect angles.
GAME_FUNCTION(start_anchored_effect) {
    const Effect effect = enter_effect(rdram);
    const EffectRootState& root = effect.root.state;
    const auto code = load<std::uint8_t>(rdram, root.anchored_codes().get() + root.anchored_alive().get());
    add(root.anchored_alive(), 1);
    const car_maths::PointF32 offset = start_at_code(rdram, ctx, effect, code, anchored_offsets_80094D70);
    const CarObject& car = effect.root.car;
    const StackFrame frame{ctx, 0x18 + 3 * matrix_size};
    const auto matrix = [&](std::uint32_t k) { return frame.address(0x18 + k * matrix_size); };
    using car_maths::Axis;
    const std::uint32_t pitch = car_maths::rotation(rdram, ctx, matrix(0), car.effect_pitch().get(), Axis::x);
    const std::uint32_t yaw = car_maths::rotation(rdram, ctx, matrix(1), -car.effect_yaw().get(), Axis::y);
    init_sprite(rdram, ctx, effect, display::anchored, offset, car_maths::concat(rdram, ctx, pitch, yaw, matrix(2)));
    effect.object.set_callback(address::step_anchored_effect);
}

// An anchored effect's frame: at its offset on the car, turned with the root's matrix.
GAME_FUNCTION(step_anchored_effect) {
    const Effect effect = enter_step(rdram, [](const Effect& e) { add(e.root.state.anchored_alive(), -1); });
    place_at_offset(rdram, ctx, effect);
    copy_matrix(rdram, effect.root.state.matrix_address(), effect.object.matrix_address());
    draw(rdram, ctx, effect);
}

// Start of a receding effect: at the model's receding offset on the car.
GAME_FUNCTION(start_receding_effect) {
    const Effect effect = enter_effect(rdram);
    const EffectRootState& root = effect.root.state;
    const auto code = load<std::uint8_t>(rdram, root.receding_code().get());
    add(root.receding_alive(), 1);
    const car_maths::PointF32 offset = start_at_code(rdram, ctx, effect, code, receding_offsets_80094DD0);
    // The step replaces the matrix before the first draw.
    init_sprite(rdram, ctx, effect, display::receding, offset, effect.root.car.matrix_address());
    effect.object.set_callback(address::step_receding_effect);
}

// A receding effect's frame: after a few frames it falls back along the car by the engine value,
// turned with the car.
GAME_FUNCTION(step_receding_effect) {
    const Effect effect = enter_step(rdram, [](const Effect& e) { add(e.root.state.receding_alive(), -1); });
    effect.object.set_wait(effect.object.wait() + 1);
    if (effect.object.wait() >= receding_delay) {
        effect.state.offset_z().set(effect.state.offset_z().get() -
                                    static_cast<double>(effect.root.state.engine_value().get()) / receding_divisor);
    }
    place_at_offset(rdram, ctx, effect);
    copy_matrix(rdram, effect.root.car.matrix_address(), effect.object.matrix_address());
    draw(rdram, ctx, effect);
}

// Start of a corner spot: left at the next pending corner of the car's outline, while fewer than
// three are alive.
GAME_FUNCTION(start_corner_spot_effect) {
    const Effect effect = enter_effect(rdram);
    const EffectRootState& root = effect.root.state;
    const std::uint8_t pending = root.corner_spots_pending().get();
    const unsigned corner = lowest_bit(pending, 8);
    if (corner < 8) {
        root.corner_spots_pending().set(static_cast<std::uint8_t>(pending & ~(1u << corner)));
    }
    if (corner == 4 || root.corner_spots_alive().get() >= most_corner_spots) {
        end(effect.object);
        return;
    }
    add(root.corner_spots_alive(), 1);
    start_at_corner(rdram, ctx, effect, corner, display::corner_spot, address::step_corner_spot_effect);
}

// A corner spot's frame: it stays where it started.
GAME_FUNCTION(step_corner_spot_effect) {
    const Effect effect = enter_step(rdram, [](const Effect& e) { add(e.root.state.corner_spots_alive(), -1); });
    draw(rdram, ctx, effect);
}

// Start of a corner follow: on the next pending corner of the car's outline, which it holds.
GAME_FUNCTION(start_corner_follow_effect) {
    const Effect effect = enter_effect(rdram);
    const EffectRootState& root = effect.root.state;
    unsigned corner = 0;
    if (!hold_pending_slot(effect, root.corner_follows_pending(), root.corner_follows_active(), corner)) {
        return;
    }
    start_at_corner(rdram, ctx, effect, corner, display::corner_follow, address::step_corner_follow_effect);
}

// A corner follow's frame: on its corner, turned with the car.
GAME_FUNCTION(step_corner_follow_effect) {
    const Effect effect =
        enter_step(rdram, [](const Effect& e) { toggle(e.root.state.corner_follows_active(), e.state.slot().get()); });
    copy_point(effect.object.position(),
               car_record(rdram, ctx, effect.root.car).outline_corner(effect.state.slot().get()));
    copy_matrix(rdram, effect.root.car.matrix_address(), effect.object.matrix_address());
    draw(rdram, ctx, effect);
}

// Start of a fixed-wheel effect: at the highest wheel slot asked for, while fewer than six are
// alive.
GAME_FUNCTION(start_fixed_wheel_effect) {
    const Effect effect = enter_effect(rdram);
    const EffectRootState& root = effect.root.state;
    const std::uint32_t requests = root.wheel_requests().get();
    const std::uint32_t slots = (requests >> wheel_shift) & four_bits;
    if (slots == 0) {
        end(effect.object);
        return;
    }
    const auto slot = static_cast<unsigned>(std::bit_width(slots) - 1);
    root.wheel_requests().set(requests & ~(1u << (wheel_shift + slot)));
    if (root.wheel_effects_alive().get() >= most_wheel_effects) {
        end(effect.object);
        return;
    }
    add(root.wheel_effects_alive(), 1);
    const WheelOffset offset = wheel_offset(rdram, effect.root, slot, wheel_drop);
    place(rdram, ctx, effect, {offset.x, offset.y, negated(offset.z, offset.code, negate_z)});
    init_sprite(rdram, ctx, effect, display::fixed_wheel, {0.0f, 0.0f, 0.0f}, root.matrix_address());
    effect.object.set_callback(address::step_fixed_wheel_effect);
}

// A fixed-wheel effect's frame: where it started, turned with the root's matrix.
GAME_FUNCTION(step_fixed_wheel_effect) {
    const Effect effect = enter_step(rdram, [](const Effect& e) { add(e.root.state.wheel_effects_alive(), -1); });
    copy_matrix(rdram, effect.root.state.matrix_address(), effect.object.matrix_address());
    draw(rdram, ctx, effect);
}

// Start of a backward effect: at the next pending wheel slot, which it holds, behind the wheel.
GAME_FUNCTION(start_backward_effect) {
    const Effect effect = enter_effect(rdram);
    const EffectRootState& root = effect.root.state;
    unsigned slot = 0;
    if (!hold_pending_slot(effect, root.backward_pending(), root.backward_active(), slot)) {
        return;
    }
    const WheelOffset wheel = wheel_offset(rdram, effect.root, slot, wheel_drop);
    const double shift = slot < 2 ? backward_front_shift : backward_rear_shift_f64_800AD4E0.get(rdram);
    const car_maths::PointF32 offset{
        wheel.x, wheel.y, static_cast<float>(static_cast<double>(negated(wheel.z, wheel.code, negate_z)) - shift)};
    const CarObject& car = effect.root.car;
    copy_point(effect.state.start_position(), car.position());
    place(rdram, ctx, effect, offset);
    init_sprite(rdram, ctx, effect, display::backward, offset, root.matrix_address());
    effect.object.set_callback(address::step_backward_effect);
}

// A backward effect's frame: it drifts backward along the car.
GAME_FUNCTION(step_backward_effect) {
    const Effect effect =
        enter_step(rdram, [](const Effect& e) { toggle(e.root.state.backward_active(), e.state.slot().get()); });
    effect.state.offset_z().set(effect.state.offset_z().get() - backward_drift);
    place_at_offset(rdram, ctx, effect);
    draw(rdram, ctx, effect);
}

// Start of a scatter G effect (from the wheel slots of the request word).
GAME_FUNCTION(start_scatter_effect_g) {
    const EffectRootState root =
        root_of(rdram, GameObject{rdram, current_object_u32_800DB5D0.get(rdram)}.parent()).state;
    call(rdram, ctx, address::start_scatter_effect, display::scatter_g, root.scatter_g_requests().address());
}

// Start of a scatter H effect (from the slots that scatter G left).
GAME_FUNCTION(start_scatter_effect_h) {
    const EffectRootState root =
        root_of(rdram, GameObject{rdram, current_object_u32_800DB5D0.get(rdram)}.parent()).state;
    call(rdram, ctx, address::start_scatter_effect, display::scatter_h, root.scatter_h_slots().address());
}

// A scatter effect's start: at the highest wheel slot of a slot word, within the shared cap and
// three a slot, thrown at a random spread around the wheel and left in the world where the car
// is now.
GAME_FUNCTION(start_scatter_effect) {
    const auto [index, slots_address] = arguments<std::uint32_t, std::uint32_t>(rdram, ctx);
    const Effect effect = enter_effect(rdram);
    const EffectRootState& root = effect.root.state;
    const std::uint32_t slots = load<std::uint32_t>(rdram, slots_address);
    if ((slots & four_bits) == 0) {
        end(effect.object);
        return;
    }
    const auto slot = static_cast<unsigned>(std::bit_width(slots & four_bits) - 1);
    store<std::uint32_t>(rdram, slots_address, slots & ~(1u << slot));
    if (root.scatter_alive().get() >= most_scatter || root.scatter_alive_in_slot(slot).get() >= most_scatter_in_slot) {
        end(effect.object);
        return;
    }
    effect.state.slot().set(static_cast<std::uint16_t>(slot));
    add(root.scatter_alive_in_slot(slot), 1);
    add(root.scatter_alive(), 1);
    const WheelOffset wheel = wheel_offset(rdram, effect.root, slot, scatter_y_shift_f64_800AD4E8.get(rdram));
    const float z = negated(static_cast<float>(static_cast<double>(wheel.z) - scatter_z_shift), wheel.code, negate_z);
    const auto spread = [&](std::int32_t range) {
        return static_cast<double>(static_cast<float>(
            vantor::rem_s32(static_cast<std::int32_t>(call(rdram, ctx, address::next_random)), range)));
    };
    const auto x =
        static_cast<float>(static_cast<double>(wheel.x) +
                           spread(scatter_x_range) * scatter_x_spread_f64_800AD4F0.get(rdram) - scatter_x_centre);
    const car_maths::PointF32 offset{
        x, wheel.y,
        static_cast<float>(static_cast<double>(z) + spread(scatter_z_range) * scatter_z_spread_f64_800AD4F8.get(rdram) -
                           scatter_z_centre)};
    copy_point(effect.state.start_position(), effect.root.car.position());
    place(rdram, ctx, effect, offset);
    init_sprite(rdram, ctx, effect, index, offset, root.matrix_address());
    effect.object.set_callback(address::step_scatter_effect);
}

// A scatter effect's frame: it rises faster with age and drifts back by the engine value,
// turning with the car about the place where the car was when it started.
GAME_FUNCTION(step_scatter_effect) {
    const Effect effect = enter_step(rdram, [](const Effect& e) {
        add(e.root.state.scatter_alive(), -1);
        add(e.root.state.scatter_alive_in_slot(e.state.slot().get()), -1);
    });
    const EffectState& state = effect.state;
    effect.object.set_wait(effect.object.wait() + 1);
    state.offset_y().set(state.offset_y().get() +
                         static_cast<double>(effect.object.wait()) * scatter_rise_f64_800AD500.get(rdram));
    state.offset_z().set(
        state.offset_z().get() +
        (static_cast<double>(effect.root.state.engine_value().get()) / scatter_drift_divisor - scatter_drift_back));
    const car_maths::PointF32 turned = car_maths::transform_point(
        rdram, ctx, effect.root.car.matrix_address(),
        {static_cast<float>(state.offset_x().get()), static_cast<float>(state.offset_y().get()),
         static_cast<float>(state.offset_z().get())});
    const WorldPoint start = state.start_position();
    effect.object.position().x().set(static_cast<double>(turned.x) + start.x().get());
    effect.object.position().y().set(static_cast<double>(turned.y) + start.y().get());
    effect.object.position().z().set(static_cast<double>(turned.z) + start.z().get());
    draw(rdram, ctx, effect);
}

// Places an object at an offset in a reference object's frame.
GAME_FUNCTION(place_at_local_offset) {
    const auto [object_address, reference_address, x, y, z] =
        arguments<std::uint32_t, std::uint32_t, float, float, float>(rdram, ctx);
    const GameObject object{rdram, object_address};
    const GameObject reference{rdram, reference_address};
    const car_maths::PointF32 turned = car_maths::transform_point(rdram, ctx, reference.matrix_address(), {x, y, z});
    object.position().x().set(static_cast<double>(turned.x) + reference.position().x().get());
    object.position().y().set(static_cast<double>(turned.y) + reference.position().y().get());
    object.position().z().set(static_cast<double>(turned.z) + reference.position().z().get());
}

// Sets a new effect's sprite up: its offset, the car's number, the effects' model set with the
// kind's display index, its age and a copy of a matrix.
GAME_FUNCTION(init_effect_sprite) {
    const auto [state_address, index, x, y, z, matrix] =
        arguments<std::uint32_t, std::uint32_t, double, double, double, std::uint32_t>(rdram, ctx);
    const EffectState state{rdram, state_address};
    state.offset_x().set(x);
    state.offset_y().set(y);
    state.offset_z().set(z);
    const CarModelObject object{rdram, current_object_u32_800DB5D0.get(rdram)};
    object.car_number().set(CarObject{rdram, current_parent_u32_800DB5D4.get(rdram)}.car_number().get());
    object.scale().set(1.0f);
    object.model_set().set(effect_model_set);
    object.set_wait(0);
    copy_matrix(rdram, matrix, object.matrix_address());
    object.lights().set(0);
    object.draw_flags().set(effect_draw_flags);
    object.display_index().set(static_cast<std::uint16_t>(index));
    object.animation_flags().set(object.animation_flags().get() | sprite_animation::reload);
}

// Looks a code's offset up in the effect's table: the code's row, each axis negated by its bit.
GAME_FUNCTION(lookup_effect_offset) {
    const auto [state_address, code_word, x, y, z] =
        arguments<std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t>(rdram, ctx);
    const auto code = static_cast<std::uint8_t>(code_word >> code_shift);
    const car_maths::PointF32 entry = car_maths::load_point(
        rdram, EffectState{rdram, state_address}.offset_table().get() + offset_size * (code & code_row_mask));
    store(rdram, x, negated(entry.x, code, negate_x));
    store(rdram, y, negated(entry.y, code, negate_y));
    store(rdram, z, negated(entry.z, code, negate_z));
}
