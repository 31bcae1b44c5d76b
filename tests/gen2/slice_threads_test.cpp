// Decoding a frame's slices on several threads (disjoint ranges, then the
// seam filter) must give exactly the planes of one call for all slices.
#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "container/container.h"
#include "container/container_writer.h"
#include "base/allocator.h"
#include "base/frame_buffers.h"
#include "file_decoder.h"
#include "gen2/frame_driver.h"
#include "gen2/gen2_decoder.h"
#include "lumo/lumo_base.h"

namespace lumo::gen2::test {
namespace {

// A file of random frame records (the first a key frame). Each slice offset
// is where the previous slice's stream ends, as an encoder writes it: found
// by parsing the record once (parsing does not depend on pixel values).
std::vector<uint8_t> random_file(uint32_t seed, uint32_t width, uint32_t height,
                                 uint32_t slice_code, bool alpha, uint32_t frames) {
  std::mt19937 rng(seed);
  ContainerLayout layout;
  layout.magic = make_magic('L', 'M', '2', 'h');
  layout.width = width;
  layout.height = height;
  layout.video_flags = slice_code | (alpha ? kVideoAlpha : 0u);
  SliceTable table;
  compute_slice_table('h', layout.video_flags, width, height, &table);
  FrameBuffers probe;
  frame_buffers_describe(&probe, true, width, height, 1, alpha);
  void* probe_block = frame_buffers_allocate(&probe);
  std::vector<FrameRecord> records(frames);
  for (uint32_t f = 0; f < frames; ++f) {
    FrameRecord& rec = records[f];
    rec.key_frame = f == 0;
    const uint32_t words = 64 + rng() % 1024;
    rec.video.resize(4 * size_t{words});
    for (auto& b : rec.video) b = static_cast<uint8_t>(rng());
    uint32_t flags = static_cast<uint32_t>(rng());
    // Every other frame in each mode, and horizontal edges on most frames so
    // that the seams have something to filter.
    flags = (flags & ~0x2000u) | ((f & 1) ? 0x2000u : 0u);
    if (rng() % 4) flags &= ~0x8000u;
    store_le32(rec.video.data(), flags);
    uint64_t ends[kMaxSlices] = {};
    decode_slice_range(&probe, rec.video.data(), alpha, rec.key_frame,
                       rec.video.data() + rec.video.size(), &table, table.slice_count << 4, nullptr,
                       ends);
    for (uint32_t s = 1; s < table.slice_count; ++s) {
      store_le32(rec.video.data() + 4 * s, static_cast<uint32_t>(ends[s - 1]));
    }
  }
  lumo_free(probe_block);
  return write_container(layout, records);
}

// Decodes the ranges [cuts[i], cuts[i + 1]) on one thread each.
SliceRunner threaded(std::vector<uint32_t> cuts) {
  return [cuts](FrameBuffers* fb, const uint8_t* payload, const uint8_t* end, uint32_t has_alpha,
                uint32_t keyframe, const SliceTable& table, uint8_t* seams) {
    std::vector<std::thread> threads;
    for (size_t i = 0; i + 1 < cuts.size(); ++i) {
      const uint32_t first = std::min(cuts[i], table.slice_count);
      const uint32_t last = std::min(cuts[i + 1], table.slice_count);
      if (first >= last) continue;
      const uint32_t selector = ((last - first) << 4) | first;
      threads.emplace_back([=, &table] {
        expand_frame(fb, payload, has_alpha, keyframe, end, &table, selector, seams, nullptr);
      });
    }
    for (auto& t : threads) t.join();
  };
}

// One range for all slices; another thread takes slices from the top, one
// call each, while it runs (`concurrent`), or takes every slice from `from`
// on after the range has begun slice 0. The range then stops where its
// slices were taken. Offsets in these records are where the streams end, so
// nothing has to be decoded again.
SliceRunner taken(bool concurrent, uint32_t from) {
  return [=](FrameBuffers* fb, const uint8_t* payload, const uint8_t* end, uint32_t has_alpha,
             uint32_t keyframe, const SliceTable& table, uint8_t* seams) {
    SliceClaims claims;
    SliceTable shared = table;
    shared.claims = &claims;
    const uint32_t n = table.slice_count;
    auto take_from_top = [&](uint32_t lowest) {
      for (uint32_t s = n; s-- > lowest;) {
        expand_frame(fb, payload, has_alpha, keyframe, end, &shared, (1u << 4) | s, seams, nullptr);
      }
    };
    auto whole_range = [&] {
      expand_frame(fb, payload, has_alpha, keyframe, end, &shared, n << 4, seams, nullptr);
    };
    if (concurrent) {
      std::thread other([&] { take_from_top(1); });
      whole_range();
      other.join();
    } else {
      claims.begun.store(1);
      take_from_top(from);
      claims.begun.fetch_and(~1u);
      whole_range();
    }
    EXPECT_EQ(claims.redo[0].load(), 0u);
  };
}

struct Case {
  uint32_t width, height, slice_code;
  bool alpha;
};

TEST(Gen2SliceThreads, ThreadedRangesEqualOneCall) {
  // Heights that are not multiples of 32 put the overlap row or the last
  // slice's row partly below the picture.
  const Case cases[] = {
      {96, 144, 0, false}, {64, 200, 1, true},  {128, 130, 2, false},
      {32, 256, 3, false}, {160, 300, 3, true}, {96, 176, 2, false},
  };
  for (const Case& c : cases) {
    for (uint32_t seed = 1; seed <= 3; ++seed) {
      SCOPED_TRACE(testing::Message()
                   << c.width << "x" << c.height << " code " << c.slice_code << " seed " << seed);
      const auto file =
          random_file(seed * 7919 + c.width, c.width, c.height, c.slice_code, c.alpha, 5);
      const DecodedFile one = decode_file(file, run_all_slices);
      ASSERT_EQ(one.error, "");
      ASSERT_GT(one.table.slice_count, 1u);
      const std::vector<std::vector<uint32_t>> splits = {
          {0, 1, 2, 3, 4, 5, 6, 7, 8}, {0, 2, 8}, {0, 1, 3, 8}, {0, 3, 5, 6, 8}};
      for (const auto& cuts : splits) {
        const DecodedFile many = decode_file(file, threaded(cuts));
        std::vector<uint8_t> expected;
        for (const auto& frame : one.frames)
          expected.insert(expected.end(), frame.begin(), frame.end());
        EXPECT_EQ(first_difference(many, expected), "") << "ranges from " << cuts[1];
      }
    }
  }
}

TEST(Gen2SliceThreads, SlicesTakenFromARangeEqualOneCall) {
  const Case cases[] = {{96, 144, 0, false}, {160, 300, 3, true}, {32, 256, 3, false}};
  for (const Case& c : cases) {
    for (uint32_t seed = 1; seed <= 2; ++seed) {
      SCOPED_TRACE(testing::Message()
                   << c.width << "x" << c.height << " code " << c.slice_code << " seed " << seed);
      const auto file =
          random_file(seed * 104729 + c.height, c.width, c.height, c.slice_code, c.alpha, 5);
      const DecodedFile one = decode_file(file, run_all_slices);
      ASSERT_EQ(one.error, "");
      std::vector<uint8_t> expected;
      for (const auto& frame : one.frames)
        expected.insert(expected.end(), frame.begin(), frame.end());
      for (uint32_t from = 1; from < one.table.slice_count; ++from) {
        EXPECT_EQ(first_difference(decode_file(file, taken(false, from)), expected), "")
            << "taken from slice " << from;
      }
      for (int round = 0; round < 4; ++round) {
        EXPECT_EQ(first_difference(decode_file(file, taken(true, 1)), expected), "");
      }
    }
  }
}

}  // namespace
}  // namespace lumo::gen2::test
