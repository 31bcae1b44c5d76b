// The sound mixing thread "Lumo Snd" and the track control the playback core
// calls through its services.
#pragma once

#include <cstdint>

#include "lumo/lumo.h"
#include "core/sound_track.h"

namespace lumo {

// Puts the mixing thread's entries into the core's services (keeping the
// entries other layers installed). Safe to call more than once.
void install_sound_services();

// Start or join the thread (1 when it serves), give one use back, stop it,
// wake it once.
int sound_thread_start();
void sound_thread_release(bool stop_when_idle);
void sound_thread_stop();
void sound_thread_wake();

// One mixing pass over one handle. Thread-fed tracks (kind 0 or 2) are mixed
// under the instance sound lock, tried without waiting. Tracks of kind 1 have
// no thread and no lock: the core calls this from its timing operations on
// the caller's thread, which is then the only one touching them, so they are
// mixed there without a lock.
void sound_mix_handle(HLUMO h);

// Takes or releases the handle's instance sound lock when its tracks are
// fed under it.
void sound_lock_instance(HLUMO h);
void sound_unlock_instance(HLUMO h);

// Makes `lead_in` bytes lie between the read and the write position: zeros
// ahead of the read position when the ring holds less, the oldest bytes
// dropped when it holds more. Returns the silence added in milliseconds.
uint32_t sound_insert_lead_in(SoundTrack* track);

// Copies up to `want_bytes` of output from the ring into `out` (16-bit ring
// data; halved to unsigned 8-bit when the track is eight_bit) and advances
// read_pos. Returns the output bytes written.
uint32_t sound_take_from_ring(SoundTrack* track, uint32_t fill, uint8_t* out, uint32_t out_bytes);

// For tests: the wait the thread uses next (-1 = until woken), whether it runs.
int32_t sound_thread_wait_ms();
bool sound_thread_running();
uint32_t sound_thread_uses();

}  // namespace lumo
