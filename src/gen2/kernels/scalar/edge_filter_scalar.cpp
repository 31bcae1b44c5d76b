// Reference edge filters in the pixel and the residual domain.
#include "gen2/kernels/kernel_variants.h"
#include "gen2/kernels/scalar/scalar_common.h"

namespace lumo::gen2::scalar {
namespace {

// Moves the two samples on each side of the edge towards each other; every
// output uses d of the unfiltered samples. Results wrap to 16 bits.
void filter_line(int16_t x[4], int16_t m0, int16_t m1, int16_t m2, int16_t m3) {
  // d is the step across the edge between samples 1 and 2. The outer samples move by a = (d + 4)
  // >> 3 and the inner ones by b = (d + 2) >> 2. Example with all masks -1: {10, 10, 30, 30} gives
  // d = 20, a = 3, b = 5 and becomes {13, 15, 25, 27}. A mask word of 0 leaves its sample
  // unchanged.
  const int16_t d = w16(x[2] - x[1]);
  const int16_t a = static_cast<int16_t>(w16(d + 4) >> 3);
  const int16_t b = static_cast<int16_t>(w16(d + 2) >> 2);
  x[0] = w16(x[0] + (a & m0));
  x[1] = w16(x[1] + (b & m1));
  x[2] = w16(x[2] - (b & m2));
  x[3] = w16(x[3] - (a & m3));
}

// Reads four samples `step` bytes apart starting at p, widens them to int16 so that d cannot
// overflow, filters them and clamps each back to 0..255.
void filter_pixels(uint8_t* p, intptr_t step, const int16_t* mask) {
  int16_t x[4];
  for (int k = 0; k < 4; ++k) x[k] = p[k * step];
  filter_line(x, mask[0], mask[1], mask[2], mask[3]);
  for (int k = 0; k < 4; ++k) p[k * step] = clamp_u8(x[k]);
}

}  // namespace

void filter_edge_horizontal_16(uint8_t* p, int32_t pitch, const int16_t* mask_left,
                               const int16_t* mask_right) {
  // A step of pitch walks down column c through rows 0..3; the first eight columns use mask_left.
  for (int c = 0; c < 16; ++c) filter_pixels(p + c, pitch, c < 8 ? mask_left : mask_right);
}

void filter_edge_vertical_8(const int16_t* mask, uint8_t* p, int32_t pitch) {
  // Starting two bytes left with step 1 puts the samples at columns -2..+1; all eight rows share
  // the same mask.
  for (int r = 0; r < 8; ++r) filter_pixels(p + intptr_t{r} * pitch - 2, 1, mask);
}

void filter_residual_edge_vertical_8(int16_t* p, int32_t pitch, const int16_t* outer1,
                                     const int16_t* inner1, const int16_t* inner2,
                                     const int16_t* outer2) {
  for (int r = 0; r < 8; ++r) {
    int16_t* row = offset_bytes(p, intptr_t{r} * pitch);
    // Filters in place on four consecutive int16 of the row, with no clamping; each mask array is
    // indexed by the row.
    filter_line(row, outer1[r], inner1[r], inner2[r], outer2[r]);
  }
}

void filter_residual_edge_horizontal_8(int16_t* p, int32_t pitch, const int16_t* outer1,
                                       const int16_t* inner1, const int16_t* inner2,
                                       const int16_t* outer2) {
  for (int c = 0; c < 8; ++c) {
    int16_t x[4];
    // Gathers column c from rows 0..3 and writes the results back unclamped; each mask array is
    // indexed by the column.
    for (int k = 0; k < 4; ++k) x[k] = offset_bytes(p, intptr_t{k} * pitch)[c];
    filter_line(x, outer1[c], inner1[c], inner2[c], outer2[c]);
    for (int k = 0; k < 4; ++k) offset_bytes(p, intptr_t{k} * pitch)[c] = x[k];
  }
}

void edge_entries(const uint16_t* side1, const uint16_t* side2, const uint8_t* inter, uint32_t n,
                  uint8_t* entries) {
  for (uint32_t i = 0; i < n; ++i) {
    const uint16_t a = side1[i], c = side2[i];
    // Bit 15 of either word takes the class path, with the class in bits 13-14. Example: classes 2
    // and 1 give 2 + 4 * 1 = 6, while classes 3 and 3 give 15, which is stored as 0.
    if ((a | c) & 0x8000u) {
      const uint32_t e = ((a >> 13) & 3u) + 4u * ((c >> 13) & 3u);
      entries[i] = static_cast<uint8_t>(e == 15 ? 0 : e);
    } else {
      entries[i] = inter[i];
    }
  }
}

}  // namespace lumo::gen2::scalar
