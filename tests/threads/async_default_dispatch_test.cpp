// The asynchronous decode as a library user drives it: start workers, never
// name a dispatch list, decode frames asynchronously. The process never sets
// a list before the first test, so the default order is what runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/handle.h"
#include "support/decoded_planes.h"
#include "support/test_support.h"
#include "threads/async_workers.h"

namespace lumo::test {
namespace {

constexpr uint32_t kWorkers = 2;

// The slice ranges two workers are dealt, decoded one after another on this
// thread. A range that starts at a later slice is read from that slice's
// stored offset, so with several slices this, not one call for the whole
// frame, is the synchronous decode the workers must match.
void decode_in_turn(HLUMO h) {
  HandleState* s = state_of(h);
  const uint32_t slices = std::max<uint32_t>(1, s->decode.slice_table.slice_count);
  const uint32_t per = (slices + kWorkers - 1) / kWorkers;
  ASSERT_NE(lumo_frame_start(h, lumo_milliseconds()), nullptr);
  for (uint32_t first = 0; first < slices; first += per) {
    lumo_decode_slices(h, first | (std::min(per, slices - first) << 4));
  }
  s->decode.slice_counter.store(slices);
  lumo_frame_end(h, lumo_milliseconds());
}

std::vector<uint8_t> decode_file(const std::string& path, bool async) {
  std::vector<uint8_t> out;
  HLUMO h = lumo_open(path.c_str(), LUMO_OPEN_ALPHA);
  EXPECT_NE(h, nullptr) << lumo_last_error();
  if (!h) return out;
  for (uint32_t k = 0; k < h->frame_count; ++k) {
    if (async) {
      EXPECT_EQ(lumo_decode_frame_async(h), 1u) << "frame " << k + 1 << ": " << lumo_last_error();
      EXPECT_EQ(lumo_wait_async(h), 1u);
    } else {
      decode_in_turn(h);
    }
    EXPECT_EQ(h->last_frame_num, k + 1);
    append_planes(h, &out);
    lumo_advance_frame(h);
  }
  lumo_close(h);
  return out;
}

TEST(AsyncDefaultDispatch, StartedWorkersDecodeFixturesLikeTheCallerThread) {
  const std::string dir = fixtures_dir();
  if (dir.empty()) GTEST_SKIP() << "no fixtures";
  for (uint32_t t = 0; t < kWorkers; ++t)
    ASSERT_EQ(lumo_start_async_thread(t), 1) << lumo_last_error();
  int files = 0;
  for (const auto& [sub, suffix] : {std::pair{"/gen2", ".lm2"}, std::pair{"/gen1", ".lum"}}) {
    for (const auto& path : list_files(dir + sub, suffix)) {
      SCOPED_TRACE(path);
      const auto want = decode_file(path, false);
      ASSERT_FALSE(want.empty());
      const auto got = decode_file(path, true);
      ASSERT_EQ(got.size(), want.size());
      EXPECT_TRUE(got == want);
      ++files;
    }
  }
  EXPECT_GT(files, 0);
  for (uint32_t t = 0; t < kWorkers; ++t) lumo_stop_async_thread(t);
}

TEST(AsyncDefaultDispatch, SetDispatchRefusesBadListsAndKeepsTheOldOne) {
  const uint32_t good[] = {1, 0};
  ASSERT_EQ(lumo_set_async_dispatch(good, 2), 1);
  const uint32_t nine[9] = {};
  const uint32_t out_of_range[] = {0, 8};
  struct Case {
    const uint32_t* workers;
    uint32_t count;
    const char* error;
  };
  const Case cases[] = {
      {nine, 9, "Too many async threads in the dispatch list."},
      {nullptr, 1, "No async dispatch list given."},
      {out_of_range, 2, "Out of range thread number."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lumo_set_async_dispatch(c.workers, c.count), 0) << c.error;
    EXPECT_STREQ(lumo_last_error(), c.error);
    EXPECT_EQ(async_dispatch_count(), 2u);
    EXPECT_EQ(async_dispatch_worker(0), 1u);
  }
  // A count of 0 goes back to the started workers in number order.
  ASSERT_EQ(lumo_start_async_thread(2), 1);
  ASSERT_EQ(lumo_start_async_thread(5), 1);
  ASSERT_EQ(lumo_set_async_dispatch(nullptr, 0), 1);
  EXPECT_EQ(async_dispatch_count(), 2u);
  EXPECT_EQ(async_dispatch_worker(0), 2u);
  EXPECT_EQ(async_dispatch_worker(1), 5u);
  lumo_stop_async_thread(2);
  lumo_stop_async_thread(5);
  EXPECT_EQ(async_dispatch_count(), 0u);
}

TEST(AsyncDefaultDispatch, StartFailuresLeaveTheirTextInTheLastError) {
  EXPECT_EQ(lumo_start_async_thread(8), 0);
  EXPECT_STREQ(lumo_last_error(), "Out of range thread number.");
  ASSERT_EQ(lumo_start_async_thread(3), 1);
  EXPECT_EQ(lumo_start_async_thread(3), 0);
  EXPECT_STREQ(lumo_last_error(), "Already loaded on this thread number.");
  lumo_stop_async_thread(3);
}

}  // namespace
}  // namespace lumo::test
