// The ring output's device on DirectSound: one looping secondary buffer per
// track. DSOUND.DLL is loaded at run time; the device object is made on the
// first use, shared by the tracks and released after the last one.
#include <windows.h>
#include <mmsystem.h>
#include <dsound.h>

#include <algorithm>
#include <mutex>
#include <new>

#include "core/clock.h"
#include "sound/win32/pcm_format_win32.h"
#include "sound/win32/sound_devices_win32.h"

namespace lumo {
namespace {

using DirectSoundCreateFn = HRESULT(WINAPI*)(LPCGUID, LPDIRECTSOUND*, LPUNKNOWN);

constexpr DWORD kSecondaryFlags = DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME |
                                  DSBCAPS_GLOBALFOCUS | DSBCAPS_GETCURRENTPOSITION2;
constexpr DWORD kPriorityLevel = DSSCL_PRIORITY;
constexpr int kLostRetries = 100;  // every 10 ms: a buffer lost for a second stays lost
constexpr uint32_t kStalledCursorMs = 50;
constexpr int kReplays = 2;
// How long the system may hold mixed sound it has not played yet (about 60 ms
// under Wine), with room to spare.
constexpr DWORD kPlayOutMs = 100;

// The device object and what goes with it. The global sound lock guards all
// of it (every track open and close runs under it); the mutex keeps it sound
// for callers outside the core too.
struct DeviceUse {
  std::mutex m;
  bool load_tried = false;
  DirectSoundCreateFn create = nullptr;
  IDirectSound* ds = nullptr;
  uint32_t uses = 0;  // open tracks
  bool fed = false;   // a track buffer was made since the object was
  bool priority = false;
  bool primary_set = false;  // once per process
  IDirectSoundBuffer* primary = nullptr;
};

DeviceUse& device_use() {
  static DeviceUse d;
  return d;
}

BOOL CALLBACK find_main_window(HWND w, LPARAM found) {
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  if (pid != GetCurrentProcessId()) return TRUE;
  if (reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(w, GWLP_HINSTANCE)) !=
      GetModuleHandleW(nullptr))
    return TRUE;
  if (GetWindowLongPtrW(w, GWL_STYLE) & WS_CHILD) return TRUE;
  *reinterpret_cast<HWND*>(found) = w;
  return FALSE;
}

// The process's main window: its first top-level window, else the active one.
HWND main_window() {
  HWND w = nullptr;
  EnumWindows(find_main_window, reinterpret_cast<LPARAM>(&w));
  return w ? w : GetActiveWindow();
}

// The first track opened while the priority level is held sets the primary
// buffer's format to its own and keeps it playing, so that the mixer needs no
// conversion for it.
void set_primary_format(DeviceUse& d, const WAVEFORMATEX& format) {
  if (!d.priority || d.primary_set) return;
  d.primary_set = true;
  DSBUFFERDESC desc{};
  desc.dwSize = sizeof desc;
  desc.dwFlags = DSBCAPS_PRIMARYBUFFER;
  if (FAILED(d.ds->CreateSoundBuffer(&desc, &d.primary, nullptr))) {
    d.primary = nullptr;
    return;
  }
  d.primary->SetFormat(&format);
  d.primary->Play(0, 0, DSBPLAY_LOOPING);
}

class DsoundRingDevice final : public RingDevice {
 public:
  DsoundRingDevice(IDirectSoundBuffer* buffer, uint32_t size, uint32_t fragment)
      : buffer_(buffer), size_(size), fragment_(fragment) {}
  ~DsoundRingDevice() override {
    buffer_->Stop();
    buffer_->Release();
    dsound_release();
  }

  // The buffer's memory is reached only through lock.
  uint8_t* memory() override { return nullptr; }

  uint8_t* lock(uint32_t offset, uint32_t bytes) override {
    void *p1 = nullptr, *p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    for (int tries = 0; tries < kLostRetries; ++tries) {
      const HRESULT hr = buffer_->Lock(offset, bytes, &p1, &n1, &p2, &n2, 0);
      if (SUCCEEDED(hr)) {
        // Only the piece before the buffer's end is handed out.
        second_ = p2;
        return static_cast<uint8_t*>(p1);
      }
      if (hr != DSERR_BUFFERLOST) return nullptr;
      buffer_->Restore();
      Sleep(10);
    }
    return nullptr;
  }
  void unlock(uint8_t* region, uint32_t bytes) override {
    buffer_->Unlock(region, bytes, second_, 0);
    second_ = nullptr;
  }

  void cursors(uint32_t* play, uint32_t* write) override {
    DWORD p = 0, w = 0;
    if (SUCCEEDED(buffer_->GetCurrentPosition(&p, &w))) {
      last_play_ = p % size_;
      last_write_ = w % size_;
    }
    *play = last_play_;
    *write = last_write_;
  }

