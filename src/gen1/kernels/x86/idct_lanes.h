// The inverse transform on vectors of 32-bit lanes, written once for any lane
// type V offering wrapping +, - (also V + int), mul(V, constant) (low 32 bits
// of the product) and sar<n>(V) (arithmetic shift). Lane i of every vector belongs to the same
// column (first pass) or row (second pass), so both passes are the scalar
// formulas applied lane by lane; wrapping sums are exact in any order.
#pragma once

#include <cstdint>

namespace lumo::gen1::lanes {

// d: dequantised rows 0..7 (lane = column); out: rows of the column results.
template <class V>
inline void idct_columns(const V d[8], V out[8]) {
  const V o = d[2] + d[6] + d[0] + d[4];
  const V a = d[3] + d[5] + d[1] + d[7];
  const V b = sar<11>(mul(d[2] - d[6], 2896)) - d[2] - d[6];
  const V c = d[0] - d[4] + b;
  const V dd = sar<11>(mul(d[5] + d[1] - d[3] - d[7], 3784));
  const V e = sar<11>(mul(d[3] - d[5], 5352)) + dd - a;
  const V f = sar<11>(mul(d[1] + d[7] - d[3] - d[5], 2896)) - e;
  const V g = d[0] + d[4] - d[2] - d[6];
  const V f2 = f + sar<11>(mul(d[1] - d[7], 2217)) - dd;
  out[0] = o + a;
  out[1] = e + c;
  out[2] = d[0] - d[4] - b + f;
  out[3] = g - f2;
  out[4] = g + f2;
  out[5] = d[0] - d[4] - b - f;
  out[6] = c - e;
  out[7] = o - a;
}

// x: columns 0..7 of the first pass's results (lane = row); out: the final
// results by column, rounded and shifted.
template <class V>
inline void idct_rows(const V x[8], V out[8]) {
  const V l = x[5] + x[1] + x[3] + x[7];
  const V m = x[2] + x[6];
  const V o = x[4] + x[0] + x[2] + x[6];
  const V t = sar<11>(mul(x[5] + x[1] - x[3] - x[7], 3784));
  const V u = sar<11>(mul(x[3] - x[5], 5352)) + t - l;
  const V v = sar<11>(mul(x[2] - x[6], 2896)) - m;
  const V w = x[0] - x[4] + v;
  const V e = sar<11>(mul(x[1] + x[7] - x[5] - x[3], 2896)) - u;
  const V e2 = e + sar<11>(mul(x[1] - x[7], 2217)) - t;
  const V r[8] = {l + o,
                  u + w,
                  x[0] - x[4] - v + e,
                  x[4] + x[0] - m - e2,
                  x[4] + x[0] - m + e2,
                  x[0] - x[4] - v - e,
                  w - u,
                  o - l};
  for (int k = 0; k < 8; ++k) out[k] = sar<8>(r[k] + 127);
}

}  // namespace lumo::gen1::lanes
