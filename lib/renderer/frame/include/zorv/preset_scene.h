#pragma once

// The scene preset that every pass of frame matching starts from. Only what the frame pipeline
// reads of it so far; the presets stage gives it its scene values.

namespace Zorv {

struct PresetScene {
    bool enabled = true;
};

}  // namespace Zorv
