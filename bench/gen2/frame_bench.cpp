// Whole-frame decoding speed. With LUMO_BENCH_CORPUS naming a folder of
// .lm2 files, every file is decoded frame by frame through the playback
// handle (one benchmark per file). Without it, random frame records (every
// bit pattern is a valid stream) of a 1280 x 720 picture are decoded, all
// slices in one call, in each coding mode.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/allocator.h"
#include "base/frame_buffers.h"
#include "gen2/gen2_decoder.h"
#include "lumo/lumo.h"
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

void decode_records(benchmark::State& state, bool integer_mode) {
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
  state.counters["frames/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  lumo_free(block);
}

struct HandleCloser {
  void operator()(LumoHandle* h) const { lumo_close(h); }
};
using Handle = std::unique_ptr<LumoHandle, HandleCloser>;

// One iteration is one frame of the file, in order; at the end the file is
// opened again (outside the timing) so that the next frame is a key frame.
void decode_file(benchmark::State& state, std::shared_ptr<const std::vector<uint8_t>> image) {
  // Alpha planes are decoded whenever the file has them.
  auto open = [&] {
    return Handle(lumo_open(reinterpret_cast<const char*>(image->data()),
                            LUMO_OPEN_MEMORY | LUMO_OPEN_ALPHA));
  };
  Handle h = open();
  if (!h) {
    state.SkipWithError(lumo_last_error());
    return;
  }
  uint32_t done = 0;
  for (auto _ : state) {
    if (done == h->frame_count) {
      state.PauseTiming();
      h = open();
      done = 0;
      state.ResumeTiming();
      if (!h) {
        state.SkipWithError(lumo_last_error());
        return;
      }
    }
    lumo_decode_frame(h.get());
    if (h->read_error) {
      state.SkipWithError("the file does not decode");
      break;
    }
    lumo_advance_frame(h.get());
    ++done;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(image->size()) /
                          std::max<int64_t>(1, h ? h->frame_count : 1));
  state.counters["frames/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// A stream opens the path in the system's own encoding (UTF-16 names on Windows).
bool read_file(const std::filesystem::path& path, std::vector<uint8_t>* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool register_benchmarks() {
  const char* folder = std::getenv("LUMO_BENCH_CORPUS");
  if (!folder || !*folder) {
    benchmark::RegisterBenchmark("BM_Gen2FrameInteger", decode_records, true)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_Gen2FrameFloat", decode_records, false)
        ->Unit(benchmark::kMillisecond);
    return true;
  }
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    if (entry.is_regular_file() && entry.path().extension() == ".lm2")
      files.push_back(entry.path());
  }
  if (ec || files.empty()) {
    std::fprintf(stderr, "LUMO_BENCH_CORPUS: no .lm2 files in %s\n", folder);
    return false;
  }
  std::sort(files.begin(), files.end());
  for (const auto& path : files) {
    auto image = std::make_shared<std::vector<uint8_t>>();
    if (!read_file(path, image.get())) {
      std::fprintf(stderr, "LUMO_BENCH_CORPUS: cannot read %s\n", path.string().c_str());
      continue;
    }
    const std::string name = "BM_Gen2FrameCorpus/" + path.stem().string();
    benchmark::RegisterBenchmark(name.c_str(), decode_file,
                                 std::shared_ptr<const std::vector<uint8_t>>(image))
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}

[[maybe_unused]] const bool registered = register_benchmarks();

}  // namespace
