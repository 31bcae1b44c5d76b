/*
 * Wires an IoProvider to a single-threaded test record. The constructor installs the owner access
 * table and points io.owner at a FakeOwner, which links back to its TestReader, so each service
 * hook can reach the record's counters. Lock hooks track nesting depth, the clock reads g_fake_ms,
 * and on_data collects delivered bytes. The helpers open, give_ring, fill and read wrap the
 * reader's calls and check after each one that the lock was released.
 */
#include "test_reader.h"

#include <gtest/gtest.h>

namespace lumo::test {

// Tests advance this by hand, for example from a fake disk's on_read hook, so read timings are
// exact.
uint32_t g_fake_ms = 0;

namespace {

// Valid only for providers set up by the TestReader constructor, whose io.owner is a FakeOwner
// carrying a back pointer.
TestReader& of(IoProvider* io) { return *reinterpret_cast<FakeOwner*>(io->owner)->reader; }
FakeOwner& owner_of(LumoHandle* h) { return *reinterpret_cast<FakeOwner*>(h); }

// In order: read the flags, clear the given flag bits (the reader can only clear them, never set
// them), first_entry, speed, and a pointer to balance so the throttle can update it in place.
const FileReaderOwnerAccess kAccess{
    [](LumoHandle* h) { return owner_of(h).flags; },
    [](LumoHandle* h, uint32_t bits) { owner_of(h).flags &= ~bits; },
    [](LumoHandle* h) { return owner_of(h).first_entry; },
    [](LumoHandle* h) { return owner_of(h).speed; },
    [](LumoHandle* h) { return &owner_of(h).balance; },
};

// on_data gets no provider argument, so deliveries reach the most recently constructed TestReader
// through this pointer.
TestReader* g_on_data_reader = nullptr;

}  // namespace

TestReader::TestReader() {
  file_reader_set_owner_access(&kAccess);
  owner.reader = this;
  io.owner = reinterpret_cast<LumoHandle*>(&owner);
  io.lock = [](IoProvider* p) {
    TestReader& r = of(p);
    // Stands in for the other thread holding the lock during a background read: that read runs
    // first and must bring bytes, and only then is the lock taken.
    if (r.background_read_before_next_lock) {
      r.background_read_before_next_lock = false;
      EXPECT_GT(p->background_read(p), 0);
    }
    EXPECT_EQ(r.lock_depth, 0) << "lock taken twice";
    ++r.lock_depth;
    ++r.lock_calls;
  };
  io.try_lock = [](IoProvider* p) {
    TestReader& r = of(p);
    // Fails while the lock is already held here as well, so a background read from inside a locked
    // section returns instead of nesting.
    if (r.held_elsewhere || r.lock_depth) return 0;
    ++r.lock_depth;
    ++r.lock_calls;
    return 1;
  };
  io.unlock = [](IoProvider* p) {
    TestReader& r = of(p);
    EXPECT_EQ(r.lock_depth, 1) << "unlock without lock";
    --r.lock_depth;
  };
  // There is no second thread to wait for, so this only counts calls.
  io.wait_unlocked = [](IoProvider* p) { ++of(p).wait_calls; };
  io.clock = [] { return g_fake_ms; };
  g_on_data_reader = this;
  io.on_data = [](const void* data, uint32_t bytes) {
    const uint8_t* b = static_cast<const uint8_t*>(data);
    g_on_data_reader->delivered_to_on_data.insert(g_on_data_reader->delivered_to_on_data.end(), b,
                                                  b + bytes);
  };
}

int TestReader::open(uint32_t flags, const char* name) {
  return file_reader_open(&io, name, flags);
}

void TestReader::give_ring(uint32_t wanted, uint32_t file_size) {
  const uint32_t size = io.buffer_size(&io, wanted);
  // The buffer ends where the allocation ends, so a write past it is caught.
  memory.assign(static_cast<size_t>(size) + 4096, 0);
  // The buffer starts 4096 bytes into the allocation and ends exactly at its end.
  buffer = memory.data() + 4096;
  buffer_bytes = size;
  io.set_buffer(&io, buffer, size, file_size);
  EXPECT_EQ(lock_depth, 0);
  EXPECT_GE(io.ring_start, buffer);
  EXPECT_LE(io.ring_end, buffer + size);
}

int TestReader::fill() {
  int reads = 0;
  // The cap stops the loop if a reader never reports 0.
  for (int i = 0; i < 100000; ++i) {
    const int32_t n = io.background_read(&io);
    EXPECT_EQ(lock_depth, 0);
    if (n == 0) return reads;
    if (n > 0) ++reads;
    // A negative result, such as a lock that could not be taken, ends the fill with -1 and drops
    // the count of reads.
    if (n < 0) return -1;
  }
  ADD_FAILURE() << "background_read never ran out";
  return reads;
}

std::vector<uint8_t> TestReader::read(uint32_t offset, uint32_t bytes) {
  std::vector<uint8_t> out(bytes);
  const uint32_t got = io.read_frame(&io, 2, offset, out.data(), bytes);
  EXPECT_EQ(lock_depth, 0);
  EXPECT_LE(got, bytes);
  // Shrinks the vector to the delivered count, so a short delivery shows up as a shorter result.
  out.resize(got);
  return out;
}

// Checks that free and buffered bytes add up to the ring, that buffered bytes end at
// disk_position, that the read offset and block-aligned write pointer lie inside the ring, and
// that the fill target fits.
void TestReader::expect_consistent() const {
  EXPECT_EQ(io.buffered + io.free, io.ring_size);
  EXPECT_LE(io.buffered, io.ring_size);
  if (io.buffered) {
    // This is checked only while the ring holds bytes.
    EXPECT_EQ(io.position + io.buffered, io.disk_position);
  }
  if (io.ring_size) {
    EXPECT_LT(io.read_offset, io.ring_size);
    EXPECT_GE(io.write_pointer, io.ring_start);
    EXPECT_LT(io.write_pointer, io.ring_end);
    EXPECT_EQ((io.write_pointer - io.ring_start) % kIoBlockSize, 0);
  }
  EXPECT_LE(io.fill_target, io.ring_size);
}

}  // namespace lumo::test
