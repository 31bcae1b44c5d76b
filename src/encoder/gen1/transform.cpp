/*
 * Derives coefficients for the decoder's integer inverse transform by projection instead of a
 * separate forward formula. A real-valued model of that inverse is applied to each unit
 * coefficient to build 64 basis images. forward_transform takes the inner product of a pixel block
 * with each image and divides by the image's squared norm. quantise then turns these values into
 * levels for one dequantiser set. The basis is built on first use and shared by every later call.
 */
#include "encoder/gen1/transform.h"

#include <cmath>

namespace lumo::enc::gen1 {
namespace {

// The decoder's inverse transform without its integer rounding, on
// dequantised values; the results are pixels.
void inverse_model(const double d_in[64], double out[64]) {
  // The decoder's multipliers, taken over 2048 as real factors so the model keeps none of the
  // decoder's rounding.
  const double k2896 = 2896.0 / 2048.0, k3784 = 3784.0 / 2048.0, k5352 = 5352.0 / 2048.0,
               k2217 = 2217.0 / 2048.0;
  double cols[64];
  for (int x = 0; x < 8; ++x) {
    double d[8];
    for (int r = 0; r < 8; ++r) d[r] = d_in[r * 8 + x];
    const double o = d[2] + d[6] + d[0] + d[4];
    const double a = d[3] + d[5] + d[1] + d[7];
    const double b = (d[2] - d[6]) * k2896 - d[2] - d[6];
    const double c = d[0] - d[4] + b;
    const double dd = (d[5] + d[1] - d[3] - d[7]) * k3784;
    const double e = (d[3] - d[5]) * k5352 + dd - a;
    const double f = (d[1] + d[7] - d[3] - d[5]) * k2896 - e;
    const double g = d[0] + d[4] - d[2] - d[6];
    const double f2 = f + (d[1] - d[7]) * k2217 - dd;
    const double res[8] = {o + a, e + c, d[0] - d[4] - b + f, g - f2, g + f2, d[0] - d[4] - b - f,
                           c - e, o - a};
    for (int r = 0; r < 8; ++r) cols[r * 8 + x] = res[r];
  }
  // The second pass runs along each row of the column results, and the division by 256 puts the
  // output on the pixel scale.
  for (int y = 0; y < 8; ++y) {
    const double* x = cols + y * 8;
    const double l = x[5] + x[1] + x[3] + x[7];
    const double m = x[2] + x[6];
    const double o = x[4] + x[0] + x[2] + x[6];
    const double t = (x[5] + x[1] - x[3] - x[7]) * k3784;
    const double u = (x[3] - x[5]) * k5352 + t - l;
    const double v = (x[2] - x[6]) * k2896 - m;
    const double w = x[0] - x[4] + v;
    const double e = (x[1] + x[7] - x[5] - x[3]) * k2896 - u;
    const double e2 = e + (x[1] - x[7]) * k2217 - t;
    const double res[8] = {l + o,
                           u + w,
                           x[0] - x[4] - v + e,
                           x[4] + x[0] - m - e2,
                           x[4] + x[0] - m + e2,
                           x[0] - x[4] - v - e,
                           w - u,
                           o - l};
    for (int k = 0; k < 8; ++k) out[y * 8 + k] = res[k] / 256.0;
  }
}

// Basis images of the inverse transform, one per position, and their
// squared norms. The basis is orthogonal up to the rounding of its
// constants, so projection recovers the values.
struct Basis {
  double image[64][64];
  double norm[64];
  // Image p is what the model makes of coefficient p alone, and its squared norm is the divisor
  // forward_transform needs.
  Basis() {
    for (int p = 0; p < 64; ++p) {
      double d[64] = {};
      d[p] = 1.0;
      inverse_model(d, image[p]);
      double n = 0;
      for (int k = 0; k < 64; ++k) n += image[p][k] * image[p][k];
      norm[p] = n;
    }
  }
};

const Basis& basis() {
  static const Basis b;
  return b;
}

}  // namespace

void forward_transform(const double pixels[64], double out[64]) {
  const Basis& b = basis();
  for (int p = 0; p < 64; ++p) {
    double s = 0;
    for (int k = 0; k < 64; ++k) s += pixels[k] * b.image[p][k];
    out[p] = s / b.norm[p];
  }
}

void quantise(const double transformed[64], const int32_t* dequant, double deadzone,
              int16_t out[64]) {
  for (int p = 0; p < 64; ++p) {
    // Dequantiser factors are in 1/2048 units, so this is the value in steps: a value of 10 with
    // factor 4096 gives 5.
    const double v = transformed[p] * 2048.0 / static_cast<double>(dequant[p]);
    // DC always rounds plainly, while other positions lose the deadzone first: with deadzone 0.3,
    // a value of 0.7 gives floor(0.9) = 0 and 1.3 gives 1.
    double m = std::floor(std::fabs(v) + 0.5 - (p == 0 ? 0.0 : deadzone));
    if (m < 0) m = 0;
    if (m > 32767) m = 32767;
    out[p] = static_cast<int16_t>(v < 0 ? -m : m);
  }
}

// A DC-only input passes both passes of the model unchanged to all 64 outputs, so one unit moves
// every pixel by factor / 2048 / 256.
double dc_step(int32_t dc_factor) { return static_cast<double>(dc_factor) / 2048.0 / 256.0; }

}  // namespace lumo::enc::gen1
