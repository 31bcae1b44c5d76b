/*
 * Holds one Gen1Kernels table per instruction set and picks one from the CPU feature bits. AVX2
 * counts only when SSE2 is also present. The process's choice is made once, on the first
 * gen1_kernel_table() call.
 */
#include "gen1/kernels/gen1_kernels.h"
#include "lumo/lumo_base.h"

namespace lumo::gen1 {
namespace {

const Gen1Kernels kScalar{"scalar", scalar::idct_bytes, scalar::idct_add};
const Gen1Kernels kSse2{"sse2", sse2::idct_bytes, sse2::idct_add};
const Gen1Kernels kAvx2{"avx2", avx2::idct_bytes, avx2::idct_add};

}  // namespace

const Gen1Kernels& gen1_scalar_kernels() { return kScalar; }

Gen1Kernels gen1_kernels_for(uint32_t cpu_features) {
  if (!(cpu_features & LUMO_CPU_SSE2)) return kScalar;
  return (cpu_features & LUMO_CPU_AVX2) ? kAvx2 : kSse2;
}

const Gen1Kernels& gen1_kernel_table() {
  static const Gen1Kernels table = gen1_kernels_for(lumo_cpu_features());
  return table;
}

}  // namespace lumo::gen1
