// Decoding of one first-generation plane: 8x8 blocks in raster order, their
// values taken from bundles refilled at each row, the rest read inline.
#pragma once

#include <cstdint>

#include "gen1/kernels/gen1_kernels.h"

namespace lumo::gen1 {

// Bundle buffers of one plane decode (sized for the widest plane).
struct Gen1PlaneScratch {
  uint8_t* types;
  uint8_t* sub_types;
  uint8_t* colours;
  uint8_t* patterns;
  int8_t* x_offsets;
  int8_t* y_offsets;
  int16_t* intra_dc;
  int16_t* inter_dc;
  uint8_t* runs;
};

struct Gen1PlaneResult {
  const uint8_t* next;  // first 32-bit word of the data not read from
  uint32_t skip_count;
};

// Map modes: which plane kind marks the change map.
constexpr uint32_t kMapNone = 0;
constexpr uint32_t kMapLuma = 1;
constexpr uint32_t kMapChroma = 2;

// Decodes a plane from [data, data_end) into `dst`, reading `prev` as the
// previous picture (it may be `dst` itself). With `dst` null the plane is only
// walked through to find where its data ends: nothing is written or marked.
Gen1PlaneResult gen1_decode_plane(uint8_t* dst, const uint8_t* prev, uint32_t width,
                                  uint32_t height, uint32_t pitch, const uint8_t* data,
                                  const uint8_t* data_end, uint8_t* change_map,
                                  uint32_t map_row_length, uint32_t map_mode,
                                  const Gen1PlaneScratch& scratch, uint32_t decode_flags,
                                  const Gen1Kernels& kernels);

}  // namespace lumo::gen1
