// The ring output's device on SDL: the callback plays the looping buffer
// from the play cursor, one device period at a time. Played bytes are
// cleared, so a stalled mixer makes the device play silence rather than the
// previous lap.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>

#include "sound/ring_output.h"
#include "sound/sdl/sdl_audio.h"
#include "sound/sdl/sdl_devices.h"
#include "sound/timing_log.h"

namespace lumo {
namespace {

// memory_ holds size_ bytes of looping PCM that the mixer writes around the play cursor. Each
// callback consumes one device request and advances play_.
class SdlRingDevice final : public RingDevice {
 public:
  SdlRingDevice(uint32_t bits, uint32_t channels, uint32_t size)
      : bits_(bits), channels_(channels), size_(size) {}
  ~SdlRingDevice() override {
    if (dev_) SDL_CloseAudioDevice(dev_);
    delete[] memory_;
  }

  // The ring starts as silence. period_ is the obtained device buffer size, and opening fails
  // unless it is non-zero and smaller than the ring, because the write cursor is placed one period
  // past play.
  bool open(uint32_t rate) {
    memory_ = new (std::nothrow) uint8_t[size_];
    if (!memory_) return false;
    std::memset(memory_, pcm_silence(bits_), size_);
    SDL_AudioSpec got{};
    dev_ = sdl_open_pcm_device(rate, bits_, channels_, callback, this, &got);
    period_ = got.size;
    return dev_ != 0 && period_ > 0 && period_ < size_;
  }

  uint8_t* memory() override { return memory_; }
  // The write cursor is one period past play. For example, size 16384, period 4096 and play 14336
  // give write 2048.
  void cursors(uint32_t* play, uint32_t* write) override {
    const uint32_t p = play_.load(std::memory_order_acquire);
    *play = p;
    *write = (p + period_) % size_;
  }
  bool play() override { return set_playing(true); }
  void stop() override { set_playing(false); }
  bool playing() override { return playing_.load(); }
  void rewind() override {
    SDL_LockAudioDevice(dev_);
    play_.store(0);
    SDL_UnlockAudioDevice(dev_);
  }
  // volume is in hundredths of a decibel, and -10000 or lower mutes: -2000 gives 10^-1 = 0.1. Pan
  // cuts only the opposite side by |pan| hundredths of a decibel, so pan 600 keeps right at v and
  // cuts left to about 0.5 v.
  void apply(uint32_t, int32_t pan, int32_t volume) override {
    const float v = volume <= -10000 ? 0.0f : std::pow(10.0f, static_cast<float>(volume) / 2000.0f);
    const float cut = std::pow(10.0f, -static_cast<float>(pan < 0 ? -pan : pan) / 2000.0f);
    SDL_LockAudioDevice(dev_);
    left_ = pan > 0 ? v * cut : v;
    right_ = pan < 0 ? v * cut : v;
    SDL_UnlockAudioDevice(dev_);
  }
  void begin_bulk_write() override { SDL_LockAudioDevice(dev_); }
  void end_bulk_write() override { SDL_UnlockAudioDevice(dev_); }

 private:
  bool set_playing(bool on) {
    SDL_LockAudioDevice(dev_);  // returns once a running callback has finished
    playing_.store(on);
    SDL_UnlockAudioDevice(dev_);
    return true;
  }

  // While stopped, the callback writes silence without moving the cursor. Otherwise it copies n
  // bytes from play_ in one or two pieces around the ring's end, clearing each piece after reading
  // it. The new cursor is stored only after the copy, so cursors reports the old position until
  // then.
  static void callback(void* user, Uint8* stream, int len) {
    auto* d = static_cast<SdlRingDevice*>(user);
    const uint32_t n = static_cast<uint32_t>(len);
    timing_log("device", n, 0);
    if (!d->playing_.load()) {
      std::memset(stream, pcm_silence(d->bits_), n);
      return;
    }
    uint32_t p = d->play_.load();
    for (uint32_t done = 0; done < n;) {
      const uint32_t piece = std::min(n - done, d->size_ - p);
      std::memcpy(stream + done, d->memory_ + p, piece);
      std::memset(d->memory_ + p, pcm_silence(d->bits_), piece);
      done += piece;
      p = (p + piece) % d->size_;
    }
    scale_pcm(stream, n, d->bits_, d->channels_, d->left_, d->right_);
    d->play_.store(p, std::memory_order_release);
  }

  uint32_t bits_, channels_, size_;
  uint8_t* memory_ = nullptr;
  SDL_AudioDeviceID dev_ = 0;
  uint32_t period_ = 0;
  std::atomic<uint32_t> play_{0};
  std::atomic<bool> playing_{false};
  float left_ = 1.0f, right_ = 1.0f;
};

}  // namespace

RingDevice* create_sdl_ring_device(void*, uint32_t rate, uint32_t bits, uint32_t channels,
                                   uint32_t buffer_bytes) {
  auto* d = new (std::nothrow) SdlRingDevice(bits, channels, buffer_bytes);
  if (d && !d->open(rate)) {
    delete d;
    return nullptr;
  }
  return d;
}

}  // namespace lumo
