// The one trigonometric table both audio transforms read: a quarter wave of
// cosines, entry u = cos(pi * u / (2 * size)) for u = 0 .. size. Every angle
// the transforms need (complex twiddles, the real-spectrum split and the
// cosine pre-rotation) is a multiple of pi / (2 * n) for a transform of n
// <= size, so one table of size + 1 entries serves every size by stride.
#pragma once

#include <cstdint>

namespace lumo::audio {

// Largest size served by the constant table; larger transforms build their own.
constexpr uint32_t kConstantTableSize = 2048;

// Fills size + 1 entries.
void build_trig_table(uint32_t size, float* table);

// The table for kConstantTableSize, generated at build time.
extern const float kConstantTrigTable[kConstantTableSize + 1];

}  // namespace lumo::audio
