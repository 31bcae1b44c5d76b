// The track table's buffer size word. Players size each track's sound buffer
// from it, and that buffer must also hold the lead-in silence and whatever the
// decoder runs ahead of the sound device: one second of sound, or more when a
// single frame's packet decodes to more.
#pragma once

#include <algorithm>
#include <cstdint>

namespace lumo::enc::audio {

inline uint32_t track_buffer_bytes(uint32_t largest_packet_bytes, uint32_t rate,
                                   uint32_t channels) {
  const uint64_t one_second = uint64_t{rate} * channels * 2;  // decoded sound is 16-bit
  return static_cast<uint32_t>(
      std::min<uint64_t>(std::max<uint64_t>(largest_packet_bytes, one_second), UINT32_MAX));
}

}  // namespace lumo::enc::audio
