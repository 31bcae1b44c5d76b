// Choice of the row converter for a surface type, colour range, alpha plane
// and processor.
#pragma once

#include <cstdint>

namespace lumo {

enum class RowKind : uint8_t {
  kNone,    // nothing accepts the flags: the copy writes nothing
  kRgb32,   // studio range, 4 bytes (types 3-6)
  kRgb24,   // studio range, converted as 32-bit and packed to 3 bytes (types 1, 2)
  kRgb16,   // studio range, dithered 16-bit (types 7-12)
  kRgb8,    // studio range, dithered 8-bit (type 0)
  kYuv,     // packed YUV (types 13, 14)
  kFull32,  // full range, 4 bytes (types 3-6)
  kPlanar,  // planar 4:2:0 copy (type 15)
};

enum class KernelLevel : uint8_t { kScalar, kSse2, kAvx2 };

// Destination layout the row kernels write.
struct PixelLayout {
  uint8_t bytes = 0;      // bytes per converted pixel (before width doubling)
  bool red_low = false;   // 32/24-bit: red in the lowest byte
  bool alpha = false;     // alpha taken from the alpha input (else 0)
  bool uyvy = false;      // packed YUV: chroma before luma
  uint8_t bits[4] = {};   // 16/8-bit: red, green, blue, alpha widths
  uint8_t shift[4] = {};  // 16/8-bit: their bit positions
};

struct ConverterSet {
  RowKind kind = RowKind::kNone;
  KernelLevel level = KernelLevel::kScalar;
  PixelLayout layout;
  uint32_t dest_bytes = 0;    // destination bytes per source pixel (doubled with the width)
  bool double_width = false;  // modes 3, 4, 5
  bool double_rows = false;   // modes 1 and 4: every row written twice
  bool skip_rows = false;     // mode 6: only even source rows
  uint32_t row_step = 1;      // destination rows per converted row (2 for modes 1, 2, 4, 5, 6)
};

// Fills the converter set for the copy flags (surface type, COPY_FULL_RANGE,
// COPY_MODE), the presence of an alpha plane and the processor features;
// kind kNone when no candidate accepts.
ConverterSet select_converter(uint32_t flags, bool has_alpha, uint32_t cpu_features);

}  // namespace lumo
