// Decodes arbitrary frame records of random sizes and flags: picture size,
// version, slice code, alpha, key bit, buffer sets and the split of the
// slices into calls all come from the input's first bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/allocator.h"
#include "base/frame_buffers.h"
#include "gen2/gen2_decoder.h"
#include "lumo/lumo_base.h"

using namespace lumo;
using namespace lumo::gen2;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  static bool installed = [] {
    install_kernels(lumo_cpu_features());
    return true;
  }();
  (void)installed;
  const uint32_t width = 1 + (data[0] | ((data[1] & 1u) << 8));   // 1..512
  const uint32_t height = 1 + (data[2] | ((data[1] & 2u) << 7));  // 1..512
  static constexpr char kVersions[] = {'f', 'g', 'h', 'i', 'f', 'g', 'h', 'e'};
  const char version = kVersions[data[3] & 7];
  const uint32_t video_flags = (data[3] >> 3) & 3u;
  const bool alpha = (data[3] & 0x20) != 0;
  const bool one_set = (data[3] & 0x40) != 0;
  const uint32_t split = data[4];  // bit s set: a call starts at slice s
  const uint32_t frames = 1 + (data[5] & 1u);
  const size_t cut = size > 16 ? 8 + data[6] % (size - 8) : size;  // first record's end

  FrameBuffers fb;
  frame_buffers_describe(&fb, true, width, height, one_set ? 1 : 2, alpha);
  void* block = frame_buffers_allocate(&fb);
  if (!block) return 0;
  SliceTable table;
  compute_slice_table(version, video_flags, width, height, &table);
  std::vector<uint8_t> seams(static_cast<size_t>(table.slice_count) * table.seam_record_size + 4,
                             0);

  for (uint32_t f = 0; f < frames; ++f) {
    // Each record is its own exact-size allocation so over-reads are caught.
    const uint8_t* begin = data + 8 + (f == 0 ? 0 : cut - 8);
    const uint8_t* end = f == 0 ? data + cut : data + size;
    if (begin > end) break;
    std::vector<uint8_t> record(begin, end);
    const uint8_t* rec = record.data();
    const uint8_t* rec_end = rec + record.size();
    for (uint32_t s = 0; s + 1 < table.slice_count; ++s) {
      std::memset(seams.data() + static_cast<size_t>(s) * table.seam_record_size, 0, 4);
    }
    uint32_t first = 0;
    for (uint32_t s = 1; s <= table.slice_count; ++s) {
      if (s == table.slice_count || (split >> s) & 1u) {
        const uint32_t selector = ((s - first) << 4) | first;
        expand_frame(&fb, rec, alpha, (data[7] >> f) & 1u, rec_end, &table, selector, seams.data(),
                     nullptr);
        first = s;
      }
    }
    filter_slice_seams(&fb, &table, alpha, 0, seams.data());
    const uint32_t other = fb.current_set ^ 1u;
    if (other < fb.set_count && fb.planes[other][LUMO_PLANE_Y].buffer) fb.current_set = other;
  }
  lumo_free(block);
  return 0;
}
