// A full grid of eight front-end cars through the object runner: spawned by their preview
// objects, then frames of each car's frame, its parts and effects, and the car pass. Every
// callback address resolves (an unbound one ends the program, a routine the harness does not
// model fails the test); the frames give the cars' outlines, wheel points, draws and effects.
// The same grid runs on the game's own data when "VX_ROM" names the user's image.

#include "car_grid.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "game/addresses.h"
#include "game/car.h"
#include "game/race.h"
#include "vantor/games.h"

namespace {

namespace address = game::address;
namespace request = game::effect_request;
using game::CarModelObject;

// The wall probes lie beside each wheel along the car's x axis.
constexpr std::array<float, 4> probe_offsets{10.0f, -10.0f, -12.0f, 12.0f};

// Spawns in the constructor, so each test begins with cars that have already lived through their
// first frame. GoogleTest builds a new fixture per test, so requests and effects do not carry
// over.
class FrontEndGrid : public car_test::CarGrid {
protected:
    FrontEndGrid() { spawn_grid(); }

    // Gives each car a block of sixteen child ids. The mask drops the 0x0100 of the preview ids:
    // object id 0x0101 leads to 0x1010 and 0x0108 to 0x1080.
    std::uint32_t id_base(unsigned k) { return 0x1000 + ((car_object_of(k).id() * 16) & 0xFF0); }
    // A car's children that run on, by child number.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> children(unsigned k) {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> found;
        // Child numbers 1 to 9 are looked up in the car's own block; an id from the next car's
        // block would fail the parent check below.
        for (const CarModelObject& child : live(id_base(k) + 1, id_base(k) + 9)) {
            EXPECT_EQ(child.parent(), car_object_of(k).address());
            // A child that has ended may still be listed with the kill callback, so it is left out
            // of the result.
            if (child.callback() != address::kill_current_object) {
                found.emplace_back(child.id() - id_base(k), child.callback());
            }
        }
        return found;
    }
    // Effects of all cars share one id range, so the owner is found through two parent links: from
    // the effect to the car's child that holds it, and from there to the car.
    std::size_t effects_of(unsigned k) {
        std::size_t count = 0;
        for (const CarModelObject& effect : live(0x1802, 0x1807)) {
            if (game::GameObject{rdram.base(), effect.parent()}.parent() == car_object_of(k).address() &&
                effect.callback() != address::kill_current_object) {
                ++count;
            }
        }
        return count;
    }
};

TEST_F(FrontEndGrid, each_preview_car_spawns_with_its_children_running_their_steps) {
    for (unsigned k = 0; k < cars; ++k) {
        EXPECT_EQ(car_object_of(k).callback(), address::player_car_frame) << k;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> expected{{1, address::step_body_part},
                                                                      {2, address::step_front_wheel_part},
                                                                      {3, address::step_front_wheel_part},
                                                                      {4, address::step_rear_wheel_part},
                                                                      {5, address::step_rear_wheel_part}};
        // Holds for car indices 1, 4 and 7, whose model number is 2.
        if (has_extra_part(model_number(k))) {
            expected.emplace_back(6, address::step_extra_part);
        }
        // Child numbers are fixed: without an extra part, number 6 is simply missing and the
        // ground part is still 7.
        expected.emplace_back(7, address::step_ground_part);
        expected.emplace_back(8, address::step_car_effects);
        if (k < 4) {
            expected.emplace_back(9, address::car_rumble_step);  // the four human ports
        }
        // Comparing vectors checks the order too, so the expected entries must stay sorted by
        // child number.
        EXPECT_EQ(children(k), expected) << "car " << k + 1;
        // Records are looked up by the one-based car number, objects by the zero-based index.
        const game::CarRecord car = car_record(k + 1);
        EXPECT_EQ(car.model_index().get(), model_index(k));
        // The low two bits hold 1 for the first car and 2 for the other seven.
        EXPECT_EQ(car_object_of(k).state().get() & 0x3, k == 0 ? 0x1u : 0x2u);
    }
}

