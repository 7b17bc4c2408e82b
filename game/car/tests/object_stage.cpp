/*
 * Runs the game's own object pool, creation and per-frame runner on the emulated memory, so that
 * tests can make objects and watch them live. The constructor plants the name strings, boots the
 * pool and replaces sprite animation with a frame counter. Creation and the counter both depend on
 * the global current object: one reads it as the parent, the other as the object to animate.
 */
#include "object_stage.h"

#include <cstring>

#include "game/addresses.h"
#include "game/boot.h"
#include "game/car.h"

namespace car_test {

using namespace game;

ObjectStage::ObjectStage() {
    rdram.write_string(head_name_text_800AA350, "head");
    rdram.write_string(tail_name_text_800AA35C, "tail");
    rdram.write_string(object_name_format_800AA38C, "%X");
    boot_objects();
    fakes.bind(address::update_sprite_animation, "update_sprite_animation",
               [this](std::uint8_t* memory, vantor::RegisterContext*) {
                   const CarModelObject object{memory, current_object_u32_800DB5D0.get(memory)};
                   const std::uint8_t flags = object.animation_flags().get();
                   // A new address starts at 0. The count stays with the address until a reload
                   // resets it.
                   int& played = animation_played_[object.address()];
                   // Reload wins over playing and uses up its call, so with 3 frames the third
                   // call after it marks the end.
                   if ((flags & sprite_animation::reload) != 0) {
                       object.animation_flags().set(flags & ~(sprite_animation::reload | sprite_animation::played_out));
                       played = 0;
                   } else if ((flags & sprite_animation::played_out) == 0 && ++played >= animation_frames) {
                       object.animation_flags().set(flags | sprite_animation::played_out);
                   }
               });
}

void ObjectStage::boot_objects() {
    // Clearing must come before the pool is set up, or it would wipe the fresh pool.
    std::memset(rdram.base() + (boot_cleared_800C6D20 - testsupport::kseg0_base), 0,
                boot_cleared_end_801A2520 - boot_cleared_800C6D20);
    call(address::init_object_pool);
}

GameObject ObjectStage::create(std::uint32_t callback, std::uint32_t id, std::uint32_t parent) {
    const std::uint32_t kept = current_object_u32_800DB5D0.get(rdram.base());
    current_object_u32_800DB5D0.set(rdram.base(), parent);
    const GameObject object{rdram.base(), call(address::create_game_object, {callback, id, parent != 0 ? 1u : 0u})};
    current_object_u32_800DB5D0.set(rdram.base(), kept);
    return object;
}

void ObjectStage::frame() { call(address::run_objects); }

std::vector<CarModelObject> ObjectStage::live(std::uint32_t low, std::uint32_t high) {
    std::vector<CarModelObject> objects;
    // The head only supplies the first link, so an empty list gives an empty result.
    for (std::uint32_t record = GameObject{rdram.base(), list_head_800DB5D8}.next(); record != GameObject::none;
         record = GameObject{rdram.base(), record}.next()) {
        const CarModelObject object{rdram.base(), record};
        if (object.id() >= low && object.id() <= high) {
            objects.push_back(object);
        }
    }
    return objects;
}

}  // namespace car_test
