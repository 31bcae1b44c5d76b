/*
 * Checks the allocator's contract from outside. lumo_alloc and lumo::alloc_zeroed refuse zero and
 * sizes that cannot be padded, and return 32-byte-aligned blocks whose preceding byte lies in
 * 33..64 with a zero byte before it. The Pool tests add pieces one at a time and check each
 * allotment against the running total. They then commit the pieces into one block after a fixed
 * prefix, expect the pool to be emptied, and expect a commit of more than 32 pieces to fail.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "base/allocator.h"

namespace {

TEST(Allocator, RefusesZeroAndAllOnes) {
  EXPECT_EQ(lumo_alloc(0, __FILE__, __LINE__), nullptr);
  EXPECT_EQ(lumo_alloc(0xFFFFFFFFu, __FILE__, __LINE__), nullptr);
}

TEST(Allocator, RefusesSizesWhoseSlackWouldOverflow) {
  // Both sizes are within 64 bytes of SIZE_MAX, so adding any alignment slack to them would wrap.
  EXPECT_EQ(lumo_alloc(SIZE_MAX - 10, __FILE__, __LINE__), nullptr);
  EXPECT_EQ(lumo_alloc(SIZE_MAX - 63, __FILE__, __LINE__), nullptr);
}

TEST(Allocator, AlignedWithHeaderInFront) {
  std::vector<void*> blocks;
  for (size_t size : {1u, 7u, 31u, 32u, 33u, 100u, 4096u, 65537u}) {
    for (int rep = 0; rep < 8; ++rep) {
      auto* p = static_cast<uint8_t*>(lumo_alloc(size, __FILE__, __LINE__));
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 32, 0u);
      EXPECT_GE(p[-1], 33);
      EXPECT_LE(p[-1], 64);
      EXPECT_EQ(p[-2], 0);
      for (size_t i = 0; i < size; ++i) p[i] = 0xA5;  // whole block writable
      blocks.push_back(p);
    }
  }
  for (void* p : blocks) lumo_free(p);
  // Freeing null must return normally.
  lumo_free(nullptr);
}

TEST(Allocator, ZeroedBlocksSmallAndLarge) {
  // The sizes cover both sides of 256 KiB and reach 3 MiB.
  for (size_t size :
       {size_t{1}, size_t{4096}, size_t{256} * 1024 - 1, size_t{256} * 1024, size_t{3} << 20}) {
    // Dirty the heap first so that a reused block would show.
    void* dirty = lumo_alloc(size, __FILE__, __LINE__);
    ASSERT_NE(dirty, nullptr);
    std::memset(dirty, 0xA5, size);
    lumo_free(dirty);
    auto* p = static_cast<uint8_t*>(lumo::alloc_zeroed(size, __FILE__, __LINE__));
    ASSERT_NE(p, nullptr) << size;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 32, 0u);
    EXPECT_GE(p[-1], 33);
    EXPECT_LE(p[-1], 64);
    for (size_t i = 0; i < size; ++i) ASSERT_EQ(p[i], 0) << size << " at " << i;
    std::memset(p, 0x5A, size);
    lumo_free(p);
  }
  EXPECT_EQ(lumo::alloc_zeroed(0, __FILE__, __LINE__), nullptr);
  EXPECT_EQ(lumo::alloc_zeroed(SIZE_MAX - 10, __FILE__, __LINE__), nullptr);
}

TEST(Pool, AllotmentsFollowTheCongruenceRule) {
  lumo::Pool pool;
  void* places[32] = {};
  const size_t sizes[] = {1, 1, 1, 100, 1000, 33, 4096, 64, 1, 5000};
  constexpr size_t kCount = std::size(sizes);
  uint64_t allots[kCount] = {};
  uint64_t t = 0;
  for (size_t k = 0; k < kCount; ++k) {
    lumo::pool_add(pool, sizes[k], &places[k]);
    allots[k] = pool.pieces[k].allotment;
    EXPECT_EQ(allots[k] % 32, 0u);
    EXPECT_GE(allots[k], (sizes[k] + 31) / 32 * 32);
    // T is the total before this piece. For the first piece T is 0, so its allotment must be
    // congruent to 32 mod 1024 and at least 32 bytes; the smallest such value, 32, is what the
    // check after the loop requires. Had T been 96, the allotment would have to be congruent to
    // 128 mod 1024.
    EXPECT_EQ(allots[k] % 1024, (t + 32) % 1024) << "piece " << k;
    t += allots[k];
    EXPECT_EQ(pool.total, t);
  }
  EXPECT_EQ(allots[0], 32u);  // T starts at 0

  // Pieces are laid out in the order they were added, starting 96 bytes into the block, each one
  // directly after the previous piece's allotment.
  void* block = lumo::pool_commit(pool, 96, __FILE__, __LINE__);
  ASSERT_NE(block, nullptr);
  const uint8_t* expect = static_cast<uint8_t*>(block) + 96;
  for (size_t k = 0; k < kCount; ++k) {
    EXPECT_EQ(places[k], expect) << "piece " << k;
    expect += allots[k];
  }
  EXPECT_EQ(pool.total, 0u);
  EXPECT_EQ(pool.count, 0u);
  lumo_free(block);
}

TEST(Pool, MoreThanThirtyTwoPiecesFailsTheCommit) {
  lumo::Pool pool;
  void* places[33] = {};
  for (auto& p : places) lumo::pool_add(pool, 16, &p);
  EXPECT_EQ(lumo::pool_commit(pool, 0, __FILE__, __LINE__), nullptr);
  for (void* p : places) EXPECT_EQ(p, nullptr);
}

}  // namespace
