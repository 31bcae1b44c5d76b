// The project's second-generation decoder behind the encoder's FrameDecoder
// interface: the encoder follows it, and tests and tools decode with it.
#pragma once

#include <cstdint>
#include <vector>

#include "encoder/gen2/video_encoder.h"
#include "gen2/gen2_decoder.h"
#include "lumo/lumo_base.h"

namespace lumo::enc::gen2 {

class Gen2FrameDecoder : public FrameDecoder {
 public:
  // `threads` > 1 decodes the slices on that many threads at once, each
  // call taking a share of the slices, as the playback core does.
  Gen2FrameDecoder(char version, uint32_t video_flags, uint32_t width, uint32_t height,
                   uint32_t threads = 1);
  ~Gen2FrameDecoder() override;
  Gen2FrameDecoder(const Gen2FrameDecoder&) = delete;
  Gen2FrameDecoder& operator=(const Gen2FrameDecoder&) = delete;

  bool decode(const std::vector<uint8_t>& record, bool key, DecodedPlanes* out) override;
  void commit() override;

  uint32_t slice_count() const { return table_.slice_count; }
  const FrameBuffers& buffers() const { return fb_; }

 private:
  FrameBuffers fb_{};
  void* block_ = nullptr;
  lumo::gen2::SliceTable table_{};
  std::vector<uint8_t> seams_;
  uint32_t alpha_ = 0;
  uint32_t threads_ = 1;
  uint32_t decoded_set_ = 0;
};

}  // namespace lumo::enc::gen2
