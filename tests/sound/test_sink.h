// A test output that collects what the mixer hands it, in blocks of a fixed size.
#pragma once

#include <cstdint>
#include <vector>

#include "sound/output_state.h"

namespace lumo::test {

struct Sink {
  std::vector<uint8_t> got;
  uint32_t block = 64;           // bytes offered per lock
  uint32_t capacity = 1u << 30;  // bytes it will take in all
  uint8_t region[4096];
  int locks = 0;
  bool on = true;

  static Sink* of(SoundTrack* t) { return output_state<Sink>(t); }
  static int ready(SoundTrack* t) { return of(t)->got.size() < of(t)->capacity ? 1 : 0; }
  static int lock(SoundTrack* t, void** r, uint32_t* bytes) {
    Sink* s = of(t);
    s->locks++;
    *r = s->region;
    *bytes = s->block;
    return 1;
  }
  static int unlock(SoundTrack* t, uint32_t bytes) {
    Sink* s = of(t);
    s->got.insert(s->got.end(), s->region, s->region + bytes);
    return 1;
  }

  static int set_on(SoundTrack* t, int on) {
    of(t)->on = on != 0;
    return on;
  }

  // Makes `t` an output of this sink; `switchable` fills the on/off slot.
  void attach(SoundTrack* t, bool switchable = false) {
    set_output_state(t, this);
    t->driver = SoundDriver{
        ready,   lock,    unlock, nullptr, nullptr, nullptr, switchable ? set_on : nullptr,
        nullptr, nullptr, nullptr};
  }
};

}  // namespace lumo::test
