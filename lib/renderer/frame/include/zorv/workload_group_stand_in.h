#pragma once

// The least form of frame interpolation's group records, until frame interpolation lands: a
// group is the list of its workloads' ring indices, nothing is matched with the previous group,
// and no interpolation stage runs, so every frame is drawn as it was recorded.

#include <cstdint>
#include <vector>

namespace Zorv {

class WorkloadQueue;

struct WorkloadGroup {
    std::vector<uint32_t> workloadIndices;
    // Processing runs the vertex pass and the world stages for a matched group.
    bool matched = false;

    void collect(const uint32_t* indices, uint32_t count) { workloadIndices.assign(indices, indices + count); }
    // Flag 1: uploads were submitted; flags 2 and 3: interpolation stages 1 and 2 must run.
    void matchWithPrevious(const WorkloadGroup&, bool& uploaded, bool& stage1, bool& stage2) {
        matched = false;
        uploaded = stage1 = stage2 = false;
    }
    bool needsProjectionStage() const { return false; }
};

}  // namespace Zorv
