// The looping-buffer output writes only through the regions its device hands
// out, as a device whose buffer is not plain memory needs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/handle.h"
#include "fake_devices.h"

namespace lumo::test {
namespace {

class LockOnlyRingDevice : public FakeRingDevice {
 public:
  using FakeRingDevice::FakeRingDevice;
  uint8_t* memory() override { return nullptr; }
  uint8_t* lock(uint32_t offset, uint32_t bytes) override {
    EXPECT_FALSE(held) << "locked twice";
    EXPECT_LE(uint64_t{offset} + bytes, buffer.size());
    held = true;
    locks.push_back({offset, bytes});
    return buffer.data() + offset;
  }
  void unlock(uint8_t* region, uint32_t bytes) override {
    EXPECT_TRUE(held) << "unlocked without a lock";
    EXPECT_EQ(region, buffer.data() + locks.back().offset);
    EXPECT_LE(bytes, locks.back().bytes);
    held = false;
    unlocked.push_back(bytes);
  }
  struct Lock {
    uint32_t offset, bytes;
  };
  std::vector<Lock> locks;
  std::vector<uint32_t> unlocked;
  bool held = false;
};

LockOnlyRingDevice* g_lock_only = nullptr;
RingDevice* make_lock_only(void*, uint32_t, uint32_t, uint32_t, uint32_t size) {
  g_lock_only = new LockOnlyRingDevice(size);
  return g_lock_only;
}

TEST(RingOutput, WritesOnlyThroughTheDevicesLockedRegions) {
  FakeClock clock;
  LumoHandle file{};
  file.frame_rate = 25;
  file.frame_rate_div = 1;
  file.frame_count = 2500;
  SoundTrack t{};
  const RingDeviceFactory factory{make_lock_only, nullptr, 2};
  ASSERT_EQ(ring_output_open(&t, 44100, 16, 2, 0, &file, factory), 1);
  LockOnlyRingDevice* dev = g_lock_only;
  // The whole buffer silenced at the open.
  ASSERT_EQ(dev->locks.size(), 1u);
  EXPECT_EQ(dev->locks[0].offset, 0u);
  EXPECT_EQ(dev->locks[0].bytes, dev->buffer.size());
  EXPECT_TRUE(
      std::all_of(dev->buffer.begin(), dev->buffer.end(), [](uint8_t b) { return b == 0; }));

  // The prefill: every region handed to the mixer is the locked one, and
  // what the mixer wrote is given back.
  uint32_t fed = 0;
  while (t.driver.ready(&t)) {
    void* region;
    uint32_t bytes;
    ASSERT_EQ(t.driver.lock(&t, &region, &bytes), 1);
    EXPECT_EQ(region, dev->buffer.data() + dev->locks.back().offset);
    bytes = std::min(bytes, 30000u);
    std::memset(region, 0x11, bytes);
    t.driver.unlock(&t, bytes);
    EXPECT_EQ(dev->unlocked.back(), bytes);
    fed += bytes;
  }
  EXPECT_EQ(fed, dev->buffer.size());
  EXPECT_TRUE(
      std::all_of(dev->buffer.begin(), dev->buffer.end(), [](uint8_t b) { return b == 0x11; }));

  // An underrun's silence goes through the lock too.
  dev->consume(80000);
  clock.advance(13);
  const size_t before = dev->locks.size();
  ASSERT_EQ(t.driver.ready(&t), 1);
  EXPECT_EQ(t.underrun.load(), 1u);
  ASSERT_GT(dev->locks.size(), before);
  EXPECT_EQ(dev->locks[before].offset, 0u);
  EXPECT_EQ(dev->buffer[0], 0);
  EXPECT_EQ(dev->buffer[2 * 8960 - 1], 0);
  EXPECT_EQ(dev->buffer[2 * 8960], 0x11);
  EXPECT_FALSE(dev->held);
  t.driver.close(&t);
}

}  // namespace
}  // namespace lumo::test
