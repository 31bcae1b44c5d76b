// Second-generation video encoder (integer coding mode).
//
// The encoder follows the decoder: after each frame it hands the record to a
// FrameDecoder and takes the decoded picture as the reference of the next
// frame, so predictions never drift. Inside a frame it reproduces the pixel
// arithmetic that later choices depend on (motion-compensated predictions,
// residual reconstruction, block sums for intra DC prediction).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "encoder/common/picture.h"

namespace lumo::enc::gen2 {

struct VideoSettings {
  uint32_t width = 0, height = 0;
  char version = 'h';        // f, g, h or i (the tool writes g, h or i)
  uint32_t slices_code = 0;  // versions h and i: 2, 3, 4 or 8 slices for 0..3
  int quality = 75;          // 1..100
  uint32_t keyint = 50;      // a key frame at least every keyint frames
  bool alpha = false;
  bool float_mode = false;  // floating coding mode instead of the integer mode
};

// Decoded planes of one picture as the decoder holds them.
struct DecodedPlanes {
  const uint8_t* plane[4] = {};  // Y, U, V, A (A may be null)
  int32_t pitch[4] = {};
};

// The decoder the encoder follows (the project's own, in practice).
class FrameDecoder {
 public:
  virtual ~FrameDecoder() = default;
  // Decodes one video record as the frame after the last committed one
  // (trial decodes of the same frame may repeat); false on failure.
  virtual bool decode(const std::vector<uint8_t>& record, bool key, DecodedPlanes* out) = 0;
  // Makes the last decoded picture the reference of the next frame.
  virtual void commit() = 0;
};

struct FrameStats {
  bool key = false;
  uint32_t bytes = 0;
  uint32_t threshold = 0;
  uint32_t edge_filter_off = 0;  // the frame flags that turn block-edge filtering off
  double luma_psnr = 0;          // of the decoded picture against the source
  uint32_t intra = 0, skip = 0, motion = 0, residual = 0;  // macroblock counts
};

class VideoEncoder {
 public:
  VideoEncoder(const VideoSettings& settings, FrameDecoder* decoder);
  ~VideoEncoder();

  // Encodes the next picture (of the settings' size; `a` filled when alpha
  // is on). Returns the video record; `key` tells whether it is a key frame.
  std::vector<uint8_t> encode(const Picture& picture, bool force_key, bool* key);

  const FrameStats& last_stats() const { return stats_; }
  // Video flags word for the container header.
  uint32_t video_flags() const;
  // Intra/inter quantizer the quality maps to.
  int base_quantizer() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  FrameStats stats_;
};

}  // namespace lumo::enc::gen2