  bool play() override {
    if (!start_looping()) return false;
    if (fresh_) {
      fresh_ = false;
      wait_for_cursor();
    }
    return true;
  }
  void stop() override { buffer_->Stop(); }
  bool playing() override {
    DWORD status = 0;
    return SUCCEEDED(buffer_->GetStatus(&status)) && (status & DSBSTATUS_PLAYING) != 0;
  }
  void rewind() override {
    buffer_->SetCurrentPosition(0);
    fresh_ = true;
  }
  void apply(uint32_t rate, int32_t pan, int32_t volume) override {
    buffer_->SetFrequency(rate);
    buffer_->SetPan(pan);
    buffer_->SetVolume(volume);
  }

 private:
  // Plays looping, restoring a lost buffer for up to 3 ms.
  bool start_looping() {
    const uint32_t t0 = lumo_milliseconds();
    for (;;) {
      const HRESULT hr = buffer_->Play(0, 0, DSBPLAY_LOOPING);
      if (SUCCEEDED(hr)) return true;
      if (hr != DSERR_BUFFERLOST || lumo_milliseconds() - t0 > 3) return false;
      buffer_->Restore();
    }
  }

  // Started from the buffer's start, the play cursor should be within the
  // first fragment; one left standing beyond it gets Play again.
  void wait_for_cursor() {
    uint32_t play, write;
    cursors(&play, &write);
    uint32_t since = lumo_milliseconds();
    for (int replays = 0; play > fragment_ && replays <= kReplays;) {
      Sleep(1);
      const uint32_t before = play;
      cursors(&play, &write);
      if (play != before) return;  // it moves: playback runs
      if (lumo_milliseconds() - since >= kStalledCursorMs) {
        if (++replays > kReplays) return;
        start_looping();
        since = lumo_milliseconds();
      }
    }
  }

  IDirectSoundBuffer* buffer_;
  uint32_t size_, fragment_;
  void* second_ = nullptr;
  uint32_t last_play_ = 0, last_write_ = 0;
  bool fresh_ = true;
};

}  // namespace

bool dsound_load() {
  DeviceUse& d = device_use();
  std::lock_guard<std::mutex> g(d.m);
  if (!d.load_tried) {
    d.load_tried = true;
    // No box about a missing file: without the library there is no sound.
    const UINT old_mode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE lib = LoadLibraryA("DSOUND.DLL");
    SetErrorMode(old_mode);
    if (lib) {
      d.create = reinterpret_cast<DirectSoundCreateFn>(
          reinterpret_cast<void*>(GetProcAddress(lib, "DirectSoundCreate")));
    }
  }
  return d.create != nullptr;
}

bool dsound_use() {
  DeviceUse& d = device_use();
  std::lock_guard<std::mutex> g(d.m);
  if (!d.create) return false;
  if (!d.ds) {
    if (FAILED(d.create(nullptr, &d.ds, nullptr)) || !d.ds) {
      d.ds = nullptr;
      return false;
    }
    d.priority = SUCCEEDED(d.ds->SetCooperativeLevel(main_window(), kPriorityLevel));
  }
  ++d.uses;
  return true;
}

// The last release gives the system time to play what it has already taken
// from the buffers: releasing the object at once would drop the end of the
// track just closed.
void dsound_release() {
  DeviceUse& d = device_use();
  std::lock_guard<std::mutex> g(d.m);
  if (d.uses > 0) --d.uses;
  if (d.uses > 0 || !d.ds) return;
  if (d.fed) Sleep(kPlayOutMs);
  d.fed = false;
  if (d.primary) {
    d.primary->Release();
    d.primary = nullptr;
  }
  d.ds->Release();
  d.ds = nullptr;
  d.priority = false;
}

RingDevice* create_dsound_ring_device(void*, uint32_t rate, uint32_t bits, uint32_t channels,
                                      uint32_t buffer_bytes) {
  if (!dsound_use()) return nullptr;
  const WAVEFORMATEX format = pcm_format(rate, bits, channels);
  IDirectSoundBuffer* buffer = nullptr;
  {
    DeviceUse& d = device_use();
    std::lock_guard<std::mutex> g(d.m);
    set_primary_format(d, format);
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = kSecondaryFlags;
    desc.dwBufferBytes = buffer_bytes;
    desc.lpwfxFormat = const_cast<WAVEFORMATEX*>(&format);
    if (FAILED(d.ds->CreateSoundBuffer(&desc, &buffer, nullptr))) buffer = nullptr;
    d.fed = d.fed || buffer;
  }
  if (!buffer) {
    dsound_release();
    return nullptr;
  }
  auto* dev = new (std::nothrow)
      DsoundRingDevice(buffer, buffer_bytes, ring_sizes(rate, bits, channels).fragment);
  if (!dev) {
    buffer->Release();
    dsound_release();
  }
  return dev;
}

}  // namespace lumo
