#pragma once

// The source of the ids that tell the renderer's GPU resources apart across frames; 0 is never
// given, so it can mean "none".

#include <cstdint>

namespace Zorv {

class ResourceIdMap {
public:
    uint64_t next() { return nextId_++; }

private:
    uint64_t nextId_ = 1;
};

}  // namespace Zorv
