// The reference set, the per-processor sets and the process table.
#include "gen2/kernels/kernel_variants.h"
#include "lumo/lumo_base.h"

namespace lumo::gen2 {

// Expands to a KernelSet aggregate whose braced values follow the member order of KernelSet one
// for one, so a member added to or moved in the struct must be added or moved here at the same
// position. Array slot i of each template table holds the instantiation with argument i, which is
// what makes the header's index formulas (4 * fx + fy, 2 * hx + hy, the selector bits) select the
// right function.
#define LUMO_KERNEL_SET(ns, label)                                                                 \
  KernelSet {                                                                                      \
    label, ns::inverse_transform_8x8, ns::inverse_transform_8x8_low, ns::inverse_transform_8x8_dc, \
        ns::inverse_transform_8x8_pair, ns::inverse_transform_8x8_pair_low,                        \
        ns::store_residual_16x8, ns::add_residual_16x8, ns::block_sum_8x8, ns::block_sums_16x8,    \
        ns::block_sums_32x8,                                                                       \
        {ns::predict_8x8_qpel<0>,  ns::predict_8x8_qpel<1>,  ns::predict_8x8_qpel<2>,              \
         ns::predict_8x8_qpel<3>,  ns::predict_8x8_qpel<4>,  ns::predict_8x8_qpel<5>,              \
         ns::predict_8x8_qpel<6>,  ns::predict_8x8_qpel<7>,  ns::predict_8x8_qpel<8>,              \
         ns::predict_8x8_qpel<9>,  ns::predict_8x8_qpel<10>, ns::predict_8x8_qpel<11>,             \
         ns::predict_8x8_qpel<12>, ns::predict_8x8_qpel<13>, ns::predict_8x8_qpel<14>,             \
         ns::predict_8x8_qpel<15>},                                                                \
        {ns::predict_16x16_hpel<0>, ns::predict_16x16_hpel<1>, ns::predict_16x16_hpel<2>,          \
         ns::predict_16x16_hpel<3>},                                                               \
        ns::copy_block_16x16, ns::copy_block_16x8, ns::filter_edge_horizontal_16,                  \
        ns::filter_edge_vertical_8, ns::filter_residual_edge_vertical_8,                           \
        ns::filter_residual_edge_horizontal_8, ns::edge_entries,                                   \
        {ns::smooth_flat_fixed<0>, ns::smooth_flat_fixed<1>, ns::smooth_flat_fixed<2>,             \
         ns::smooth_flat_fixed<3>},                                                                \
        {ns::smooth_flat_float<0>, ns::smooth_flat_float<1>, ns::smooth_flat_float<2>,             \
         ns::smooth_flat_float<3>},                                                                \
  }

namespace {
// Namespace-scope constants; kernel_set_for copies kSse2Set into a local before overriding
// entries, so neither constant is ever modified.
const KernelSet kScalarSet = LUMO_KERNEL_SET(scalar, "scalar");
const KernelSet kSse2Set = LUMO_KERNEL_SET(sse2, "sse2");
}  // namespace

// Returns the scalar set whatever the processor supports, so it can act as the reference that
// other sets are compared against.
const KernelSet& scalar_kernel_set() { return kScalarSet; }

// Returns the set by value: the scalar set when SSE2 is absent, otherwise a copy of the SSE2 set
// with later instruction sets overwriting single entries. Example: SSE2 and AVX2 without SSSE3
// gives the plain "sse2" set, because the AVX2 block also requires SSSE3.
KernelSet kernel_set_for(uint32_t cpu_features) {
  if (!(cpu_features & LUMO_CPU_SSE2)) return kScalarSet;
  KernelSet set = kSse2Set;
  // SSSE3 replaces only the four half-pixel predictors and the name; every other entry stays SSE2.
  if (cpu_features & LUMO_CPU_SSSE3) {
    set.name = "ssse3";
    set.predict_16x16_hpel[0] = ssse3::predict_16x16_hpel<0>;
    set.predict_16x16_hpel[1] = ssse3::predict_16x16_hpel<1>;
    set.predict_16x16_hpel[2] = ssse3::predict_16x16_hpel<2>;
    set.predict_16x16_hpel[3] = ssse3::predict_16x16_hpel<3>;
  }
  // This block runs after the SSSE3 one and overwrites its predictors and name. Entries it does
  // not list, such as the single-block transforms, store_residual_16x8, the block sums, the
  // copies, filter_residual_edge_horizontal_8 and edge_entries, keep their SSE2 versions.
  if ((cpu_features & LUMO_CPU_AVX2) && (cpu_features & LUMO_CPU_SSSE3)) {
    set.name = "avx2";
    set.inverse_transform_8x8_pair = avx2::inverse_transform_8x8_pair;
    set.inverse_transform_8x8_pair_low = avx2::inverse_transform_8x8_pair_low;
    set.add_residual_16x8 = avx2::add_residual_16x8;
    set.filter_edge_horizontal_16 = avx2::filter_edge_horizontal_16;
    set.filter_edge_vertical_8 = avx2::filter_edge_vertical_8;
    set.filter_residual_edge_vertical_8 = avx2::filter_residual_edge_vertical_8;
    const PredictFn qpel[16] = {
        avx2::predict_8x8_qpel<0>,  avx2::predict_8x8_qpel<1>,  avx2::predict_8x8_qpel<2>,
        avx2::predict_8x8_qpel<3>,  avx2::predict_8x8_qpel<4>,  avx2::predict_8x8_qpel<5>,
        avx2::predict_8x8_qpel<6>,  avx2::predict_8x8_qpel<7>,  avx2::predict_8x8_qpel<8>,
        avx2::predict_8x8_qpel<9>,  avx2::predict_8x8_qpel<10>, avx2::predict_8x8_qpel<11>,
        avx2::predict_8x8_qpel<12>, avx2::predict_8x8_qpel<13>, avx2::predict_8x8_qpel<14>,
        avx2::predict_8x8_qpel<15>};
    // The avx2 <0> function in the local array is therefore never installed; slot 0 keeps the SSE2
    // function.
    for (int i = 1; i < 16; ++i) set.predict_8x8_qpel[i] = qpel[i];  // index 0 is a plain copy
    set.predict_16x16_hpel[0] = avx2::predict_16x16_hpel<0>;
    set.predict_16x16_hpel[1] = avx2::predict_16x16_hpel<1>;
    set.predict_16x16_hpel[2] = avx2::predict_16x16_hpel<2>;
    set.predict_16x16_hpel[3] = avx2::predict_16x16_hpel<3>;
    set.smooth_flat_fixed[0] = avx2::smooth_flat_fixed<0>;
    set.smooth_flat_fixed[1] = avx2::smooth_flat_fixed<1>;
    set.smooth_flat_fixed[2] = avx2::smooth_flat_fixed<2>;
    set.smooth_flat_fixed[3] = avx2::smooth_flat_fixed<3>;
    set.smooth_flat_float[0] = avx2::smooth_flat_float<0>;
    set.smooth_flat_float[1] = avx2::smooth_flat_float<1>;
    set.smooth_flat_float[2] = avx2::smooth_flat_float<2>;
    set.smooth_flat_float[3] = avx2::smooth_flat_float<3>;
  }
  return set;
}

// The function-local static is initialised on the first call, and C++ makes that initialisation
// thread-safe. Every later call returns the same object, so pointers taken from it stay valid for
// the rest of the process.
const KernelSet& kernel_table() {
  static const KernelSet table = kernel_set_for(lumo_cpu_features());
  return table;
}

}  // namespace lumo::gen2
