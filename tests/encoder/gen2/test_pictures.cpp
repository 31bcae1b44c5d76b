/*
 * Builds the synthetic test pictures and the PSNR helpers the round-trip tests use. Luma is a
 * weighted sum of multi-octave value noise, a sine ripple, a fine texture and a hard-edged band,
 * with a disc that moves with t; chroma is drawn at half resolution from noise with other seeds,
 * and alpha is optional. The noise layers all rest on a lattice hash, smoothed between lattice
 * points, then summed over octaves.
 */
#include "test_pictures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace lumo::enc::test {

namespace {

// Maps a lattice point and seed to [0, 1]: the low 24 bits are divided by 2^24 − 1, so both 0 and
// 1 can come out.
double hash01(int32_t x, int32_t y, uint32_t seed) {
  uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u +
               seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h ^= h >> 16;
  return (h & 0xFFFFFF) / 16777215.0;
}

// Bilinear blend of the four surrounding lattice values with smoothstep weights t²(3 − 2t); tx =
// 0.25 gives 0.15625, tx = 0.5 gives 0.5. A convex blend, so the result stays in [0, 1].
double value_noise(double x, double y, uint32_t seed) {
  const double fx = std::floor(x), fy = std::floor(y);
  const int32_t ix = static_cast<int32_t>(fx), iy = static_cast<int32_t>(fy);
  double tx = x - fx, ty = y - fy;
  tx = tx * tx * (3 - 2 * tx);
  ty = ty * ty * (3 - 2 * ty);
  const double a = hash01(ix, iy, seed), b = hash01(ix + 1, iy, seed);
  const double c = hash01(ix, iy + 1, seed), d = hash01(ix + 1, iy + 1, seed);
  return (a + (b - a) * tx) * (1 - ty) + (c + (d - c) * tx) * ty;
}

// Each octave doubles the frequency, scales the amplitude by 0.55 and uses the next seed; dividing
// by the summed amplitudes (1.8525 for three octaves) keeps the result in [0, 1].
double fractal(double x, double y, uint32_t seed, int octaves, double base) {
  double sum = 0, amp = 1, norm = 0, f = base;
  for (int o = 0; o < octaves; ++o) {
    sum += amp * value_noise(x * f, y * f, seed + o);
    norm += amp;
    amp *= 0.55;
    f *= 2.0;
  }
  return sum / norm;
}

// Rounds, then clamps, so 260.4 gives 255 and −3 gives 0.
uint8_t to_byte(double v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0l, 255l)); }

}  // namespace

Picture scene(uint32_t width, uint32_t height, double dx, double dy, double t, bool alpha) {
  Picture p;
  p.allocate(width, height, alpha);
  // The disc centre runs from 0.3 to 0.7 of the width as the fraction of t goes from 0 to 1, then
  // jumps back; at width 320, t = 0.5 puts it at x = 160.
  const double cx = width * (0.3 + 0.4 * std::fmod(t, 1.0)), cy = height * 0.55,
               r = std::min(width, height) * 0.18;
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      // Every noise term reads shifted coordinates, so changing dx and dy pans the same scene.
      const double sx = x + dx, sy = y + dy;
      double l = 40 + 170 * fractal(sx, sy, 7, 6, 1.0 / 64);
      l += 12 * std::sin(sx * 0.05) * std::sin(sy * 0.031);
      // Fine texture (foliage, grain) at a few pixels' scale.
      l += 36 * (fractal(sx, sy, 11, 3, 1.0 / 3) - 0.5) * fractal(sx, sy, 5, 2, 1.0 / 90);
      // A building-like block with a hard edge.
      if (std::fmod(sx + 1000, 300) < 90 && sy > height * 0.2 && sy < height * 0.45)
        l = 0.6 * l + 70;
      // The disc is placed in unshifted picture coordinates, so it does not pan with the
      // background.
      const double d = std::hypot(x - cx, y - cy);
      // Inside the disc, luma is pulled toward 150 at the centre, falling by 30 at the rim.
      if (d < r) l = 0.3 * l + 150 - 30 * d / r;
      p.y[static_cast<size_t>(y) * width + x] = to_byte(l);
      if (alpha)
        p.a[static_cast<size_t>(y) * width + x] =
            to_byte(d < r * 1.2 ? 255 : 255 * fractal(sx, sy, 3, 2, 1.0 / 40));
    }
  // Each chroma sample is drawn at twice its own coordinates, so it lines up with the luma it
  // covers.
  for (uint32_t y = 0; y < p.chroma_height(); ++y)
    for (uint32_t x = 0; x < p.chroma_width(); ++x) {
      const double sx = 2 * x + dx, sy = 2 * y + dy;
      const size_t i = static_cast<size_t>(y) * p.chroma_width() + x;
      double u = 128 + 40 * (fractal(sx, sy, 21, 3, 1.0 / 128) - 0.5);
      double v = 128 + 40 * (fractal(sx, sy, 33, 3, 1.0 / 128) - 0.5);
      if (std::hypot(2 * x - cx, 2 * y - cy) < r) {
        u = 170;
        v = 90;
      }
      p.u[i] = to_byte(u);
      p.v[i] = to_byte(v);
    }
  return p;
}

// Reads b at each index of a, so b must be at least as long; identical inputs give 99 instead of
// an infinite value.
double psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  double e = 0;
  for (size_t i = 0; i < a.size(); ++i) e += (a[i] - b[i]) * (a[i] - b[i]);
  if (e == 0) return 99;
  return 10 * std::log10(255.0 * 255.0 * a.size() / e);
}

// Copies pic.width bytes from each decoded row, dropping any padding beyond the width.
double luma_psnr(const Picture& pic, const uint8_t* plane, int32_t pitch) {
  std::vector<uint8_t> got;
  for (uint32_t y = 0; y < pic.height; ++y)
    got.insert(got.end(), plane + y * pitch, plane + y * pitch + pic.width);
  return psnr(pic.y, got);
}

}  // namespace lumo::enc::test
