// The played-track record shared by the playback core, the mixing thread and
// the sound outputs, and the table of operations an output puts into it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "lumo/lumo.h"
#include "lumo/lumo_sound.h"

namespace lumo {

namespace audio {
struct AudioDecoder;
}

using SoundTrack = ::LumoSoundTrack;

// Operations of an open output; each takes the track first. Any may be null.
struct SoundDriver {
  int (*ready)(SoundTrack* t);                                 // non-zero: takes data now
  int (*lock)(SoundTrack* t, void** region, uint32_t* bytes);  // writable region in output format
  int (*unlock)(SoundTrack* t, uint32_t bytes);                // queue the filled bytes
  void (*set_volume)(SoundTrack* t, int32_t level);
  void (*set_pan)(SoundTrack* t, int32_t pan);
  int (*pause)(SoundTrack* t, int pause);  // returns the paused state
  int (*set_on)(SoundTrack* t, int on);    // non-zero when on
  void (*close)(SoundTrack* t);
  void (*set_speakers)(SoundTrack* t, const float* levels, uint32_t speakers, uint32_t flags);
  // The file has ended: starts playing whatever is queued even below the
  // start amount, and returns the output bytes not yet played.
  uint32_t (*drain)(SoundTrack* t);
};

// How a track is fed.
constexpr int32_t kTrackFedByThread = 0;   // the mixing thread, under the instance sound lock
constexpr int32_t kTrackNotServed = 1;     // the mixing thread could not be used
constexpr int32_t kTrackFedByThread2 = 2;  // as 0
// Negative: the output mixes every handle itself; -kind ms is its longest wait.

constexpr size_t kSoundTrackSize = 448;

// The fields shared by the core and the outputs, in their fixed order.
struct SoundTrackShared {
  std::atomic<uint8_t*> write_pos;  // core: next byte the decoder writes
  uint32_t ring_size;               // core: sound buffer + 16
  uint8_t* ring_start;              // core
  uint8_t* ring_end;                // core
  audio::AudioDecoder* decoder;     // core
  std::atomic<uint8_t*> read_pos;   // mixer: next byte it takes
  uint32_t rate;                    // output
  uint32_t bits;                    // output: 8 or 16
  uint32_t channels;                // output
  uint32_t low_water;               // output
  int32_t latency_ms;               // output
  std::atomic<uint32_t> speed;      // output (core sets 65536 when 0): 16.16 fixed point
  int32_t drain_frame;              // core
  uint32_t lead_in;                 // core: bytes of silence ahead of data when sound starts
  int32_t kind;                     // core, output
  std::atomic<uint32_t> underrun;   // output sets, the frame advance clears
  uint32_t eight_bit;               // core
};

}  // namespace lumo

// The record's C name is the public one; inside it is the shared fields, the
// output's own area and its operations.
struct LumoSoundTrack : lumo::SoundTrackShared {
  uint8_t output_area[lumo::kSoundTrackSize - sizeof(lumo::SoundTrackShared) -
                      sizeof(lumo::SoundDriver)];
  lumo::SoundDriver driver;
};
static_assert(sizeof(LumoSoundTrack) == lumo::kSoundTrackSize, "the track record has a fixed size");

namespace lumo {

// A track-open operation of a sound output: zeroes the record and fills rate,
// bits, channels, low_water, speed = 65536, kind = 0 and the driver slots.
using SoundTrackOpen = LumoSoundTrackOpen;

// A sound system: called with a null argument, prepares the device and
// returns its track-open operation (null when the device is unavailable).
using SoundSystemSetup = LumoSoundSystem;

}  // namespace lumo
