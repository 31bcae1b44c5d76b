// The read-ahead ring of the built-in reader, on a fake disk.
#include <gtest/gtest.h>

#include <cstring>

#include "fake_disk.h"
#include "io/file_reader.h"
#include "test_reader.h"

namespace lumo::test {
namespace {

std::vector<uint8_t> slice(const std::vector<uint8_t>& v, size_t at, size_t n) {
  return std::vector<uint8_t>(v.begin() + at, v.begin() + at + n);
}

TEST(IoBufferSize, RoundsToBlocksWithAlignmentSlack) {
  FakeDisk disk(patterned_bytes(10));
  TestReader r;
  ASSERT_EQ(r.open(), 1);
  const struct {
    uint32_t wanted, size;
  } cases[] = {
      {0, 266240},      {200000, 266240}, {262144, 266240},           {262145, 397312},
      {300000, 397312}, {393216, 397312}, {0xFFFFFFFFu, 0xFFFE1000u},
  };
  for (const auto& c : cases) EXPECT_EQ(r.io.buffer_size(&r.io, c.wanted), c.size) << c.wanted;
}

TEST(IoSetBuffer, RingStartsOnPageAndHoldsWholeBlocks) {
  FakeDisk disk(patterned_bytes(10));
  TestReader r;
  ASSERT_EQ(r.open(), 1);
  std::vector<uint8_t> memory(3 * 131072 + 8192);
  uint8_t* page = memory.data() + (4096 - reinterpret_cast<uintptr_t>(memory.data()) % 4096);
  const struct {
    uint32_t misalign, bytes, ring;
  } cases[] = {
      {100, 397312, 393216},  // the slack of buffer_size covers the move to the page
      {0, 397312, 393216},   {100, 266240, 262144}, {100, 266239 - 4096 + 100, 131072},
      {100, 3000, 0},  // ends before the first page boundary
  };
  for (const auto& c : cases) {
    r.io.set_buffer(&r.io, page - c.misalign, c.bytes, 5000);
    EXPECT_EQ(r.io.ring_start, page) << c.bytes;
    EXPECT_EQ(r.io.ring_size, c.ring) << c.bytes;
    EXPECT_EQ(r.io.free, c.ring);
    EXPECT_EQ(r.io.file_size, 5000u);
  }
  r.io.set_buffer(&r.io, nullptr, 0, 5000);
  EXPECT_EQ(r.io.ring_size, 0u);
  EXPECT_EQ(r.fill(), 0) << "no ring, no read-ahead";
  EXPECT_TRUE(disk.requests.empty());
}

// A reader opened like the core does: header, ring of three blocks, filled.
struct FilledReader {
  explicit FilledReader(uint32_t file_size, uint32_t wanted = 300000)
      : disk(patterned_bytes(file_size)) {
    EXPECT_EQ(r.open(), 1);
    uint8_t header[44];
    EXPECT_EQ(r.io.read_header(&r.io, 0, header, sizeof header), 44u);
    r.give_ring(wanted, file_size);
  }
  FakeDisk disk;
  TestReader r;
};

TEST(IoRing, FillsBlockAlignedAndDeliversInOrder) {
  const uint32_t size = 1000000;
  FilledReader f(size);
  TestReader& r = f.r;
  EXPECT_EQ(r.fill(), 3);
  // The header read, then the rest of block 0 and two whole blocks.
  ASSERT_EQ(f.disk.requests.size(), 4u);
  EXPECT_EQ(f.disk.requests[1].position, 44);
  EXPECT_EQ(f.disk.requests[1].bytes, 131072u - 44);
  EXPECT_EQ(f.disk.requests[2].position, 131072);
  EXPECT_EQ(f.disk.requests[3].position, 262144);
  EXPECT_EQ(r.io.buffered, 3 * 131072u - 44);
  EXPECT_EQ(r.io.max_buffered, r.io.buffered);
  EXPECT_EQ(r.io.bytes_read_total, 3 * 131072u - 44);
  r.expect_consistent();

  // Drain and refill across the ring's end several times.
  uint32_t at = 44;
  const uint32_t sizes[] = {1000, 131072, 70000, 250000, 3, 200000, 99999};
  for (int round = 0; round < 3; ++round) {
    for (uint32_t n : sizes) {
      if (at + n > size) n = size - at;
      EXPECT_EQ(r.read(LUMO_IO_CONTINUE, n), slice(f.disk.data, at, n)) << at;
      at += n;
      r.expect_consistent();
      r.fill();
      r.expect_consistent();
    }
  }
  EXPECT_EQ(at, size);
  // Every read was at most what a refilled ring holds, so each byte came from
  // the disk once, in block-aligned background reads.
  EXPECT_EQ(r.io.bytes_read_total, size - 44);
  for (size_t i = 2; i < f.disk.requests.size(); ++i) {
    EXPECT_EQ(f.disk.requests[i].position % 131072, 0) << i;
  }
  EXPECT_EQ(r.io.short_read, 0u);
  // on_data saw the header and every frame byte.
  EXPECT_EQ(r.delivered_to_on_data, f.disk.data);
}

TEST(IoRing, RepositioningSkipsInsideTheRingOrResets) {
  const struct {
    uint32_t offset;
    bool reset;
  } cases[] = {
      {5000, false},           // forward, already read
      {3 * 131072, false},     // exactly disk_position: the ring drains empty
      {3 * 131072 + 1, true},  // past what was read
      {1000, true},            // backward
      {10, true},
  };
  for (const auto& c : cases) {
    FilledReader f(1000000);
    TestReader& r = f.r;
    r.fill();
    EXPECT_EQ(r.read(1000, 100), slice(f.disk.data, 1000, 100));  // forward skip from 44
    const size_t before = f.disk.requests.size();
    const uint32_t buffered = r.io.buffered;
    EXPECT_EQ(r.read(c.offset, 0).size(), 0u);
    r.expect_consistent();
    EXPECT_EQ(r.io.position, c.offset);
    EXPECT_EQ(f.disk.requests.size(), before) << "repositioning alone reads nothing";
    if (c.reset) {
      EXPECT_EQ(r.io.buffered, 0u) << c.offset;
      EXPECT_EQ(r.io.disk_position, c.offset);
      EXPECT_EQ(r.io.read_offset, 0u);
      EXPECT_EQ(r.io.write_pointer, r.io.ring_start);
    } else {
      EXPECT_EQ(r.io.buffered, buffered - (c.offset - 1100)) << c.offset;
    }
    // Whatever happened, the next bytes are the file's.
    EXPECT_EQ(r.read(LUMO_IO_CONTINUE, 200000), slice(f.disk.data, c.offset, 200000)) << c.offset;
    r.fill();
    EXPECT_EQ(r.read(LUMO_IO_CONTINUE, 300000), slice(f.disk.data, c.offset + 200000, 300000))
        << c.offset;
  }
}

TEST(IoRing, EmptyRingReadsStraightIntoTheDestination) {
  FilledReader f(1000000);
  TestReader& r = f.r;
  EXPECT_EQ(r.read(500000, 1234), slice(f.disk.data, 500000, 1234));
  ASSERT_EQ(f.disk.requests.size(), 2u);
  EXPECT_EQ(f.disk.requests[1].position, 500000);
  EXPECT_EQ(f.disk.requests[1].bytes, 1234u);
  EXPECT_EQ(r.io.disk_position, 501234u);
  // The next block read starts inside its block and ends on the boundary.
  EXPECT_EQ(r.io.background_read(&r.io), static_cast<int32_t>(4 * 131072 - 501234));
  EXPECT_EQ(r.io.read_offset, 501234u % 131072);
  EXPECT_EQ(r.read(LUMO_IO_CONTINUE, 1000), slice(f.disk.data, 501234, 1000));
}

TEST(IoRing, FrameReadTakesWhatABackgroundReadInProgressBrings) {
  FilledReader f(1000000);
  TestReader& r = f.r;
  r.background_read_before_next_lock = true;
  EXPECT_EQ(r.read(LUMO_IO_CONTINUE, 5000), slice(f.disk.data, 44, 5000));
  EXPECT_EQ(f.disk.requests.size(), 2u) << "served from the ring, no blocking read";
  EXPECT_EQ(r.io.buffered, 131072u - 44 - 5000);
  r.expect_consistent();
}

TEST(IoRing, ResetAt70000FillsFirstBlockFromItsMiddle) {
  FilledReader f(1000000);
  TestReader& r = f.r;
  EXPECT_EQ(r.read(70000, 0).size(), 0u);
  const size_t before = f.disk.requests.size();
  EXPECT_EQ(r.io.background_read(&r.io), 131072 - 70000);
  ASSERT_EQ(f.disk.requests.size(), before + 1);
  EXPECT_EQ(f.disk.requests.back().position, 70000);
  EXPECT_EQ(r.io.read_offset, 70000u);
  EXPECT_EQ(0, std::memcmp(r.io.ring_start + 70000, f.disk.data.data() + 70000, 131072 - 70000));
  EXPECT_EQ(r.io.background_read(&r.io), 131072);
  EXPECT_EQ(f.disk.requests.back().position, 131072);
  r.expect_consistent();
  EXPECT_EQ(r.read(LUMO_IO_CONTINUE, 100000), slice(f.disk.data, 70000, 100000));
}

TEST(IoRing, LastReadTakesExactlyTheRestWithoutSkip) {
  // After a reset to 270000 in a 300000-byte file the rest fits one block:
  // it goes to the start of the block, not at the position's place in it.
  FilledReader f(300000);
  TestReader& r = f.r;
  r.read(270000, 0);
  EXPECT_EQ(r.io.background_read(&r.io), 30000);
  EXPECT_EQ(f.disk.requests.back().position, 270000);
  EXPECT_EQ(f.disk.requests.back().bytes, 30000u);
  EXPECT_EQ(r.io.read_offset, 0u);
  EXPECT_EQ(r.io.background_read(&r.io), 0) << "nothing left";
  EXPECT_EQ(r.read(LUMO_IO_CONTINUE, 30000), slice(f.disk.data, 270000, 30000));

  // Reading from the start: the third block is the file's last 37856 bytes.
  r.read(0, 0);
  r.fill();
  EXPECT_EQ(f.disk.requests.back().position, 262144);
  EXPECT_EQ(f.disk.requests.back().bytes, 300000u - 262144);
  EXPECT_EQ(r.io.buffered, 300000u);
  EXPECT_EQ(r.read(LUMO_IO_CONTINUE, 300000), f.disk.data);
}

TEST(IoRing, FillTargetCountsRingAsFullWhenNoBlockFits) {
  FilledReader f(1000000);
  TestReader& r = f.r;
  r.fill();
  const struct {
    uint32_t read, target;
  } steps[] = {
      {1000, 3 * 131072 - 44 - 1000},  // less than a block free: target = buffered
      {131072, 3 * 131072},            // a block fits again
  };
  for (const auto& s : steps) {
    r.read(LUMO_IO_CONTINUE, s.read);
    EXPECT_EQ(r.io.fill_target, s.target) << s.read;
  }
  r.fill();
  EXPECT_EQ(r.io.fill_target, r.io.buffered) << "full ring";
  // Near the end the target is what is left of the file.
  r.read(1000000 - 5000, 0);
  r.read(LUMO_IO_CONTINUE, 0);
  EXPECT_EQ(r.io.fill_target, 0u);
  r.read(1000000 - 300000, 0);
  EXPECT_EQ(r.io.fill_target, 300000u);
}

TEST(IoRing, BackgroundReadNeverWaitsForTheLock) {
  FilledReader f(1000000);
  TestReader& r = f.r;
  r.held_elsewhere = true;
  EXPECT_EQ(r.io.background_read(&r.io), -1);
  EXPECT_EQ(r.wait_calls, 1);
  EXPECT_EQ(f.disk.requests.size(), 1u);
  r.held_elsewhere = false;
  EXPECT_EQ(r.io.background_read(&r.io), 131072 - 44);
  // Without a try_lock service the reader never reads ahead.
  r.io.try_lock = nullptr;
  EXPECT_EQ(r.io.background_read(&r.io), -1);
}

TEST(IoRing, ReaderWorksWithoutAnyService) {
  FakeDisk disk(patterned_bytes(400000));
  IoProvider io{};
  ASSERT_EQ(file_reader_open(&io, "x", 0), 1);
  uint8_t header[44];
  EXPECT_EQ(io.read_header(&io, 0, header, 44), 44u);
  std::vector<uint8_t> ring(io.buffer_size(&io, 0));
  io.set_buffer(&io, ring.data(), static_cast<uint32_t>(ring.size()), 400000);
  std::vector<uint8_t> frame(100000);
  EXPECT_EQ(io.read_frame(&io, 1, 1000, frame.data(), 100000), 100000u);
  EXPECT_EQ(frame, slice(disk.data, 1000, 100000));
  EXPECT_EQ(io.background_read(&io), -1);
  EXPECT_EQ(io.control(&io, kIoControlQueryLock), 0u);
  io.close(&io);
  EXPECT_EQ(disk.closes, 1);
}

TEST(IoControl, SuspendResumeAndLockQuery) {
  FilledReader f(1000000);
  TestReader& r = f.r;
  EXPECT_EQ(r.io.control(&r.io, kIoControlSuspend), 1u);
  EXPECT_EQ(r.io.control(&r.io, 0), 1u);
  EXPECT_EQ(r.io.background_read(&r.io), 0);
  EXPECT_EQ(f.disk.requests.size(), 1u) << "suspended reader reads nothing ahead";

  const int locks = r.lock_calls;
  EXPECT_EQ(r.io.control(&r.io, kIoControlSuspend | kIoControlNow), 1u);
  EXPECT_EQ(r.lock_calls, locks + 1) << "waits for a read in progress";

  EXPECT_EQ(r.io.control(&r.io, kIoControlResume | kIoControlNow), 0u);
  EXPECT_EQ(f.disk.requests.size(), 2u) << "resuming now reads one block";
  EXPECT_EQ(r.io.control(&r.io, 0), 0u);

  EXPECT_EQ(r.io.control(&r.io, kIoControlQueryLock), 1u);
  r.held_elsewhere = true;
  EXPECT_EQ(r.io.control(&r.io, kIoControlQueryLock), 0u);
  EXPECT_EQ(r.lock_depth, 0);
}

TEST(IoLoop, FileEndWarmsFrameOneOnceAndClearsLoopFlag) {
  const uint32_t size = 600000;
  FakeDisk disk(patterned_bytes(size + 1000));
  TestReader r;
  r.io.base_offset = 1000;  // the Lumo file sits inside an enclosing file
  ASSERT_EQ(r.open(kIoOpenStartOffset), 1);
  r.owner.flags = kIoOwnerMoreLoops | 0x13;
  r.owner.first_entry = 5001;  // frame 1 at 5000, key frame
  uint8_t header[44];
  r.io.read_header(&r.io, 0, header, 44);
  r.give_ring(size, size);
  while (r.io.disk_position < size) ASSERT_GT(r.io.background_read(&r.io), 0);
  EXPECT_EQ(r.owner.flags, kIoOwnerMoreLoops | 0x13u) << "not wrapped before the end";

  const size_t before = disk.requests.size();
  EXPECT_EQ(r.io.background_read(&r.io), 0);
  ASSERT_EQ(disk.requests.size(), before + 1);
  EXPECT_EQ(disk.requests.back().position, 1000 + 5000 - 32);
  EXPECT_EQ(disk.requests.back().bytes, 32u);
  EXPECT_EQ(r.owner.flags, 0x13u);
  EXPECT_EQ(r.io.wrapped, 1u);
  EXPECT_EQ(r.io.disk_position, size) << "the ring is left alone";
  EXPECT_EQ(r.io.short_read, 0u);

  r.owner.flags |= kIoOwnerMoreLoops;  // the player asks for yet another loop
  EXPECT_EQ(r.io.background_read(&r.io), 0);
  EXPECT_EQ(disk.requests.size(), before + 1) << "one warm-up per wrap";

  // Playback reaches the end and seeks back to frame 1; the next disk read
  // ends the wrap.
  EXPECT_EQ(r.read(LUMO_IO_CONTINUE, size - 44).size(), size - 44);
  EXPECT_EQ(r.read(5000, 0).size(), 0u);
  EXPECT_EQ(r.io.buffered, 0u);
  EXPECT_GT(r.io.background_read(&r.io), 0);
  EXPECT_EQ(r.io.wrapped, 0u);
  EXPECT_EQ(r.owner.flags, 0x13u);
  EXPECT_EQ(r.read(LUMO_IO_CONTINUE, 1000), slice(disk.data, 6000, 1000));
}

TEST(IoLoop, WithoutLoopFlagTheEndReadsNothing) {
  FilledReader f(200000);
  TestReader& r = f.r;
  r.owner.first_entry = 5001;
  r.fill();
  const size_t before = f.disk.requests.size();
  EXPECT_EQ(r.io.background_read(&r.io), 0);
  EXPECT_EQ(f.disk.requests.size(), before);
  EXPECT_EQ(r.io.wrapped, 0u);
}

TEST(IoStats, ReadTimesSplitByDecoderActivity) {
  static TestReader* reader = nullptr;
  FilledReader f(1000000);
  TestReader& r = f.r;
  reader = &r;
  g_fake_ms = 100;
  f.disk.on_read = [] { g_fake_ms += 7; };
  r.io.background_read(&r.io);
  r.io.decoder_busy = 1;
  r.io.background_read(&r.io);
  f.disk.on_read = [] {
    g_fake_ms += 7;
    reader->io.decoder_busy = 0;  // the decoder finished during the read
  };
  r.io.background_read(&r.io);
  EXPECT_EQ(r.io.read_ms, 21u);
  EXPECT_EQ(r.io.idle_read_ms, 7u);
  EXPECT_EQ(r.io.busy_read_ms, 14u);

  f.disk.on_read = [] { g_fake_ms += 5; };
  r.read(900000, 1000);  // blocking read
  EXPECT_EQ(r.io.read_ms, 26u);
  EXPECT_EQ(r.io.frame_read_ms, 5u);
}

}  // namespace
}  // namespace lumo::test
