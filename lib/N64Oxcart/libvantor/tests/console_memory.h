#pragma once

// Console memory of the real shape, for tests of what lives in it (the mod heap): 512 MiB
// committed at the start of a 4 GiB reservation, made for a suite and released after it.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "platform/virtual_memory.h"
#include "vantor/rdram.h"

namespace console_test {

class ConsoleMemory {
public:
    void reserve() {
        memory_ = std::make_unique<platform::MemoryReservation>(platform::MemoryReservation::reserve(std::size_t{1} << 32));
        ASSERT_TRUE(memory_->valid());
        ASSERT_TRUE(memory_->commit_read_write(0, vantor::rdram_committed_size));
    }
    void release() { memory_.reset(); }
    std::uint8_t* rdram() const { return memory_->data(); }

private:
    std::unique_ptr<platform::MemoryReservation> memory_;
};

}  // namespace console_test
