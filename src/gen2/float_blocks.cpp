// Floating coding mode: block patterns, DC values with the start value, AC
// levels and runs, the single-precision inverse transform and the
// reconstruction of intra and residual planes. Every float operation is one
// rounded single-precision step in the order written; the frame driver sets
// round-to-nearest with denormals flushed.
#include <cstring>

#include "gen2/block_decoding.h"
#include "gen2/code_primitives.h"
#include "gen2/coefficient_tables.h"
#include "gen2/mb_syntax.h"
#include "gen2/prefix_tables.h"

namespace lumo::gen2 {

// Returns the pattern with a presence bit per luma block in bits 0-15 and a table-choice bit per
// block in bits 16-31. Bits 1,1 repeat `previous` whole, and bits 1,0 keep its low half. A leading
// 0 reads four nibbles, each either 4 new bits or, on a 1 bit, the nibble before it repeated; the
// first repeat copies bits 4-7 of `previous`.
uint32_t read_luma_pattern_float(BitReader& r, uint32_t previous) {
  uint32_t low;
  if (read_bit(r)) {
    if (read_bit(r)) return previous;
    low = previous & 0xFFFFu;
  } else {
    low = 0;
    uint32_t nibble = (previous >> 4) & 0xFu;
    for (uint32_t i = 0; i < 4; ++i) {
      if (read_bit(r) == 0) nibble = read_bits(r, 4);
      low |= nibble << (4 * i);
    }
  }
  uint32_t high = 0;
  // `h` starts from the second high nibble of `previous` and carries from quarter to quarter. With
  // two or more blocks present, a 1 bit keeps it masked by `n`. Otherwise one bit is read per
  // present block. Example: n = 0101 and the bit 1 keep h & 0101.
  uint32_t h = (previous >> 20) & 0xFu;
  for (uint32_t i = 0; i < 4; ++i) {
    const uint32_t n = (low >> (4 * i)) & 0xFu;
    const int c = static_cast<int>(count_ones16(n));
    if (c == 0) {
      h = 0;
    } else if (c < 2 || read_bit(r) == 0) {
      h = 0;
      for (uint32_t b = 0; b < 4; ++b) {
        if ((n & (1u << b)) && read_bit(r)) h |= 1u << b;
      }
    }
    h &= n;
    high |= h << (4 * i);
  }
  return low | (high << 16);
}

// The chroma form of the luma pattern, with one nibble for the four blocks. Bits 1,1 repeat
// `previous`, bits 1,0 keep its low nibble and 0 reads one. With two or more blocks present, a 1
// bit reuses the previous high nibble masked by the new one.
uint32_t read_chroma_pattern_float(BitReader& r, uint32_t previous) {
  uint32_t n;
  if (read_bit(r)) {
    if (read_bit(r)) return previous;
    n = previous & 0xFu;
  } else {
    n = read_bits(r, 4);
  }
  const int c = static_cast<int>(count_ones16(n));
  if (c == 0) return n;
  if (c >= 2 && read_bit(r)) return n | ((((previous >> 16) & n)) << 16);
  uint32_t high = 0;
  for (uint32_t b = 0; b < 4; ++b) {
    if ((n & (1u << b)) && read_bit(r)) high |= 1u << b;
  }
  return n | (high << 16);
}

namespace {

// Single-precision number nearest to 0.4999999.
constexpr float kHalfLess = 0.4999999f;

// Coefficient levels of four blocks read together. `count` is each block's number of nonzero AC
// levels, and `any_ac` says whether any block has one.
struct FloatQuarter {
  int32_t levels[64 * 4];  // index-major: coefficient i of block b at 4 * i + b
  uint32_t count[4];
  bool any_ac;
};

// Symbols 0-3 are the magnitude itself. A larger symbol s reads k = s - 3 bits onto 2^k + 2, so s
// = 4 gives 4-5, s = 5 gives 6-9 and the ranges join without gaps.
uint32_t read_level(BitReader& r, const uint8_t* table) {
  const uint32_t s = read_prefix_symbol(r, table, 9);
  if (s < 4) return s;
  const uint32_t k = s - 3;
  return (1u << k) + 2u + read_bits(r, k);
}

// Only blocks whose bit is set in the pattern at `shift + b` are read, and their high bit picks
// the first or second table pair. Position 0 is the DC, so AC positions run from 1 to 63, and
// `scan` maps each one to its coefficient. Every position reached reads a level, which may be
// zero. A run symbol then skips positions, left at zero, or ends the block.
void read_quarter_float(BitReader& r, uint32_t pattern, uint32_t shift, const uint8_t* scan,
                        FloatQuarter* out) {
  std::memset(out->levels, 0, sizeof out->levels);
  out->any_ac = false;
  for (uint32_t b = 0; b < 4; ++b) {
    out->count[b] = 0;
    if (((pattern >> (shift + b)) & 1u) == 0) continue;
    const bool first = ((pattern >> (16 + shift + b)) & 1u) != 0;
    const uint8_t* levels = first ? kFloatLevelFirst.data() : kFloatLevelSecond.data();
    const uint8_t* runs = first ? kFloatRunFirst.data() : kFloatRunSecond.data();
    uint32_t pos = 1;
    int32_t pending = 0;
    uint32_t count = 0;
    while (pos < 64) {
      const uint32_t m = read_level(r, levels);
      if (m != 0) {
        const int32_t v = read_bit(r) ? -static_cast<int32_t>(m) : static_cast<int32_t>(m);
        out->levels[4 * scan[pos] + b] = v;
        ++count;
      }
      // Position 63 is the last, so no run symbol follows its level.
      if (pos >= 63) break;
      --pending;
      ++pos;
      if (pending > 0) continue;
      const uint32_t sym = read_prefix_symbol(r, runs, 9);
      if (sym == kRunEnd) break;
      uint32_t skip = sym;
      // The seven-run symbol skips nothing but sets `pending`, so the next seven positions each
      // read a level with no run symbol between them. `pending` goes negative otherwise, which the
      // `> 0` test ignores.
      if (sym == kRunEscape) {
        skip = read_bits(r, 6);
      } else if (sym == kRunSeven) {
        skip = 0;
        pending = 7;
      }
      pos += skip;
    }
    out->count[b] = count;
    if (count) out->any_ac = true;
  }
}

// DC values: residuals in groups of four, then (intra top-left macroblock of
// a slice) the start value of block 0.
void read_dc_float(BitReader& r, uint32_t plane, uint32_t q, bool intra, const DcContext& ctx,
                   int32_t* dc) {
  const uint32_t n = blocks_per_mb(plane);
  // Bit width of the DC residual magnitudes. 0-6 come from three bits, and 7 adds two more for
  // 7-10. A width of 0 reads no residual bits, so all residuals stay zero.
  uint32_t w = read_bits(r, 3);
  if (w == 7) w += read_bits(r, 2);
  int32_t residual[16] = {};
  const int32_t step = kFloatDcStep[q];
  if (w > 0) {
    for (uint32_t g = 0; g < n; g += 4) {
      uint32_t mag[4];
      for (uint32_t i = 0; i < 4; ++i) mag[i] = read_bits(r, w);
      // Sign bits follow all four magnitudes of a group and are read only for nonzero ones.
      for (uint32_t i = 0; i < 4; ++i) {
        int32_t v = static_cast<int32_t>(mag[i]);
        if (mag[i] && read_bit(r)) v = -v;
        residual[g + i] = v * step;
      }
    }
  }
  int32_t base = intra ? 1024 : 0;
  // Only an intra macroblock with neither a left nor an above neighbour reads a start value. With
  // e = start width + w - 1 below 10 it reads 10 - e bits and shifts them up by w; for example, x
  // = 5 with w = 2 gives s = 20, so base = 1024 + 20 * step. With e of 10 or more the base stays
  // 0.
  if (intra && !ctx.has_left && !ctx.has_above) {
    const uint32_t e = kFloatStartWidth[q] + w - 1;
    base = 0;
    if (e < 10) {
      const uint32_t x = read_bits(r, 10 - e);
      int32_t s = static_cast<int32_t>(x << w);
      if (x && read_bit(r)) s = -s;
      base = 1024 + s * step;
    }
  }
  predict_dc(residual, plane, ctx, base, intra, dc);
}

// The pattern comes before the quantizer delta. Both are updated in place, so the next macroblock
// of the plane starts from these values.
void read_plane_header(BitReader& r, uint32_t plane, uint8_t* q, uint32_t* pattern) {
  *pattern = is_chroma(plane) ? read_chroma_pattern_float(r, *pattern)
                              : read_luma_pattern_float(r, *pattern);
  const int32_t nq = static_cast<int32_t>(*q) + read_quant_delta(r, false);
  // Quantizers stay inside the tables; the clamped value is carried on.
  *q = static_cast<uint8_t>(clamp_i32(nq, 0, static_cast<int32_t>(kFloatMaxQuant)));
}

const float* matrix_for(uint32_t plane, bool intra) {
  if (is_chroma(plane)) return kFloatChromaMatrix;
  return intra ? kFloatIntraLumaMatrix : kFloatInterLumaMatrix;
}

// The four blocks of a quarter (chroma: the plane) as 16 x 16 samples.
void quarter_samples(const FloatQuarter& fq, uint32_t q, const float* matrix, const int32_t* dc,
                     int16_t* area) {
  // The inverse transform yields four 8 x 8 blocks. Block b lands in column b & 1 and row b >> 1
  // of the 16-wide area, and each copy moves 8 samples (16 bytes).
  alignas(16) int16_t out[4][64];
  float_inverse_transform(fq.levels, q, matrix, dc, out);
  for (uint32_t b = 0; b < 4; ++b) {
    for (uint32_t y = 0; y < 8; ++y) {
      std::memcpy(area + (8 * (b >> 1) + y) * 16 + 8 * (b & 1), out[b] + 8 * y, 16);
    }
  }
}

inline uint8_t clamp_pixel(int32_t v) {
  return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// 8 rows x 16 pixels of samples clamped, or added to the prediction.
void put_rows(uint8_t* dst, int32_t pitch, const int16_t* samples, const uint8_t* pred) {
  // `samples` and `pred` both use a row stride of 16, matching the area layout.
  for (uint32_t y = 0; y < 8; ++y) {
    for (uint32_t x = 0; x < 16; ++x) {
      const int32_t s = samples[16 * y + x];
      dst[x] = clamp_pixel(pred ? pred[16 * y + x] + s : s);
    }
    dst += pitch;
  }
}

// Samples of a residual quarter without AC data: each block's DC contribution.
void dc_samples(const int32_t* dc, int16_t* area) {
  // Each 8 x 8 block is filled with a single value taken from its DC alone.
  for (uint32_t b = 0; b < 4; ++b) {
    const int16_t v = static_cast<int16_t>(dc_contribution(dc[b]));
    for (uint32_t y = 0; y < 8; ++y) {
      for (uint32_t x = 0; x < 8; ++x) area[(8 * (b >> 1) + y) * 16 + 8 * (b & 1) + x] = v;
    }
  }
}

}  // namespace

// Adds just under one half to dc / 8 and truncates toward zero: dc = 4 gives 0, dc = 12 gives 1
// and dc = -12 gives -1.
int32_t dc_contribution(int32_t dc) {
  const float f = static_cast<float>(dc) * 0.125f + kHalfLess;
  return static_cast<int32_t>(f);
}

void decode_intra_plane_float(const KernelSet& kernels, BitReader& r, uint32_t plane, uint8_t* q,
                              int32_t* dc_array, const DcContext& ctx, uint32_t* pattern,
                              uint16_t* words, uint8_t* dst, int32_t pitch, uint32_t flags) {
  read_plane_header(r, plane, q, pattern);
  int32_t dc[16];
  read_dc_float(r, plane, *q, true, ctx, dc);
  const uint32_t n = blocks_per_mb(plane);
  // The DCs are kept in `dc_array`, where the following intra macroblock's DC context can find
  // them.
  for (uint32_t k = 0; k < n; ++k) dc_array[k] = dc[k];
  const uint8_t* scan = is_chroma(plane) ? kFloatChromaScan : kFloatLumaScan;
  const float* matrix = matrix_for(plane, true);
  FloatQuarter fq;
  alignas(16) int16_t area[16 * 16];
  for (uint32_t i = 0; i < n / 4; ++i) {
    read_quarter_float(r, *pattern, 4 * i, scan, &fq);
    // Info words are written for every block, even without a destination or for an unkept half,
    // and coefficients are read for every quarter so the reader stays in step. Pixels are written
    // here only when there is a destination and the quarter has AC levels.
    for (uint32_t b = 0; b < 4; ++b) words[4 * i + b] = make_word(dc[4 * i + b], fq.count[b], true);
    if (!dst || !fq.any_ac) continue;
    quarter_samples(fq, *q, matrix, dc + 4 * i, area);
    if (is_chroma(plane)) {
      if (!top_unkept(flags)) put_rows(dst, pitch, area, nullptr);
      if (!bottom_unkept(flags))
        put_rows(dst + static_cast<ptrdiff_t>(8) * pitch, pitch, area + 128, nullptr);
      continue;
    }
    // Luma quarters 0 and 1 form the top half and 2 and 3 the bottom, offset by 16 rows and 16
    // columns respectively.
    const bool kept = i < 2 ? !top_unkept(flags) : !bottom_unkept(flags);
    if (!kept) continue;
    uint8_t* out = dst + static_cast<ptrdiff_t>(16 * (i >> 1)) * pitch + 16 * (i & 1);
    put_rows(out, pitch, area, nullptr);
    put_rows(out + static_cast<ptrdiff_t>(8) * pitch, pitch, area + 128, nullptr);
  }
}

// Residual DCs are read with an empty context, so their base is 0. Reconstruction needs both a
// reference and a destination, but the coefficients are parsed in any case.
void decode_residual_plane_float(const KernelSet& kernels, BitReader& r, uint32_t plane, uint8_t* q,
                                 uint32_t* pattern, const uint8_t* ref, uint8_t* dst, int32_t pitch,
                                 const QuarterPositions& pos, uint32_t flags, uint8_t* scratch) {
  read_plane_header(r, plane, q, pattern);
  const DcContext none;
  int32_t dc[16];
  read_dc_float(r, plane, *q, false, none, dc);
  const bool reconstruct = ref != nullptr && dst != nullptr;
  const uint8_t* scan = is_chroma(plane) ? kFloatChromaScan : kFloatLumaScan;
  const float* matrix = matrix_for(plane, false);
  FloatQuarter fq;
  alignas(16) int16_t area[16 * 16];
  alignas(16) uint8_t pred[16 * 16];
  if (is_chroma(plane)) {
    // Chroma has a single quarter. It is read before the early return so that the next plane
    // starts at the right bit.
    read_quarter_float(r, *pattern, 0, scan, &fq);
    if (!reconstruct) return;
    for (uint32_t b = 0; b < 4; ++b) {
      predict_chroma_block(kernels, ref, pitch, pos.x[b], pos.y[b],
                           pred + 8 * (b & 1) + 128 * (b >> 1), 16);
    }
    if (fq.any_ac) {
      quarter_samples(fq, *q, matrix, dc, area);
    } else {
      dc_samples(dc, area);
    }
    // The chroma targets send each half either to the picture or to the scratch, as the flags
    // decide.
    const HalfTargets t = chroma_targets(dst, pitch, flags, scratch);
    put_rows(t.top, t.top_pitch, area, pred);
    put_rows(t.bottom, t.bottom_pitch, area + 128, pred + 128);
    return;
  }
  for (uint32_t i = 0; i < 4; ++i) {
    read_quarter_float(r, *pattern, 4 * i, scan, &fq);
    if (!reconstruct) continue;
    int32_t out_pitch;
    // A null target means this quarter is written nowhere. Its coefficients have already been
    // read.
    uint8_t* out = quarter_target(dst, pitch, i, flags, scratch, &out_pitch);
    if (!out) continue;
    predict_quarter(kernels, ref, pitch, pos.x[i], pos.y[i], pred, 16);
    if (fq.any_ac) {
      quarter_samples(fq, *q, matrix, dc + 4 * i, area);
    } else {
      dc_samples(dc + 4 * i, area);
    }
    put_rows(out, out_pitch, area, pred);
    put_rows(out + static_cast<ptrdiff_t>(8) * out_pitch, out_pitch, area + 128, pred + 128);
  }
}

}  // namespace lumo::gen2
