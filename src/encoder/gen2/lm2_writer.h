// Assembles a second-generation file: encodes pictures as they come; at the
// end, when the frame count is known, cuts each sound track into one packet
// per frame (stored ahead of the pictures) and writes the container.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "container/container_writer.h"
#include "encoder/audio/audio_encoder.h"
#include "encoder/audio/sound_schedule.h"
#include "encoder/gen2/video_encoder.h"

namespace lumo::enc::gen2 {

struct FileSettings {
  VideoSettings video;
  uint32_t frame_rate = 25, frame_rate_div = 1;
  bool full_range = false;
  std::vector<const Sound*> sounds;  // one track each
  audio::AudioForm audio_form = audio::AudioForm::kCommon;
  int audio_quality = 60;
  uint32_t sound_lead_ms = audio::kSoundLeadMs;  // how far ahead of its picture sound is stored
};

class Lm2Writer {
 public:
  // `decoder` must decode this file's pictures (same version, flags, size).
  Lm2Writer(const FileSettings& settings, FrameDecoder* decoder);

  void add(const Picture& picture);
  // The whole file.
  std::vector<uint8_t> finish();

  const VideoEncoder& video() const { return video_; }
  size_t frame_count() const { return frames_.size(); }

 private:
  FileSettings settings_;
  VideoEncoder video_;
  std::vector<std::unique_ptr<audio::AudioEncoder>> audio_;
  std::vector<uint32_t> max_decoded_;
  std::vector<FrameRecord> frames_;
};

// The container magic for a version letter.
uint32_t lm2_magic(char version);

}  // namespace lumo::enc::gen2
