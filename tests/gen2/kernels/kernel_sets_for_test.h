// The kernel sets a test can run on this machine: the scalar reference and
// every SIMD set whose instructions the processor has.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "gen2/kernels/kernel_variants.h"
#include "lumo/lumo_base.h"

namespace lumo::gen2 {
// Test output names a set by its name rather than its bytes.
inline void PrintTo(const KernelSet& set, std::ostream* os) { *os << set.name; }
}  // namespace lumo::gen2

namespace lumo::gen2::test {

inline std::vector<KernelSet> simd_sets() {
  const uint32_t have = lumo_cpu_features();
  std::vector<KernelSet> sets{kernel_set_for(LUMO_CPU_SSE2)};
  if (have & LUMO_CPU_SSSE3) sets.push_back(kernel_set_for(LUMO_CPU_SSE2 | LUMO_CPU_SSSE3));
  if ((have & LUMO_CPU_SSSE3) && (have & LUMO_CPU_AVX2))
    sets.push_back(kernel_set_for(LUMO_CPU_SSE2 | LUMO_CPU_SSSE3 | LUMO_CPU_AVX2));
  return sets;
}

inline std::vector<KernelSet> all_sets() {
  std::vector<KernelSet> sets{scalar_kernel_set()};
  for (const KernelSet& s : simd_sets()) sets.push_back(s);
  return sets;
}

struct SetName {
  std::string operator()(const testing::TestParamInfo<KernelSet>& info) const {
    return info.param.name;
  }
};

}  // namespace lumo::gen2::test
