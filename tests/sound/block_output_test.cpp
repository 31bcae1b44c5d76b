// The eight-block output's slot logic on a fake device and clock.
#include <gtest/gtest.h>

#include "fake_devices.h"

namespace lumo::test {
namespace {

struct BlockTrack {
  FakeClock clock;
  LumoHandle file{};
  SoundTrack t{};
  FakeBlockDevice* dev = nullptr;

  explicit BlockTrack(uint32_t frames = 2500, uint32_t rate = 44100) {
    file.frame_rate = 25;
    file.frame_rate_div = 1;
    file.frame_count = frames;
    static const BlockDeviceFactory factory{make_fake_block, nullptr};
    EXPECT_EQ(block_output_open(&t, rate, 16, 2, 0, &file, factory), 1);
    dev = g_block_device;
  }
  ~BlockTrack() { t.driver.close(&t); }

  // One block of `bytes`; false when the output takes nothing.
  bool fill(uint32_t bytes) {
    if (!t.driver.ready(&t)) return false;
    void* region;
    uint32_t size;
    EXPECT_EQ(t.driver.lock(&t, &region, &size), 1);
    EXPECT_EQ(size, 8832u);
    t.driver.unlock(&t, bytes);
    return true;
  }
};

TEST(BlockOutput, QueuesNothingUntilTheStartAmount) {
  BlockTrack b;
  EXPECT_EQ(b.t.low_water, 8832u);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(b.fill(8832));
  EXPECT_TRUE(b.dev->writes.empty());
  ASSERT_TRUE(b.fill(8832));  // 35328 >= 35296
  ASSERT_EQ(b.dev->writes.size(), 4u);
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(b.dev->writes[i].index, i);
    EXPECT_EQ(b.dev->writes[i].bytes, 8832u);
  }
  // Playing: each block goes out at once with its own length.
  ASSERT_TRUE(b.fill(100));
  EXPECT_EQ(b.dev->writes.back().index, 4u);
  EXPECT_EQ(b.dev->writes.back().bytes, 100u);
}

TEST(BlockOutput, ShortFileStartsWhenAllItsSoundIsQueued) {
  BlockTrack b(2);  // 80 ms of sound: 14112 bytes
  EXPECT_EQ(block_output_view(&b.t).threshold, 14112u);
  ASSERT_TRUE(b.fill(8832));
  EXPECT_TRUE(b.dev->writes.empty());
  ASSERT_TRUE(b.fill(5280));
  EXPECT_EQ(b.dev->writes.size(), 2u);
}

TEST(BlockOutput, TakesTheBlockAfterTheLastOrAnyDoneOne) {
  BlockTrack b;
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(b.fill(8832));
  EXPECT_FALSE(b.fill(8832));  // all eight queued
  EXPECT_EQ(b.t.underrun.load(), 0u);
  b.dev->finish(1);  // block 0 done: it follows block 7
  ASSERT_TRUE(b.t.driver.ready(&b.t));
  EXPECT_EQ(block_output_view(&b.t).picked, 0);
  b.t.driver.unlock(&b.t, 8832);
  // Block 2 done out of order while block 1 is still queued: any done block will do.
  b.dev->is_done[2] = true;
  ASSERT_TRUE(b.t.driver.ready(&b.t));
  EXPECT_EQ(block_output_view(&b.t).picked, 2);
}

TEST(BlockOutput, DeviceThatPlayedEverythingIsAnUnderrunAndWaitsAgain) {
  BlockTrack b;
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(b.fill(8832));
  b.dev->finish(5);
  ASSERT_TRUE(b.t.driver.ready(&b.t));
  EXPECT_EQ(b.t.underrun.load(), 1u);
  const BlockOutputView v = block_output_view(&b.t);
  EXPECT_FALSE(v.started);
  EXPECT_EQ(v.queued, 0u);
  EXPECT_EQ(v.picked, 0);
  const size_t before = b.dev->writes.size();
  b.t.driver.unlock(&b.t, 8832);
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(b.fill(8832));
  EXPECT_EQ(b.dev->writes.size(), before);  // waiting for the start amount
  ASSERT_TRUE(b.fill(8832));
  EXPECT_EQ(b.dev->writes.size(), before + 4);
}

TEST(BlockOutput, PartlyFilledBlocksGoOutWithTheirOwnLengthAtTheStart) {
  BlockTrack b;
  ASSERT_TRUE(b.fill(1000));  // the ring ran low for a moment
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(b.fill(8832));
  ASSERT_EQ(b.dev->writes.size(), 5u);
  EXPECT_EQ(b.dev->writes[0].bytes, 1000u);
  EXPECT_EQ(b.dev->writes[1].bytes, 8832u);
}

TEST(BlockOutput, EightBlocksBelowTheStartAmountStillPlay) {
  BlockTrack b;
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(b.fill(32));
  EXPECT_TRUE(b.dev->writes.empty());
  b.t.driver.ready(&b.t);  // rather than overwrite block 0
  EXPECT_EQ(b.dev->writes.size(), 8u);
}

TEST(BlockOutput, OffClosesTheDeviceAndOnOpensItAgain) {
  BlockTrack b;
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(b.fill(8832));
  EXPECT_EQ(b.t.driver.set_on(&b.t, 0), 0);
  EXPECT_EQ(b.t.driver.ready(&b.t), 0);
  EXPECT_EQ(b.t.driver.set_on(&b.t, 1), 1);
  b.dev = g_block_device;
  const BlockOutputView v = block_output_view(&b.t);
  EXPECT_FALSE(v.started);
  EXPECT_EQ(v.queued, 0u);
  EXPECT_EQ(v.last_filled, -1);
}

// Reopening after sound off/on must not change the loudness: a level is only
// given to the device once the caller sets one, and then to every reopened one.
TEST(BlockOutput, ReopenedDeviceKeepsTheLevel) {
  BlockTrack b;
  b.t.driver.set_on(&b.t, 0);
  ASSERT_EQ(b.t.driver.set_on(&b.t, 1), 1);
  b.dev = g_block_device;
  EXPECT_EQ(b.dev->left, FakeBlockDevice::kUnset);
  EXPECT_EQ(b.dev->right, FakeBlockDevice::kUnset);
  b.t.driver.set_volume(&b.t, 60000);
  b.t.driver.set_on(&b.t, 0);
  ASSERT_EQ(b.t.driver.set_on(&b.t, 1), 1);
  b.dev = g_block_device;
  EXPECT_EQ(b.dev->left, 60000u);
  EXPECT_EQ(b.dev->right, 60000u);
}

TEST(BlockOutput, PanSplitsTheVolume) {
  BlockTrack b;
  b.t.driver.set_volume(&b.t, 60000);
  b.t.driver.set_pan(&b.t, 65536);
  EXPECT_EQ(b.dev->right, 60000u);
  EXPECT_EQ(b.dev->left, 0u);
  b.t.driver.set_pan(&b.t, 16384);
  EXPECT_EQ(b.dev->left, 60000u);
  EXPECT_EQ(b.dev->right, 16384u * 60000 / 32767);
}

TEST(BlockOutput, SpeedFollowsTheRateBlocksAreWritten) {
  BlockTrack b(25000);
  auto play = [&b](double ratio, uint32_t ms) {
    double due = 0;
    for (uint32_t t = 0; t < ms; t += 10) {
      b.clock.advance(10);
      due += 176400.0 * ratio / 100;  // bytes the device plays in 10 ms
      for (; due >= 8832; due -= 8832) b.dev->finish(1);
      while (b.fill(8832)) {
      }
    }
  };
  while (b.fill(8832)) {
  }
  play(0.97, 1500);
  EXPECT_EQ(b.t.speed.load(), 65536u);  // not before 1600 ms of playback
  play(0.97, 15000);
  EXPECT_NEAR(b.t.speed.load(), 65536 / 0.97, 200);
  EXPECT_EQ(b.t.underrun.load(), 0u);
  b.t.driver.pause(&b.t, 1);
  EXPECT_TRUE(b.dev->paused);
  EXPECT_EQ(b.t.driver.pause(&b.t, 0), 0);
  EXPECT_EQ(b.t.speed.load(), 65536u);
}

}  // namespace
}  // namespace lumo::test
