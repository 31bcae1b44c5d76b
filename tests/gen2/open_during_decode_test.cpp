// Opening files (which prepares the kernel table) on other threads while a
// frame is being decoded must change nothing the decoder reads: the frames
// come out as they do without the opens. The thread-sanitizer run checks
// that no open writes what the decoding thread reads.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include "base/allocator.h"
#include "base/frame_buffers.h"
#include "gen2/gen2_decoder.h"
#include "gen2/target_set.h"
#include "lumo/lumo_base.h"

namespace lumo::gen2::test {
namespace {

constexpr uint32_t kWidth = 96, kHeight = 64;

// Random frame records (every bit pattern is a stream) in both coding modes.
std::vector<std::vector<uint8_t>> random_records(uint32_t count) {
  std::mt19937 rng(23);
  std::vector<std::vector<uint8_t>> records(count);
  for (uint32_t i = 0; i < count; ++i) {
    auto& r = records[i];
    r.resize(8192);
    for (auto& b : r) b = static_cast<uint8_t>(rng());
    const uint32_t flags = 4u | 0x10000u | (i % 2 ? 0x2000u : 0u);
    for (int k = 0; k < 4; ++k) r[k] = static_cast<uint8_t>(flags >> (8 * k));
  }
  return records;
}

// The planes of every decoded frame, one after the other.
std::vector<uint8_t> decode_all(const std::vector<std::vector<uint8_t>>& records) {
  FrameBuffers fb;
  frame_buffers_describe(&fb, true, kWidth, kHeight, 2, false);
  void* block = frame_buffers_allocate(&fb);
  SliceTable table;
  compute_slice_table('h', 0, kWidth, kHeight, &table);
  std::vector<uint8_t> seams(static_cast<size_t>(table.slice_count) * table.seam_record_size, 0);
  std::vector<uint8_t> out;
  for (size_t i = 0; i < records.size(); ++i) {
    const auto& r = records[i];
    const uint32_t key = i == 0 ? 1u : 0u;
    const uint32_t dst = target_sets(fb).dst;
    expand_frame(&fb, r.data(), 0, key, r.data() + r.size(), &table, table.slice_count << 4,
                 seams.data(), nullptr);
    filter_slice_seams(&fb, &table, 0, key, seams.data());
    for (uint32_t p = 0; p < 3; ++p) {
      const LumoPlane& pl = fb.planes[dst][p];
      const uint32_t w = p ? fb.chroma_width : fb.y_width, h = p ? fb.chroma_height : fb.y_height;
      for (uint32_t y = 0; y < h; ++y) {
        const uint8_t* row = pl.buffer + size_t{y} * pl.pitch;
        out.insert(out.end(), row, row + w);
      }
    }
    fb.current_set = dst;
  }
  lumo_free(block);
  return out;
}

TEST(Gen2OpenDuringDecode, OpensOnOtherThreadsChangeNoFrame) {
  const auto records = random_records(12);
  const std::vector<uint8_t> alone = decode_all(records);
  for (int round = 0; round < 4; ++round) {
    std::atomic<bool> done{false};
    std::atomic<int> started{0};
    // What every open does before decoding anything.
    auto opener = [&] {
      started.fetch_add(1);
      while (!done.load()) install_kernels(lumo_cpu_features());
    };
    std::thread a(opener), b(opener);
    while (started.load() < 2) std::this_thread::yield();
    const std::vector<uint8_t> with_opens = decode_all(records);
    done.store(true);
    a.join();
    b.join();
    ASSERT_EQ(with_opens, alone) << "round " << round;
  }
}

}  // namespace
}  // namespace lumo::gen2::test
