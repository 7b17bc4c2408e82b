#pragma once

// The cost-ranked pairs of the matching's greedy assignments (camera groups, transforms).

#include <algorithm>
#include <cstdint>
#include <vector>

namespace Zorv {

struct MatchCandidate {
    uint32_t current = 0;
    uint32_t previous = 0;
    float cost = 0.0f;
};

// Cheapest first; the order of equal costs is left to the sort.
inline void sortByCost(std::vector<MatchCandidate>& candidates) {
    std::sort(candidates.begin(), candidates.end(),
              [](const MatchCandidate& a, const MatchCandidate& b) { return a.cost < b.cost; });
}

}  // namespace Zorv
