// The flat-block smoothing and edge filtering that finish a decoded picture.
// The result is that of smoothing the whole frame, then filtering all vertical
// edges, then all horizontal edges; the driver runs it one macroblock row
// behind the decoding, which keeps that order for every pixel and leaves the
// bottom rows of the row above untouched until the DC context has read them.
#pragma once

#include <cstdint>

#include "gen2/decoder_context.h"

namespace lumo::gen2 {

// The two most recent macroblock rows of a call.
struct DeblockRows {
  const RowWords* above = nullptr;  // null when the call has no row above `current`
  const int32_t* mv_above = nullptr;
  const RowWords* current = nullptr;
  const int32_t* mv_current = nullptr;
  uint32_t y = 0;      // luma row of `current`
  bool final = false;  // `current` is the call's last row: finish its bottom block row too
};

// Pixel rows (luma) this call may write, [begin, end); chroma rows are half.
struct OwnedRows {
  uint32_t begin = 0;
  uint32_t end = 0;
};

// Runs the pass for the block rows made ready by decoding `rows.current`. An
// edge along the top of the owned rows (a slice seam) is not filtered; its
// mask bytes go to `seam_record` (when given) for filter_slice_seams.
void deblock_rows(const FrameInfo& f, const DeblockRows& rows, const OwnedRows& owned,
                  uint8_t* seam_record);

}  // namespace lumo::gen2
