#pragma once

// Passes of the two alternating match states over synthetic workloads of the queue.

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "workload_builder.h"
#include "zorv/buffer_uploader.h"
#include "zorv/frame_match_state.h"
#include "zorv/workload_queue.h"

namespace Zorv::testing {

// Passes of the two alternating states over workloads of the queue.
class FrameMatchFixture : public ::testing::Test {
protected:
    FrameMatchFixture() : uploader(nullptr) {}

    // Builds the next state and, after the first pass, matches it against the other one.
    FrameMatchState& pass(std::initializer_list<uint32_t> indices, bool match = true) {
        FrameMatchState& current = states[passes % 2];
        const FrameMatchState& previous = states[(passes + 1) % 2];
        const std::vector<uint32_t> list(indices);
        current.build(queue, list.data(), static_cast<uint32_t>(list.size()));
        if (passes > 0 && match) current.matchPrevious(nullptr, queue, previous, uploader, uploaded, tilesChanged, lookAtsChanged);
        passes++;
        return current;
    }

    WorkloadQueue queue;
    FrameMatchState states[2];
    BufferUploader uploader;
    uint32_t passes = 0;
    bool uploaded = false;
    bool tilesChanged = false;
    bool lookAtsChanged = false;
};

}  // namespace Zorv::testing
