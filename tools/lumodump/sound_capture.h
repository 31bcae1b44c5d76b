// lumodump's sound output: instead of playing, it leaves the decoded sound in
// the track's ring, from which the dump takes it after every frame and writes
// it as a WAV file.
#pragma once

#include <cstdint>
#include <cstdio>

#include "lumo/lumo.h"

namespace lumodump {

// Installs (or, with false, removes) the capturing sound system. Returns
// false when it could not be installed.
bool install_sound_capture(bool on);

class WavWriter {
 public:
  // Starts a 16-bit PCM file; the header's sizes are filled in by finish().
  bool start(FILE* f, uint32_t rate, uint32_t channels);
  bool append(const uint8_t* bytes, size_t n);
  bool finish();

 private:
  FILE* f_ = nullptr;
  uint64_t data_bytes_ = 0;
};

// Appends everything the decode step wrote into the first played track's
// ring since the last call, and marks it taken.
bool drain_first_track(HLUMO h, WavWriter* wav);
// The rate and channels of the first played track (false without one).
bool first_track_format(HLUMO h, uint32_t* rate, uint32_t* channels);

}  // namespace lumodump
