/*
 * Filters the horizontal edges between consecutive slices, using one seam record per slice. A
 * record holds a 4-byte pending word, then two luma bytes per 32-pixel column, then a U, V byte
 * pair per column. Each nonzero byte picks two masks from kEdgeMasks, by its low and high nibbles,
 * for one 16-pixel piece of edge. The pending word is cleared as the record is used, so a later
 * call skips that seam.
 */
#include <cstring>

#include "gen2/decoder_context.h"
#include "gen2/gen2_decoder.h"
#include "gen2/kernels/kernels.h"
#include "gen2/target_set.h"

namespace lumo::gen2 {

void filter_slice_seams(FrameBuffers* fb, const SliceTable* slices, uint32_t /*has_alpha*/,
                        uint32_t /*keyframe*/, uint8_t* seam_records) {
  if (!fb || !slices || !seam_records) return;
  const uint32_t columns = fb->y_width / 32;
  const uint32_t size = slices->seam_record_size;
  // The record must hold the pending word plus four bytes per column.
  if (columns == 0 || size < 4 + 4 * columns) return;
  const TargetSets sets = target_sets(*fb);
  const LumoPlane* planes = fb->planes[sets.dst];
  if (!planes[kPlaneY].buffer || !planes[kPlaneU].buffer || !planes[kPlaneV].buffer) return;
  const KernelSet& kernels = kernel_table();
  const uint32_t slice_count = slices->slice_count < kMaxSlices ? slices->slice_count : kMaxSlices;
  // Only seams between slice s and s + 1 are filtered; the last slice has none below it.
  for (uint32_t s = 0; s + 1 < slice_count; ++s) {
    uint8_t* rec = seam_records + static_cast<size_t>(s) * size;
    uint32_t pending;
    std::memcpy(&pending, rec, 4);
    if (pending == 0) continue;
    std::memset(rec, 0, 4);
    // The edge lies in the middle of the first row of slice s + 1; the filter
    // touches two rows on each side of it.
    const uint32_t y = slices->end_row[s] + 16;
    if (y < 2 || y + 2 > fb->y_height) continue;
    const uint32_t pitch = planes[kPlaneY].pitch;
    uint8_t* luma = planes[kPlaneY].buffer + static_cast<size_t>(y - 2) * pitch;
    for (uint32_t m = 0; m < columns; ++m) {
      for (uint32_t piece = 0; piece < 2; ++piece) {
        const uint8_t byte = rec[4 + 2 * m + piece];
        if (byte) {
          kernels.filter_edge_horizontal_16(luma + 32 * m + 16 * piece, static_cast<int32_t>(pitch),
                                            kEdgeMasks[byte & 15], kEdgeMasks[byte >> 4]);
        }
      }
    }
    // Example: end_row 64 puts the luma edge at row 80, filtering from row 78, and the chroma edge
    // at row 40, filtering from row 38.
    const uint32_t cy = y / 2;
    if (cy + 2 > fb->chroma_height) continue;
    for (uint32_t p = kPlaneU; p <= kPlaneV; ++p) {
      const uint32_t cpitch = planes[p].pitch;
      uint8_t* row = planes[p].buffer + static_cast<size_t>(cy - 2) * cpitch;
      for (uint32_t m = 0; m < columns; ++m) {
        const uint8_t byte = rec[4 + 2 * columns + 2 * m + (p - kPlaneU)];
        if (byte) {
          kernels.filter_edge_horizontal_16(row + 16 * m, static_cast<int32_t>(cpitch),
                                            kEdgeMasks[byte & 15], kEdgeMasks[byte >> 4]);
        }
      }
    }
  }
}

}  // namespace lumo::gen2
