// A sound system whose every track is a Sink fed by the mixing thread: what
// the core's rings hand out, byte for byte.
#pragma once

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "core/handle.h"
#include "core/sound_system.h"
#include "core/sound_service.h"
#include "test_sink.h"

namespace lumo::test {

inline Sink g_sink;

inline int open_sink(SoundTrack* t, uint32_t rate, uint32_t bits, uint32_t channels, uint32_t,
                     HLUMO) {
  std::memset(static_cast<void*>(t), 0, sizeof *t);
  t->rate = rate;
  t->bits = bits;
  t->channels = channels;
  t->speed.store(65536);
  t->kind = kTrackFedByThread;
  g_sink.attach(t, true);
  return 1;
}
inline SoundTrackOpen sink_system(void*) {
  install_sound_services();
  return open_sink;
}

inline size_t sink_bytes(HLUMO h) {
  sound_lock_instance(h);
  const size_t n = g_sink.got.size();
  sound_unlock_instance(h);
  return n;
}

inline uint32_t ring_fill(const SoundTrack& t) {
  const int64_t d = t.write_pos.load() - t.read_pos.load();
  return static_cast<uint32_t>(d < 0 ? d + t.ring_size : d);
}

// Waits (boundedly) until the mixing thread has taken the ring down to `at_most` bytes.
inline bool wait_ring_below(HLUMO h, uint32_t at_most) {
  const SoundTrack& t = state_of(h)->sound.tracks[0];
  for (int i = 0; i < 2000 && ring_fill(t) > at_most; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return ring_fill(t) <= at_most;
}

// Decodes frames 1 .. `last` (advancing after each but the file's last),
// never letting the ring fill beyond half.
inline void decode_through(HLUMO h, uint32_t last) {
  const uint32_t half = state_of(h)->sound.tracks[0].ring_size / 2;
  while (h->frame_num <= last) {
    lumo_decode_frame(h);
    if (h->frame_num == h->frame_count) break;
    lumo_advance_frame(h);
    wait_ring_below(h, half);
  }
}

// The decoded sound of a file's first track as the core's ring hands it out.
inline std::vector<int16_t> reference_sound(const std::vector<uint8_t>& image) {
  if (lumo_set_sound_system(sink_system) != 1) return {};
  g_sink.got.clear();
  HLUMO h = lumo_open(reinterpret_cast<const char*>(image.data()), LUMO_OPEN_MEMORY);
  if (!h || h->played_track_count != 1) {
    if (h) lumo_close(h);
    return {};
  }
  decode_through(h, h->frame_count);
  wait_ring_below(h, 0);
  lumo_close(h);
  std::vector<int16_t> pcm(g_sink.got.size() / 2);
  std::memcpy(pcm.data(), g_sink.got.data(), pcm.size() * 2);
  return pcm;
}

}  // namespace lumo::test
