// The block output's device on SDL: the callback plays the queued blocks in
// order and marks each done once it has been played.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>

#include "sound/sdl/sdl_audio.h"
#include "sound/sdl/sdl_devices.h"
#include "sound/timing_log.h"

namespace lumo {
namespace {

// Keeps up to kBlockCount pending blocks in a ring of entries. Every done flag starts true, so
// each block index counts as free before anything is written.
class SdlBlockDevice final : public BlockDevice {
 public:
  SdlBlockDevice(uint32_t bits, uint32_t channels) : bits_(bits), channels_(channels) {
    for (auto& d : done_) d.store(true);
  }
  ~SdlBlockDevice() override {
    if (dev_) SDL_CloseAudioDevice(dev_);
  }

  bool open(uint32_t rate) {
    SDL_AudioSpec got{};
    dev_ = sdl_open_pcm_device(rate, bits_, channels_, callback, this, &got);
    return dev_ != 0;
  }

  // Indices out of range and writes to a full queue are dropped without notice. The done flag is
  // cleared and the entry is queued under m_, the lock the callback holds, so the callback sees
  // both changes or neither.
  void write(uint32_t index, const uint8_t* data, uint32_t bytes) override {
    if (index >= kBlockCount) return;
    std::lock_guard<std::mutex> g(m_);
    if (count_ == kBlockCount) return;  // cannot happen: a block is written only when done
    done_[index].store(false, std::memory_order_release);
    queue_[(head_ + count_) % kBlockCount] = {index, data, bytes};
    ++count_;
  }
  bool done(uint32_t index) override {
    return index < kBlockCount && done_[index].load(std::memory_order_acquire);
  }
  void pause() override { SDL_PauseAudioDevice(dev_, 1); }
  void restart() override { SDL_PauseAudioDevice(dev_, 0); }
  // The SDL device lock is taken first and waits out a running callback. After that the queue is
  // emptied and every index reads as done again, so entries still pending are never played.
  void reset() override {
    SDL_LockAudioDevice(dev_);
    {
      std::lock_guard<std::mutex> g(m_);
      count_ = 0;
      offset_ = 0;
      for (auto& d : done_) d.store(true);
    }
    SDL_UnlockAudioDevice(dev_);
  }
  void set_volume(uint32_t left, uint32_t right) override {
    std::lock_guard<std::mutex> g(m_);
    left_ = static_cast<float>(left) / 65535.0f;
    right_ = static_cast<float>(right) / 65535.0f;
  }

 private:
  struct Entry {
    uint32_t index;
    const uint8_t* data;
    uint32_t bytes;
  };

  // Copies from the front entry, resuming at offset_, across as many entries as fit. For example,
  // len 4096 with a 3000-byte front entry already 1000 bytes in takes its last 2000 bytes and then
  // 2096 from the next entry. Bytes the queue cannot supply become silence, and only the filled
  // part is scaled.
  static void callback(void* user, Uint8* stream, int len) {
    auto* d = static_cast<SdlBlockDevice*>(user);
    const uint32_t n = static_cast<uint32_t>(len);
    timing_log("device", n, 0);
    std::lock_guard<std::mutex> g(d->m_);
    uint32_t filled = 0;
    while (filled < n && d->count_ > 0) {
      Entry& e = d->queue_[d->head_];
      const uint32_t piece = std::min(n - filled, e.bytes - d->offset_);
      std::memcpy(stream + filled, e.data + d->offset_, piece);
      filled += piece;
      d->offset_ += piece;
      if (d->offset_ >= e.bytes) {
        d->done_[e.index].store(true, std::memory_order_release);
        d->head_ = (d->head_ + 1) % kBlockCount;
        d->count_--;
        d->offset_ = 0;
      }
    }
    std::memset(stream + filled, pcm_silence(d->bits_), n - filled);
    scale_pcm(stream, filled, d->bits_, d->channels_, d->left_, d->right_);
  }

  uint32_t bits_, channels_;
  SDL_AudioDeviceID dev_ = 0;
  std::mutex m_;
  Entry queue_[kBlockCount] = {};
  uint32_t head_ = 0, count_ = 0, offset_ = 0;
  std::atomic<bool> done_[kBlockCount];
  float left_ = 1.0f, right_ = 1.0f;
};

}  // namespace

// Returns null when allocation or opening the device fails. The context argument is ignored.
BlockDevice* create_sdl_block_device(void*, uint32_t rate, uint32_t bits, uint32_t channels) {
  auto* d = new (std::nothrow) SdlBlockDevice(bits, channels);
  if (d && !d->open(rate)) {
    delete d;
    return nullptr;
  }
  return d;
}

}  // namespace lumo
