// Whole-frame decode of first-generation frames: random blocks of every type,
// and shaped content (mostly skips, motion, fills and smooth intra blocks).
#include <benchmark/benchmark.h>

#include <vector>

#include "../../tests/gen1/gen1_random_stream.h"
#include "../../tests/gen1/gen1_test_frame.h"
#include "gen1/gen1_decoder.h"

namespace {

using namespace lumo::gen1;
using namespace lumo::gen1::test;

void BM_Gen1DecodeFrame(benchmark::State& state) {
  const auto width = static_cast<uint32_t>(state.range(0));
  const auto height = static_cast<uint32_t>(state.range(1));
  // The third argument chooses shaped content over random blocks and also sets the label.
  const bool shaped = state.range(2) != 0;
  TestFrame f(width, height);
  f.prepare();
  // A fixed seed, so every run decodes the same payload.
  RandomStream gen(1234, shaped);
  const std::vector<uint8_t> payload = gen.payload(f.fb, false, false);
  for (auto _ : state) {
    // The same payload is decoded every iteration into the one TestFrame.
    benchmark::DoNotOptimize(f.decode(payload, 0));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
  // Throughput counts compressed payload bytes, not pixels.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * payload.size()));
  state.counters["payload_bytes"] = static_cast<double>(payload.size());
  state.SetLabel(shaped ? "shaped" : "random");
}

BENCHMARK(BM_Gen1DecodeFrame)
    ->Args({640, 480, 0})
    ->Args({640, 480, 1})
    ->Args({1280, 720, 0})
    ->Args({1280, 720, 1})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
