// Candidate codings of one 8x8 block (or of the half-resolution values of a
// 16x16 area): the bundle values and inline bits each block type needs, the
// bits it is estimated to cost and the squared error it leaves.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "gen1/gen1_block_types.h"
#include "encoder/common/bit_writer.h"

namespace lumo::enc::gen1 {

using lumo::gen1::BlockType;
using lumo::gen1::kBlockTypeCount;
using enum lumo::gen1::BlockType;

// Values one block or a whole row hands to the nine bundles.
struct BundleValues {
  std::vector<uint8_t> types, sub_types, colours, patterns, runs;
  std::vector<int8_t> x_offsets, y_offsets;
  std::vector<int16_t> intra_dc, inter_dc;
  void append(const BundleValues& o);
};

struct Coded {
  uint8_t type = kSkip;
  int8_t sub_type = -1;  // scaled areas only
  BundleValues values;
  BitWriter inline_bits;
  uint8_t shown[64] = {};  // what the decoder makes of it (half resolution for scaled areas)
  uint64_t sse = UINT64_MAX;
  double bits = 1e30;
};

// Rough bit costs of bundle values, for choosing before the descriptors are
// known.
constexpr double kTypeBits = 2.5;
constexpr double kColourBits = 6.0;
constexpr double kPatternByteBits = 6.0;
constexpr double kRunBits = 3.0;
constexpr double kOffsetBits = 3.5;
constexpr double kDcBits = 5.0;

// Squared error of 64 values as they would be shown.
using Scorer = std::function<uint64_t(const uint8_t values[64])>;

// The colour a stored colour decodes to: old streams cannot give 0.
inline uint8_t shown_colour(uint8_t c, bool old_colours) { return (old_colours && c == 0) ? 1 : c; }

// Candidates that need no previous picture; `block` holds the 64 values to
// approximate (for a scaled area its half-resolution values, which `score`
// judges doubled).
Coded code_fill(const uint8_t block[64], bool old_colours, const Scorer& score);
Coded code_pattern(const uint8_t block[64], bool old_colours, const Scorer& score);
Coded code_raw(const uint8_t block[64], bool old_colours, const Scorer& score);
Coded code_run(const uint8_t block[64], bool old_colours, uint32_t tolerance, const Scorer& score);
// The coarsest quantiser set whose error stays within `max_sse`, else the
// finest.
Coded code_intra(const uint8_t block[64], uint64_t max_sse, double deadzone, const Scorer& score);

// Candidates from the previous picture. `target` and `prediction` are the
// 8x8 block and the block the vector points at.
Coded code_motion(const uint8_t target[64], const uint8_t prediction[64], int dx, int dy);
Coded code_residue(const uint8_t target[64], const uint8_t prediction[64], int dx, int dy,
                   uint64_t max_sse);
Coded code_inter(const uint8_t target[64], const uint8_t prediction[64], int dx, int dy,
                 uint64_t max_sse, double deadzone);

uint64_t block_sse(const uint8_t a[64], const uint8_t b[64]);

}  // namespace lumo::enc::gen1
