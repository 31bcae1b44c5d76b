// The multichannel output's device on SDL: one float device for the process
// with up to eight channels; its callback mixes every running voice through
// the voice's channel volumes and speaker level matrix, stepping through the
// voice's own sample rate.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "sound/sdl/sdl_audio.h"
#include "sound/sdl/sdl_devices.h"
#include "sound/timing_log.h"

namespace lumo {
namespace {

class SdlVoiceEngine;

class SdlVoice final : public Voice {
 public:
  SdlVoice(SdlVoiceEngine* engine, uint32_t rate, uint32_t bits, uint32_t channels,
           uint32_t out_rate, uint32_t speakers);
  ~SdlVoice() override;

  uint32_t queued() override;
  void submit(const uint8_t* data, uint32_t bytes) override;
  void start() override;
  void stop() override;
  void set_channel_volumes(uint32_t count, const float* volumes) override;
  void set_output_matrix(uint32_t channels, uint32_t speakers, const float* levels) override;

  // Adds this voice's sound to `out` (frames x speakers); engine lock held.
  void mix(float* out, uint32_t frames, uint32_t speakers);

 private:
  struct Buffer {
    const uint8_t* data;
    uint32_t frames;
  };
  float sample(const Buffer& b, uint32_t frame, uint32_t channel) const;

