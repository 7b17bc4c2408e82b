#include "zorv/rsp.h"

#include <algorithm>
#include <iterator>

namespace Zorv {

void RSP::reset() { std::fill(std::begin(segments), std::end(segments), 0u); }

}  // namespace Zorv
