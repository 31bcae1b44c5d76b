// Integer coding mode: block patterns, DC residuals, AC coefficients and the
// reconstruction of intra and residual planes.
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "gen2/bit_cache.h"
#include "gen2/block_decoding.h"
#include "gen2/code_primitives.h"
#include "gen2/coefficient_tables.h"
#include "gen2/prefix_tables.h"

namespace lumo::gen2 {

uint32_t read_luma_pattern_int(BitReader& r, uint32_t previous) {
  const uint32_t n = count_ones16(previous);
  const uint32_t base = n < 8 ? 0u : 0xFFFFu;
  const uint32_t e = n < 8 ? n : 16 - n;
  uint32_t v = 0;
  if (read_bit(r) == 0) {
    if (e > 3) {
      v = read_bits(r, 16);
    } else {
      for (uint32_t i = 0; i < 4; ++i) {
        if (read_bit(r) == 0) v |= read_bits(r, 4) << (4 * i);
      }
    }
  }
  const uint32_t low = base ^ v;
  return read_bit(r) ? (low | (low << 16)) : low;
}

uint32_t read_chroma_pattern_int(BitReader& r, uint32_t previous) {
  const uint32_t base = count_ones16(previous & 0xFu) >= 2 ? 15u : 0u;
  if (read_bit(r)) return base | (previous & 0xF0000u);
  const uint32_t v = read_bits(r, 4);
  return read_bit(r) ? (v | (v << 16)) : v;
}

bool read_dc_residuals_int(BitReader& r, uint32_t q, uint32_t count, int32_t* out) {
  if (read_bit(r) == 0) {
    for (uint32_t i = 0; i < count; ++i) out[i] = 0;
    return false;
  }
  const int64_t step = kIntDcStep[q < 8 ? 8 : q];
  // A magnitude with its sign takes at most 22 bits: one refill each.
  BitCache c(r);
  for (uint32_t i = 0; i < count; ++i) {
    c.refill();
    // Magnitude 0..513: a run of ones (0..11) and the bit after it, then for
    // runs of 4 and more run - 3 raw bits.
    const uint32_t u = count_low_zeros(~c.peek(11), 11);
    c.skip(u + 1);
    const uint32_t m = u < 4 ? u : (1u << (u - 3)) + 2u + c.take(u - 3);
    if (m == 0) {
      out[i] = 0;
      continue;
    }
    const int32_t v = static_cast<int32_t>((step * m + 512) >> 10);
    out[i] = c.take(1) ? -v : v;
  }
  c.sync();
  return true;
}

namespace {

// Level magnitude 1..1025: a run of ones (0..11) and the bit after it, then
// for runs of 3 and more run - 2 raw bits (at most 21 bits in all).
inline uint32_t read_level(BitCache& c) {
  const uint32_t u = count_low_zeros(~c.peek(11), 11);
  c.skip(u + 1);
  return u < 3 ? u + 1 : (1u << (u - 2)) + 2u + c.take(u - 2);
}

// One block's AC coefficients through the bit cache (see read_ac_block_int).
// Inlined into its callers so that the cache's bits stay in registers along
// the chain of lookups, which a call by reference would store at every step.
[[gnu::always_inline]] inline uint32_t read_ac_block_cached(BitCache& c, bool first_table,
                                                            const uint16_t* row, uint32_t shift,
                                                            int16_t* coeffs, uint32_t* last) {
  const uint8_t* table = first_table ? kIntRunFirst.data() : kIntRunSecond.data();
  const uint16_t* steps = first_table ? kIntStepFirst.data() : kIntStepSecond.data();
  const uint32_t peek = first_table ? 8 : 9;
  uint32_t pos = 1, count = 0, last_pos = 0;
  auto put = [&](uint32_t m, uint32_t negative) {
    const uint32_t index = kIntScan[pos];
    // 32-bit two's complement throughout; absurd levels wrap.
    uint32_t v = m * row[index];
    if (negative) v = 0u - v;
    v = (v << shift) + 64u;
    coeffs[index] = static_cast<int16_t>(static_cast<int32_t>(v) >> 7);
    last_pos = pos;
    ++pos;
    ++count;
  };
  // A run code with its escape takes at most 15 bits, a level with its sign
  // at most 22: one refill before each keeps 32 bits at hand.
  while (pos < 64) {
    c.refill();
    const uint32_t step = steps[c.peek(kIntStepBits)];
    const uint32_t skip = (step >> 4) & 15u;
    // With the end code after a level the level must not be the block's 63rd.
    if (step != 0 && pos + skip + ((step >> 11) & 1u) <= 63) {
      c.skip(step & 15u);
      const uint32_t m = (step >> 8) & 3u;
      if (m != 0) {
        pos += skip;
        put(m, (step >> 10) & 1u);
      }
      if (step & (1u << 11)) break;
      continue;
    }
    const uint8_t e = table[c.peek(peek)];
    c.skip(e & 15u);
    const uint32_t sym = e >> 4;
    if (sym == kRunEnd) break;
    if (sym == kRunSeven) {
      // Seven levels at consecutive positions, without run codes between them.
      for (uint32_t k = 0; k < 7 && pos < 64; ++k) {
        c.refill();
        const uint32_t m = read_level(c);
        put(m, c.take(1));
      }
      continue;
    }
    pos += sym == kRunEscape ? c.take(6) : sym;
    if (pos > 63) break;
    c.refill();
    const uint32_t m = read_level(c);
    put(m, c.take(1));
  }
  *last = last_pos;
  return count;
}

}  // namespace

uint32_t read_ac_block_int(BitReader& r, bool first_table, uint32_t q,
                           const uint16_t (*dequant)[64], int16_t* coeffs, uint32_t* last) {
  BitCache c(r);
  const uint32_t count = read_ac_block_cached(c, first_table, dequant[q & 3], q >> 2, coeffs, last);
  c.sync();
  return count;
}

namespace {

struct QuarterCoeffs {
  alignas(16) int16_t coeffs[4][64];
  uint32_t count[4];
  uint32_t last[4];
};

// Zeroes 64 coefficients (16-byte aligned). Sixteen-byte stores: a string
// store of this size costs more to start than the stores themselves.
inline void clear_coefficients(int16_t* coeffs) {
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (int i = 0; i < 64; i += 8) _mm_store_si128(reinterpret_cast<__m128i*>(coeffs + i), zero);
#else
  std::memset(coeffs, 0, 64 * sizeof *coeffs);
#endif
}

// AC data of four blocks (pattern nibble `nib`), then coefficient 0 from the DC values.
// A block without AC data is transformed in its DC-only form, which reads
// coefficient 0 alone: only blocks with AC data are cleared first.
void read_quarter_int(BitReader& r, uint32_t nib, bool first_table, uint32_t q,
                      const uint16_t (*dequant)[64], const int32_t* dc, QuarterCoeffs* out) {
  const uint16_t* row = dequant[q & 3];
  BitCache c(r);
  for (uint32_t b = 0; b < 4; ++b) {
    out->count[b] = 0;
    out->last[b] = 0;
    if (nib & (1u << b)) {
      clear_coefficients(out->coeffs[b]);
      out->count[b] =
          read_ac_block_cached(c, first_table, row, q >> 2, out->coeffs[b], &out->last[b]);
    }
    out->coeffs[b][0] = static_cast<int16_t>((dc[b] + 4) * 8);
  }
  c.sync();
}

// Four blocks into a 16 x 16 area at `area` whose rows are `pitch` values apart.
// Blocks side by side go through the two-block forms when either has AC data:
// the full transform, like the reduced one, gives every form's results, once
// a block that was read without AC data has its stale coefficients cleared.
void transform_quarter(const KernelSet& kernels, QuarterCoeffs& c, int16_t* area, int32_t pitch) {
  for (uint32_t b = 0; b < 4; b += 2) {
    int16_t* out = area + static_cast<ptrdiff_t>(8 * (b >> 1)) * pitch;
    const uint32_t left = c.last[b], right = c.last[b + 1];
    if ((left | right) == 0) {
      kernels.inverse_transform_8x8_dc(out, pitch * 2, c.coeffs[b]);
      kernels.inverse_transform_8x8_dc(out + 8, pitch * 2, c.coeffs[b + 1]);
      continue;
    }
    for (uint32_t k = b; k < b + 2; ++k) {
      if (c.last[k] == 0) {
        const int16_t dc = c.coeffs[k][0];
        clear_coefficients(c.coeffs[k]);
        c.coeffs[k][0] = dc;
      }
    }
    if (left > 9 || right > 9) {
      kernels.inverse_transform_8x8_pair(out, pitch * 2, c.coeffs[b], c.coeffs[b + 1]);
    } else {
      kernels.inverse_transform_8x8_pair_low(out, pitch * 2, c.coeffs[b], c.coeffs[b + 1]);
    }
  }
}

bool any_ac(const QuarterCoeffs& c) { return (c.last[0] | c.last[1] | c.last[2] | c.last[3]) != 0; }

}  // namespace

void decode_intra_plane_int(const KernelSet& kernels, BitReader& r, uint32_t plane, uint32_t q,
                            int32_t* dc_array, const DcContext& ctx, uint32_t* pattern,
                            uint16_t* words, uint8_t* dst, int32_t pitch, uint32_t flags) {
  const bool chroma = is_chroma(plane);
  const uint32_t n = blocks_per_mb(plane);
  *pattern = chroma ? read_chroma_pattern_int(r, *pattern) : read_luma_pattern_int(r, *pattern);
  int32_t residual[16];
  read_dc_residuals_int(r, q, n, residual);
  int32_t dc[16];
  predict_dc(residual, plane, ctx, 1024, true, dc);
  for (uint32_t k = 0; k < n; ++k) dc_array[k] = dc[k];

  const uint16_t(*dequant)[64] = chroma ? kIntraChromaDequant : kIntraLumaDequant;
  QuarterCoeffs c;
  alignas(16) int16_t area[16 * 16];
  if (chroma) {
    read_quarter_int(r, *pattern & 0xFu, (*pattern & 0xF0000u) != 0, q, dequant, dc, &c);
    for (uint32_t b = 0; b < 4; ++b) words[b] = make_word(dc[b], c.count[b], true);
    if (dst && any_ac(c)) {
      transform_quarter(kernels, c, area, 16);
      if (!top_unkept(flags)) kernels.store_residual_16x8(dst, pitch, area);
      if (!bottom_unkept(flags))
        kernels.store_residual_16x8(dst + static_cast<ptrdiff_t>(8) * pitch, pitch, area + 128);
    }
    return;
  }
  for (uint32_t i = 0; i < 4; ++i) {
    const uint32_t nib = (*pattern >> (4 * i)) & 0xFu;
    const bool first_table = (*pattern >> (16 + 4 * i)) != 0;
    read_quarter_int(r, nib, first_table, q, dequant, dc + 4 * i, &c);
    for (uint32_t b = 0; b < 4; ++b) words[4 * i + b] = make_word(dc[4 * i + b], c.count[b], true);
    const bool kept = i < 2 ? !top_unkept(flags) : !bottom_unkept(flags);
    if (dst && kept && any_ac(c)) {
      transform_quarter(kernels, c, area, 16);
      uint8_t* out = dst + static_cast<ptrdiff_t>(16 * (i >> 1)) * pitch + 16 * (i & 1);
      kernels.store_residual_16x8(out, pitch, area);
      kernels.store_residual_16x8(out + static_cast<ptrdiff_t>(8) * pitch, pitch, area + 128);
    }
  }
}

void decode_residual_plane_int(const KernelSet& kernels, BitReader& r, uint32_t plane, uint32_t q,
                               uint32_t* pattern, const uint8_t* ref, uint8_t* dst, int32_t pitch,
                               const QuarterPositions& pos, uint32_t flags, uint8_t* scratch) {
  const bool chroma = is_chroma(plane);
  const uint32_t n = blocks_per_mb(plane);
  const bool reconstruct = ref != nullptr && dst != nullptr;
  const bool vertical_edges = (flags & MB_NO_VERTICAL_EDGES) == 0;
  const bool horizontal_edges = (flags & MB_NO_HORIZONTAL_EDGES) == 0;
  const DcContext none;
  *pattern = chroma ? read_chroma_pattern_int(r, *pattern) : read_luma_pattern_int(r, *pattern);
  int32_t residual[16];
  int32_t dc[16];
  // Residual blocks are predicted from a base of 0 inside the macroblock
  // alone: without residuals every DC value is 0.
  if (read_dc_residuals_int(r, q, n, residual)) {
    predict_dc(residual, plane, none, 0, false, dc);
  } else {
    for (uint32_t k = 0; k < n; ++k) dc[k] = 0;
  }
  QuarterCoeffs c;
  alignas(16) uint8_t pred[16 * 16];

  if (chroma) {
    read_quarter_int(r, *pattern & 0xFu, (*pattern & 0xF0000u) != 0, q, kInterDequant, dc, &c);
    if (!reconstruct) return;
    uint16_t w[4];
    for (uint32_t b = 0; b < 4; ++b) {
      w[b] = make_word(dc[b], c.count[b], false);
      predict_chroma_block(kernels, ref, pitch, pos.x[b], pos.y[b],
                           pred + 8 * (b & 1) + 128 * (b >> 1), 16);
    }
    alignas(16) int16_t area[16 * 16];
    transform_quarter(kernels, c, area, 16);
    if (vertical_edges) {
      residual_edge(kernels, true, area + 6, 32, w[0], w[1]);
      residual_edge(kernels, true, area + 128 + 6, 32, w[2], w[3]);
    }
    if (horizontal_edges) {
      residual_edge(kernels, false, area + 6 * 16, 32, w[0], w[2]);
      residual_edge(kernels, false, area + 6 * 16 + 8, 32, w[1], w[3]);
    }
    const HalfTargets t = chroma_targets(dst, pitch, flags, scratch);
    kernels.add_residual_16x8(t.top, t.top_pitch, area, 32, pred);
    kernels.add_residual_16x8(t.bottom, t.bottom_pitch, area + 128, 32, pred + 128);
    return;
  }

  alignas(16) int16_t area[32 * 32];
  uint16_t w[4][4];  // [block row][block column]
  for (uint32_t i = 0; i < 4; ++i) {
    const uint32_t nib = (*pattern >> (4 * i)) & 0xFu;
    const bool first_table = (*pattern >> (16 + 4 * i)) != 0;
    read_quarter_int(r, nib, first_table, q, kInterDequant, dc + 4 * i, &c);
    if (!reconstruct) continue;
    const uint32_t qx = 2 * (i & 1), qy = 2 * (i >> 1);
    for (uint32_t b = 0; b < 4; ++b) {
      w[qy + (b >> 1)][qx + (b & 1)] = make_word(dc[4 * i + b], c.count[b], false);
    }
    int16_t* qa = area + 16 * 32 * (i >> 1) + 16 * (i & 1);
    transform_quarter(kernels, c, qa, 32);
    if (vertical_edges) {
      residual_edge(kernels, true, qa + 6, 64, w[qy][qx], w[qy][qx + 1]);
      residual_edge(kernels, true, qa + 8 * 32 + 6, 64, w[qy + 1][qx], w[qy + 1][qx + 1]);
      if (i & 1) {
        residual_edge(kernels, true, qa - 2, 64, w[qy][qx - 1], w[qy][qx]);
        residual_edge(kernels, true, qa + 8 * 32 - 2, 64, w[qy + 1][qx - 1], w[qy + 1][qx]);
      }
    }
  }
  if (!reconstruct) return;
  if (horizontal_edges) {
    for (uint32_t bx = 0; bx < 4; ++bx) {
      for (uint32_t by = 1; by < 4; ++by) {
        residual_edge(kernels, false, area + (8 * by - 2) * 32 + 8 * bx, 64, w[by - 1][bx],
                      w[by][bx]);
      }
    }
  }
  for (uint32_t i = 0; i < 4; ++i) {
    int32_t out_pitch;
    uint8_t* out = quarter_target(dst, pitch, i, flags, scratch, &out_pitch);
    if (!out) continue;
    predict_quarter(kernels, ref, pitch, pos.x[i], pos.y[i], pred, 16);
    const int16_t* qa = area + 16 * 32 * (i >> 1) + 16 * (i & 1);
    kernels.add_residual_16x8(out, out_pitch, qa, 64, pred);
    kernels.add_residual_16x8(out + static_cast<ptrdiff_t>(8) * out_pitch, out_pitch, qa + 8 * 32,
                              64, pred + 128);
  }
}

}  // namespace lumo::gen2
