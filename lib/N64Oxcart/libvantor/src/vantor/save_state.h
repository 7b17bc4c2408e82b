#pragma once

// What the save thread has done, for tests that check how requests are folded into file writes.

#include <cstdint>

namespace vantor {

// Save-file writes the save thread has attempted since the process started.
std::uint64_t save_file_write_count();

}  // namespace vantor
