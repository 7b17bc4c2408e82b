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

// Hands the candidates to `take` cheapest first until it returns false; the order of equal costs
// is left to the heap. Where a few takes settle everything, this spares sorting the rest.
template <class Take>
void takeByCost(std::vector<MatchCandidate>& candidates, Take take) {
    const auto dearer = [](const MatchCandidate& a, const MatchCandidate& b) { return a.cost > b.cost; };
    std::make_heap(candidates.begin(), candidates.end(), dearer);
    for (auto end = candidates.end(); end != candidates.begin(); --end) {
        std::pop_heap(candidates.begin(), end, dearer);
        if (!take(*(end - 1))) return;
    }
}

}  // namespace Zorv
