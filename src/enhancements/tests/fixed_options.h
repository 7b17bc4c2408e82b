/*
 * Keeps one number for each option in an array indexed by the option's enum value, so code that
 * reads through GameOptionSource sees what the test last set.
 */
#pragma once

#include <array>

#include "enhancements/game_options.h"

// Options a test sets directly; every option starts at its default.
class FixedOptions final : public vantor::GameOptionSource {
public:
    FixedOptions() {
        for (std::size_t i = 0; i < values_.size(); ++i) {
            values_[i] = vantor::game_option_definition(static_cast<vantor::GameOption>(i)).default_value;
        }
    }
    // The index is not checked, so the option must be below game_option_count.
    std::uint32_t value(vantor::GameOption option) const override { return values_[static_cast<std::size_t>(option)]; }
    void set(vantor::GameOption option, std::uint32_t value) { values_[static_cast<std::size_t>(option)] = value; }

private:
    std::array<std::uint32_t, vantor::game_option_count> values_{};
};
