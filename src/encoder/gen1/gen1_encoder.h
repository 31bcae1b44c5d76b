// Encoder of first-generation Lumo files: 8-bit 4:2:0 pictures, an optional
// alpha plane and opaque sound packets per frame, to a complete file image.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "container/container_writer.h"
#include "encoder/gen1/plane_encoder.h"
#include "lumo/lumo_base.h"

namespace lumo::enc::gen1 {

// One picture: luma width x height, chroma planes (width + 1) / 2 by
// (height + 1) / 2; `cb` is the blue-difference plane, `cr` the red one.
struct Picture {
  const uint8_t* y = nullptr;
  uint32_t y_pitch = 0;
  const uint8_t* cb = nullptr;
  uint32_t cb_pitch = 0;
  const uint8_t* cr = nullptr;
  uint32_t cr_pitch = 0;
  const uint8_t* alpha = nullptr;  // luma-sized; needed when the settings ask for alpha
  uint32_t alpha_pitch = 0;
};

struct EncoderSettings {
  char version = 'i';     // f, g, h or i
  uint32_t quality = 75;  // 1..100
  uint32_t frame_rate = 25;
  uint32_t frame_rate_div = 1;
  uint32_t key_interval = 50;  // a key frame every this many frames; 0: only the first
  bool alpha = false;
  std::vector<TrackEntry> tracks;  // one packet per track and frame in add_frame
};

struct EncoderStats {
  PlaneStats blocks;  // every plane of every frame
  uint32_t frames = 0;
  uint32_t key_frames = 0;
  // Pixels where the decoder's picture differed from the one the encoder
  // expected; anything but 0 is a fault of the encoder.
  uint64_t unexpected_pixels = 0;
};

constexpr uint32_t kDefaultQuality = 75;

// The mean squared error a block may keep at a quality of 1..100.
double max_mse_for_quality(uint32_t quality);

class Gen1Encoder {
 public:
  Gen1Encoder();
  ~Gen1Encoder();
  Gen1Encoder(const Gen1Encoder&) = delete;
  Gen1Encoder& operator=(const Gen1Encoder&) = delete;

  // False, with error() telling why, for a size or setting that cannot be
  // written.
  bool start(uint32_t width, uint32_t height, const EncoderSettings& settings);
  // `packets` holds one packet per track (missing or empty: no sound).
  bool add_frame(const Picture& picture, const std::vector<std::vector<uint8_t>>& packets = {});
  // The file; empty (with error()) when no frame was added.
  std::vector<uint8_t> finish();

  const std::string& error() const { return error_; }
  const EncoderStats& stats() const { return stats_; }

 private:
  struct Impl;
  Impl* impl_ = nullptr;
  std::string error_;
  EncoderStats stats_;
};

// Whole sequence at once; `packets[frame]` as for add_frame (may be empty).
std::vector<uint8_t> encode_gen1(uint32_t width, uint32_t height,
                                 const std::vector<Picture>& pictures,
                                 const EncoderSettings& settings,
                                 const std::vector<std::vector<std::vector<uint8_t>>>& packets = {},
                                 EncoderStats* stats = nullptr, std::string* error = nullptr);

}  // namespace lumo::enc::gen1