TEST_F(FrontEndGrid, frames_give_each_car_its_outline_wheel_points_and_draws) {
    for (int f = 0; f < 3; ++f) {
        // Clearing before every frame leaves just the last frame's calls for the counts below.
        fakes.calls.clear();
        frame();
    }
    std::size_t parts = 0;
    for (unsigned k = 0; k < cars; ++k) {
        const game::CarObject object = car_object_of(k);
        const game::CarRecord car = car_record(k + 1);
        EXPECT_EQ(object.position().x().get(), 100.0 * k) << "standing on its start slot";
        EXPECT_EQ(object.position().z().get(), 0.0);
        const double y = object.position().y().get();
        EXPECT_TRUE(std::isfinite(y));
        for (unsigned corner = 0; corner < 4; ++corner) {
            const std::array<float, 3> local = outline_corner(model_index(k), corner);
            const game::WorldPoint point = car.outline_corner(corner);
            // At heading 0 nothing is rotated, so a world point is the local one plus the slot.
            // Car index 4 has model index 1, which puts corner 0 at x 11 + 400 = 411 and z 22.
            EXPECT_EQ(point.x().get(), local[0] + 100.0 * k) << k << " " << corner;
            EXPECT_EQ(point.z().get(), static_cast<double>(local[2])) << k << " " << corner;
        }
        for (unsigned wheel = 0; wheel < 4; ++wheel) {
            std::array<float, 3> local = wheel_offset(model_index(k), wheel >= 2);
            // The tables hold one offset per axle, and wheels 1 and 2 are on the negative x side,
            // so their x is mirrored.
            if (wheel == 1 || wheel == 2) {
                local[0] = -local[0];
            }
            const game::WorldPoint point = car.wheel_position(wheel);
            // For car index 1, wheel 1 has x -8.5 and its probe lies 10 further out: -18.5 + 100 =
            // 81.5.
            EXPECT_EQ(point.x().get(), static_cast<double>(local[0] + probe_offsets[wheel]) + 100.0 * k) << k;
            EXPECT_EQ(point.z().get(), static_cast<double>(local[2])) << k;
            // The wheel's local height enters twice, before and after the car's own height. The
            // brackets fix the order of the additions, since the comparison is exact and another
            // order could round differently.
            EXPECT_EQ(point.y().get(), (static_cast<double>(local[1]) + y) + local[1]) << k;
        }
        EXPECT_EQ(object.state().get() & (game::car_state::outline_computed | game::car_state::wall_probes_active),
                  game::car_state::outline_computed | game::car_state::wall_probes_active);
        // Body, four wheels and ground make six, and the extra part a seventh. Three cars with
        // seven and five with six give 51 draws.
        parts += has_extra_part(model_number(k)) ? 7 : 6;
    }
    EXPECT_EQ(fakes.count("add_model_to_render_list"), parts) << "every part, once a frame";
    EXPECT_EQ(fakes.count("drop_repeated_part_draw"), 4 * cars);
    EXPECT_EQ(fakes.count("update_player_controls_and_camera"), cars);
    EXPECT_EQ(fakes.count("request_rumble"), cars) << "each front-end body rumbles its pad";
}

TEST_F(FrontEndGrid, requests_give_each_car_its_own_effects) {
    // Lets the cars run one ordinary frame before the requests are written; the frame after the
    // writes is the one that acts on them.
    frame();
    car_object_of(0).effect_requests().set(request::anchored);
    car_object_of(1).effect_requests().set(0x0300);  // two corners, spots only at rest
    car_object_of(2).effect_requests().set(0x0009);  // scatter at two wheels
    car_object_of(3).effect_requests().set(request::receding | 0x00100000);
    frame();
    // The last four cars made no request, so their zeros show that effects stay with the car that
    // asked.
    const std::array<std::size_t, cars> expected{2, 2, 2, 2, 0, 0, 0, 0};
    for (unsigned k = 0; k < cars; ++k) {
        EXPECT_EQ(effects_of(k), expected[k]) << "car " << k + 1;
    }
    // Nothing new is requested here, so eight frames are the upper limit for these effects to
    // finish.
    for (int f = 0; f < 8; ++f) {
        frame();
    }
    for (unsigned k = 0; k < cars; ++k) {
        EXPECT_EQ(effects_of(k), 0u) << "ended after their animations, car " << k + 1;
    }
}

