/*
 * Feeds a track to one voice of a shared multichannel engine through kVoiceBuffers buffers of
 * fixed size. The mixer calls ready to get a free buffer, lock to get its memory, and unlock to
 * record the length written and submit it. Nothing is submitted until threshold bytes have
 * collected; then every filled buffer goes out, and the call for the handle's last track starts
 * all of the handle's voices together. Volume, pan and the speaker matrix are kept in VoiceState
 * and applied again whenever set_on recreates the voice.
 */
#include "sound/voice_output.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/handle.h"
#include "sound/output_state.h"

namespace lumo {
namespace {

// last is the most recently filled buffer and picked is the buffer handed out but not yet
// unlocked; -1 means none. queued counts bytes written since the last start, and whole, the
// sound's total length, caps threshold.
struct VoiceState {
  VoiceEngine* engine = nullptr;
  HLUMO handle = nullptr;
  int32_t volume = 32767, pan = 32767;
  int32_t last = -1, picked = -1;
  uint32_t filled[kVoiceBuffers] = {};  // bytes each buffer holds
  bool started = false;
  uint32_t queued = 0;
  uint32_t threshold = 0;
  uint64_t whole = 0;
  VoiceSizes sizes{};
  uint32_t output_channels = 0;
  Voice* voice = nullptr;
  uint8_t* buffers = nullptr;
  bool paused = false, on = false;
  bool matrix_set = false;
  uint32_t speaker_count = 0;
  float matrix[kMaxSpeakers * 2] = {};
};

VoiceState* state(const SoundTrack* t) { return output_state<VoiceState>(t); }

uint8_t* buffer(VoiceState* s, int32_t i) {
  return s->buffers + static_cast<size_t>(i) * s->sizes.buffer;
}

int voice_ready(SoundTrack* t);

// Resets the start state, so a reopened track collects threshold bytes again before it plays. If
// the voice cannot be created, the buffers are freed too.
bool open_voice(SoundTrack* t, VoiceState* s) {
  s->sizes = voice_sizes(t->rate, t->bits, t->channels);
  s->threshold = static_cast<uint32_t>(std::min<uint64_t>(s->sizes.threshold, s->whole));
  const size_t total = size_t{s->sizes.buffer} * kVoiceBuffers;
  if (!s->buffers) {
    s->buffers = new (std::nothrow) uint8_t[total];  // kept across off and on
    if (!s->buffers) return false;
  }
  std::memset(s->buffers, t->bits == 8 ? 128 : 0, total);
  s->started = false;
  s->queued = 0;
  s->last = s->picked = -1;
  s->voice = s->engine->create_voice(t->rate, t->bits, t->channels);
  if (!s->voice) {
    delete[] s->buffers;
    s->buffers = nullptr;
    return false;
  }
  return true;
}

// volume runs from 0 to 32767 of full scale, and pan 32767 is centre. Above centre the left
// channel fades: pan 49152 gives left (65536-49152)/32768 = 0.5 v. Below centre the right channel
// fades.
void apply_volumes(SoundTrack* t, VoiceState* s) {
  if (!s->voice) return;
  const float v = static_cast<float>(s->volume) / 32768.0f;
  if (t->channels == 1) {
    s->voice->set_channel_volumes(1, &v);
    return;
  }
  float lr[2];
  if (s->pan > 32767) {
    lr[0] = static_cast<float>(65536 - s->pan) / 32768.0f * v;
    lr[1] = v;
  } else {
    lr[0] = v;
    lr[1] = static_cast<float>(s->pan) / 32768.0f * v;
  }
  s->voice->set_channel_volumes(2, lr);
}

void apply_matrix(SoundTrack* t, VoiceState* s) {
  if (s->voice && s->matrix_set)
    s->voice->set_output_matrix(t->channels, s->speaker_count, s->matrix);
}

// The tracks of one file start together, once the last one is ready.
void start_handle_voices(SoundTrack* t, VoiceState* s) {
  if (!s->handle) return;
  HandleState* h = state_of(s->handle);
  // Only the call for the handle's last played track starts anything. It then starts every
  // voice-output track of the handle.
  if (h->played_track_count == 0 || t != &h->sound.tracks[h->played_track_count - 1]) return;
  for (uint32_t j = 0; j < h->played_track_count; ++j) {
    SoundTrack* other = &h->sound.tracks[j];
    if (other->driver.ready != voice_ready) continue;
    VoiceState* o = state(other);
    if (o && o->voice) o->voice->start();
  }
}

// Buffers filled before the start go out with their own lengths: one the
// mixer only partly filled must not play a tail of silence or stale sound in
// the middle of the track.
void submit_filled(SoundTrack* t, VoiceState* s) {
  s->started = true;
  // Before the start, last was reset to -1, so the filled buffers run from index 0 to last in
  // order.
  for (int32_t i = 0; i <= s->last; ++i) s->voice->submit(buffer(s, i), s->filled[i]);
  start_handle_voices(t, s);
}

// Returns 1 and sets picked when the mixer may fill a buffer. The buffer after last is free once
// started, because fewer than kVoiceBuffers are queued and they are the most recently submitted
// ones.
int voice_ready(SoundTrack* t) {
  VoiceState* s = state(t);
  if (s->paused || !s->on || !s->voice) return 0;
  if (s->started) {
    const uint32_t q = s->voice->queued();
    if (q == 0) {
      t->underrun.store(1);  // ran dry: not started again until the threshold is queued anew
      s->started = false;
      s->queued = 0;
      s->last = s->picked = -1;
      return 0;
    }
    // A full voice queue would make the next buffer overwrite one that is still queued.
    if (q >= kVoiceBuffers) return 0;
  } else if (s->last == static_cast<int32_t>(kVoiceBuffers) - 1) {
    // Every buffer holds sound that never reached the threshold (the file's
    // sound was shorter than its length promised): queue it rather than
    // overwrite it.
    submit_filled(t, s);
    return 0;
  }
  // For example, last 7 with 8 buffers wraps to 0.
  s->picked = (s->last + 1) % static_cast<int32_t>(kVoiceBuffers);
  return 1;
}

int voice_lock(SoundTrack* t, void** region, uint32_t* bytes) {
  VoiceState* s = state(t);
  // Valid only between a ready call that returned 1 and the matching unlock. The whole buffer is
  // offered.
  if (s->picked < 0) return 0;
  *region = buffer(s, s->picked);
  *bytes = s->sizes.buffer;
  return 1;
}

int voice_unlock(SoundTrack* t, uint32_t bytes) {
  if (!t) return 0;
  VoiceState* s = state(t);
  if (s->picked < 0 || !s->voice) return 0;
  // Byte counts larger than a buffer are clipped. Once started, each buffer goes straight to the
  // voice; before that, buffers pile up until queued reaches threshold.
  bytes = std::min(bytes, s->sizes.buffer);
  s->last = s->picked;
  s->picked = -1;
  s->queued += bytes;
  s->filled[s->last] = bytes;
  if (s->started) {
    s->voice->submit(buffer(s, s->last), bytes);
  } else if (s->queued >= s->threshold) {
    submit_filled(t, s);
  }
  return 1;
}

void voice_set_volume(SoundTrack* t, int32_t level) {
  VoiceState* s = state(t);
  // Maps level 0..65535 to (level+1)*32767/32768, so 0 gives 0 and 65535 gives 32767. Negative
  // levels act as 0.
  const int64_t l = std::min<int64_t>(int64_t{std::max(level, 0)} + 1, 65536);
  s->volume = static_cast<int32_t>(l * 32767 / 32768);
  apply_volumes(t, s);
}

void voice_set_pan(SoundTrack* t, int32_t pan) {
  VoiceState* s = state(t);
  s->pan = std::clamp(pan, 0, 65536);
  apply_volumes(t, s);
}

// Returns 1 when paused and 0 when resumed.
int voice_pause(SoundTrack* t, int pause) {
  VoiceState* s = state(t);
  if (pause) {
    if (s->voice) s->voice->stop();
    s->paused = true;
    return 1;
  }
  if (s->voice) s->voice->start();
  s->paused = false;
  return 0;
}

int voice_set_on(SoundTrack* t, int on) {
  VoiceState* s = state(t);
  // Turning on recreates the voice and applies volume and matrix again; if that fails, the track
  // stays off. Turning off deletes the voice but keeps the buffers.
  if (on && !s->on) {
    if (open_voice(t, s)) {
      apply_volumes(t, s);
      apply_matrix(t, s);
      s->on = true;
    }
  } else if (!on && s->on) {
    delete s->voice;
    s->voice = nullptr;
    s->on = false;
  }
  return s->on ? 1 : 0;
}

uint32_t voice_drain(SoundTrack* t) {
  VoiceState* s = state(t);
  if (!s || !s->on || !s->voice) return 0;
  // Less sound than the start amount: play what there is.
  if (!s->started && s->last >= 0) submit_filled(t, s);
  if (!s->started) return 0;
  // Counts each queued buffer as a whole buffer, however much of it is filled.
  return s->voice->queued() * s->sizes.buffer;
}

void voice_close(SoundTrack* t) {
  VoiceState* s = state(t);
  if (!s) return;
  delete s->voice;
  delete[] s->buffers;
  delete s;
  set_output_state(t, nullptr);
}

// Rows beyond kMaxSpeakers are dropped, and missing rows become zeros. speaker_count only grows,
// so a later, shorter matrix is still passed with the earlier row count, padded with zero rows.
void voice_set_speakers(SoundTrack* t, const float* levels, uint32_t speakers, uint32_t) {
  VoiceState* s = state(t);
  s->matrix_set = true;
  std::fill(std::begin(s->matrix), std::end(s->matrix), 0.0f);
  const uint32_t rows = std::min(speakers, kMaxSpeakers);
  if (levels) std::copy(levels, levels + rows * 2, s->matrix);
  s->speaker_count = std::max(s->speaker_count, rows);
  apply_matrix(t, s);
}

}  // namespace

// Buffer is 1/16 s and threshold is 1/2 s, each rounded up to a multiple of 32 bytes. For example,
// 44100 Hz 16-bit stereo is 176400 B/s, giving a buffer of 11040 bytes and a threshold of 88224
// bytes.
VoiceSizes voice_sizes(uint32_t rate, uint32_t bits, uint32_t channels) {
  const uint64_t b = bytes_per_second(rate, bits, channels);
  return {static_cast<uint32_t>((b * 1000 / 16000 + 31) & ~uint64_t{31}),
          static_cast<uint32_t>((b * 1000 / 2000 + 31) & ~uint64_t{31})};
}

int voice_output_open(SoundTrack* t, uint32_t rate, uint32_t bits, uint32_t channels, uint32_t,
                      HLUMO h, VoiceEngine* engine) {
  // The track is zeroed before any check, so every failure return leaves it without a driver.
  std::memset(static_cast<void*>(t), 0, sizeof *t);
  if (!engine || rate == 0 || (bits != 8 && bits != 16) || (channels != 1 && channels != 2))
    return 0;
  t->rate = rate;
  t->bits = bits;
  t->channels = channels;
  t->kind = kTrackFedByThread;
  t->speed.store(65536);
  auto* s = new (std::nothrow) VoiceState;
  if (!s) return 0;
  s->engine = engine;
  s->handle = h;
  s->output_channels = engine->output_channels();
  // The player reads it from the handle to give each track its speakers.
  if (h) state_of(h)->sound.output_speakers = s->output_channels;
  const uint32_t per_second = bytes_per_second(rate, bits, channels);
  s->whole = whole_sound_bytes(h, per_second, per_second);
  if (!open_voice(t, s)) {
    delete s;
    return 0;
  }
  s->on = true;
  set_output_state(t, s);
  t->driver =
      SoundDriver{voice_ready, voice_lock,   voice_unlock, voice_set_volume,   voice_set_pan,
                  voice_pause, voice_set_on, voice_close,  voice_set_speakers, voice_drain};
  apply_volumes(t, s);
  t->low_water = s->sizes.buffer * (bits == 8 ? 2 : 1);
  return 1;
}

uint32_t voice_output_speakers(const SoundTrack* t) {
  // Other outputs keep different state, so the track is recognised by its ready hook before its
  // state is read.
  if (t->driver.ready != voice_ready) return 0;
  const VoiceState* s = state(t);
  return s ? s->output_channels : 0;
}

VoiceOutputView voice_output_view(const SoundTrack* t) {
  const VoiceState* s = state(t);
  return {s->threshold, s->queued, s->picked,           s->last,         s->on,
          s->started,   s->paused, s->voice != nullptr, s->speaker_count};
}

}  // namespace lumo
