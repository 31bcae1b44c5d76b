// Camera moves over a still photograph: each frame is a crop of the
// photograph scaled to the clip size, with a little sensor-like noise.
#pragma once

#include <cstdint>

#include "image.h"
#include "y4m.h"

namespace lumoclip {

enum class Motion { kPan, kZoom };

struct Crop {
  double x, y, width, height;  // in photograph pixels
};

// The crop of frame f of a clip of `frames` frames, for a clip of width x height.
Crop camera(Motion motion, const Image& photo, uint32_t width, uint32_t height, uint32_t f,
            uint32_t frames);

// Renders the crop with bilinear scaling, adds noise of the given standard
// deviation (in 8-bit levels, seeded by `seed`) and converts to studio-range
// 4:2:0. With `alpha_only` the photograph's alpha channel becomes the luma
// plane (grey chroma) and no noise is added.
void render(const Image& photo, const Crop& crop, double noise, uint32_t seed, bool alpha_only,
            Frame420* out);

}  // namespace lumoclip
