// The ring output: one looping buffer per track that the device plays round
// and round. The mixer writes just behind the play cursor; playback starts
// once the prefill is written, a reading that shows the device overtaking our
// data (or a track left unfed for 420 ms) inserts silence and reports an
// underrun, and the write cursor's advance measures the device's real rate.
#pragma once

#include <cstdint>

#include "lumo/lumo.h"
#include "core/sound_track.h"
#include "sound/speed_meter.h"

namespace lumo {

// The device side of one track: a looping buffer with a play cursor (the
// byte being played) and a write cursor (the first byte safe to write).
class RingDevice {
 public:
  virtual ~RingDevice() = default;
  virtual uint8_t* memory() = 0;  // the looping buffer, `buffer` bytes
  virtual void cursors(uint32_t* play, uint32_t* write) = 0;
  virtual bool play() = 0;  // looping, from the current play position
  virtual void stop() = 0;
  virtual bool playing() = 0;
  virtual void rewind() = 0;  // play position back to 0
  // Frequency in Hz, pan and volume in hundredths of a decibel
  // (pan -10000 left only .. 10000 right only; volume -10000 .. 0).
  virtual void apply(uint32_t rate, int32_t pan, int32_t volume) = 0;
  // Bracket writes over the whole buffer while it may be playing.
  virtual void begin_bulk_write() {}
  virtual void end_bulk_write() {}
  // Every write goes through a region the device hands out (null: none now)
  // and gives back with the bytes written; a device whose buffer is plain
  // memory hands out that memory.
  virtual uint8_t* lock(uint32_t offset, uint32_t) { return memory() + offset; }
  virtual void unlock(uint8_t*, uint32_t) {}
};

struct RingDeviceFactory {
  RingDevice* (*create)(void* context, uint32_t rate, uint32_t bits, uint32_t channels,
                        uint32_t buffer_bytes);
  void* context;
  uint32_t processors;  // the rate is measured only with two or more
};

struct RingSizes {
  uint32_t buffer;    // looping buffer: 600 ms, in KiB steps
  uint32_t fragment;  // write unit: 50 ms, in 256-byte steps
  uint32_t mark70;    // 70 % of the buffer
};
RingSizes ring_sizes(uint32_t rate, uint32_t bits, uint32_t channels);

// Track-open operation over the given devices.
int ring_output_open(SoundTrack* t, uint32_t rate, uint32_t bits, uint32_t channels,
                     uint32_t working_flags, HLUMO h, const RingDeviceFactory& factory);

// For tests: the output's own view of the track.
struct RingOutputView {
  uint32_t write_offset, allowance, prefill;
  bool on, started, paused, measuring;
};
RingOutputView ring_output_view(const SoundTrack* t);

}  // namespace lumo
