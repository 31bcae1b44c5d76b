// Which sample frames of a track each video frame carries.
//
// Players hold a stretch of sound between the decoder and the loudspeaker
// (the track's ring and the output's own buffer), and they start a track with
// 750 ms of silence ahead of its data when the sound restarts. A file therefore
// stores each frame's sound that far ahead of its picture: the first frame
// carries the lead and its own share, every later frame the share due 750 ms
// after it, and the frames of the last 750 ms carry none. The sound that
// reaches the output while a frame is shown is then that frame's own.
#pragma once

#include <algorithm>
#include <cstdint>

namespace lumo::enc::audio {

constexpr uint32_t kSoundLeadMs = 750;

struct SoundSchedule {
  uint64_t rate = 0;  // sample frames per second
  uint64_t frame_rate = 25, frame_rate_div = 1;
  uint64_t frame_count = 0;  // video frames in the file
  uint32_t lead_ms = kSoundLeadMs;

  // Sample frames due by the end of video frame `f` (0-based count of frames
  // shown), in whole groups of 8.
  uint64_t due(uint64_t f) const { return (f * rate * frame_rate_div / frame_rate) & ~uint64_t{7}; }
  // At very low frame rates the lead shrinks so that the first frame's
  // packet stays within 1.5 s of sound: players refuse a track whose buffer
  // would exceed two seconds, and the buffer is sized a quarter above it.
  uint64_t lead() const {
    const uint64_t limit = rate * 3 / 2;
    const uint64_t first = due(1);
    const uint64_t lead = uint64_t{lead_ms} * rate / 1000;
    return std::min(lead, first < limit ? limit - first : 0) & ~uint64_t{7};
  }
  // Sample frames stored in frames 0 .. f-1: the track's end is the end of
  // the last frame's share, as without a lead.
  uint64_t stored(uint64_t f) const {
    if (f == 0) return 0;
    return std::min(due(f) + lead(), due(frame_count));
  }
  // Sample frames frame `f` (0-based) carries.
  uint32_t count(uint64_t f) const { return static_cast<uint32_t>(stored(f + 1) - stored(f)); }
};

}  // namespace lumo::enc::audio
