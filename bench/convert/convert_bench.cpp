// Conversion of a 1920 x 1080 picture, beside a memcpy of the same number of
// destination bytes: the 32-bit conversion should stay within 1.5x of it.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "convert/convert.h"
#include "convert/copy_engine.h"

namespace {

constexpr uint32_t kW = 1920, kH = 1080;

// A 4:2:0 picture of random bytes with chroma planes half the width and height of Y, held in a
// single buffer set.
struct Picture {
  std::vector<uint8_t> plane[3];
  FrameBuffers fb{};
  lumo::ConvertSource src;
  Picture() {
    std::mt19937 rng(1);
    const uint32_t pitch[3] = {kW, kW / 2, kW / 2};
    const uint32_t rows[3] = {kH, kH / 2, kH / 2};
    fb.set_count = 1;
    fb.y_width = kW;
    fb.y_height = kH;
    fb.chroma_width = kW / 2;
    fb.chroma_height = kH / 2;
    for (int p = 0; p < 3; ++p) {
      plane[p].resize(size_t{pitch[p]} * rows[p]);
      for (auto& v : plane[p]) v = static_cast<uint8_t>(rng());
      fb.planes[0][p] = {1, pitch[p], plane[p].data()};
    }
    src.buffers = &fb;
    src.width = kW;
    src.height = kH;
  }
};

// Built on the first call and then shared by every run_convert benchmark.
const Picture& picture() {
  static const Picture p;
  return p;
}

void run_convert(benchmark::State& state, uint32_t type, uint32_t bpp, int level) {
  const Picture& pic = picture();
  std::vector<uint8_t> dest(size_t{kW} * kH * bpp);
  // Picks the converter from the processor's features; a level of 0 or more then overrides its
  // kernel level.
  lumo::ConverterSet cs = lumo::select_converter(type, false, lumo_cpu_features());
  if (level >= 0) {
    // Only the AVX2 level is checked against the processor before it is forced.
    if (level == static_cast<int>(lumo::KernelLevel::kAvx2) &&
        !(lumo_cpu_features() & LUMO_CPU_AVX2)) {
      state.SkipWithError("no AVX2");
      return;
    }
    cs.level = static_cast<lumo::KernelLevel>(level);
  }
  for (auto _ : state) {
    // Destination rows are packed at kW * bpp bytes each.
    lumo::copy_with_converter(pic.src, cs, dest.data(), static_cast<int32_t>(kW * bpp), kH, type,
                              nullptr);
    benchmark::DoNotOptimize(dest.data());
    benchmark::ClobberMemory();
  }
  // Counts destination bytes, the same quantity run_memcpy counts, so the two throughputs compare
  // directly.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kW * kH * bpp);
}

// First-generation frame with every other 16 x 16 block changed.
void run_changed_blocks(benchmark::State& state) {
  // Uses a picture of its own because the change map is set on its source.
  Picture pic;
  // cols = 120, padded to a pitch of 128, and rows = 68, from (1080 + 15) / 16.
  const uint32_t cols = (kW + 15) / 16, pitch = (cols + 15) / 16 * 16, rows = (kH + 15) / 16;
  // One byte per 16 x 16 block plus one spare, all zero.
  std::vector<uint8_t> map(size_t{pitch} * rows + 1, 0);
  for (uint32_t by = 0; by < rows; ++by)
    for (uint32_t bx = 0; bx < cols; ++bx) map[by * pitch + bx] = (bx + by) & 1;
  pic.src.change_map = map.data();
  pic.src.change_map_pitch = pitch;
  pic.src.frame_change = 50;
  std::vector<uint8_t> dest(size_t{kW} * kH * 4);
  for (auto _ : state) {
    lumo::convert_frame(pic.src, dest.data(), static_cast<int32_t>(kW * 4), kH, SURFACE_XRGB32,
                        nullptr);
    benchmark::DoNotOptimize(dest.data());
    benchmark::ClobberMemory();
  }
}

void run_memcpy(benchmark::State& state, uint32_t bpp) {
  // The source is all ones, since memcpy speed does not depend on the values.
  std::vector<uint8_t> from(size_t{kW} * kH * bpp, 1), dest(size_t{kW} * kH * bpp);
  for (auto _ : state) {
    std::memcpy(dest.data(), from.data(), dest.size());
    benchmark::DoNotOptimize(dest.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kW * kH * bpp);
}

// Level -1: the kernels the processor gets; 0, 1, 2: scalar, SSE2, AVX2.
BENCHMARK_CAPTURE(run_memcpy, bytes4, 4)->Unit(benchmark::kMillisecond);
// Level -1 keeps the kernels select_converter chose.
BENCHMARK_CAPTURE(run_convert, xrgb32, SURFACE_XRGB32, 4, -1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run_convert, xrgb32_scalar, SURFACE_XRGB32, 4, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run_convert, xrgb32_sse2, SURFACE_XRGB32, 4, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run_convert, xrgb32_avx2, SURFACE_XRGB32, 4, 2)->Unit(benchmark::kMillisecond);
// Same picture and kernels, with COPY_FULL_RANGE added to the type.
BENCHMARK_CAPTURE(run_convert, xrgb32_full_range, SURFACE_XRGB32 | COPY_FULL_RANGE, 4, -1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(run_changed_blocks)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run_memcpy, bytes2, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run_convert, rgb565, SURFACE_RGB565, 2, -1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run_convert, rgb565_sse2, SURFACE_RGB565, 2, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run_convert, yuy2, SURFACE_YUY2, 2, -1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run_convert, yuy2_sse2, SURFACE_YUY2, 2, 1)->Unit(benchmark::kMillisecond);

}  // namespace
