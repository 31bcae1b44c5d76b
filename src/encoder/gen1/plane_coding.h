// Inline block data: bit-plane coded transform coefficients and residue
// differences, written so that the decoder's group list walks the same way.
#pragma once

#include <cstdint>

#include "encoder/common/bit_writer.h"

namespace lumo::enc::gen1 {

// Writes positions 1..63 of `coefficients` (block positions, row * 8 +
// column; magnitudes up to 32767). Position 0 travels in a bundle.
void write_coefficients(BitWriter& w, const int16_t coefficients[64]);

// Value changes a residue of these differences (by block position) costs;
// the 7-bit limit allows at most 128.
uint32_t residue_changes(const int8_t differences[64]);

// Writes the 7-bit limit and the residue; false (nothing written) when the
// differences are all 0 or need more than 128 changes.
bool write_residue(BitWriter& w, const int8_t differences[64]);

}  // namespace lumo::enc::gen1
