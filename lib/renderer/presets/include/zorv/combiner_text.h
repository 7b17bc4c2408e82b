#pragma once

// The RDP colour combiner as readable formulas, for the debugger: every operand is the renderer's
// input name followed by its raw selector value in parentheses, "(A - B) * C + D", unsimplified.

#include <cstdint>
#include <string>

namespace Zorv {

// The two words of the set-combine command; only the low 24 bits of w0 are read, so its command
// byte never changes the text.
struct CombinerWords {
    uint32_t w0 = 0;
    uint32_t w1 = 0;
};

// "C_COMBINED" to "C_ZERO" for input numbers 0 to 20, "C_UNKNOWN" above.
std::string colorCombinerInputName(uint32_t input);
// The formulas of cycle 0 (false) or cycle 1 (true).
std::string colorCombinerText(CombinerWords words, bool cycle);
std::string alphaCombinerText(CombinerWords words, bool cycle);

}  // namespace Zorv
