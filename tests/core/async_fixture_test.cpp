// The real decoders on the asynchronous workers: every fixture decodes to the
// same planes as the same slice ranges decoded one after another on the
// caller's thread, for one to eight workers.
//
// The comparison is with the same ranges, not with one call for the whole
// frame: a call that starts at a later slice reads it from the slice's stored
// offset, while one call for all slices reads on from where the previous
// slice ended. The fixtures' frame records are random, so in the files with
// several slices the two differ (as the format intends); in encoded files
// they agree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <numeric>

#include "core/handle.h"
#include "dump.h"
#include "options.h"
#include "support/decoded_planes.h"
#include "support/test_support.h"
#include "threads/async_workers.h"

namespace lumo::test {
namespace {

enum class Mode { kWholeFrame, kRangesInTurn, kWorkers };

// The ranges the dispatch deals out to `workers` workers, decoded in turn here.
void decode_ranges_in_turn(HLUMO h, uint32_t workers) {
  HandleState* s = state_of(h);
  const uint32_t slices = std::max<uint32_t>(1, s->decode.slice_table.slice_count);
  const uint32_t per = (slices + workers - 1) / workers;
  lumo_frame_start(h, lumo_milliseconds());
  for (uint32_t first = 0; first < slices; first += per) {
    lumo_decode_slices(h, first | (std::min(per, slices - first) << 4));
  }
  s->decode.slice_counter.store(slices);
  lumo_frame_end(h, lumo_milliseconds());
}

// Every frame's planes.
std::vector<uint8_t> decode_file(const std::string& path, Mode mode, uint32_t workers) {
  std::vector<uint32_t> list(workers);
  std::iota(list.begin(), list.end(), 0u);
  set_async_dispatch_list(list.data(), workers);
  std::vector<uint8_t> out;
  HLUMO h = lumo_open(path.c_str(), LUMO_OPEN_ALPHA);
  EXPECT_NE(h, nullptr) << lumo_last_error();
  if (!h) return out;
  for (uint32_t k = 0; k < h->frame_count; ++k) {
    if (mode == Mode::kRangesInTurn) {
      decode_ranges_in_turn(h, workers);
    } else if (mode == Mode::kWorkers) {
      EXPECT_EQ(lumo_decode_frame_async(h), 1u);
      lumo_wait_async(h);
    } else {
      lumo_decode_frame(h);
    }
    EXPECT_EQ(h->last_frame_num, k + 1);
    append_planes(h, &out);
    lumo_advance_frame(h);
  }
  lumo_close(h);
  return out;
}

size_t first_difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  const size_t n = std::min(a.size(), b.size());
  size_t i = 0;
  while (i < n && a[i] == b[i]) ++i;
  return i == n && a.size() == b.size() ? SIZE_MAX : i;
}

TEST(AsyncFixtures, WorkersGiveThePlanesOfTheSameRangesDecodedInTurn) {
  const std::string dir = fixtures_dir();
  if (dir.empty()) GTEST_SKIP() << "no fixtures";
  for (uint32_t t = 0; t < kMaxAsyncWorkers; ++t) {
    if (!async_worker_started(t)) {
      ASSERT_EQ(lumo_start_async_thread(t), 1);
    }
  }
  int files = 0;
  for (const std::string suffix : {".lm2", ".lum"}) {
    for (const char* sub : {"/gen2", "/gen1"}) {
      for (const auto& path : list_files(dir + sub, suffix)) {
        SCOPED_TRACE(path);
        const auto whole = decode_file(path, Mode::kWholeFrame, 0);
        ASSERT_FALSE(whole.empty());
        EXPECT_EQ(first_difference(decode_file(path, Mode::kWorkers, 1), whole), SIZE_MAX)
            << "one worker";
        for (uint32_t n = 2; n <= kMaxAsyncWorkers; ++n) {
          const auto want = decode_file(path, Mode::kRangesInTurn, n);
          EXPECT_EQ(first_difference(decode_file(path, Mode::kWorkers, n), want), SIZE_MAX)
              << n << " workers";
        }
        ++files;
      }
    }
  }
  EXPECT_GT(files, 0);
}

// One range [0, slices) dealt out to a worker that has begun slice 0 when
// another worker, done with its own range, takes every later slice; then the
// first worker goes on and finds them taken. Returns the frames' planes and
// counts the frames where the first worker's range had to be decoded again.
std::vector<uint8_t> decode_with_slices_taken(const std::string& path, uint32_t* redone) {
  std::vector<uint8_t> out;
  HLUMO h = lumo_open(path.c_str(), LUMO_OPEN_ALPHA);
  EXPECT_NE(h, nullptr) << lumo_last_error();
  if (!h) return out;
  HandleState* s = state_of(h);
  const uint32_t slices = s->decode.slice_table.slice_count;
  for (uint32_t k = 0; k < h->frame_count; ++k) {
    EXPECT_NE(lumo_frame_start(h, lumo_milliseconds()), nullptr);
    s->decode.slice_counter.store(slices);
    s->decode.slice_status[0].store(0x300);
    s->decode.ranges_dealt.store(1);
    s->decode.slice_claims.begun.store(1);  // the owner is in slice 0
    decode_unclaimed_slices(s);
    // Slices without rows are nobody's to claim.
    const uint32_t taken = s->decode.slice_claims.begun.load() & ~1u;
    EXPECT_NE(taken, 0u) << "frame " << k + 1;
    s->decode.slice_claims.begun.store(taken);  // ...and claimed it just now
    lumo_decode_slices(h, slices << 4);
    if (s->decode.slice_claims.redo[0].load() != 0) ++*redone;
    s->decode.slice_status[0].store(0);
    lumo_frame_end(h, lumo_milliseconds());
    append_planes(h, &out);
    lumo_advance_frame(h);
  }
  lumo_close(h);
  return out;
}

TEST(AsyncFixtures, SlicesTakenByAnotherWorkerGiveThePlanesOfTheRangeAlone) {
  // The fixtures' records are random: the slices' stored offsets are not
  // where the streams before them end, so a range that loses its later
  // slices must be decoded again to come out as it would alone.
  const std::string dir = fixtures_dir();
  if (dir.empty()) GTEST_SKIP() << "no fixtures";
  uint32_t redone = 0;
  int files = 0;
  for (const auto& path : list_files(dir + "/gen2", ".lm2")) {
    SCOPED_TRACE(path);
    HLUMO probe = lumo_open(path.c_str(), 0);
    ASSERT_NE(probe, nullptr);
    const uint32_t slices = state_of(probe)->decode.slice_table.slice_count;
    lumo_close(probe);
    if (slices < 2) continue;
    const auto whole = decode_file(path, Mode::kWholeFrame, 0);
    EXPECT_EQ(first_difference(decode_with_slices_taken(path, &redone), whole), SIZE_MAX);
    ++files;
  }
  EXPECT_GT(files, 0);
  EXPECT_GT(redone, 0u);
}

std::string dump_text(const std::string& path, uint32_t threads) {
  lumodump::Options options;
  options.file = path;
  options.threads = threads;
  FILE* out = std::tmpfile();
  FILE* err = std::tmpfile();
  EXPECT_EQ(lumodump::run(options, out, err), 0);
  std::string text;
  std::rewind(out);
  for (int c; (c = std::fgetc(out)) != EOF;) text.push_back(static_cast<char>(c));
  std::fclose(out);
  std::fclose(err);
  return text;
}

TEST(AsyncFixtures, LumodumpOnWorkersListsTheSameFrames) {
  const std::string dir = fixtures_dir();
  if (dir.empty()) GTEST_SKIP() << "no fixtures";
  for (const std::string& path :
       {dir + "/gen2/s904_48x160_h3_a0_mixed.lm2", dir + "/gen1/s952_100x70_i_a1.lum"}) {
    SCOPED_TRACE(path);
    const std::string plain = dump_text(path, 0);
    EXPECT_NE(plain.find("frame 1 key 1"), std::string::npos);
    for (uint32_t n : {1u, 3u, 8u}) EXPECT_EQ(dump_text(path, n), plain) << n << " workers";
  }
  const char* too_many[] = {"lumodump", "f.lm2", "--threads", "9"};
  const char* none[] = {"lumodump", "f.lm2", "--threads", "0"};
  const char* eight[] = {"lumodump", "f.lm2", "--threads", "8"};
  lumodump::Options o;
  std::string error;
  EXPECT_FALSE(lumodump::parse_options(4, too_many, &o, &error));
  EXPECT_FALSE(lumodump::parse_options(4, none, &o, &error));
  ASSERT_TRUE(lumodump::parse_options(4, eight, &o, &error));
  EXPECT_EQ(o.threads, 8u);
}

}  // namespace
}  // namespace lumo::test
