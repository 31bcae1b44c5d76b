// The one-dimensional inverse transform of the SSE2 and AVX2 kernels, written
// once for any register of 16-bit lanes. The including file first declares,
// in this namespace, add, sub and sra<N> for its register type. Internal
// linkage: every file keeps the copy built for its own instruction set.
#pragma once

namespace lumo::gen2::lanes {
namespace {

// The one-dimensional transform on every lane at once; x4..x7 may be known
// zero (Low), which drops their terms without changing any result.
template <bool Low, class V>
inline void transform_1d(const V x[8], V y[8]) {
  V a0, a1, a2, a3, o, r, e, b;
  if constexpr (Low) {
    a0 = x[0];
    a1 = x[0];
    a2 = add(x[2], sra<2>(x[2]));
    a3 = sra<1>(x[2]);
    o = x[3];
    r = add(x[1], x[3]);
    e = sub(x[1], x[3]);
    b = x[3];
  } else {
    a0 = add(x[0], x[4]);
    a1 = sub(x[0], x[4]);
    a2 = add(add(x[2], sra<2>(x[2])), sra<1>(x[6]));
    a3 = sub(sra<1>(x[2]), add(x[6], sra<2>(x[6])));
    const V d35 = sub(x[3], x[5]);
    const V s35 = add(x[3], x[5]);
    o = add(x[7], d35);
    r = add(x[1], s35);
    e = sub(x[1], s35);
    b = sub(d35, x[7]);
  }
  const V e0 = add(a0, a2), e3 = sub(a0, a2), e1 = add(a1, a3), e2 = sub(a1, a3);
  const V t = sub(add(add(sra<2>(o), r), sra<2>(r)), sra<4>(r));
  const V s = sub(sra<2>(r), sub(add(o, sra<2>(o)), sra<4>(o)));
  const V v = add(e, sub(sub(b, sra<2>(b)), sra<4>(b)));
  const V w = sub(sub(sub(e, sra<2>(e)), sra<4>(e)), b);
  y[0] = add(e0, t);
  y[7] = sub(e0, t);
  y[1] = add(e1, v);
  y[6] = sub(e1, v);
  y[2] = add(e2, w);
  y[5] = sub(e2, w);
  y[3] = add(e3, s);
  y[4] = sub(e3, s);
}

}  // namespace
}  // namespace lumo::gen2::lanes
