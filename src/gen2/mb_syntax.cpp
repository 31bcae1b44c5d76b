/*
 * Reads the macroblock-level syntax and turns vectors into prediction positions. The macroblock's
 * place, taken from the first-row and first-column flags, picks which neighbours' eight vector
 * values feed the med3 predictors. Integer mode codes deltas with read_signed_golomb and may send
 * one vector for all quarters. Floating mode uses a bit width per component. clamp_positions adds
 * each quarter's vector to its base in doubled units and clamps the result.
 */
#include "gen2/mb_syntax.h"

#include "gen2/code_primitives.h"

namespace lumo::gen2 {

// A 1 returns t[0]. 01 returns t[1] and swaps it to the front. 000 and 001 return t[2] and t[3],
// each moved up one place. Example: with {A, B, C, D}, bits 0 0 0 return C and leave {A, C, B, D}.
uint32_t read_mb_type(BitReader& r, uint8_t* t) {
  if (read_bit(r)) return t[0];
  if (read_bit(r)) {
    const uint8_t v = t[1];
    t[1] = t[0];
    t[0] = v;
    return v;
  }
  if (read_bit(r) == 0) {
    const uint8_t v = t[2];
    t[2] = t[1];
    t[1] = v;
    return v;
  }
  const uint8_t v = t[3];
  t[3] = t[2];
  t[2] = v;
  return v;
}

int32_t read_quant_delta(BitReader& r, bool integer_mode) {
  // The magnitude starts with up to three zero bits. Integer mode then gives 3..4, or 5 plus 5
  // bits (up to 36); floating mode gives 3, 4 plus 2 bits, or 8 plus 3 bits (up to 15). A sign bit
  // (1 means negative) follows any nonzero magnitude.
  uint32_t m;
  if (read_bit(r)) {
    m = 0;
  } else if (read_bit(r)) {
    m = 1;
  } else if (read_bit(r)) {
    m = 2;
  } else if (integer_mode) {
    m = read_bit(r) ? 3 + read_bit(r) : 5 + read_bits(r, 5);
  } else if (read_bit(r)) {
    m = 3;
  } else {
    m = read_bit(r) ? 4 + read_bits(r, 2) : 8 + read_bits(r, 3);
  }
  if (m == 0) return 0;
  return read_bit(r) ? -static_cast<int32_t>(m) : static_cast<int32_t>(m);
}

namespace {

enum Where { kTopLeft, kFirstRow, kFirstColumn, kElsewhere };

Where where_of(uint32_t flags) {
  const bool row = first_row(flags), col = first_column(flags);
  if (row && col) return kTopLeft;
  if (row) return kFirstRow;
  if (col) return kFirstColumn;
  return kElsewhere;
}

// Indices of the components of quarter vectors: c = 0 for x, 1 for y.
constexpr int TL = 0, TR = 2, BL = 4, BR = 6;

// Four-vector prediction of one component with deltas d[0..3] (tl, tr, bl, br).
void predict_four(Where where, bool integer_mode, const VectorNeighbours& n, int c,
                  const int32_t* d, int32_t* out) {
  int32_t tl, tr, bl, br;
  // Quarters already predicted in this macroblock feed the later ones, so the order within each
  // case matters. The top-left case has no neighbours and codes tr and bl relative to tl.
  switch (where) {
    case kTopLeft:
      tl = d[0];
      tr = wrap_add(d[0], d[1]);
      bl = wrap_add(d[0], d[2]);
      break;
    case kFirstRow: {
      const int32_t* L = n.left;
      tl = wrap_add(d[0], med3(L[TL + c], L[TR + c], L[BR + c]));
      // On the first row bl is predicted before tr, and tr uses it.
      bl = wrap_add(d[2], med3(tl, L[TR + c], L[BR + c]));
      tr = wrap_add(d[1], med3(tl, bl, L[TR + c]));
      break;
    }
    case kFirstColumn: {
      const int32_t* A = n.above;
      tl = wrap_add(d[0], med3(A[TL + c], A[BL + c], A[BR + c]));
      tr = wrap_add(d[1], med3(tl, A[BL + c], A[BR + c]));
      bl = wrap_add(d[2], med3(tl, tr, A[BL + c]));
      break;
    }
    default: {
      const int32_t* L = n.left;
      const int32_t* A = n.above;
      tl = wrap_add(d[0], med3(L[TR + c], A[BL + c], n.above_left[BR + c]));
      tr = wrap_add(d[1], med3(tl, A[BL + c], A[BR + c]));
      // This is the only difference between the modes. Integer mode predicts bl from the left
      // neighbour; floating mode uses this macroblock's top pair and the above neighbour.
      bl = integer_mode ? wrap_add(d[2], med3(tl, L[TR + c], L[BR + c]))
                        : wrap_add(d[2], med3(tl, tr, A[BL + c]));
      break;
    }
  }
  br = wrap_add(d[3], med3(tl, tr, bl));
  out[TL + c] = tl;
  out[TR + c] = tr;
  out[BL + c] = bl;
  out[BR + c] = br;
}

// One-vector predictor of one component (integer mode).
int32_t predict_one(Where where, const VectorNeighbours& n, int c) {
  switch (where) {
    case kTopLeft:
      return 0;
    case kFirstRow:
      return med3(n.left[TL + c], n.left[TR + c], n.left[BR + c]);
    case kFirstColumn:
      return med3(n.above[TL + c], n.above[BL + c], n.above[BR + c]);
    default:
      return med3(n.left[TR + c], n.above[BL + c], n.above_left[BR + c]);
  }
}

}  // namespace

int32_t predict_one_vector(uint32_t flags, const VectorNeighbours& n, int c) {
  return predict_one(where_of(flags), n, c);
}

void read_motion_vectors(BitReader& r, uint32_t flags, const VectorNeighbours& n, int32_t* out) {
  const Where where = where_of(flags);
  if (flags & MB_INTEGER_MODE) {
    // One bit chooses a single vector for all quarters or four deltas. The x component is read in
    // full before y.
    const bool one = read_bit(r) != 0;
    for (int c = 0; c < 2; ++c) {
      if (one) {
        const int32_t v = wrap_add(read_signed_golomb(r), predict_one(where, n, c));
        out[TL + c] = out[TR + c] = out[BL + c] = out[BR + c] = v;
      } else {
        int32_t d[4];
        for (int32_t& di : d) di = read_signed_golomb(r);
        predict_four(where, true, n, c, d, out);
      }
    }
    return;
  }
  for (int c = 0; c < 2; ++c) {
    // The bit width is 0..10: 3 bits, and 7 extends it by 2 more. A width of 0 reads no magnitudes
    // and leaves zero deltas.
    uint32_t w = read_bits(r, 3);
    if (w == 7) w += read_bits(r, 2);
    int32_t d[4] = {0, 0, 0, 0};
    if (w > 0) {
      uint32_t mag[4];
      for (uint32_t& m : mag) m = read_bits(r, w);
      for (int i = 0; i < 4; ++i) {
        d[i] = static_cast<int32_t>(mag[i]);
        // Signs follow all four magnitudes, one for each nonzero magnitude.
        if (mag[i] && read_bit(r)) d[i] = -d[i];
      }
    }
    if (where == kTopLeft) {
      // With no neighbours, the top-left macroblock adds a signed 5-bit base times 16 to every
      // delta. Example: base 3 with sign bit 1 adds -48.
      int32_t base = static_cast<int32_t>(read_bits(r, 5));
      if (base && read_bit(r)) base = -base;
      for (int i = 0; i < 4; ++i) out[2 * i + c] = d[i] + 16 * base;
    } else {
      predict_four(where, false, n, c, d, out);
    }
  }
}

void fill_intra_vectors(uint32_t flags, const VectorNeighbours& n, int32_t* out) {
  const Where where = where_of(flags);
  const int32_t zero[4] = {0, 0, 0, 0};
  for (int c = 0; c < 2; ++c) {
    if (where == kTopLeft) {
      for (int i = 0; i < 4; ++i) out[2 * i + c] = 0;
    } else {
      predict_four(where, (flags & MB_INTEGER_MODE) != 0, n, c, zero, out);
    }
  }
}

int32_t clamp_coordinate(int32_t c, int32_t limit, bool parity_keeping) {
  bool odd = (c & 1) != 0;
  if (odd && limit < 42) {
    // A plane of 16 rows has no room for the half-pixel filter's taps (its
    // span would be negative and nothing would be clamped): take the
    // whole-pixel position below instead.
    c = wrap_add(c, -1);
    odd = false;
  }
  // Example with limit 128 and c = 101 (odd): span is 86. Parity keeping clamps to 5 + 86 = 91,
  // still odd. Otherwise c - 4 = 97 exceeds 86 and c becomes 86.
  const int32_t span = limit - (odd ? 42 : 32);
  if (parity_keeping) {
    const int32_t lo = odd ? 5 : 0;
    // The unsigned subtraction turns a c below lo into a huge value, so one compare catches both
    // ends.
    if (static_cast<uint32_t>(c) - static_cast<uint32_t>(lo) > static_cast<uint32_t>(span)) {
      c = c < lo ? lo : lo + span;
    }
    return c;
  }
  const int32_t lo = odd ? 4 : 0;
  if (static_cast<uint32_t>(c) - static_cast<uint32_t>(lo) > static_cast<uint32_t>(span)) {
    c = static_cast<uint32_t>(c) < static_cast<uint32_t>(lo) ? lo : span;
  }
  return c;
}

void clamp_positions(const int32_t* v, uint32_t mb_x, uint32_t mb_y, uint32_t width,
                     uint32_t height, uint32_t flags, QuarterPositions* out) {
  const bool parity = (flags & MB_PARITY_CLAMP) != 0;
  const int32_t lx = static_cast<int32_t>(2 * width), ly = static_cast<int32_t>(2 * height);
  for (uint32_t q = 0; q < 4; ++q) {
    // Quarters sit 32 apart in these doubled units. Example: quarter 3 starts at (2 * mb_x + 32, 2
    // * mb_y + 32).
    const int32_t bx = static_cast<int32_t>(2 * mb_x + 32 * (q & 1));
    const int32_t by = static_cast<int32_t>(2 * mb_y + 32 * (q >> 1));
    out->x[q] = clamp_coordinate(wrap_add(bx, v[2 * q]), lx, parity);
    out->y[q] = clamp_coordinate(wrap_add(by, v[2 * q + 1]), ly, parity);
  }
}

}  // namespace lumo::gen2
