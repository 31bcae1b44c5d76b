/*
 * Wraps the gen2 decode kernels as a FrameDecoder. The constructor installs the CPU-specific
 * kernels, lays out and allocates the frame buffer block, computes the slice table and sizes the
 * seam area. decode clears the seam words and expands the slices, on one thread or split into
 * contiguous shares across several. It then filters the slice seams and exposes the planes of the
 * set it decoded into. commit makes that set the current one; until it is called, current_set is
 * unchanged.
 */
#include "encoder/gen2/gen2_frame_decoder.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "base/allocator.h"
#include "base/frame_buffers.h"

namespace lumo::enc::gen2 {

Gen2FrameDecoder::Gen2FrameDecoder(char version, uint32_t video_flags, uint32_t width,
                                   uint32_t height, uint32_t threads)
    : alpha_((video_flags >> 20) & 1u), threads_(std::max(threads, 1u)) {
  lumo::gen2::install_kernels(lumo_cpu_features());
  // The layout includes an alpha plane only when alpha_ is set. The memory it describes is
  // allocated next into block_, which the destructor frees.
  frame_buffers_describe(&fb_, true, width, height, 2, alpha_ != 0);
  // If allocation fails, block_ stays null and every decode returns false.
  block_ = frame_buffers_allocate(&fb_);
  lumo::gen2::compute_slice_table(version, video_flags, width, height, &table_);
  // Holds one seam record per slice plus four spare bytes, all zeroed.
  seams_.assign(static_cast<size_t>(table_.slice_count) * table_.seam_record_size + 4, 0);
}

Gen2FrameDecoder::~Gen2FrameDecoder() { lumo_free(block_); }

bool Gen2FrameDecoder::decode(const std::vector<uint8_t>& record, bool key, DecodedPlanes* out) {
  // Records shorter than 8 bytes are rejected before any buffer is touched.
  if (!block_ || record.size() < 8) return false;
  // Zeroes the first four bytes of every seam record except the last slice's before the slices are
  // expanded.
  for (uint32_t s = 0; s + 1 < table_.slice_count; ++s)
    std::memset(seams_.data() + static_cast<size_t>(s) * table_.seam_record_size, 0, 4);
  const uint8_t* begin = record.data();
  const uint8_t* end = begin + record.size();
  const uint32_t n = table_.slice_count;
  const uint32_t workers = std::min(threads_, n);
  if (workers <= 1) {
    // The selector packs the first slice in its low four bits and the slice count above them, so n
    // << 4 means "from slice 0, all n slices".
    lumo::gen2::expand_frame(&fb_, begin, alpha_, key ? 1 : 0, end, &table_, n << 4, seams_.data(),
                             nullptr);
  } else {
    // Contiguous shares of the slices, one call per worker.
    std::vector<std::thread> pool;
    uint32_t first = 0;
    for (uint32_t w = 0; w < workers; ++w) {
      // Splits the remaining slices evenly over the remaining workers, so the shares always sum to
      // n. For example, n = 7 and 3 workers give shares 7/3 = 2, 5/2 = 2 and 3/1 = 3.
      const uint32_t count = (n - first) / (workers - w);
      const uint32_t selector = first | count << 4;
      // Each worker copies its selector and the record bounds, while fb_, table_ and seams_ are
      // shared through this.
      pool.emplace_back([=, this] {
        lumo::gen2::expand_frame(&fb_, begin, alpha_, key ? 1 : 0, end, &table_, selector,
                                 seams_.data(), nullptr);
      });
      first += count;
    }
    // Seam filtering runs only after every worker has joined.
    for (auto& t : pool) t.join();
  }
  lumo::gen2::filter_slice_seams(&fb_, &table_, alpha_, key ? 1 : 0, seams_.data());
  // With two buffer sets, the picture was decoded into the set other than current_set.
  decoded_set_ = fb_.set_count > 1 ? fb_.current_set ^ 1u : fb_.current_set;
  for (int p = 0; p < 4; ++p) {
    out->plane[p] = fb_.planes[decoded_set_][p].buffer;
    out->pitch[p] = static_cast<int32_t>(fb_.planes[decoded_set_][p].pitch);
  }
  // Without alpha, plane 3 is reported as null even though its pitch slot is filled.
  if (!alpha_) out->plane[3] = nullptr;
  return true;
}

void Gen2FrameDecoder::commit() { fb_.current_set = decoded_set_; }

}  // namespace lumo::enc::gen2
