#pragma once

// A car whose drivetrain a test can follow by hand: the car object of model number 3 (model
// index 2, final factor 2.0), engine 1 (factor 1.5), the gear ratios below and the three factors
// of `speed_to_rpm` (2, 3 and 0.5), so that in first gear `speed_to_rpm`(v) = 6.75 |v|; a torque
// curve of 21 entries 100 + 100 k + k² at 500 revolutions each.

#include <array>
#include <cstdint>

#include "car_harness.h"
#include "game/car.h"

namespace car_test {

class Drivetrain : public OneCarTest {
protected:
    static constexpr std::int16_t model_number = 3;
    static constexpr std::uint32_t model_index = 2;
    static constexpr std::uint16_t engine = 1;
    static constexpr std::array<float, 8> ratios{-3.0f, 0.0f, 3.0f, 2.0f, 1.5f, 1.25f, 1.0f, 0.75f};
    static constexpr std::uint32_t ratio_table = 0x80300000;
    static constexpr std::uint32_t torque_table = 0x80300100;
    static constexpr double torque_entry_speed = 500.0;

    Drivetrain() {
        object.model_set().set(model_number);
        object.state().set(0);
        rdram.write_u8(game::model_indices_80093780 + model_number, model_index);
        rdram.write_f32(game::final_factors_f32_80093140[model_index].address, 2.0f);
        rdram.write_f32(game::engine_factors_f32_8009312C[engine].address, 1.5f);
        game::gear_ratios_address_u32_80093128.set(rdram.base(), ratio_table);
        for (std::uint32_t gear = 0; gear < ratios.size(); ++gear) {
            rdram.write_f32(ratio_table + 4 * gear, ratios[gear]);
        }
        plant({{game::rpm_factor_1_f64_800AB960, 2.0},
               {game::rpm_factor_2_f64_800AB968, 3.0},
               {game::rpm_factor_3_f64_800AB970, 0.5}});
        rdram.write_u32(game::torque_curves_800930CC + 4 * model_number, torque_table);
        for (std::int32_t k = 0; k <= 20; ++k) {
            rdram.write_u32(torque_table + 4 * k, static_cast<std::uint32_t>(torque(k)));
        }
        plant({{game::torque_entry_speed_f64_800AB8D0, torque_entry_speed},
               {game::torque_step_f64_800AB8D8, torque_entry_speed}});
        spec.engine_index().set(engine);
        car.model_index().set(model_index);
    }

    static std::int32_t torque(std::int32_t k) { return 100 + 100 * k + k * k; }
};

}  // namespace car_test
