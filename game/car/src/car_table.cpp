// The car table.

#include <cstdint>

#include "game/call.h"
#include "game/car.h"

using namespace game;

// The car record of a car number; numbers outside 1..8 (in their low 16 bits) give the first.
GAME_FUNCTION(get_car_record) {
    const auto index = static_cast<std::int16_t>(argument(rdram, ctx, 0) - 1);
    const std::uint32_t slot = index < 0 || index >= static_cast<std::int16_t>(car_table_records) ? 0 : index;
    set_result(ctx, car_table_80162E20 + CarRecord::size * slot);
}
