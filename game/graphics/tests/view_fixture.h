#pragma once

// The view, model and track code with the real matrix library and direction routine, on the game
// data of view_functions.h. Buffer 0 is both filled and drawn; a view is queued by `look`. The
// display list starts at `list_start`. The port's track-view hooks run on a fresh track view of
// the test's own, with the draw distance the test chooses (the game's own by default); the other
// hooks are the program's.

#include <cstdint>
#include <vector>

#include "enhancements/game_options.h"
#include "enhancements/renderer_shared_state.h"
#include "enhancements/track_view.h"
#include "game/graphics.h"
#include "graphics_fixture.h"

namespace graphics_test {

// One list of commands after another.
inline Commands operator+(Commands first, const Commands& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

}  // namespace graphics_test

namespace view_test {

using graphics_test::Command;
using graphics_test::Commands;

inline constexpr std::uint32_t list_start = 0x800FBFC8;
inline constexpr std::uint32_t camera_record = 0x80250000;
inline constexpr std::uint32_t viewport = 0x80250100;
inline constexpr std::uint32_t scissor = 0x80250120;
inline constexpr std::uint32_t model_objects = 0x80260000;  // 0x200 bytes each

inline constexpr std::uint32_t phys(std::uint32_t address) { return address & 0x1FFFFFFF; }

// A 4x4 matrix as floats, converted from the console's fixed-point form.
using Matrix = std::vector<float>;

// The port's options at their defaults, except the draw distance.
class ViewOptions final : public vantor::GameOptionSource {
public:
    std::uint32_t value(vantor::GameOption option) const override;
    std::uint32_t draw_distance = vantor::draw_distance_original;
};

class ViewTest : public graphics_test::GraphicsTest {
protected:
    ViewTest();
    ~ViewTest() override;

    // A camera at `eye` looking at `target`, queued for the game buffer and made the drawn view.
    game::ViewRecord look(const game::Vector3d& eye, const game::Vector3d& target, std::uint16_t mask = 0xFFFF,
                          const game::TrackSpan& sections = {});

    // The set-up commands of `view`, with the fixture's viewport and scissor (16, 16, 304, 224).
    Commands view_setup(const game::ViewRecord& view) const;

    Commands commands() const { return written_since(list_start, game::display_list_pointer_u32_8010FFC8.address); }
    // The display lists called since `list_start`, in order.
    std::vector<std::uint32_t> called_lists() const;

    // The fixed-point matrix at `address`, element (r, c) at 4r + c.
    Matrix matrix_at(std::uint32_t address);

    // The addresses of the draw chain's nodes after the head, in order.
    std::vector<std::uint32_t> chain() const;

    std::uint32_t bits(float value) const;

    ViewOptions options;
    vantor::RendererSharedState shared;
    vantor::TrackView track_view{{}, options, shared};
};

// Products and translations for points as row vectors (the translation in row 3).
Matrix multiply(const Matrix& a, const Matrix& b);
Matrix translation(float x, float y, float z);

// Matrices equal within fixed-point rounding.
::testing::AssertionResult near_matrix(const Matrix& actual, const Matrix& expected);

}  // namespace view_test
