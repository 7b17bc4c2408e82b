// A library the fixture mod depends on, found beside it through the mod's run path.

#include <cstdint>

extern "C" __attribute__((visibility("default"))) std::int64_t fixture_helper_value() { return 0x5EED; }
