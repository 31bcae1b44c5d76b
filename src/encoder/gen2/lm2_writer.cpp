/*
 * Collects one encoded video record per picture, then at finish cuts every sound track into one
 * packet per frame and writes the container. add only encodes video and remembers whether the
 * frame is a key frame. finish runs each sound schedule over the final frame count, tracks the
 * largest decoded packet per track, and builds the header with magic, size, rate, flags and track
 * entries. finish needs all pictures added first, since packet counts depend on the frame count.
 */
#include "encoder/gen2/lm2_writer.h"

#include <algorithm>

#include "container/container.h"
#include "encoder/audio/track_buffer.h"

namespace lumo::enc::gen2 {

uint32_t lm2_magic(char version) { return make_magic('L', 'M', '2', version); }

Lm2Writer::Lm2Writer(const FileSettings& settings, FrameDecoder* decoder)
    : settings_(settings), video_(settings.video, decoder) {
  for (const Sound* s : settings_.sounds) {
    audio_.push_back(
        std::make_unique<audio::AudioEncoder>(s, settings_.audio_form, settings_.audio_quality));
    // Each sound gets its own encoder and a running maximum that starts at 0.
    max_decoded_.push_back(0);
  }
}

void Lm2Writer::add(const Picture& picture) {
  FrameRecord rec;
  bool key = false;
  rec.video = video_.encode(picture, false, &key);
  rec.key_frame = key;
  frames_.push_back(std::move(rec));
}

std::vector<uint8_t> Lm2Writer::finish() {
  for (size_t t = 0; t < audio_.size(); ++t) {
    audio::SoundSchedule plan;
    plan.rate = settings_.sounds[t]->rate;
    plan.frame_rate = settings_.frame_rate;
    plan.frame_rate_div = settings_.frame_rate_div;
    plan.frame_count = frames_.size();
    plan.lead_ms = settings_.sound_lead_ms;
    for (size_t f = 0; f < frames_.size(); ++f) {
      // The sample count for frame f comes from the schedule, which accounts for the sound lead
      // and frame rate. The packet is appended to that frame's list in track order.
      const uint32_t count = plan.count(f);
      frames_[f].packets.push_back(audio_[t]->next_packet(count));
      // Tracks the largest packet in bytes as samples times channels times 2.
      max_decoded_[t] = std::max(max_decoded_[t], count * settings_.sounds[t]->channels * 2);
    }
  }
  ContainerLayout layout;
  layout.magic = lm2_magic(settings_.video.version);
  layout.width = settings_.video.width;
  layout.height = settings_.video.height;
  layout.frame_rate = settings_.frame_rate;
  layout.frame_rate_div = settings_.frame_rate_div;
  // The full-range flag is ORed onto the encoder's own video flags.
  layout.video_flags = video_.video_flags() | (settings_.full_range ? kVideoFullRange : 0u);
  // Version 'i' files carry a four-byte zeroed header extension.
  if (settings_.video.version == 'i') layout.extension.assign(4, 0);
  for (size_t t = 0; t < audio_.size(); ++t) {
    TrackEntry e;
    // The per-track buffer size is derived from the largest packet, the rate and the channel
    // count.
    e.max_decoded = audio::track_buffer_bytes(max_decoded_[t], settings_.sounds[t]->rate,
                                              settings_.sounds[t]->channels);
    e.format = audio_[t]->track_format();
    e.id = static_cast<int32_t>(t);  // ids 0, 1, ...: players ask for 0 by default
    layout.tracks.push_back(e);
  }
  return write_container(layout, frames_);
}

}  // namespace lumo::enc::gen2
