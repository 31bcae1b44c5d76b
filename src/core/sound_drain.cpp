// The end of a file's sound: what the rings and the outputs still hold is
// played out rather than dropped with the handle.
#include <algorithm>

#include "core/handle.h"

namespace lumo {
namespace {

uint32_t ring_fill(const SoundTrack& t) {
  const uint8_t* w = t.write_pos.load(std::memory_order_acquire);
  const uint8_t* r = t.read_pos.load(std::memory_order_acquire);
  const ptrdiff_t d = w - r;
  return static_cast<uint32_t>(d < 0 ? d + static_cast<ptrdiff_t>(t.ring_size) : d);
}

uint32_t bytes_to_ms(uint64_t bytes, uint64_t per_second) {
  return per_second ? static_cast<uint32_t>((bytes * 1000 + per_second - 1) / per_second) : 0;
}

// Milliseconds of one track's sound still to be played: its ring holds
// 16-bit data, its output counts in its own format.
uint32_t track_left_ms(SoundTrack& t) {
  const uint64_t ring_rate = uint64_t{t.rate} * t.channels * 2;
  const uint64_t out_rate = uint64_t{t.rate} * t.channels * (t.bits / 8);
  const uint32_t queued = t.driver.drain ? t.driver.drain(&t) : 0;
  return bytes_to_ms(ring_fill(t), ring_rate) + bytes_to_ms(queued, out_rate);
}

}  // namespace

uint32_t drain_sound(HandleState* h) {
  if (h->played_track_count == 0 || !h->sound.sound_playing || h->timing.paused) return 0;
  h->sound.sound_held.store(false);
  mix_if_not_served(h);
  const int32_t kind = h->sound.tracks[0].kind;
  NamedLock* lock =
      ((kind <= 0 || kind == 2) && named_lock_created(&h->sound_lock)) ? &h->sound_lock : nullptr;
  if (lock) lumo_lock(lock);
  uint32_t longest = 0;
  for (uint32_t j = 0; j < h->played_track_count; ++j)
    longest = std::max(longest, track_left_ms(h->sound.tracks[j]));
  if (lock) lumo_unlock(lock);
  return longest;
}

}  // namespace lumo

extern "C" uint32_t lumo_drain_sound(HLUMO h) {
  return h ? lumo::drain_sound(lumo::state_of(h)) : 0;
}
