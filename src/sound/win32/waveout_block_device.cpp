// The block output's device on waveOut: eight headers over the output's
// blocks, queued with waveOutWrite. No callback: a block is done when the
// system sets its header's done flag.
#include <windows.h>
#include <mmsystem.h>

#include <new>

#include "sound/win32/pcm_format_win32.h"
#include "sound/win32/sound_devices_win32.h"

namespace lumo {
namespace {

class WaveOutBlockDevice final : public BlockDevice {
 public:
  ~WaveOutBlockDevice() override {
    if (!out_) return;
    waveOutReset(out_);
    for (WAVEHDR& h : headers_) {
      if (h.dwFlags & WHDR_PREPARED) waveOutUnprepareHeader(out_, &h, sizeof h);
    }
    waveOutClose(out_);
  }

  bool open(uint32_t rate, uint32_t bits, uint32_t channels) {
    const WAVEFORMATEX f = pcm_format(rate, bits, channels);
    if (waveOutOpen(&out_, WAVE_MAPPER, &f, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) {
      out_ = nullptr;
      return false;
    }
    for (WAVEHDR& h : headers_) h.dwFlags = WHDR_DONE;  // all free
    return true;
  }

  void write(uint32_t index, const uint8_t* data, uint32_t bytes) override {
    if (index >= kBlockCount) return;
    WAVEHDR& h = headers_[index];
    char* p = reinterpret_cast<char*>(const_cast<uint8_t*>(data));
    // The output's blocks stay where they are: each header is prepared once.
    if ((h.dwFlags & WHDR_PREPARED) && h.lpData != p) {
      waveOutUnprepareHeader(out_, &h, sizeof h);
    }
    if (!(h.dwFlags & WHDR_PREPARED)) {
      h = WAVEHDR{};
      h.lpData = p;
      h.dwBufferLength = bytes;
      if (waveOutPrepareHeader(out_, &h, sizeof h) != MMSYSERR_NOERROR) {
        h.dwFlags = WHDR_DONE;
        return;
      }
    }
    h.dwBufferLength = bytes;
    h.dwFlags &= ~static_cast<DWORD>(WHDR_DONE);
    if (waveOutWrite(out_, &h, sizeof h) != MMSYSERR_NOERROR) h.dwFlags |= WHDR_DONE;
  }

  bool done(uint32_t index) override {
    if (index >= kBlockCount) return false;
    // Set by the system's own thread.
    const volatile DWORD* flags = &headers_[index].dwFlags;
    return (*flags & WHDR_DONE) != 0;
  }
  void pause() override { waveOutPause(out_); }
  void restart() override { waveOutRestart(out_); }
  void reset() override {
    waveOutReset(out_);  // hands every queued header back, marked done
    for (WAVEHDR& h : headers_) h.dwFlags |= WHDR_DONE;
  }
  void set_volume(uint32_t left, uint32_t right) override {
    waveOutSetVolume(out_, (left & 0xFFFF) | ((right & 0xFFFF) << 16));
  }

 private:
  HWAVEOUT out_ = nullptr;
  WAVEHDR headers_[kBlockCount] = {};
};

}  // namespace

BlockDevice* create_waveout_block_device(void*, uint32_t rate, uint32_t bits, uint32_t channels) {
  auto* d = new (std::nothrow) WaveOutBlockDevice;
  if (d && !d->open(rate, bits, channels)) {
    delete d;
    return nullptr;
  }
  return d;
}

}  // namespace lumo
