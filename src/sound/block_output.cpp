/*
 * Plays a track through a device that takes eight fixed-size blocks. The mixing thread calls
 * ready, then lock, then unlock: ready picks a block the device has finished, lock hands out that
 * block's memory, and unlock records how many bytes were filled. Before playback starts, blocks
 * are filled in order from 0 and only held back. Once the queued bytes reach the threshold, they
 * all go out together and later blocks are written as they are filled. All of this state lives in
 * the track's output area from open until block_close frees it.
 */
#include "sound/block_output.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/clock.h"
#include "sound/output_state.h"

namespace lumo {
namespace {

constexpr SpeedMeterConfig kMeter{1600, 500};

struct BlockState {
  BlockDeviceFactory factory{};
  BlockDevice* device = nullptr;
  uint8_t* blocks = nullptr;
  BlockSizes sizes{};
  uint32_t threshold = 0;
  uint32_t queued = 0;
  // picked is the block handed to the mixer by ready (-1 for none); last is the block most
  // recently filled (-1 before any).
  int32_t picked = -1, last = -1;
  uint32_t filled[kBlockCount] = {};  // bytes each block holds
  bool on = false, started = false, paused = false;
  uint64_t whole = 0;
  uint32_t start_time = 0;
  SpeedMeter meter;
  int32_t volume = 32767, pan = 32767;
  // The device plays at its own level until a level is set; a level once set
  // outlives closing and reopening the device, as a device volume does.
  bool level_set = false;
};

BlockState* state(const SoundTrack* t) { return output_state<BlockState>(t); }

// Block i starts i block sizes into one allocation of kBlockCount blocks.
uint8_t* block(BlockState* s, int32_t i) {
  return s->blocks + static_cast<size_t>(i) * s->sizes.block;
}

// Resets the device before deleting it so nothing queued outlives the blocks. Calling it again
// does nothing, because both pointers are nulled.
void close_device(BlockState* s) {
  if (s->device) {
    s->device->reset();
    delete s->device;
    s->device = nullptr;
  }
  delete[] s->blocks;
  s->blocks = nullptr;
}

// Blocks and device as at the track open; false when the device cannot open.
bool open_device(SoundTrack* t, BlockState* s) {
  s->blocks = new (std::nothrow) uint8_t[size_t{s->sizes.block} * kBlockCount];
  if (!s->blocks) return false;
  // Silence is 128 for unsigned 8-bit samples and 0 for 16-bit.
  std::memset(s->blocks, t->bits == 8 ? 128 : 0, size_t{s->sizes.block} * kBlockCount);
  s->device = s->factory.create
                  ? s->factory.create(s->factory.context, t->rate, t->bits, t->channels)
                  : nullptr;
  if (!s->device) {
    close_device(s);
    return false;
  }
  s->started = false;
  s->queued = 0;
  s->picked = s->last = -1;
  return true;
}

void write_block(BlockState* s, int32_t i, uint32_t bytes) {
  s->device->write(static_cast<uint32_t>(i), block(s, i), bytes);
}

// Blocks filled before the start go out with their own lengths: a block the
// mixer only partly filled (the ring ran low) must not play a tail of
// silence or of an earlier lap in the middle of the sound.
void start(BlockState* s) {
  // This relies on blocks 0..last being filled in order before the start, which ready guarantees
  // by offering only the next block while not started.
  for (int32_t i = 0; i <= s->last; ++i) write_block(s, i, s->filled[i]);
  s->started = true;
  s->start_time = lumo_milliseconds();
}

int block_ready(SoundTrack* t) {
  BlockState* s = state(t);
  if (s->paused || !s->on || !s->device) return 0;
  bool any_queued = false;
  // Any block not done means the device still has sound queued.
  for (uint32_t i = 0; i < kBlockCount && !any_queued; ++i) any_queued = !s->device->done(i);
  if (s->started && !any_queued) {
    t->underrun.store(1);  // ran dry: wait for the start amount again
    s->started = false;
    s->queued = 0;
    s->picked = s->last = -1;
  }
  // Wraps around, so a last of 7 gives a next of 0.
  const int32_t next = (s->last + 1) % static_cast<int32_t>(kBlockCount);
  if (!s->started && s->last == static_cast<int32_t>(kBlockCount) - 1) {
    // All eight hold sound that never reached the start amount (the file's
    // sound was shorter than its length promised): play them rather than
    // overwrite them.
    start(s);
  }
  s->picked = -1;
  // The next block in order is preferred. Once playing, any finished block will do.
  if (s->device->done(static_cast<uint32_t>(next))) {
    s->picked = next;
  } else if (s->started) {
    for (uint32_t i = 0; i < kBlockCount; ++i) {
      if (s->device->done(i)) {
        s->picked = static_cast<int32_t>(i);
        break;
      }
    }
  }
  return s->picked >= 0 ? 1 : 0;
}

int block_lock(SoundTrack* t, void** region, uint32_t* bytes) {
  BlockState* s = state(t);
  // Fails unless ready picked a block since the last unlock.
  if (s->picked < 0) return 0;
  *region = block(s, s->picked);
  *bytes = s->sizes.block;
  return 1;
}

int block_unlock(SoundTrack* t, uint32_t bytes) {
  if (!t) return 0;
  BlockState* s = state(t);
  if (s->picked < 0) return 0;
  // Clamps the byte count to one block.
  bytes = std::min(bytes, s->sizes.block);
  s->queued += bytes;
  s->last = s->picked;
  s->picked = -1;
  // The recorded length is used by start and drain.
  s->filled[s->last] = bytes;
  if (s->started) {
    write_block(s, s->last, bytes);
    if (const uint32_t speed = s->meter.feed(kMeter, bytes, lumo_milliseconds(), true,
                                             s->start_time, t->rate, t->channels, t->bits)) {
      t->speed.store(speed);
    }
  } else if (s->queued >= s->threshold) {
    start(s);
  }
  return 1;
}

void apply_volume(BlockState* s) {
  if (!s->device) return;
  const int64_t v = s->volume, p = s->pan;
  int64_t left, right;
  // The side away from the pan is scaled down. For example, pan 65536 gives left 0, and pan 0
  // gives right 0.
  if (p > 32767) {
    right = v;
    left = (65536 - p) * v / 32769;
  } else {
    left = v;
    right = p * v / 32767;
  }
  // A volume of 65536 at the centre pan gives 65536, which the cap lowers to 65535.
  s->device->set_volume(static_cast<uint32_t>(std::min<int64_t>(left, 65535)),
                        static_cast<uint32_t>(std::min<int64_t>(right, 65535)));
}

void block_set_volume(SoundTrack* t, int32_t level) {
  BlockState* s = state(t);
  s->volume = std::clamp(level, 0, 65536);
  s->level_set = true;
  apply_volume(s);
}

void block_set_pan(SoundTrack* t, int32_t pan) {
  BlockState* s = state(t);
  s->pan = std::clamp(pan, 0, 65536);
  s->level_set = true;
  apply_volume(s);
}

void reset_meter(SoundTrack* t, BlockState* s) {
  s->meter.reset();
  t->speed.store(65536);
}

int block_pause(SoundTrack* t, int pause) {
  BlockState* s = state(t);
  if (pause) {
    if (s->device) s->device->pause();
    s->paused = true;
  } else {
    if (s->device) s->device->restart();
    // Resetting avoids measuring the device's rate across the paused time.
    reset_meter(t, s);
    s->paused = false;
  }
  return s->paused ? 1 : 0;
}

int block_set_on(SoundTrack* t, int on) {
  BlockState* s = state(t);
  if (on && !s->on) {
    // Reopening gives fresh silent blocks and an unstarted state. A level set earlier is applied
    // again.
    if (open_device(t, s)) {
      s->on = true;
      reset_meter(t, s);
      if (s->level_set) apply_volume(s);
    }
  } else if (!on && s->on) {
    close_device(s);
    s->on = false;
    s->started = false;
  }
  return s->on ? 1 : 0;
}

uint32_t block_drain(SoundTrack* t) {
  BlockState* s = state(t);
  if (!s || !s->on || !s->device) return 0;
  // Less sound than the start amount: play what there is.
  if (!s->started && s->last >= 0 && !s->paused) start(s);
  if (!s->started) return 0;
  uint32_t left = 0;
  for (uint32_t i = 0; i < kBlockCount; ++i) {
    // Sums the recorded lengths of blocks still queued, giving the bytes left to play.
    if (!s->device->done(i)) left += s->filled[i];
  }
  return left;
}

void block_close(SoundTrack* t) {
  BlockState* s = state(t);
  if (!s) return;
  close_device(s);
  delete s;
  set_output_state(t, nullptr);
}

}  // namespace

BlockSizes block_sizes(uint32_t rate, uint32_t bits, uint32_t channels) {
  const uint64_t b = bytes_per_second(rate, bits, channels);
  // The sizes are 50 ms and 200 ms of bytes. Example: 44100 Hz, 16-bit stereo is 176400 bytes per
  // second, so a block is 8820 rounded up to 8832 and the threshold is 35280 rounded up to 35296.
  return {round_up(b * 400 / 8000, 32), round_up(b * 400 / 2000, 32)};
}

int block_output_open(SoundTrack* t, uint32_t rate, uint32_t bits, uint32_t channels, uint32_t,
                      HLUMO h, const BlockDeviceFactory& factory) {
  // The track is zeroed before validation, so a rejected open leaves no stale fields.
  std::memset(static_cast<void*>(t), 0, sizeof *t);
  if (rate == 0 || (bits != 8 && bits != 16) || (channels != 1 && channels != 2)) return 0;
  t->rate = rate;
  t->bits = bits;
  t->channels = channels;
  t->speed.store(65536);
  t->kind = kTrackFedByThread;
  auto* s = new (std::nothrow) BlockState;
  if (!s) return 0;
  s->factory = factory;
  s->sizes = block_sizes(rate, bits, channels);
  const uint32_t per_second = bytes_per_second(rate, bits, channels);
  // Falls back to one second of sound when the handle gives no frame rate.
  s->whole = whole_sound_bytes(h, per_second, per_second);
  s->threshold = static_cast<uint32_t>(std::min<uint64_t>(s->sizes.threshold, s->whole));
  if (!open_device(t, s)) {
    delete s;
    return 0;
  }
  s->on = true;
  set_output_state(t, s);
  // The low-water mark is one block, or two blocks for 8-bit sound.
  t->low_water = s->sizes.block * (bits == 8 ? 2 : 1);
  t->driver = SoundDriver{block_ready, block_lock,   block_unlock, block_set_volume, block_set_pan,
                          block_pause, block_set_on, block_close,  nullptr,          block_drain};
  return 1;
}

BlockOutputView block_output_view(const SoundTrack* t) {
  const BlockState* s = state(t);
  return {s->threshold, s->queued, s->picked, s->last, s->on, s->started, s->paused};
}

}  // namespace lumo
