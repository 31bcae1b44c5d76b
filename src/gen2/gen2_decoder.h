// Entry points of the second-generation video decoder, called by the playback
// core's decode step and open.
#pragma once

#include <cstdint>

#include "lumo/lumo_base.h"

namespace lumo::gen2 {

constexpr uint32_t kMaxSlices = 8;

struct SliceTable {
  uint32_t slice_count;       // 1 to 8
  uint32_t seam_record_size;  // bytes of one seam record (0 for unknown versions)
  uint32_t end_row[kMaxSlices];
};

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
