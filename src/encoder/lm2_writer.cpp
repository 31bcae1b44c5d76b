/*
 * Collects one record per frame (video payload, key flag and one audio packet per sound track). On
 * finish, it writes them with a container layout built from the settings. Audio is cut per frame
 * so that each track's running sample count stays a multiple of 8. The largest per-frame packet
 * sizes are kept to size each track's buffer entry. add is called for every frame, in order,
 * before finish.
 */
#include "encoder/lm2_writer.h"

#include <algorithm>

#include "container/container.h"
#include "encoder/track_buffer.h"

namespace lumo::enc {

uint32_t lm2_magic(char version) { return make_magic('L', 'M', '2', version); }

Lm2Writer::Lm2Writer(const FileSettings& settings, FrameDecoder* decoder)
    : settings_(settings), video_(settings.video, decoder) {
  for (const Sound* s : settings_.sounds) {
    audio_.push_back(std::make_unique<AudioEncoder>(s, settings_.audio_form, settings_.audio_quality));
    max_decoded_.push_back(0);
  }
}

void Lm2Writer::add(const Picture& picture) {
  FrameRecord rec;
  const uint64_t f = frames_.size();
  for (size_t t = 0; t < audio_.size(); ++t) {
    // Sample frames due by the end of this frame, in whole groups of 8.
    const uint64_t rate = settings_.sounds[t]->rate;
    // Running total of sample frames due after `frames` video frames, rounded down to 8. For
    // example, 44100 Hz at 30/1 fps gives 1464 after one frame and 2936 after two, so frame 1 gets
    // 1472.
    auto due = [&](uint64_t frames) {
      return (frames * rate * settings_.frame_rate_div / settings_.frame_rate) & ~uint64_t{7};
    };
    const uint32_t count = static_cast<uint32_t>(due(f + 1) - due(f));
    rec.packets.push_back(audio_[t]->next_packet(count));
    max_decoded_[t] = std::max(max_decoded_[t], count * settings_.sounds[t]->channels * 2);
  }
  bool key = false;
  rec.video = video_.encode(picture, false, &key);
  rec.key_frame = key;
  frames_.push_back(std::move(rec));
}

std::vector<uint8_t> Lm2Writer::finish() {
  ContainerLayout layout;
  layout.magic = lm2_magic(settings_.video.version);
  layout.width = settings_.video.width;
  layout.height = settings_.video.height;
  layout.frame_rate = settings_.frame_rate;
  layout.frame_rate_div = settings_.frame_rate_div;
  layout.video_flags = video_.video_flags() | (settings_.full_range ? kVideoFullRange : 0u);
  if (settings_.video.version == 'i') layout.extension.assign(4, 0);
  for (size_t t = 0; t < audio_.size(); ++t) {
    TrackEntry e;
    e.max_decoded = track_buffer_bytes(max_decoded_[t], settings_.sounds[t]->rate, settings_.sounds[t]->channels);
    e.format = audio_[t]->track_format();
    e.id = static_cast<int32_t>(t);  // ids 0, 1, ...: players ask for 0 by default
    layout.tracks.push_back(e);
  }
  return write_container(layout, frames_);
}

}  // namespace lumo::enc
