// Per kernel: the scalar reference against each SIMD variant that differs
// from it. Names are <kernel>/<set>.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "gen2/kernels/kernel_variants.h"
#include "lumo/lumo_base.h"

namespace lumo::gen2 {
namespace {

// Fixed inputs from seed 7, shared by every kernel; each array is large enough for every call made
// on it.
struct Inputs {
  Inputs() {
    std::mt19937 gen(7);
    for (auto& p : plane) p = static_cast<uint8_t>(gen());
    // Coefficients lie in -1024..1023 and residuals in -64..63.
    for (auto& c : coeffs) c = static_cast<int16_t>(static_cast<int>(gen() % 2048) - 1024);
    for (auto& r : residual) r = static_cast<int16_t>(static_cast<int>(gen() % 128) - 64);
    for (int i = 0; i < 4; ++i) {
      own[i] = static_cast<uint16_t>(0xE000 | (800 + 40 * i));
      above[i] = static_cast<uint16_t>(0xE000 | (760 + 30 * i));
      below[i] = static_cast<uint16_t>(0xE000 | (840 - 20 * i));
    }
    // Every threshold is 512.
    for (auto& t : thresholds) t = 64 * 8;
  }
  static constexpr int kPitch = 64;
  // These arrays are 32-byte aligned, and sums is 16-byte aligned.
  alignas(32) uint8_t plane[kPitch * kPitch];
  alignas(32) int16_t coeffs[64];
  alignas(32) int16_t residual[16 * 16];
  alignas(32) uint8_t prediction[16 * 16];
  alignas(32) uint8_t out[kPitch * 32];
  alignas(32) int16_t out16[64 * 2];
  alignas(16) uint32_t sums[4];
  uint16_t above[4], own[4], below[4];
  int16_t thresholds[8];
  // Points 8 rows down and 8 columns in, so reads up to 8 rows above or 8 columns to the left of
  // the block stay inside plane.
  const uint8_t* centre() const { return plane + 8 * kPitch + 8; }
};

// One instance for all benchmarks, built on first use; what one kernel writes stays there for the
// next.
Inputs& inputs() {
  static Inputs in;
  return in;
}

using Body = std::function<void(const KernelSet&, Inputs&)>;

// One kernel: pointer fetches its function from a set so that variants can be told apart, and body
// runs it once on the inputs.
struct KernelBench {
  const char* name;
  const void* (*pointer)(const KernelSet&);  // identifies the variant
  Body body;
};

// Makes a capture-free lambda that returns the member that expr selects from set k, as an untyped
// pointer.
#define PTR(expr) \
  [](const KernelSet& k) -> const void* { return reinterpret_cast<const void*>(expr); }

std::vector<KernelBench> kernels() {
  constexpr int P = Inputs::kPitch;
  return {
      {"inverse_transform_8x8", PTR(k.inverse_transform_8x8),
       [](const KernelSet& k, Inputs& in) { k.inverse_transform_8x8(in.out16, 16, in.coeffs); }},
      {"inverse_transform_8x8_low", PTR(k.inverse_transform_8x8_low),
       [](const KernelSet& k, Inputs& in) {
         k.inverse_transform_8x8_low(in.out16, 16, in.coeffs);
       }},
      {"inverse_transform_8x8_dc", PTR(k.inverse_transform_8x8_dc),
       [](const KernelSet& k, Inputs& in) { k.inverse_transform_8x8_dc(in.out16, 16, in.coeffs); }},
      {"inverse_transform_8x8_pair", PTR(k.inverse_transform_8x8_pair),
       [](const KernelSet& k, Inputs& in) {
         // The pair variants receive the same coefficient block twice and a row step of 32 instead
         // of 16.
         k.inverse_transform_8x8_pair(in.out16, 32, in.coeffs, in.coeffs);
       }},
      {"inverse_transform_8x8_pair_low", PTR(k.inverse_transform_8x8_pair_low),
       [](const KernelSet& k, Inputs& in) {
         k.inverse_transform_8x8_pair_low(in.out16, 32, in.coeffs, in.coeffs);
       }},
      {"store_residual_16x8", PTR(k.store_residual_16x8),
       [](const KernelSet& k, Inputs& in) { k.store_residual_16x8(in.out, P, in.residual); }},
      {"add_residual_16x8", PTR(k.add_residual_16x8),
       [](const KernelSet& k, Inputs& in) {
         k.add_residual_16x8(in.out, P, in.residual, 32, in.prediction);
       }},
      {"block_sum_8x8", PTR(k.block_sum_8x8),
       [](const KernelSet& k, Inputs& in) { k.block_sum_8x8(in.sums, in.plane, P); }},
      {"block_sums_16x8", PTR(k.block_sums_16x8),
       [](const KernelSet& k, Inputs& in) { k.block_sums_16x8(in.sums, in.plane, P); }},
      {"block_sums_32x8", PTR(k.block_sums_32x8),
       [](const KernelSet& k, Inputs& in) { k.block_sums_32x8(in.sums, in.plane, P); }},
      {"predict_8x8_qpel[0]", PTR(k.predict_8x8_qpel[0]),
       [](const KernelSet& k, Inputs& in) { k.predict_8x8_qpel[0](in.centre(), in.out, P, 16); }},
      {"predict_8x8_qpel[2]", PTR(k.predict_8x8_qpel[2]),
       [](const KernelSet& k, Inputs& in) { k.predict_8x8_qpel[2](in.centre(), in.out, P, 16); }},
      {"predict_8x8_qpel[5]", PTR(k.predict_8x8_qpel[5]),
       [](const KernelSet& k, Inputs& in) { k.predict_8x8_qpel[5](in.centre(), in.out, P, 16); }},
      {"predict_8x8_qpel[10]", PTR(k.predict_8x8_qpel[10]),
       [](const KernelSet& k, Inputs& in) { k.predict_8x8_qpel[10](in.centre(), in.out, P, 16); }},
      {"predict_16x16_hpel[0]", PTR(k.predict_16x16_hpel[0]),
       [](const KernelSet& k, Inputs& in) { k.predict_16x16_hpel[0](in.centre(), in.out, P, 16); }},
      {"predict_16x16_hpel[1]", PTR(k.predict_16x16_hpel[1]),
       [](const KernelSet& k, Inputs& in) { k.predict_16x16_hpel[1](in.centre(), in.out, P, 16); }},
      {"predict_16x16_hpel[2]", PTR(k.predict_16x16_hpel[2]),
       [](const KernelSet& k, Inputs& in) { k.predict_16x16_hpel[2](in.centre(), in.out, P, 16); }},
      {"predict_16x16_hpel[3]", PTR(k.predict_16x16_hpel[3]),
       [](const KernelSet& k, Inputs& in) { k.predict_16x16_hpel[3](in.centre(), in.out, P, 16); }},
      {"copy_block_16x16", PTR(k.copy_block_16x16),
       [](const KernelSet& k, Inputs& in) { k.copy_block_16x16(in.out, P, in.centre(), P); }},
      {"filter_edge_horizontal_16", PTR(k.filter_edge_horizontal_16),
       [](const KernelSet& k, Inputs& in) {
         k.filter_edge_horizontal_16(in.out, P, kEdgeMasks[10], kEdgeMasks[6]);
       }},
      {"filter_edge_vertical_8", PTR(k.filter_edge_vertical_8),
       [](const KernelSet& k, Inputs& in) {
         k.filter_edge_vertical_8(kEdgeMasks[10], in.out + 8, P);
       }},
      {"filter_residual_edge_vertical_8", PTR(k.filter_residual_edge_vertical_8),
       [](const KernelSet& k, Inputs& in) {
         k.filter_residual_edge_vertical_8(in.residual, 32, kResidualMasks[2], kResidualMasks[3],
                                           kResidualMasks[3], kResidualMasks[2]);
       }},
      {"filter_residual_edge_horizontal_8", PTR(k.filter_residual_edge_horizontal_8),
       [](const KernelSet& k, Inputs& in) {
         k.filter_residual_edge_horizontal_8(in.residual, 32, kResidualMasks[2], kResidualMasks[3],
                                             kResidualMasks[3], kResidualMasks[2]);
       }},
      {"smooth_flat_fixed[3]", PTR(k.smooth_flat_fixed[3]),
       [](const KernelSet& k, Inputs& in) {
         k.smooth_flat_fixed[3](in.above, in.own, in.below, in.thresholds, in.out, P);
       }},
      {"smooth_flat_float[3]", PTR(k.smooth_flat_float[3]),
       [](const KernelSet& k, Inputs& in) {
         k.smooth_flat_float[3](in.above, in.own, in.below, in.thresholds, in.out, P);
       }},
  };
}
#undef PTR

// Registers each kernel once per distinct variant among the sets this
// processor can run.
int register_all() {
  const uint32_t have = lumo_cpu_features();
  // The scalar and SSE2 sets are always listed, while the SSSE3 and AVX2 sets are added only when
  // the processor reports them; the AVX2 set also needs SSSE3.
  std::vector<KernelSet> sets{scalar_kernel_set(), kernel_set_for(LUMO_CPU_SSE2)};
  if (have & LUMO_CPU_SSSE3) sets.push_back(kernel_set_for(LUMO_CPU_SSE2 | LUMO_CPU_SSSE3));
  if ((have & LUMO_CPU_SSSE3) && (have & LUMO_CPU_AVX2))
    sets.push_back(kernel_set_for(LUMO_CPU_SSE2 | LUMO_CPU_SSSE3 | LUMO_CPU_AVX2));
  // Sets are ordered scalar, SSE2, SSSE3, AVX2, so a shared function is named after the first set
  // that has it.
  for (const KernelBench& kb : kernels()) {
    std::vector<const void*> seen;
    for (const KernelSet& set : sets) {
      const void* p = kb.pointer(set);
      // A set whose function for this kernel equals an earlier set's is skipped; if the SSSE3 set
      // reuses the SSE2 function, only the SSE2 entry is registered.
      if (std::find(seen.begin(), seen.end(), p) != seen.end()) continue;
      seen.push_back(p);
      const std::string name = std::string(kb.name) + "/" + set.name;
      // set and body are captured by copy, so the benchmark does not depend on loop locals after
      // register_all returns.
      benchmark::RegisterBenchmark(name.c_str(), [set, body = kb.body](benchmark::State& state) {
        Inputs& in = inputs();
        for (auto _ : state) {
          body(set, in);
          // Makes the kernel's stores visible to memory on each call so they are not dropped as
          // unused.
          benchmark::ClobberMemory();
        }
      });
    }
  }
  return 0;
}

// Initialising this namespace-scope constant runs register_all during static initialisation,
// before the benchmarks are listed.
const int registered = register_all();

}  // namespace
}  // namespace lumo::gen2
