// Devices whose clock and consumption the tests drive by hand.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/clock.h"
#include "sound/block_output.h"
#include "sound/ring_output.h"
#include "sound/voice_output.h"

namespace lumo::test {

// The fake millisecond clock every output reads through lumo_milliseconds.
struct FakeClock {
  // Every FakeClock shares this one static counter, so only one should be alive at a time.
  static uint32_t& now() {
    static uint32_t t = 1000;
    return t;
  }
  static uint32_t read() { return now(); }
  FakeClock() {
    // Each new clock restarts at 1000 ms and routes lumo_milliseconds to read; the destructor
    // takes the override away again.
    now() = 1000;
    set_clock_override(read);
  }
  ~FakeClock() { set_clock_override(nullptr); }
  void advance(uint32_t ms) { now() += ms; }
};

class FakeRingDevice : public RingDevice {
 public:
  // Bytes start as 0xEE, so any byte no output has written to stands out.
  explicit FakeRingDevice(uint32_t size) : buffer(size, 0xEE) {}
  uint8_t* memory() override { return buffer.data(); }
  void cursors(uint32_t* p, uint32_t* w) override {
    *p = play_at;
    *w = write;
  }
  bool play() override {
    is_playing = true;
    ++plays;
    return true;
  }
  void stop() override { is_playing = false; }
  bool playing() override { return is_playing; }
  // Back to the cursor positions of a new device.
  void rewind() override {
    play_at = 0;
    write = 4096;
  }
  void apply(uint32_t r, int32_t p, int32_t v) override {
    rate = r;
    pan = p;
    volume = v;
  }
  // The device consumes `bytes`: both cursors move on, the write cursor one period ahead.
  void consume(uint32_t bytes, uint32_t period = 4096) {
    // Both cursors wrap at the buffer's size, e.g. 4096 bytes consumed at play 60000 of 64000
    // gives play 96 and write 4192.
    play_at = (play_at + bytes) % buffer.size();
    write = (play_at + period) % buffer.size();
  }

  std::vector<uint8_t> buffer;
  uint32_t play_at = 0, write = 4096;  // write cursor one period ahead
  bool is_playing = false;
  int plays = 0;
  uint32_t rate = 0;
  int32_t pan = 1, volume = 1;
};

inline FakeRingDevice* g_ring_device = nullptr;
inline RingDevice* make_fake_ring(void*, uint32_t, uint32_t, uint32_t, uint32_t size) {
  // Each call replaces the global with the newest device, so after a reopen a test must read it
  // again.
  g_ring_device = new FakeRingDevice(size);
  return g_ring_device;
}

class FakeBlockDevice : public BlockDevice {
 public:
  struct Write {
    uint32_t index, bytes;
  };
  // Setting every byte to 1 makes every block start done, so all of them are free to fill.
  FakeBlockDevice() { std::memset(is_done, 1, sizeof is_done); }
  void write(uint32_t i, const uint8_t*, uint32_t bytes) override {
    // A written block counts as queued until finish or reset marks it done again.
    is_done[i] = false;
    writes.push_back({i, bytes});
  }
  bool done(uint32_t i) override { return is_done[i]; }
  void pause() override { paused = true; }
  void restart() override { paused = false; }
  // Every block is done again, but writes and played are kept.
  void reset() override { std::memset(is_done, 1, sizeof is_done); }
  void set_volume(uint32_t l, uint32_t r) override {
    left = l;
    right = r;
  }
  // The device finishes the oldest queued blocks.
  void finish(size_t n) {
    // Blocks finish in the order they were written, by their recorded index; asking for more than
    // are queued stops at the last write.
    for (; n > 0 && played < writes.size(); --n) is_done[writes[played++].index] = true;
  }

  std::vector<Write> writes;
  size_t played = 0;
  bool is_done[kBlockCount];
  bool paused = false;
  static constexpr uint32_t kUnset = 0xFFFFFFFF;  // the device's own level
  // Both levels stay kUnset until set_volume is called.
  uint32_t left = kUnset, right = kUnset;
};

inline FakeBlockDevice* g_block_device = nullptr;
inline BlockDevice* make_fake_block(void*, uint32_t, uint32_t, uint32_t) {
  g_block_device = new FakeBlockDevice;
  return g_block_device;
}

class FakeVoice : public Voice {
 public:
  // Nothing in the fake lowers queue, so each submit only adds to it.
  uint32_t queued() override { return queue; }
  void submit(const uint8_t*, uint32_t bytes) override {
    ++queue;
    submitted.push_back(bytes);
  }
  void start() override { running = true; }
  void stop() override { running = false; }
  void set_channel_volumes(uint32_t count, const float* v) override {
    volume_count = count;
    volumes.assign(v, v + count);
  }
  void set_output_matrix(uint32_t, uint32_t speakers, const float* levels) override {
    // Two levels per speaker are copied, the layout the speaker assignment test checks.
    matrix.assign(levels, levels + speakers * 2);
  }

  uint32_t queue = 0;
  std::vector<uint32_t> submitted;
  bool running = false;
  uint32_t volume_count = 0;
  std::vector<float> volumes, matrix;
};

class FakeVoiceEngine : public VoiceEngine {
 public:
  uint32_t output_channels() override { return channels; }
  // With fail set no voice is made and nullptr comes back; otherwise last points at the newest
  // voice.
  Voice* create_voice(uint32_t, uint32_t, uint32_t) override {
    if (fail) return nullptr;
    last = new FakeVoice;
    return last;
  }
  // Six output channels unless a test changes it.
  uint32_t channels = 6;
  bool fail = false;
  FakeVoice* last = nullptr;
};

}  // namespace lumo::test
