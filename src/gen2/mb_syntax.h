// Macroblock-level syntax: type, quantizer change, motion vectors with their
// prediction, and the clamping of prediction positions.
#pragma once

#include <cstdint>

#include "gen2/decoder_context.h"

namespace lumo::gen2 {

// Integer mode: move-to-front coded type from the list t[0..3].
uint32_t read_mb_type(BitReader& r, uint8_t* type_list);

// Signed quantizer change of the mode.
int32_t read_quant_delta(BitReader& r, bool integer_mode);

// Vectors of a macroblock: tl.x, tl.y, tr.x, tr.y, bl.x, bl.y, br.x, br.y.
// `left` and `above`/`above_left` are the neighbours' eight values (may be
// null where the flags say they are not used).
struct VectorNeighbours {
  const int32_t* left;
  const int32_t* above;
  const int32_t* above_left;
};

void read_motion_vectors(BitReader& r, uint32_t flags, const VectorNeighbours& n, int32_t* out);
// The vectors of an intra macroblock of a non-key frame: prediction with zero deltas.
void fill_intra_vectors(uint32_t flags, const VectorNeighbours& n, int32_t* out);
// Integer mode's one-vector predictor of component c (0: x, 1: y).
int32_t predict_one_vector(uint32_t flags, const VectorNeighbours& n, int c);

// Absolute clamped positions of the four quarters of the macroblock at luma
// (mb_x, mb_y) in a picture of the given decoding size.
void clamp_positions(const int32_t* vectors, uint32_t mb_x, uint32_t mb_y, uint32_t width,
                     uint32_t height, uint32_t flags, QuarterPositions* out);
// One coordinate against the limit (2 x width or 2 x height).
int32_t clamp_coordinate(int32_t c, int32_t limit, bool parity_keeping);

}  // namespace lumo::gen2
