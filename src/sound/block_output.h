// The block output: eight blocks per track, queued to the device in order
// and each marked done when played. Playback starts once 200 ms are queued;
// a device that played everything queued reports an underrun and waits for
// the start amount again. The blocks written measure the device's real rate.
#pragma once

#include <cstdint>

#include "lumo/lumo.h"
#include "core/sound_track.h"
#include "sound/speed_meter.h"

namespace lumo {

constexpr uint32_t kBlockCount = 8;

// The device side of one track.
class BlockDevice {
 public:
  virtual ~BlockDevice() = default;
  // Queues block `index` (`bytes` of `data`) after the ones queued before;
  // the block stays not done until it has been played.
  virtual void write(uint32_t index, const uint8_t* data, uint32_t bytes) = 0;
  virtual bool done(uint32_t index) = 0;
  virtual void pause() = 0;
  virtual void restart() = 0;
  virtual void reset() = 0;  // drops everything queued; all blocks done
  virtual void set_volume(uint32_t left, uint32_t right) = 0;  // 0 .. 65535 each
};

struct BlockDeviceFactory {
  BlockDevice* (*create)(void* context, uint32_t rate, uint32_t bits, uint32_t channels);
  void* context;
};

struct BlockSizes {
  uint32_t block;      // 50 ms in 32-byte steps
  uint32_t threshold;  // 200 ms in 32-byte steps (before the whole-sound limit)
};
BlockSizes block_sizes(uint32_t rate, uint32_t bits, uint32_t channels);

int block_output_open(SoundTrack* t, uint32_t rate, uint32_t bits, uint32_t channels,
                      uint32_t working_flags, HLUMO h, const BlockDeviceFactory& factory);

struct BlockOutputView {
  uint32_t threshold, queued;
  int32_t picked, last_filled;
  bool on, started, paused;
};
BlockOutputView block_output_view(const SoundTrack* t);

}  // namespace lumo
