/*
 * Converts one row of subsampled YCbCr (one Cb/Cr pair for every two columns) into output pixels,
 * one pixel per loop pass. Each kernel finds a pixel's chroma sample from the parity of the row's
 * start column, computes the channels with the studio-range or full-range helpers, and writes
 * RGB32, dithered packed 16- or 8-bit RGB, interleaved YUV or full-range RGB32. The SSE2 kernels
 * hand their odd first pixel and their tail to this table.
 */
#include "convert/row_kernels.h"
#include "convert/scalar/studio_scalar.h"

namespace lumo {
namespace {

// The pair index counts from the pair holding column x0: with x0 = 5, pixel 0 uses sample 0 and
// pixel 1 (column 6) uses (1 + 1) / 2 = 1.
inline uint32_t chroma_index(const RowIn& in, uint32_t i) { return ((in.x0 & 1) + i) / 2; }

// With red_low set, red goes to byte 0 and blue to byte 2; otherwise the two swap.
inline void store32(uint8_t* d, const PixelLayout& l, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  d[0] = l.red_low ? r : b;
  d[1] = g;
  d[2] = l.red_low ? b : r;
  d[3] = a;
}

void rgb32(const RowIn& in, uint8_t* dst, const PixelLayout& l) {
  for (uint32_t i = 0; i < in.n; ++i) {
    const uint32_t c = chroma_index(in, i);
    const StudioSums s = studio_sums(in.y[i], in.cb[c], in.cr[c]);
    // The shift by 4 drops the 4 fraction bits of the 12-bit value, leaving 8 bits; alpha is
    // copied only when the layout carries it, otherwise byte 3 is 0.
    store32(dst + 4 * i, l, static_cast<uint8_t>(studio_finish(s.r, kBiasRed) >> 4),
            static_cast<uint8_t>(studio_finish(s.g, kBiasGreen) >> 4),
            static_cast<uint8_t>(studio_finish(s.b, kBiasBlue) >> 4), l.alpha ? in.a[i] : 0);
  }
}

// Packs the dithered channels of one pixel into 8 or 16 bits.
inline uint32_t packed_pixel(const RowIn& in, uint32_t i, const PixelLayout& l) {
  const uint32_t c = chroma_index(in, i);
  const StudioSums s = studio_sums(in.y[i], in.cb[c], in.cr[c]);
  // The dither depends on the absolute column parity, so a row split at any x0 gets the same
  // pattern.
  const uint32_t col = (in.x0 + i) & 1;
  const int16_t sums[3] = {s.r, s.g, s.b};
  const int16_t bias[3] = {kBiasRed, kBiasGreen, kBiasBlue};
  uint32_t v = 0;
  for (int ch = 0; ch < 3; ++ch) {
    const int16_t d = dither_offset(l.bits[ch], col, in.dither_row);
    const uint16_t x = studio_finish(sums[ch], static_cast<int16_t>(bias[ch] + d));
    // Keeps the top bits of the 12-bit value: for 6-bit green, x >> 6, then moved to its shift.
    v |= static_cast<uint32_t>(x >> (12 - l.bits[ch])) << l.shift[ch];
  }
  // Alpha is 8 bits, so for ARGB1555 it is shifted down by 7, leaving one bit that then moves to
  // bit 15.
  if (l.alpha) v |= static_cast<uint32_t>(in.a[i] >> (8 - l.bits[3])) << l.shift[3];
  return v;
}

void rgb16(const RowIn& in, uint8_t* dst, const PixelLayout& l) {
  for (uint32_t i = 0; i < in.n; ++i) {
    const uint32_t v = packed_pixel(in, i, l);
    // Low byte first.
    dst[2 * i] = static_cast<uint8_t>(v);
    dst[2 * i + 1] = static_cast<uint8_t>(v >> 8);
  }
}

void rgb8(const RowIn& in, uint8_t* dst, const PixelLayout& l) {
  for (uint32_t i = 0; i < in.n; ++i) dst[i] = static_cast<uint8_t>(packed_pixel(in, i, l));
}

// Each pixel carries its luma and, by column parity, its pair's Cb or Cr.
void yuv(const RowIn& in, uint8_t* dst, const PixelLayout& l) {
  // UYVY puts luma in the odd bytes, YUY2 in the even ones.
  const int yi = l.uyvy ? 1 : 0;
  for (uint32_t i = 0; i < in.n; ++i) {
    const uint32_t c = chroma_index(in, i);
    dst[2 * i + yi] = in.y[i];
    dst[2 * i + (1 - yi)] = ((in.x0 + i) & 1) ? in.cr[c] : in.cb[c];
  }
}

void full32(const RowIn& in, uint8_t* dst, const PixelLayout& l) {
  for (uint32_t i = 0; i < in.n; ++i) {
    const uint32_t c = chroma_index(in, i);
    const Rgb8 p = full_range_pixel(in.y[i], in.cb[c], in.cr[c]);
    store32(dst + 4 * i, l, p.r, p.g, p.b, l.alpha ? in.a[i] : 0);
  }
}

}  // namespace

// Built once on first call, in the order rgb32, rgb16, rgb8, yuv, full32.
const RowKernels& scalar_row_kernels() {
  static const RowKernels k{rgb32, rgb16, rgb8, yuv, full32};
  return k;
}

}  // namespace lumo
