/*
 * Splits a picture into slices according to the version letter and sizes the per-slice seam
 * records. End rows are multiples of 32, except that version f's last slice ends at the height.
 */
#include "gen2/gen2_decoder.h"

namespace lumo::gen2 {
namespace {

constexpr uint32_t down32(uint32_t v) { return v & ~31u; }

}  // namespace

void split_rows(uint32_t start, uint32_t total, uint32_t count, uint32_t* out) {
  uint32_t i = 0;
  for (uint32_t k = count; k >= 2; --k) {
    // Each step gives the next slice the remaining rows divided by the k slices left, rounded up
    // and then down to a multiple of 32. Example: start 96, total 288 and count 2 give 192, then
    // 288.
    start += down32((total + 32 * k - start - 1) / k);
    out[i++] = start;
  }
  if (count >= 1) out[i] = total;
}

void compute_slice_table(char version, uint32_t video_flags, uint32_t width, uint32_t height,
                         SliceTable* out) {
  *out = SliceTable{};
  const uint32_t columns = (width + 31) / 32;
  const uint32_t h32 = (height + 31) & ~31u;
  out->seam_record_size = 4 + 4 * columns;
  switch (version) {
    case 'f':
      out->slice_count = 2;
      out->end_row[0] = down32((height + 32) / 2);
      // Slice 1 ends at the picture's end; when that is where slice 0 ends
      // the slice is empty.
      out->end_row[1] = height != out->end_row[0] ? height : out->end_row[0];
      break;
    case 'g':
      if (h32 < 128) {
        out->slice_count = 1;
        out->end_row[0] = h32;
      } else {
        out->slice_count = 2;
        out->end_row[0] = down32(h32 / 2);
        out->end_row[1] = h32;
      }
      break;
    case 'h':
    case 'i':
      if (h32 < 128) {
        out->slice_count = 1;
        out->end_row[0] = h32;
      } else {
        static constexpr uint32_t kCounts[4] = {2, 3, 4, 8};
        // The two low flag bits pick 2, 3, 4 or 8 slices. Example: h32 = 288 with 3 slices gives
        // end rows 96, 192 and 288.
        const uint32_t s = kCounts[video_flags & 3];
        out->slice_count = s;
        out->end_row[0] = down32((h32 + 32 * s - 1) / s);
        split_rows(out->end_row[0], h32, s - 1, out->end_row + 1);
      }
      break;
    default:
      // Unknown versions: two empty slices and no seam records.
      out->slice_count = 2;
      out->seam_record_size = 0;
      break;
  }
}

}  // namespace lumo::gen2
