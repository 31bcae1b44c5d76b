// The procedural demo: moving colour fields, shapes and text, with a stereo
// melody, made without any input file.
#pragma once

#include <cstdint>

#include "encoder/common/picture.h"
#include "encoder/common/wav_reader.h"

namespace lumo::enc::demo {

Picture frame(uint32_t width, uint32_t height, uint32_t index, double seconds);
Sound melody(double seconds, uint32_t rate = 44100);

// 5 x 7 glyph rows (bit 4 leftmost) of a character; null when it has none.
const uint8_t* glyph(char c);

}  // namespace lumo::enc::demo
