#pragma once

// Measures of a channel of sound output: its level and its frequency.

#include <cmath>
#include <cstddef>
#include <vector>

namespace sound_test {

inline double rms(const std::vector<double>& x) {
    double sum = 0;
    for (const double v : x) {
        sum += v * v;
    }
    return std::sqrt(sum / static_cast<double>(x.size()));
}

inline double decibels(double ratio) { return 20.0 * std::log10(ratio); }

// The frequency at `rate` from the upward zero crossings (interpolated between samples).
inline double frequency(const std::vector<double>& x, double rate) {
    std::vector<double> crossings;
    for (std::size_t i = 1; i < x.size(); ++i) {
        if (x[i - 1] < 0 && x[i] >= 0) {
            crossings.push_back(static_cast<double>(i - 1) + -x[i - 1] / (x[i] - x[i - 1]));
        }
    }
    if (crossings.size() < 2) {
        return 0;
    }
    return static_cast<double>(crossings.size() - 1) / (crossings.back() - crossings.front()) * rate;
}

}  // namespace sound_test
