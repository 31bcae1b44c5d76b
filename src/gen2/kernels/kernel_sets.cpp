// The reference set, the per-processor sets and the installed pointers.
#include "gen2/kernels/kernel_variants.h"
#include "lumo/lumo_base.h"

namespace lumo::gen2 {

#define LUMO_KERNEL_SET(ns, label)                                                               \
  KernelSet {                                                                                    \
    label, ns::inverse_transform_8x8, ns::inverse_transform_8x8_low,                             \
        ns::inverse_transform_8x8_dc, ns::store_residual_16x8, ns::add_residual_16x8,            \
        ns::block_sum_8x8, ns::block_sums_16x8, ns::block_sums_32x8,                             \
        {ns::predict_8x8_qpel<0>, ns::predict_8x8_qpel<1>, ns::predict_8x8_qpel<2>,              \
         ns::predict_8x8_qpel<3>, ns::predict_8x8_qpel<4>, ns::predict_8x8_qpel<5>,              \
         ns::predict_8x8_qpel<6>, ns::predict_8x8_qpel<7>, ns::predict_8x8_qpel<8>,              \
         ns::predict_8x8_qpel<9>, ns::predict_8x8_qpel<10>, ns::predict_8x8_qpel<11>,            \
         ns::predict_8x8_qpel<12>, ns::predict_8x8_qpel<13>, ns::predict_8x8_qpel<14>,           \
         ns::predict_8x8_qpel<15>},                                                              \
        {ns::predict_16x16_hpel<0>, ns::predict_16x16_hpel<1>, ns::predict_16x16_hpel<2>,        \
         ns::predict_16x16_hpel<3>},                                                             \
        ns::copy_block_16x16, ns::copy_block_16x8, ns::filter_edge_horizontal_16,                \
        ns::filter_edge_vertical_8, ns::filter_residual_edge_vertical_8,                         \
        ns::filter_residual_edge_horizontal_8,                                                   \
        {ns::smooth_flat_fixed<0>, ns::smooth_flat_fixed<1>, ns::smooth_flat_fixed<2>,           \
         ns::smooth_flat_fixed<3>},                                                              \
        {ns::smooth_flat_float<0>, ns::smooth_flat_float<1>, ns::smooth_flat_float<2>,           \
         ns::smooth_flat_float<3>},                                                              \
  }

namespace {
const KernelSet kScalarSet = LUMO_KERNEL_SET(scalar, "scalar");
const KernelSet kSse2Set = LUMO_KERNEL_SET(sse2, "sse2");
}  // namespace

const KernelSet& scalar_kernel_set() { return kScalarSet; }

KernelSet kernel_set_for(uint32_t cpu_features) {
  KernelSet set = kSse2Set;
  if (cpu_features & LUMO_CPU_SSSE3) {
    set.name = "ssse3";
    set.predict_16x16_hpel[0] = ssse3::predict_16x16_hpel<0>;
    set.predict_16x16_hpel[1] = ssse3::predict_16x16_hpel<1>;
    set.predict_16x16_hpel[2] = ssse3::predict_16x16_hpel<2>;
    set.predict_16x16_hpel[3] = ssse3::predict_16x16_hpel<3>;
  }
  if ((cpu_features & LUMO_CPU_AVX2) && (cpu_features & LUMO_CPU_SSSE3)) {
    set.name = "avx2";
    const PredictFn qpel[16] = {
        avx2::predict_8x8_qpel<0>,  avx2::predict_8x8_qpel<1>,  avx2::predict_8x8_qpel<2>,
        avx2::predict_8x8_qpel<3>,  avx2::predict_8x8_qpel<4>,  avx2::predict_8x8_qpel<5>,
        avx2::predict_8x8_qpel<6>,  avx2::predict_8x8_qpel<7>,  avx2::predict_8x8_qpel<8>,
        avx2::predict_8x8_qpel<9>,  avx2::predict_8x8_qpel<10>, avx2::predict_8x8_qpel<11>,
        avx2::predict_8x8_qpel<12>, avx2::predict_8x8_qpel<13>, avx2::predict_8x8_qpel<14>,
        avx2::predict_8x8_qpel<15>};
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

// Installed pointers: constant-initialised to the SSE2 variants so that they
// are valid even before install_kernel_tables runs.
TransformFn inverse_transform_8x8 = sse2::inverse_transform_8x8;
TransformFn inverse_transform_8x8_low = sse2::inverse_transform_8x8_low;
TransformFn inverse_transform_8x8_dc = sse2::inverse_transform_8x8_dc;
StoreResidualFn store_residual_16x8 = sse2::store_residual_16x8;
AddResidualFn add_residual_16x8 = sse2::add_residual_16x8;
BlockSumFn block_sum_8x8 = sse2::block_sum_8x8;
BlockSumFn block_sums_16x8 = sse2::block_sums_16x8;
BlockSumFn block_sums_32x8 = sse2::block_sums_32x8;
PredictFn predict_8x8_qpel[16] = {
    sse2::predict_8x8_qpel<0>,  sse2::predict_8x8_qpel<1>,  sse2::predict_8x8_qpel<2>,
    sse2::predict_8x8_qpel<3>,  sse2::predict_8x8_qpel<4>,  sse2::predict_8x8_qpel<5>,
    sse2::predict_8x8_qpel<6>,  sse2::predict_8x8_qpel<7>,  sse2::predict_8x8_qpel<8>,
    sse2::predict_8x8_qpel<9>,  sse2::predict_8x8_qpel<10>, sse2::predict_8x8_qpel<11>,
    sse2::predict_8x8_qpel<12>, sse2::predict_8x8_qpel<13>, sse2::predict_8x8_qpel<14>,
    sse2::predict_8x8_qpel<15>};
PredictFn predict_16x16_hpel[4] = {sse2::predict_16x16_hpel<0>, sse2::predict_16x16_hpel<1>,
                                   sse2::predict_16x16_hpel<2>, sse2::predict_16x16_hpel<3>};
CopyBlockFn copy_block_16x16 = sse2::copy_block_16x16;
CopyBlockFn copy_block_16x8 = sse2::copy_block_16x8;
FilterEdgeH16Fn filter_edge_horizontal_16 = sse2::filter_edge_horizontal_16;
FilterEdgeV8Fn filter_edge_vertical_8 = sse2::filter_edge_vertical_8;
FilterResidualEdgeFn filter_residual_edge_vertical_8 = sse2::filter_residual_edge_vertical_8;
FilterResidualEdgeFn filter_residual_edge_horizontal_8 = sse2::filter_residual_edge_horizontal_8;
SmoothFlatFn smooth_flat_fixed[4] = {sse2::smooth_flat_fixed<0>, sse2::smooth_flat_fixed<1>,
                                     sse2::smooth_flat_fixed<2>, sse2::smooth_flat_fixed<3>};
SmoothFlatFn smooth_flat_float[4] = {sse2::smooth_flat_float<0>, sse2::smooth_flat_float<1>,
                                     sse2::smooth_flat_float<2>, sse2::smooth_flat_float<3>};

namespace {

// Writes only the pointers that change: every open calls this with the same
// feature record, and other handles may be decoding meanwhile.
template <typename T>
void set_if_changed(T& slot, T value) {
  if (slot != value) slot = value;
}

}  // namespace

void install_kernel_tables(uint32_t cpu_features) {
  const KernelSet set = kernel_set_for(cpu_features);
  set_if_changed(inverse_transform_8x8, set.inverse_transform_8x8);
  set_if_changed(inverse_transform_8x8_low, set.inverse_transform_8x8_low);
  set_if_changed(inverse_transform_8x8_dc, set.inverse_transform_8x8_dc);
  set_if_changed(store_residual_16x8, set.store_residual_16x8);
  set_if_changed(add_residual_16x8, set.add_residual_16x8);
  set_if_changed(block_sum_8x8, set.block_sum_8x8);
  set_if_changed(block_sums_16x8, set.block_sums_16x8);
  set_if_changed(block_sums_32x8, set.block_sums_32x8);
  for (int i = 0; i < 16; ++i) set_if_changed(predict_8x8_qpel[i], set.predict_8x8_qpel[i]);
  for (int i = 0; i < 4; ++i) set_if_changed(predict_16x16_hpel[i], set.predict_16x16_hpel[i]);
  set_if_changed(copy_block_16x16, set.copy_block_16x16);
  set_if_changed(copy_block_16x8, set.copy_block_16x8);
  set_if_changed(filter_edge_horizontal_16, set.filter_edge_horizontal_16);
  set_if_changed(filter_edge_vertical_8, set.filter_edge_vertical_8);
  set_if_changed(filter_residual_edge_vertical_8, set.filter_residual_edge_vertical_8);
  set_if_changed(filter_residual_edge_horizontal_8, set.filter_residual_edge_horizontal_8);
  for (int i = 0; i < 4; ++i) set_if_changed(smooth_flat_fixed[i], set.smooth_flat_fixed[i]);
  for (int i = 0; i < 4; ++i) set_if_changed(smooth_flat_float[i], set.smooth_flat_float[i]);
}

}  // namespace lumo::gen2
