// Entry points of the second-generation video decoder, called by the playback
// core's decode step and open.
#pragma once

#include <atomic>
#include <cstdint>

#include "lumo/lumo_base.h"

namespace lumo::gen2 {

constexpr uint32_t kMaxSlices = 8;

// Shared by the ranges of one frame decoded on several threads: a range
// claims each slice before it decodes it, and a thread done early may decode
// the last slices of a range that has not begun them yet.
struct SliceClaims {
  std::atomic<uint32_t> begun{0};  // bit s: a range has begun slice s
  // Per first slice: the slice count of a range that lost slices where its
  // stream did not go on at the offset stored for them (a damaged record). It
  // is decoded again as one call once the frame's ranges are done, so that
  // what becomes of damage never depends on which thread was faster.
  std::atomic<uint32_t> redo[kMaxSlices] = {};

  void reset() {
    begun.store(0);
    for (auto& r : redo) r.store(0);
  }
};

struct SliceTable {
  uint32_t slice_count;       // 1 to 8
  uint32_t seam_record_size;  // bytes of one seam record (0 for unknown versions)
  uint32_t end_row[kMaxSlices];
  SliceClaims* claims = nullptr;  // null: every range decodes all its slices
};

// Takes slice s of the current frame for the caller; false when it was taken.
inline bool claim_slice(const SliceTable* slices, uint32_t s) {
  if (!slices->claims) return true;
  const uint32_t bit = 1u << s;
  return (slices->claims->begun.fetch_or(bit, std::memory_order_acq_rel) & bit) == 0;
}

// Built at open from the version letter, video flags and picture size.
void compute_slice_table(char version, uint32_t video_flags, uint32_t width, uint32_t height,
                         SliceTable* out);
void split_rows(uint32_t start, uint32_t total, uint32_t count, uint32_t* out);

// Decodes the slices named by `selector` (low 4 bits first slice, next 4 bits
// count) of one frame record [record, record_end) into `fb`. `seam_records`
// holds slice_count - 1 records of seam_record_size bytes. Returns 1 on
// completion, 0 when a GPU object is given (nothing decoded).
uint32_t expand_frame(FrameBuffers* fb, const uint8_t* record, uint32_t has_alpha,
                      uint32_t keyframe, const uint8_t* record_end, const SliceTable* slices,
                      uint32_t selector, uint8_t* seam_records, void* gpu);

// Filters the pending seams after all slices of a frame are decoded.
void filter_slice_seams(FrameBuffers* fb, const SliceTable* slices, uint32_t has_alpha,
                        uint32_t keyframe, uint8_t* seam_records);

// Builds the process's kernel table if not yet built (it is constant
// afterwards); called by every open.
void install_kernels(uint32_t cpu_features);

}  // namespace lumo::gen2
