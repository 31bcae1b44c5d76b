// The multichannel output: one device for the process mixes a voice per
// track, each with sixteen queued buffers, through the track's speaker level
// matrix. A voice starts once 500 ms are queued and the handle's last track is
// ready too, so the tracks of one file begin together.
#pragma once

#include <cstdint>
#include <mutex>
#include <new>

#include "lumo/lumo.h"
#include "core/sound_track.h"

namespace lumo {

constexpr uint32_t kVoiceBuffers = 16;
constexpr uint32_t kMaxSpeakers = 8;

// One track's voice; destroying it removes it from the device.
class Voice {
 public:
  virtual ~Voice() = default;
  virtual uint32_t queued() = 0;  // buffers submitted and not yet played
  virtual void submit(const uint8_t* data, uint32_t bytes) = 0;
  virtual void start() = 0;
  virtual void stop() = 0;
  virtual void set_channel_volumes(uint32_t count, const float* volumes) = 0;
  // levels[speaker * 2 + channel], `speakers` rows.
  virtual void set_output_matrix(uint32_t channels, uint32_t speakers, const float* levels) = 0;
};

class VoiceEngine {
 public:
  virtual ~VoiceEngine() = default;
  virtual uint32_t output_channels() = 0;
  virtual Voice* create_voice(uint32_t rate, uint32_t bits,
                              uint32_t channels) = 0;  // null on failure
};

// The process's engine of type E (with a bool open()): made on first use and
// kept for the life of the process; null while it does not open, and tried
// again on the next call.
template <class E>
VoiceEngine* process_voice_engine() {
  static std::mutex m;
  static E* engine = nullptr;
  std::lock_guard<std::mutex> g(m);
  if (!engine) {
    auto* e = new (std::nothrow) E;
    if (e && e->open()) {
      engine = e;
    } else {
      delete e;
    }
  }
  return engine;
}

struct VoiceSizes {
  uint32_t buffer;     // 62.5 ms in 32-byte steps
  uint32_t threshold;  // 500 ms in 32-byte steps (before the whole-sound limit)
};
VoiceSizes voice_sizes(uint32_t rate, uint32_t bits, uint32_t channels);

int voice_output_open(SoundTrack* t, uint32_t rate, uint32_t bits, uint32_t channels,
                      uint32_t working_flags, HLUMO h, VoiceEngine* engine);

// The device's channel count an open voice track stored (0 for other outputs).
uint32_t voice_output_speakers(const SoundTrack* t);

struct VoiceOutputView {
  uint32_t threshold, queued;
  int32_t picked, last_filled;
  bool on, started, paused, has_voice;
  uint32_t speaker_count;
};
VoiceOutputView voice_output_view(const SoundTrack* t);

}  // namespace lumo
