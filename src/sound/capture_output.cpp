// The output without a device: it takes nothing from a track's ring, so the
// decoded sound waits there until the program takes it with lumo_take_sound.
#include <algorithm>
#include <cstring>

#include "core/handle.h"
#include "lumo/lumo_sound.h"

namespace lumo {
namespace {

// No driver slots, so no mixing pass ever reads the ring, and kind 1 keeps
// the mixing thread away from the handle.
int open_capture(SoundTrack* t, uint32_t rate, uint32_t bits, uint32_t channels, uint32_t, HLUMO) {
  std::memset(static_cast<void*>(t), 0, sizeof *t);
  t->rate = rate;
  t->bits = bits;
  t->channels = channels;
  t->speed.store(65536);
  t->kind = kTrackNotServed;
  return 1;
}

bool captured(const SoundTrack& t) {
  return t.kind == kTrackNotServed && t.driver.lock == nullptr && t.ring_start != nullptr;
}

SoundTrack* played_track(HLUMO h, uint32_t track) {
  if (!h || track >= h->played_track_count) return nullptr;
  return &state_of(h)->sound.tracks[track];
}

}  // namespace
}  // namespace lumo

extern "C" LumoSoundTrackOpen lumo_capture_sound(void*) { return lumo::open_capture; }

extern "C" int lumo_track_format(HLUMO h, uint32_t track, uint32_t* rate, uint32_t* bits,
                                 uint32_t* channels) {
  const lumo::SoundTrack* t = lumo::played_track(h, track);
  if (!t) return 0;
  if (rate) *rate = t->rate;
  if (bits) *bits = t->bits;
  if (channels) *channels = t->channels;
  return 1;
}

extern "C" uint32_t lumo_take_sound(HLUMO h, uint32_t track, void* dest, uint32_t bytes) {
  lumo::SoundTrack* t = lumo::played_track(h, track);
  if (!t || !dest || !lumo::captured(*t)) return 0;
  uint8_t* out = static_cast<uint8_t*>(dest);
  uint8_t* r = t->read_pos.load();
  uint8_t* const w = t->write_pos.load();
  uint32_t taken = 0;
  // At most two runs: up to the ring's end when the writer has wrapped, then
  // from the start up to the writer.
  while (r != w && taken < bytes) {
    uint8_t* const end = w < r ? t->ring_end : w;
    const uint32_t n = static_cast<uint32_t>(std::min<ptrdiff_t>(end - r, bytes - taken));
    std::memcpy(out + taken, r, n);
    taken += n;
    r += n;
    if (r == t->ring_end) r = t->ring_start;
  }
  t->read_pos.store(r);
  return taken;
}
