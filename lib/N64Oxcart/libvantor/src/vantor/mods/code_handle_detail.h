#pragma once

#include <cstdint>
#include <string>

namespace vantor::mods {

// The detail of a call into a game function that does not exist: "section: <hex> func offset:
// 0x<hex>", lower-case, no leading zeros.
std::string reference_symbol_detail(std::uint16_t section, std::uint32_t offset);

}  // namespace vantor::mods
