// Where an output keeps its private state: a pointer in the track record's
// output area (the area is not pointer-aligned, so it is copied in and out).
#pragma once

#include <cstdint>
#include <cstring>

#include "lumo/lumo.h"
#include "core/sound_track.h"

namespace lumo {

inline void set_output_state(SoundTrack* t, void* state) {
  std::memcpy(t->output_area, &state, sizeof state);
}

template <class T>
T* output_state(const SoundTrack* t) {
  void* p = nullptr;
  std::memcpy(&p, t->output_area, sizeof p);
  return static_cast<T*>(p);
}

// Bytes per second of a PCM format.
inline uint32_t bytes_per_second(uint32_t rate, uint32_t bits, uint32_t channels) {
  return rate * (bits / 8) * channels;
}

// The whole file's sound in bytes from the handle's frame rate and count;
// `fallback` when the rate is unknown.
inline uint64_t whole_sound_bytes(HLUMO h, uint32_t per_second, uint64_t fallback) {
  if (!h || h->frame_rate == 0 || h->frame_rate_div == 0) return fallback;
  return uint64_t{h->frame_rate_div} * h->frame_count * per_second / h->frame_rate;
}

inline uint32_t round_up(uint64_t v, uint32_t unit) {
  return static_cast<uint32_t>((v + unit - 1) / unit * unit);
}

}  // namespace lumo