// The game's own data: the main segment of the user's image copied to RDRAM as the game's boot
// does, over the planted tables, and the memory the boot clears cleared; the grid's start
// records, route and race choices are planted again.
class GameDataGrid : public car_test::CarGrid {
protected:
    // Returns false when the variable is unset, the file is missing or too short, or its first
    // bytes are not recognised. RDRAM is written after all these checks, so a refused image leaves
    // the planted tables intact.
    bool load_image() {
        const char* path = std::getenv("VX_ROM");
        if (path == nullptr || !std::filesystem::is_regular_file(path)) {
            return false;
        }
        std::vector<std::uint8_t> image = vantor::read_file_bytes(path);
        constexpr std::size_t segment = 0x1000;
        constexpr std::size_t segment_size = 0x100000;
        // At least 0x101000 bytes are needed; this also keeps the header reads and the copy below
        // inside the buffer.
        if (image.size() < segment + segment_size) {
            return false;
        }
        // Reorders the image in place, four bytes at a time; order[b] names the source byte for
        // position b. Each unit is copied first, as the writes would otherwise destroy bytes still
        // to be read. A tail shorter than four bytes is left alone.
        const auto swap = [&](std::array<unsigned, 4> order) {
            for (std::size_t i = 0; i + 4 <= image.size(); i += 4) {
                const std::array<std::uint8_t, 4> unit{image[i], image[i + 1], image[i + 2], image[i + 3]};
                for (unsigned b = 0; b < 4; ++b) {
                    image[i + b] = unit[order[b]];
                }
            }
        };
        if (image[0] == 0x37 && image[1] == 0x80) {
            // Bytes swapped within each pair: 37 80 40 12 becomes 80 37 12 40.
            swap({1, 0, 3, 2});
        } else if (image[0] == 0x40 && image[1] == 0x12) {
            // Little-endian words: 40 12 37 80 is reversed to 80 37 12 40.
            swap({3, 2, 1, 0});
        } else if (image[0] != 0x80 || image[1] != 0x37) {
            return false;
        }
        // The copy covers 0x80000400 up to 0x80100400, which takes in the model tables and the
        // start-table pointer but not the grid's own memory at 0x80500000.
        rdram.write_bytes(0x80000400, image.data() + segment, segment_size);
        return true;
    }
};

// The order matters: the image goes first because it overwrites planted data, the race choices
// follow the boot that clears their memory, and spawning comes last because it uses all of them.
TEST_F(GameDataGrid, the_grid_runs_on_the_games_own_tables_and_constants) {
    if (!load_image()) {
        // Skipping ends the test here and reports it as skipped, not as passed.
        GTEST_SKIP() << "VX_ROM names no image of the game";
    }
    plant_grid();
    boot_objects();
    plant_race();
    spawn_grid();
    for (int f = 0; f < 30; ++f) {
        frame();
    }
    for (unsigned k = 0; k < cars; ++k) {
        const game::CarRecord car = car_record(k + 1);
        const game::CarObject object = car_object_of(k);
        for (unsigned point = 0; point < 8; ++point) {
            const game::WorldPoint p = car.outline_corner(point);
            for (const double v : {p.x().get(), p.y().get(), p.z().get()}) {
                // An assertion that stops the test, since the distance checks below mean nothing
                // for a value that is not finite.
                ASSERT_TRUE(std::isfinite(v)) << "car " << k + 1 << " point " << point;
            }
            // A loose bound, as the real outlines are not known here. It still catches points left
            // at the origin from the third car on, whose slot is at x 200.
            EXPECT_LT(std::fabs(p.x().get() - object.position().x().get()), 200.0) << "car " << k + 1;
            EXPECT_LT(std::fabs(p.z().get() - object.position().z().get()), 200.0) << "car " << k + 1;
        }
        EXPECT_EQ(object.callback(), address::player_car_frame);
    }
}

}  // namespace
