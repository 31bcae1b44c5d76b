// One mixing pass over one handle: moves each track's decoded 16-bit sound
// from its ring into the output's free buffers.
#include <algorithm>
#include <atomic>
#include <cstring>

#include "core/handle.h"
#include "core/sound_service.h"

namespace lumo {
namespace {

bool fed_under_lock(int32_t kind) { return kind <= 0 || kind == kTrackFedByThread2; }

uint32_t ring_fill(const SoundTrack* t) {
  const uint8_t* w = t->write_pos.load(std::memory_order_acquire);
  const uint8_t* r = t->read_pos.load(std::memory_order_relaxed);
  const ptrdiff_t d = w - r;
  return static_cast<uint32_t>(d < 0 ? d + static_cast<ptrdiff_t>(t->ring_size) : d);
}

// Unsigned 8-bit from 16-bit: the high byte with its top bit inverted.
void to_eight_bit(const uint8_t* src, uint32_t src_bytes, uint8_t* dst) {
  for (uint32_t i = 0; i + 1 < src_bytes; i += 2) *dst++ = static_cast<uint8_t>(src[i + 1] ^ 0x80);
}

void mix_tracks(HandleState* h) {
  for (uint32_t j = 0; j < h->played_track_count; ++j) {
    SoundTrack* t = &h->sound.tracks[j];
    if (!t->driver.ready || !t->driver.lock || !t->driver.unlock) continue;
    while (t->driver.ready(t)) {
      const uint32_t fill = ring_fill(t);
      // Near the end the last bytes below the mark are drained; elsewhere
      // the mixer waits for a whole output buffer's worth.
      const bool draining = static_cast<int64_t>(load_shared(h->frame_num)) > t->drain_frame;
      if (fill <= t->low_water && (!draining || fill == 0)) break;
      void* region = nullptr;
      uint32_t bytes = 0;
      if (!t->driver.lock(t, &region, &bytes)) break;
      const uint32_t out =
          bytes && region ? sound_take_from_ring(t, fill, static_cast<uint8_t*>(region), bytes) : 0;
      t->driver.unlock(t, out);
      if (out == 0) break;  // an output that offers no room would spin here
    }
  }
}

}  // namespace

uint32_t sound_take_from_ring(SoundTrack* t, uint32_t fill, uint8_t* out, uint32_t out_bytes) {
  const uint64_t want = t->eight_bit ? uint64_t{out_bytes} * 2 : out_bytes;
  // Whole 16-bit samples only, so an 8-bit conversion never splits one.
  const uint32_t take = static_cast<uint32_t>(std::min<uint64_t>(fill, want)) & ~1u;
  if (take == 0) return 0;
  uint8_t* r = t->read_pos.load(std::memory_order_relaxed);
  const uint32_t first = std::min<uint32_t>(take, static_cast<uint32_t>(t->ring_end - r));
  const uint32_t second = take - first;
  if (t->eight_bit) {
    to_eight_bit(r, first, out);
    to_eight_bit(t->ring_start, second, out + first / 2);
  } else {
    std::memcpy(out, r, first);
    std::memcpy(out + first, t->ring_start, second);
  }
  uint8_t* next = second ? t->ring_start + second : r + first;
  if (next == t->ring_end) next = t->ring_start;
  t->read_pos.store(next, std::memory_order_release);
  return t->eight_bit ? take / 2 : take;
}

void sound_mix_handle(HLUMO handle) {
  if (!handle) return;
  HandleState* h = state_of(handle);
  if (h->played_track_count == 0 || load_shared(h->timing.frames_decoded) == 0 ||
      h->sound.sound_held.load())
    return;
  if (!h->sound.tracks[h->played_track_count - 1].driver.ready) return;
  const int32_t kind = h->sound.tracks[0].kind;
  if (kind == kTrackNotServed) {
    mix_tracks(h);  // the caller's thread is the only one feeding this handle
    return;
  }
  if (!fed_under_lock(kind) || !named_lock_created(&h->sound_lock)) return;
  if (!lumo_try_lock(&h->sound_lock, 0)) return;  // busy: the next pass takes it
  mix_tracks(h);
  lumo_unlock(&h->sound_lock);
}

void sound_lock_instance(HLUMO handle) {
  if (!handle) return;
  HandleState* h = state_of(handle);
  if (h->played_track_count > 0 && fed_under_lock(h->sound.tracks[0].kind) &&
      named_lock_created(&h->sound_lock)) {
    lumo_lock(&h->sound_lock);
  }
}

void sound_unlock_instance(HLUMO handle) {
  if (!handle) return;
  HandleState* h = state_of(handle);
  if (h->played_track_count > 0 && fed_under_lock(h->sound.tracks[0].kind) &&
      named_lock_created(&h->sound_lock)) {
    lumo_unlock(&h->sound_lock);
  }
}

uint32_t sound_insert_lead_in(SoundTrack* t) {
  if (!t || !t->ring_start || t->ring_size == 0) return 0;
  const uint32_t fill = ring_fill(t);
  const uint32_t lead = std::min(t->lead_in, t->ring_size - std::min<uint32_t>(t->ring_size, 16));
  if (fill >= lead) {
    // Files store each frame's sound the lead ahead of its picture: what the
    // ring holds beyond it (decoded while a seek stepped up to its target)
    // belongs before the frame now due, and would put the sound behind.
    const uint32_t drop = (fill - lead) & ~3u;
    uint8_t* r = t->read_pos.load(std::memory_order_relaxed);
    const uint32_t to_end = static_cast<uint32_t>(t->ring_end - r);
    t->read_pos.store(drop < to_end ? r + drop : t->ring_start + (drop - to_end),
                      std::memory_order_release);
    return 0;
  }
  const uint32_t shortfall = lead - fill;
  uint8_t* r = t->read_pos.load(std::memory_order_relaxed);
  const uint32_t before = static_cast<uint32_t>(r - t->ring_start);
  uint8_t* start;
  if (shortfall <= before) {
    start = r - shortfall;
    std::memset(start, 0, shortfall);
  } else {
    const uint32_t tail = shortfall - before;
    start = t->ring_end - tail;
    std::memset(start, 0, tail);
    std::memset(t->ring_start, 0, before);
  }
  t->read_pos.store(start, std::memory_order_release);
  // The ring always holds 16-bit samples, whatever the output plays.
  const uint64_t per_second = uint64_t{t->rate} * t->channels * 2;
  return per_second ? static_cast<uint32_t>(uint64_t{shortfall} * 1000 / per_second) : 0;
}

}  // namespace lumo
