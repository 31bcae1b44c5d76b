// Random mixes of read-ahead and frame reads at any offsets and sizes, checked
// against the file: every delivered byte is the file's, and the ring's counters
// stay in agreement. Buffers are exact, so the sanitizer build catches any
// access outside them.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "fake_disk.h"
#include "test_reader.h"

namespace lumo::test {
namespace {

TEST(IoRandom, DeliveredBytesAlwaysMatchTheFile) {
  std::mt19937 rng(12345);
  auto pick = [&](uint32_t lo, uint32_t hi) {
    return std::uniform_int_distribution<uint32_t>(lo, hi)(rng);
  };
  for (int run = 0; run < 60; ++run) {
    const uint32_t base = pick(0, 1) ? pick(1, 5000) : 0;
    const uint32_t file_size = pick(1, 900000);
    // The disk file may hold less than the Lumo file claims, or more.
    const uint32_t disk_size = base + (pick(0, 4) ? file_size + pick(0, 3000) : pick(0, file_size));
    FakeDisk disk(patterned_bytes(disk_size));
    TestReader r;
    r.io.base_offset = base;
    ASSERT_EQ(r.open(kIoOpenStartOffset), 1);
    r.owner.first_entry = pick(0, 1) ? pick(0, 2000) : 0;
    if (pick(0, 1)) r.owner.flags = kIoOwnerMoreLoops;
    uint8_t header[44];
    r.io.read_header(&r.io, 0, header, 44);
    r.give_ring(pick(0, 700000), file_size);

    uint32_t expect_at = r.io.position;
    for (int op = 0; op < 200 && !r.io.short_read; ++op) {
      switch (pick(0, 4)) {
        case 0:
        case 1:
          r.io.background_read(&r.io);
          break;
        default: {
          uint32_t offset = LUMO_IO_CONTINUE;
          switch (pick(0, 3)) {
            case 0:
              offset = pick(0, file_size + 10000);
              break;
            case 1:
              offset = r.io.position + pick(0, 300000);
              break;
            case 2:
              offset = r.io.position - std::min(r.io.position, pick(0, 1000));
              break;
          }
          const uint32_t bytes = pick(0, 3) ? pick(0, 150000) : pick(0, 600000);
          std::vector<uint8_t> out(bytes);
          const uint32_t got = r.io.read_frame(&r.io, 3, offset, out.data(), bytes);
          ASSERT_LE(got, bytes);
          if (offset != LUMO_IO_CONTINUE) expect_at = offset;
          if (got < bytes) {
            ASSERT_EQ(r.io.short_read, 1u) << "a short delivery must be reported";
          }
          const uint64_t from = static_cast<uint64_t>(base) + expect_at;
          if (got > 0) {
            ASSERT_LE(from + got, disk.data.size());
            ASSERT_EQ(0, std::memcmp(out.data(), disk.data.data() + from, got))
                << "run " << run << " op " << op << " offset " << expect_at << " bytes " << bytes;
          }
          expect_at += got;
          ASSERT_EQ(r.io.position, expect_at);
          break;
        }
      }
      ASSERT_EQ(r.lock_depth, 0);
      if (!r.io.short_read) r.expect_consistent();
      if (::testing::Test::HasFailure()) return;
    }
  }
}

}  // namespace
}  // namespace lumo::test
