#include "front_end_fixture.h"

#include <cstdio>

#include "game/objects.h"

namespace front_end_test {

namespace {

#define GAME_FUNCTION_ENTRY(address, size, name) Listed{address, name},
constexpr Listed listed_functions[] = {
#include "game/overlay_section.inc"
};

// The sprite descriptors of the overlay's data that these screens set their sprites up from.
struct Descriptor {
    std::uint32_t address;
    float x;
};

std::vector<Descriptor> descriptors() {
    std::vector<Descriptor> out = {
        {0x801C0CB8, frame_x},   {0x801C0CCC, frame_x},   {0x801C0CE0, 200.0f},    {0x801C0CF4, 220.0f},
        {0x801C19CC, 60.0f},     {0x801C19E0, 60.0f},     {0x801C19F4, 60.0f},     {0x801C1A08, 60.0f},
        {0x801C0630, picture_x}, {0x801C0644, picture_x}, {0x801C0658, picture_x},
    };
    // Main menu labels and panels, main menu transition pictures, two-item page items.
    for (std::uint32_t n = 0; n < 10; ++n) {
        out.push_back({0x801C06D0 + 0x14 * n, item_x(n % 5)});
    }
    for (std::uint32_t n = 0; n < 4; ++n) {
        out.push_back({0x801C0680 + 0x14 * n, picture_x});
    }
    for (const std::uint32_t address : {0x801C05B8u, 0x801C05CCu, 0x801C05E0u, 0x801C0608u, 0x801C061Cu}) {
        out.push_back({address, item_x((address - 0x801C05B8u) / 0x14)});
    }
    return out;
}

// The two-item pages' name formats.
constexpr std::uint32_t name_formats[] = {0x801C9B10, 0x801C9B1C, 0x801C9B28, 0x801C9B34, 0x801C9B40,
                                          0x801C9B4C, 0x801C9B58, 0x801C9B68, 0x801C9B74, 0x801C9B84,
                                          0x801C9B90, 0x801C9BA0, 0x801C9BA8, 0x801C9BB4, 0x801C9BC0};

}  // namespace

std::span<const Listed> overlay_functions() { return listed_functions; }

void write_rom_data(testsupport::ScreenFakes& fakes) {
    testsupport::Rdram& rdram = fakes.rdram();
    for (const Descriptor& descriptor : descriptors()) {
        fakes.write_sprite_descriptor(descriptor.address, {.x = descriptor.x, .y = 120.0f});
    }
    fakes.write_halfwords(game::transition_pictures_801C03A0, transition_list);
    rdram.write_f64(0x801C9D40, second_frame_rest_x);
    fakes.write_sprite_image(0x801C8F1C, {.width = 320, .height = 240});
    for (std::uint32_t i = 0; i < std::size(name_formats); ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "N%u", i);
        rdram.write_string(name_formats[i], name);
    }
}

FrontEndTest::FrontEndTest() {
    for (const Listed& listed : overlay_functions()) {
        rig.bind(listed.address, listed.function);
    }
    write_rom_data(rig.fakes);
}

void FrontEndTest::run_as(std::uint32_t object, vantor::GameFunction* function) {
    game::current_object_u32_800DB5D0.set(rdram.base(), object);
    call(function);
}

std::uint32_t FrontEndTest::resting_page(double x, std::uint32_t step) {
    const std::uint32_t object = enter(step);
    const game::PageScroller page = scroller(object);
    page.set_x(x);
    page.set_target(x);
    page.set_page_alpha(255);
    return object;
}

double FrontEndTest::last_drawn_x(std::uint32_t id) const {
    const auto draws = rig.fakes.draws_of(id);
    return draws.empty() ? -1.0e9 : draws.back().x;
}

}  // namespace front_end_test
