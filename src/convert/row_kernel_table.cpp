// The row kernel tables by level and the one for this processor.
#include "convert/row_kernels.h"
#include "lumo/lumo_base.h"

namespace lumo {

const RowKernels& row_kernels(KernelLevel level) {
  switch (level) {
    case KernelLevel::kAvx2:
      return avx2_row_kernels();
    case KernelLevel::kSse2:
      return sse2_row_kernels();
    case KernelLevel::kScalar:
      break;
  }
  return scalar_row_kernels();
}

KernelLevel kernel_level_for(uint32_t cpu_features) {
  if (!(cpu_features & LUMO_CPU_SSE2)) return KernelLevel::kScalar;
  return (cpu_features & LUMO_CPU_AVX2) ? KernelLevel::kAvx2 : KernelLevel::kSse2;
}

const RowKernels& row_kernel_table() {
  static const RowKernels& table = row_kernels(kernel_level_for(lumo_cpu_features()));
  return table;
}

}  // namespace lumo
