// Whole-frame decoding speed: random frame records (every bit pattern is a
// valid stream) of a 1280 x 720 picture, all slices in one call, in each
// coding mode.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "base/allocator.h"
#include "base/frame_buffers.h"
#include "gen2/gen2_decoder.h"
#include "lumo/lumo_base.h"

namespace {

using namespace lumo;
using namespace lumo::gen2;

constexpr uint32_t kWidth = 1280, kHeight = 720;

std::vector<std::vector<uint8_t>> make_records(bool integer_mode, uint32_t count) {
  std::mt19937 rng(integer_mode ? 11 : 12);
  std::vector<std::vector<uint8_t>> records(count);
  for (auto& r : records) {
    r.resize(96 * 1024);
    for (auto& b : r) b = static_cast<uint8_t>(rng());
    // Smoothing threshold 4, edges coded, mode bit as asked.
    const uint32_t flags = 4u | 0x10000u | (integer_mode ? 0x2000u : 0u);
    for (int i = 0; i < 4; ++i) r[i] = static_cast<uint8_t>(flags >> (8 * i));
  }
  return records;
}

void decode_frames(benchmark::State& state, bool integer_mode) {
  install_kernels(lumo_cpu_features());
  FrameBuffers fb;
  frame_buffers_describe(&fb, true, kWidth, kHeight, 100, false);
  void* block = frame_buffers_allocate(&fb);
  SliceTable table;
  compute_slice_table('h', 0, kWidth, kHeight, &table);
  std::vector<uint8_t> seams(static_cast<size_t>(table.slice_count) * table.seam_record_size, 0);
  const auto records = make_records(integer_mode, 8);
  size_t i = 0;
  for (auto _ : state) {
    const auto& r = records[i % records.size()];
    const uint32_t key = (i % records.size()) == 0 ? 1u : 0u;
    expand_frame(&fb, r.data(), 0, key, r.data() + r.size(), &table, table.slice_count << 4,
                 seams.data(), nullptr);
    filter_slice_seams(&fb, &table, 0, key, seams.data());
    fb.current_set ^= 1u;
    ++i;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                  benchmark::Counter::kIsRate);
  lumo_free(block);
}

void BM_Gen2FrameInteger(benchmark::State& state) { decode_frames(state, true); }
void BM_Gen2FrameFloat(benchmark::State& state) { decode_frames(state, false); }

BENCHMARK(BM_Gen2FrameInteger)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Gen2FrameFloat)->Unit(benchmark::kMillisecond);

}  // namespace
