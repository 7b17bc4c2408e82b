#pragma once

// Test access to the pak slots, which otherwise stay loaded for the whole process.

namespace halvane::pak {

// Forgets every loaded image, as at process start.
void unload_all_images();

}  // namespace halvane::pak
