// One second of 44100 Hz stereo sound decoded in each form; the
// "realtime_x" counter is seconds of sound decoded per second of one core.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "audio/audio_decoder.h"
#include "audio/audio_decoder_state.h"
#include "audio/audio_kernels.h"
#include "audio/audio_transforms.h"
#include "audio/trig_table.h"

namespace {

using namespace lumo::audio;

// Packs fields into 32-bit words, least significant bit first, so one field may straddle two
// words.
class Writer {
 public:
  // Writes the low bits of value one at a time and opens a zeroed word whenever used_ is a
  // multiple of 32; put(5, 3) on an empty writer leaves word 0 as 0b101 and used_ at 3.
  void put(uint32_t value, uint32_t bits) {
    for (uint32_t i = 0; i < bits; ++i) {
      if (used_ % 32 == 0) words_.push_back(0);
      words_.back() |= ((value >> i) & 1u) << (used_ % 32);
      ++used_;
    }
  }
  // Moves used_ to the end of the last word so the next put opens a fresh word; at a word boundary
  // nothing changes.
  void align() { used_ = static_cast<uint32_t>(words_.size()) * 32; }
  std::vector<uint8_t> bytes() const {
    std::vector<uint8_t> out(words_.size() * 4);
    // The words are copied as they lie in memory, so the byte order is the host's.
    std::memcpy(out.data(), words_.data(), out.size());
    return out;
  }

 private:
  std::vector<uint32_t> words_;
  uint32_t used_ = 0;
};

// Blocks shaped like coded music: wide values at low frequencies, narrow
// ones higher up, silence at the top.
std::vector<uint8_t> make_packet(const AudioDecoder& d, uint32_t blocks, uint32_t seed) {
  std::mt19937 rng(seed);
  Writer w;
  // The 32-bit header holds the total fresh bytes, which is the block count times block_bytes less
  // overlap_bytes; decode_one_second skips it.
  w.put(blocks * (d.block_bytes - d.overlap_bytes), 32);
  const uint32_t n = d.transform_size;
  for (uint32_t b = 0; b < blocks; ++b) {
    if (d.variant) w.put(0, 2);
    for (uint32_t t = 0; t < d.transform_count; ++t) {
      w.put(23 | ((rng() & 0xFFFF) << 5), 29);
      w.put(22 | ((rng() & 0xFFFF) << 5), 29);
      // One 8-bit value per band, in 20..59.
      for (uint32_t q = 0; q < d.band_count; ++q) w.put(20 + rng() % 40, 8);
      for (uint32_t i = 2; i < n;) {
        // Value width falls with position; with n = 1024, indices below 128 get 6 bits, below 341
        // get 3, below 512 get 1, and the rest get 0.
        const uint32_t width = i < n / 8 ? 6 : i < n / 3 ? 3 : i < n / 2 ? 1 : 0;
        const bool is_long = width == 0;
        w.put(is_long ? 1 : 0, 1);
        // A zero-width stretch is sent as flag 1, then 15, then width 0, and covers up to 512
        // positions with no values.
        if (is_long) w.put(15, 4);
        w.put(width, 4);
        const uint32_t end = std::min(n, i + (is_long ? 512u : 8u));
        // Each value takes width bits and is followed by one random bit only when it is nonzero;
        // zero-width runs write nothing here.
        for (; i < end && width; ++i) {
          const uint32_t v = rng() & ((1u << width) - 1);
          w.put(v, width);
          if (v) w.put(rng() & 1, 1);
        }
        i = end;
      }
    }
    // Each block ends on a word boundary.
    w.align();
  }
  return w.bytes();
}

void decode_one_second(benchmark::State& state, uint32_t variant) {
  const uint32_t rate = 44100, channels = 2;
  std::vector<uint8_t> memory(audio_decoder_size(rate, channels, variant) + 16);
  // Rounds up to the next 16-byte boundary; the 16 spare bytes cover the largest step, which is
  // 15.
  void* aligned = memory.data() + ((16 - reinterpret_cast<uintptr_t>(memory.data()) % 16) % 16);
  AudioDecoder* d = audio_decoder_init(aligned, rate, channels, variant);
  const uint32_t fresh = d->block_bytes - d->overlap_bytes;
  // The blocks needed to cover rate * channels * 2 = 176400 bytes, rounded up; with 4096 fresh
  // bytes per block that is 44.
  const uint32_t blocks = (rate * channels * 2 + fresh - 1) / fresh;
  const std::vector<uint8_t> packet = make_packet(*d, blocks, 1);
  std::vector<float> work(d->transform_size * d->transform_count);
  for (auto _ : state) {
    const uint8_t* pos = packet.data() + 4;
    const uint8_t* end = packet.data() + packet.size();
    uint32_t count = 0;
    while (pos < end) {
      // The returned count advances pos, and the loop ends once the packet is used up.
      pos += audio_decode_block(d, pos, end, work.data(), work.data());
      ++count;
    }
    benchmark::DoNotOptimize(work.data());
    // A block count other than the one encoded means the decoder read the packet differently from
    // how make_packet wrote it.
    if (count != blocks) state.SkipWithError("packet did not decode to its blocks");
  }
  // kIsRate divides iterations by elapsed seconds, and each iteration is one second of sound.
  state.counters["realtime_x"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_AudioCommonStereo44100(benchmark::State& state) { decode_one_second(state, 0); }
void BM_AudioVariantStereo44100(benchmark::State& state) { decode_one_second(state, 1); }
BENCHMARK(BM_AudioCommonStereo44100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AudioVariantStereo44100)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

void BM_AudioTransform(benchmark::State& state) {
  const uint32_t n = static_cast<uint32_t>(state.range(0));
  const bool dct = state.range(1) != 0;
  std::vector<float> table(n + 1);
  lumo::audio::build_trig_table(n, table.data());
  std::vector<float> a(n);
  std::mt19937 rng(3);
  for (float& x : a) x = static_cast<float>(rng() % 2001) - 1000.0f;
  const std::vector<float> input = a;
  for (auto _ : state) {
    // The transform works in place, so the input is restored before every run.
    std::memcpy(a.data(), input.data(), n * sizeof(float));
    if (dct) {
      lumo::audio::inverse_dct(lumo::audio::audio_kernel_table(), n, a.data(), n, table.data());
    } else {
      lumo::audio::inverse_real_dft(lumo::audio::audio_kernel_table(), n, a.data(), n,
                                    table.data());
    }
    benchmark::DoNotOptimize(a.data());
  }
}
BENCHMARK(BM_AudioTransform)->Args({4096, 0})->Args({2048, 1})->Unit(benchmark::kMicrosecond);

}  // namespace
