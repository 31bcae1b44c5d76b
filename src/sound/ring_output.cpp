#include "sound/ring_output.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "core/clock.h"
#include "sound/output_state.h"

namespace lumo {
namespace {

constexpr uint32_t kCheckIntervalMs = 12;
constexpr uint32_t kLostBufferMs = 420;
constexpr uint32_t kStableReadingMs = 2;
constexpr uint32_t kCursorAgreement = 1024;
constexpr uint32_t kSafetyGap = 1024;
constexpr SpeedMeterConfig kMeter{4800, 1200};

struct RingState {
  RingDevice* device = nullptr;
  RingSizes sizes{};
  uint32_t write_offset = 0;
  uint32_t allowance = 0;  // before the start: prefill still to write
  uint32_t prefill = 0;
  uint32_t last_play = 0, last_write = 0;
  uint32_t last_check = 0;
  uint32_t start_time = 0;
  bool on = false, started = false, paused = false;
  bool measure = false;
  SpeedMeter meter;
  int32_t volume = 32767, pan = 32767;
  // Stream positions since the output was switched on, in bytes: everything
  // put into the buffer (sound and inserted silence), the end of the last
  // sound put in, and what the device has played (from the play cursor's
  // advance, which each reading sees well within one lap).
  uint64_t written = 0, sound_end = 0, played = 0;
  uint32_t counted_play = 0;  // play cursor of the last count
  uint8_t* locked = nullptr;  // the region `lock` handed out, until `unlock`
};

RingState* state(const SoundTrack* t) { return output_state<RingState>(t); }

uint32_t forward(uint32_t from, uint32_t to, uint32_t size) {
  return to >= from ? to - from : to + size - from;
}

// Two readings in a row that agree, or the last one after 2 ms.
void stable_cursors(RingState* s, uint32_t* play, uint32_t* write) {
  const uint32_t t0 = lumo_milliseconds();
  s->device->cursors(play, write);
  for (;;) {
    uint32_t p2, w2;
    s->device->cursors(&p2, &w2);
    const uint32_t size = s->sizes.buffer;
    const uint32_t dp = std::min(forward(*play, p2, size), forward(p2, *play, size));
    const uint32_t dw = std::min(forward(*write, w2, size), forward(w2, *write, size));
    *play = p2;
    *write = w2;
    if ((dp <= kCursorAgreement && dw <= kCursorAgreement) ||
        lumo_milliseconds() - t0 >= kStableReadingMs)
      return;
  }
}

void silence(RingState* s, uint32_t offset, uint32_t bytes, uint32_t bits) {
  if (uint8_t* p = s->device->lock(offset, bytes)) {
    std::memset(p, bits == 8 ? 128 : 0, bytes);
    s->device->unlock(p, bytes);
  }
}

void fill_silence(SoundTrack* t, RingState* s) {
  s->device->begin_bulk_write();
  silence(s, 0, s->sizes.buffer, t->bits);
  s->device->end_bulk_write();
}

void count_played(RingState* s, uint32_t play) {
  s->played += forward(s->counted_play, play, s->sizes.buffer);
  s->counted_play = play;
}

// The device played through a buffer left unfed for longer than its length:
// what it held is gone, so nothing written so far is still to come.
void recount_after_loss(RingState* s, uint32_t play) {
  s->counted_play = play;
  s->written = s->played + forward(play, s->write_offset, s->sizes.buffer);
  s->sound_end = s->played;
}

void advance_write(RingState* s, uint32_t bytes) {
  s->write_offset = (s->write_offset + bytes) % s->sizes.buffer;
  s->written += bytes;
}

void start_playback(RingState* s) {
  s->device->play();
  const uint32_t now = lumo_milliseconds();
  s->start_time = now;
  s->device->cursors(&s->last_play, &s->last_write);
  s->counted_play = s->last_play;
  s->last_check = now;
  s->started = true;
}

int ring_ready(SoundTrack* t) {
  RingState* s = state(t);
  if (s->paused || !s->on) return 0;
  if (!s->started) return 1;
  const uint32_t size = s->sizes.buffer;
  bool fresh = false;
  // Each underrun moves our offset two fragments on; a few rounds always settle.
  for (int round = 0; round < 16; ++round) {
    const uint32_t now = lumo_milliseconds();
    bool underrun = false;
    if (fresh || now - s->last_check > kCheckIntervalMs) {
      uint32_t play, write;
      stable_cursors(s, &play, &write);
      const uint32_t moved_play = forward(s->last_play, play, size);
      const uint32_t moved_write = forward(s->last_write, write, size);
      const uint32_t gap =
          moved_play > moved_write ? moved_play - moved_write : moved_write - moved_play;
      if (gap > size / 2) return 0;  // a bad reading
      s->last_play = play;
      s->last_write = write;
      if (now - s->last_check >= kLostBufferMs) {
        fill_silence(t, s);  // whatever is left in it is stale by now
        recount_after_loss(s, play);
        s->last_check = now;
        underrun = true;
      } else {
        count_played(s, play);
        if (s->measure) {
          if (const uint32_t speed = s->meter.feed(kMeter, moved_write, now, s->started,
                                                   s->start_time, t->rate, t->channels, t->bits)) {
            t->speed.store(speed);
          }
        }
        s->last_check = now;
      }
    }
    if (!underrun) {
      const uint32_t play = s->last_play, write = s->last_write;
      const uint32_t off = s->write_offset;
      // Strictly between the cursors: the device is about to play what we have not written.
      if (off != play && forward(play, off, size) < forward(play, write, size)) {
        advance_write(s, forward(off, write, size));
        underrun = true;
      } else {
        const uint32_t dist = forward(off, play, size);
        const uint32_t free = dist < kSafetyGap ? 0 : (dist - kSafetyGap) & ~3u;
        if (free < s->sizes.fragment && (s->allowance == 0 || free == 0)) return 0;
        if (free >= s->sizes.mark70) {
          underrun = true;  // playback has nearly caught up with our data
        } else {
          s->allowance = free;
          return 1;
        }
      }
    }
    // Underrun: two fragments of silence ahead of the device, then look again.
    t->underrun.store(1);
    uint32_t left = 2 * s->sizes.fragment;
    while (left > 0) {
      const uint32_t piece = std::min(left, size - s->write_offset);
      silence(s, s->write_offset, piece, t->bits);
      advance_write(s, piece);
      left -= piece;
    }
    fresh = true;
  }
  return 0;
}

int ring_lock(SoundTrack* t, void** region, uint32_t* bytes) {
  RingState* s = state(t);
  if (!s->on || s->allowance == 0) return 0;
  // Only the piece before the buffer's end; the next pass takes the rest.
  const uint32_t n = std::min(s->allowance, s->sizes.buffer - s->write_offset);
  uint8_t* p = s->device->lock(s->write_offset, n);
  if (!p) return 0;
  s->locked = p;
  *bytes = n;
  *region = p;
  return 1;
}

int ring_unlock(SoundTrack* t, uint32_t bytes) {
  if (!t) return 0;  // the global-mixer form has no track: nothing to do here
  RingState* s = state(t);
  bytes = std::min(bytes, s->sizes.buffer);
  if (s->locked) {
    s->device->unlock(s->locked, bytes);
    s->locked = nullptr;
  }
  advance_write(s, bytes);
  if (bytes > 0) s->sound_end = s->written;
  s->allowance -= std::min(s->allowance, bytes);
  if (!s->started && s->allowance == 0 && !s->paused && s->on) start_playback(s);
  return 1;
}

void apply_levels(SoundTrack* t, RingState* s) {
  const int32_t pan = static_cast<int32_t>((int64_t{s->pan} - 32768) * 10000 / 32768);
  int32_t volume = -10000;
  if (s->volume > 0) {
    // Hundredths of a decibel below full scale.
    const double db100 = 2000.0 * std::log10(static_cast<double>(s->volume) / 32767.0);
    volume = static_cast<int32_t>(std::clamp(db100, -10000.0, 0.0));
  }
  s->device->apply(t->rate, std::clamp(pan, -10000, 10000), volume);
}

void ring_set_volume(SoundTrack* t, int32_t level) {
  RingState* s = state(t);
  s->volume = std::clamp(level, 0, 32767);
  apply_levels(t, s);
}

void ring_set_pan(SoundTrack* t, int32_t pan) {
  RingState* s = state(t);
  s->pan = std::clamp(pan, 0, 65536);
  apply_levels(t, s);
}

void reset_meter(SoundTrack* t, RingState* s) {
  s->meter.reset();
  t->speed.store(65536);
}

int ring_pause(SoundTrack* t, int pause) {
  RingState* s = state(t);
  if (pause) {
    if (s->started) s->device->stop();
    s->paused = true;
  } else {
    reset_meter(t, s);
    if (s->started) {
      s->device->play();
      s->last_check = lumo_milliseconds();
    } else if (s->allowance == 0 && s->on) {
      s->paused = false;
      start_playback(s);
    }
    s->paused = false;
  }
  return s->paused ? 1 : 0;
}

int ring_set_on(SoundTrack* t, int on) {
  RingState* s = state(t);
  if (on && !s->on) {
    s->on = true;
    s->started = false;
    s->write_offset = 0;
    s->allowance = s->prefill;
    s->written = s->sound_end = s->played = 0;
    s->counted_play = 0;
    reset_meter(t, s);
  } else if (!on && s->on) {
    s->device->stop();
    while (s->device->playing()) {
    }
    s->device->rewind();
    fill_silence(t, s);
    s->on = false;
    s->started = false;
  }
  return s->on ? 1 : 0;
}

uint32_t ring_drain(SoundTrack* t) {
  RingState* s = state(t);
  if (!s || !s->on) return 0;
  if (!s->started) {
    // Less sound than the prefill: play what there is.
    if (s->sound_end == 0 || s->paused) return static_cast<uint32_t>(s->sound_end);
    start_playback(s);
    return static_cast<uint32_t>(s->sound_end);
  }
  uint32_t play, write;
  stable_cursors(s, &play, &write);
  count_played(s, play);
  return s->sound_end > s->played ? static_cast<uint32_t>(s->sound_end - s->played) : 0;
}

void ring_close(SoundTrack* t) {
  RingState* s = state(t);
  if (!s) return;
  s->device->stop();
  delete s->device;
  delete s;
  set_output_state(t, nullptr);
}

}  // namespace

RingSizes ring_sizes(uint32_t rate, uint32_t bits, uint32_t channels) {
  const uint64_t b = bytes_per_second(rate, bits, channels);
  RingSizes z;
  z.buffer = round_up(b * 600 / 1000, 1024);
  z.fragment = round_up(b * 50 / 1000, 256);
  z.mark70 = static_cast<uint32_t>(uint64_t{z.buffer} * 7 / 10);
  return z;
}

int ring_output_open(SoundTrack* t, uint32_t rate, uint32_t bits, uint32_t channels, uint32_t,
                     HLUMO h, const RingDeviceFactory& factory) {
  std::memset(static_cast<void*>(t), 0, sizeof *t);
  if (rate == 0) rate = 44100;
  if ((bits != 8 && bits != 16) || (channels != 1 && channels != 2)) return 0;
  t->rate = rate;
  t->bits = bits;
  t->channels = channels;
  t->speed.store(65536);
  t->latency_ms = 0;
  t->kind = kTrackFedByThread;
  auto* s = new (std::nothrow) RingState;
  if (!s) return 0;
  s->sizes = ring_sizes(rate, bits, channels);
  s->device = factory.create
                  ? factory.create(factory.context, rate, bits, channels, s->sizes.buffer)
                  : nullptr;
  if (!s->device) {
    delete s;
    return 0;
  }
  const uint32_t per_second = bytes_per_second(rate, bits, channels);
  const uint64_t whole = whole_sound_bytes(h, per_second, s->sizes.buffer);
  s->prefill = static_cast<uint32_t>(std::min<uint64_t>(s->sizes.buffer, whole));
  const bool standard_rate =
      rate == 12000 || rate == 24000 || rate == 32000 || rate == 44100 || rate == 48000;
  s->measure = !standard_rate && factory.processors >= 2;
  s->on = true;
  s->allowance = s->prefill;
  set_output_state(t, s);
  t->low_water = s->sizes.fragment * (bits == 8 ? 2 : 1);
  t->driver = SoundDriver{ring_ready, ring_lock,   ring_unlock, ring_set_volume, ring_set_pan,
                          ring_pause, ring_set_on, ring_close,  nullptr,         ring_drain};
  apply_levels(t, s);
  fill_silence(t, s);
  return 1;
}

RingOutputView ring_output_view(const SoundTrack* t) {
  const RingState* s = state(t);
  return {s->write_offset, s->allowance, s->prefill, s->on, s->started, s->paused, s->measure};
}

}  // namespace lumo
