// Short reads: the reader stops for good and reports what it delivered.
#include <gtest/gtest.h>

#include "fake_disk.h"
#include "test_reader.h"

namespace lumo::test {
namespace {

// Runs once for each place a short disk read can happen: the header read, a background read, a
// blocking frame read and the loop warm-up read. After that one short read, short_read stays 1 and
// no later call reads from the disk or delivers bytes.
TEST(IoShortRead, AnyShortReadStopsTheReader) {
  enum Where { kHeader, kBackground, kBlocking, kWarmUp };
  for (Where where : {kHeader, kBackground, kBlocking, kWarmUp}) {
    FakeDisk disk(patterned_bytes(400000));
    TestReader r;
    ASSERT_EQ(r.open(), 1);
    r.owner.flags = kIoOwnerMoreLoops;
    r.owner.first_entry = 40;
    // With max_read at 10, read_header returns the 10 bytes the disk gave, not the 44 asked for.
    if (where == kHeader) disk.max_read = 10;
    uint8_t header[44];
    EXPECT_EQ(r.io.read_header(&r.io, 0, header, 44), where == kHeader ? 10u : 44u);
    r.give_ring(0, 400000);
    if (where == kBackground) disk.max_read = 1000;
    if (where == kBlocking) {
      disk.max_read = 5000;
      EXPECT_EQ(r.read(200000, 8000).size(), 5000u) << "delivers what it got";
    }
    if (where == kWarmUp) {
      // A file size of 44 means the header was the whole file, so the next background_read is at
      // the file end. With kIoOwnerMoreLoops set and first_entry 40, that call goes to the warm-up
      // read, which the disk cuts to 16 bytes.
      r.io.set_buffer(&r.io, r.buffer, r.buffer_bytes, 44);  // the file is all read
      disk.max_read = 16;
    }
    int32_t n = r.io.background_read(&r.io);
    if (where == kBackground) {
      EXPECT_EQ(n, 1000) << "the bytes that came still count";
    }
    EXPECT_EQ(r.io.short_read, 1u) << where;

    // From now on nothing is read or delivered.
    const size_t requests = disk.requests.size();
    // After a short read, background_read returns 0, the same as at the end of the file.
    EXPECT_EQ(r.io.background_read(&r.io), 0);
    EXPECT_EQ(r.read(LUMO_IO_CONTINUE, 100).size(), 0u);
    EXPECT_EQ(r.read(0, 100).size(), 0u);
    // Resuming now reads one block on a healthy reader; here it reads nothing.
    EXPECT_EQ(r.io.control(&r.io, kIoControlResume | kIoControlNow), 0u);
    EXPECT_EQ(disk.requests.size(), requests);
    EXPECT_EQ(r.io.short_read, 1u);
    EXPECT_EQ(r.lock_depth, 0);
  }
}

// The claimed file size goes far past the disk's 100000 bytes. A frame read at 99000 asking 5000
// bytes gets only the 1000 the disk holds and is flagged short.
TEST(IoShortRead, FrameBeyondTheDiskEndIsShort) {
  FakeDisk disk(patterned_bytes(100000));
  TestReader r;
  ASSERT_EQ(r.open(), 1);
  r.give_ring(0, 0xFFFFFFF0u);  // a file size the disk cannot back
  EXPECT_EQ(r.read(99000, 5000).size(), 1000u);
  EXPECT_EQ(r.io.short_read, 1u);
}

}  // namespace
}  // namespace lumo::test