  SdlVoiceEngine* engine_;
  uint32_t bits_, channels_;
  uint64_t step_;     // source frames per output frame, 32.32
  uint64_t pos_ = 0;  // in the front buffer, 32.32
  Buffer queue_[kVoiceBuffers] = {};
  uint32_t head_ = 0, count_ = 0;
  bool running_ = false;
  float volumes_[2] = {1.0f, 1.0f};
  float matrix_[kMaxSpeakers][2] = {};
};

class SdlVoiceEngine final : public VoiceEngine {
 public:
  bool open() {
    if (!sdl_audio_ready()) return false;
    int wanted = 0;
    SDL_AudioSpec info{};
    if (SDL_GetDefaultAudioInfo(nullptr, &info, 0) == 0 && info.channels > 0)
      wanted = info.channels;
    SDL_AudioSpec want{};
    want.freq = 48000;
    want.format = AUDIO_F32SYS;
    want.channels =
        static_cast<Uint8>(std::min<int>(wanted > 0 ? wanted : kMaxSpeakers, kMaxSpeakers));
    // 10 ms, the usual mixing quantum of a voice engine: a voice started
    // between two passes waits at most that long, and whole milliseconds
    // keep a self-pacing device at real time.
    want.samples = 480;
    want.callback = callback;
    want.userdata = this;
    SDL_AudioSpec got{};
    dev_ = SDL_OpenAudioDevice(nullptr, 0, &want, &got,
                               SDL_AUDIO_ALLOW_CHANNELS_CHANGE | SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (dev_ == 0) return false;
    if (got.channels > kMaxSpeakers || got.channels == 0) {
      SDL_CloseAudioDevice(dev_);  // more than the matrix can address
      dev_ = 0;
      return false;
    }
    rate_ = static_cast<uint32_t>(got.freq);
    channels_ = got.channels;
    timing_log("engine", channels_, rate_);
    SDL_PauseAudioDevice(dev_, 0);
    return true;
  }

  uint32_t output_channels() override { return channels_; }
  Voice* create_voice(uint32_t rate, uint32_t bits, uint32_t channels) override {
    auto* v = new (std::nothrow) SdlVoice(this, rate, bits, channels, rate_, channels_);
    if (!v) return nullptr;
    std::lock_guard<std::mutex> g(m_);
    voices_.push_back(v);
    return v;
  }
  void remove(SdlVoice* v) {
    std::lock_guard<std::mutex> g(m_);
    voices_.erase(std::remove(voices_.begin(), voices_.end(), v), voices_.end());
  }
  std::mutex& lock() { return m_; }

 private:
  static void callback(void* user, Uint8* stream, int len) {
    auto* e = static_cast<SdlVoiceEngine*>(user);
    timing_log("device", static_cast<uint64_t>(len), 0);
    auto* out = reinterpret_cast<float*>(stream);
    const uint32_t frames = static_cast<uint32_t>(len) / (4 * e->channels_);
    std::memset(stream, 0, static_cast<size_t>(len));
    std::lock_guard<std::mutex> g(e->m_);
    for (SdlVoice* v : e->voices_) v->mix(out, frames, e->channels_);
  }

  SDL_AudioDeviceID dev_ = 0;
  uint32_t rate_ = 48000, channels_ = 2;
  std::mutex m_;
  std::vector<SdlVoice*> voices_;
};

SdlVoice::SdlVoice(SdlVoiceEngine* engine, uint32_t rate, uint32_t bits, uint32_t channels,
                   uint32_t out_rate, uint32_t speakers)
    : engine_(engine), bits_(bits), channels_(channels), step_((uint64_t{rate} << 32) / out_rate) {
  // Until a matrix is set: left and right on the first two speakers, a mono
  // track on both; a one-speaker device gets the channels' average.
  if (speakers >= 2) {
    matrix_[0][0] = 1.0f;
    matrix_[1][channels == 2 ? 1 : 0] = 1.0f;
  } else {
    matrix_[0][0] = channels == 2 ? 0.5f : 1.0f;
    matrix_[0][1] = channels == 2 ? 0.5f : 0.0f;
  }
}

SdlVoice::~SdlVoice() { engine_->remove(this); }

uint32_t SdlVoice::queued() {
  std::lock_guard<std::mutex> g(engine_->lock());
  return count_;
}

void SdlVoice::submit(const uint8_t* data, uint32_t bytes) {
  std::lock_guard<std::mutex> g(engine_->lock());
  if (count_ == kVoiceBuffers) return;
  queue_[(head_ + count_) % kVoiceBuffers] = {data, bytes / (bits_ / 8 * channels_)};
  ++count_;
}

void SdlVoice::start() {
  std::lock_guard<std::mutex> g(engine_->lock());
  running_ = true;
}

void SdlVoice::stop() {
  std::lock_guard<std::mutex> g(engine_->lock());
  running_ = false;
}

void SdlVoice::set_channel_volumes(uint32_t count, const float* volumes) {
  std::lock_guard<std::mutex> g(engine_->lock());
  for (uint32_t c = 0; c < std::min<uint32_t>(count, 2); ++c) volumes_[c] = volumes[c];
}

void SdlVoice::set_output_matrix(uint32_t, uint32_t speakers, const float* levels) {
  std::lock_guard<std::mutex> g(engine_->lock());
  std::memset(matrix_, 0, sizeof matrix_);
  // A mono track uses the first level of each row.
  for (uint32_t k = 0; k < std::min(speakers, kMaxSpeakers); ++k) {
    matrix_[k][0] = levels[k * 2];
    matrix_[k][1] = channels_ == 2 ? levels[k * 2 + 1] : 0.0f;
  }
}

float SdlVoice::sample(const Buffer& b, uint32_t frame, uint32_t channel) const {
  const uint32_t i = frame * channels_ + channel;
  if (bits_ == 8) return (static_cast<float>(b.data[i]) - 128.0f) / 128.0f;
  int16_t s;
  std::memcpy(&s, b.data + 2 * i, 2);
  return static_cast<float>(s) / 32768.0f;
}

void SdlVoice::mix(float* out, uint32_t frames, uint32_t speakers) {
  if (!running_) return;
  for (uint32_t f = 0; f < frames && count_ > 0;) {
    const Buffer& b = queue_[head_];
    const uint32_t at = static_cast<uint32_t>(pos_ >> 32);
    if (at >= b.frames) {
      pos_ -= uint64_t{b.frames} << 32;
      head_ = (head_ + 1) % kVoiceBuffers;
      --count_;
      continue;
    }
    for (uint32_t c = 0; c < channels_; ++c) {
      const float s = sample(b, at, c) * volumes_[c];
      for (uint32_t k = 0; k < speakers; ++k) out[f * speakers + k] += matrix_[k][c] * s;
    }
    pos_ += step_;
    ++f;
  }
  // A buffer played to its end is done at once, not when the next call needs more.
  while (count_ > 0 && (pos_ >> 32) >= queue_[head_].frames) {
    pos_ -= uint64_t{queue_[head_].frames} << 32;
    head_ = (head_ + 1) % kVoiceBuffers;
    --count_;
  }
}

}  // namespace

VoiceEngine* sdl_voice_engine() { return process_voice_engine<SdlVoiceEngine>(); }

}  // namespace lumo
