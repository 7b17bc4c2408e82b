#pragma once

// The function translation: one MIPS function of a code context walked in instruction order and
// handed to an emitter (`Generator`) as control flow (labels, gotos, conditional blocks, calls,
// returns, jump tables) and operation records for everything that computes, loads or stores.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace N64Vantor {

class CodeContext;
class Generator;

// Per section of the context, the addresses of calls into it where no function starts.
using StaticFunctionLists = std::vector<std::vector<std::uint32_t>>;

// Translates function `function_number` of `context` into `emitter`; false, after a message on
// standard error, when the function cannot be translated. `listing` receives the function's
// listing texts (its instruction hooks, the trace entry, a blank line per nop), which nothing
// reads. With `tag_reference_relocations`, relocations to symbols outside the code take their
// addresses from the game's section table.
bool translate_function_to_stream(Generator& emitter, const CodeContext& context, std::size_t function_number,
                                  std::string& listing, StaticFunctionLists& static_functions,
                                  bool tag_reference_relocations);

}  // namespace N64Vantor
