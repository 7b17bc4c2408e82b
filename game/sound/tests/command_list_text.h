#pragma once

// Audio command lists as text, so that expected lists read as commands: each command is one line,
// its two words in hex followed by what the audio microcode makes of them, e.g.
//   "02000440 00000140  clear 0x440, 320 bytes"
// The words keep a line exact; the text names the opcode and its fields (DMEM offsets as the
// commands carry them, from the microcode's buffer area).

#include <cstdint>
#include <string>
#include <vector>

#include "testsupport/rdram.h"

namespace sound_test {

std::string command_text(std::uint32_t w0, std::uint32_t w1);

// The `count` commands of the list at `list`.
std::vector<std::string> command_list_text(const testsupport::Rdram& rdram, std::uint32_t list, std::uint32_t count);

}  // namespace sound_test
