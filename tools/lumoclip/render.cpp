#include "render.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace lumoclip {
namespace {

// Eases the start and the end of a move, as a camera operator would.
double ease(double t) { return t * t * (3 - 2 * t); }

uint8_t to8(double v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

// Sampling positions of one axis: the first source index and the weight of
// the next one, clamped to the photograph.
struct Taps {
  std::vector<uint32_t> i0, i1;
  std::vector<float> w;
};

Taps taps(double start, double extent, uint32_t out_size, uint32_t in_size) {
  Taps t;
  t.i0.resize(out_size);
  t.i1.resize(out_size);
  t.w.resize(out_size);
  const double step = extent / out_size;
  for (uint32_t o = 0; o < out_size; ++o) {
    const double s =
        std::clamp(start + (o + 0.5) * step - 0.5, 0.0, static_cast<double>(in_size - 1));
    const uint32_t i = static_cast<uint32_t>(s);
    t.i0[o] = i;
    t.i1[o] = std::min(i + 1, in_size - 1);
    t.w[o] = static_cast<float>(s - i);
  }
  return t;
}

// Small, fast, deterministic noise: the sum of four uniform values has
// nearly a normal distribution (variance 4/12 of one unit).
struct Noise {
  uint64_t state;
  float next() {
    float sum = 0;
    for (int k = 0; k < 4; ++k) {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      sum += static_cast<float>(state >> 40) * (1.0f / 16777216.0f);
    }
    return (sum - 2.0f) * 1.7320508f;
  }
};

}  // namespace

Crop camera(Motion motion, const Image& photo, uint32_t width, uint32_t height, uint32_t f,
            uint32_t frames) {
  const double aspect = static_cast<double>(width) / height;
  // The largest crop of the clip's shape that fits in the photograph.
  double fit_w = photo.width, fit_h = photo.width / aspect;
  if (fit_h > photo.height) {
    fit_h = photo.height;
    fit_w = photo.height * aspect;
  }
  const double t = frames > 1 ? ease(static_cast<double>(f) / (frames - 1)) : 0.0;
  Crop c{};
  if (motion == Motion::kPan) {
    // Two thirds of the fitting crop, left to right with a slight descent.
    c.width = fit_w * 0.66;
    c.height = fit_h * 0.66;
    c.x = (photo.width - c.width) * t;
    c.y = (photo.height - c.height) * (0.3 + 0.4 * t);
  } else {
    // From the whole fitting crop in to 45 % of it, slightly off centre.
    const double scale = 1.0 - 0.55 * t;
    c.width = fit_w * scale;
    c.height = fit_h * scale;
    const double cx = photo.width * (0.5 + 0.06 * t), cy = photo.height * (0.5 - 0.04 * t);
    c.x = std::clamp(cx - c.width / 2, 0.0, photo.width - c.width);
    c.y = std::clamp(cy - c.height / 2, 0.0, photo.height - c.height);
  }
  return c;
}

void render(const Image& photo, const Crop& crop, double noise, uint32_t seed, bool alpha_only,
            Frame420* out) {
  const uint32_t w = out->width, h = out->height;
  const Taps tx = taps(crop.x, crop.width, w, photo.width);
  const Taps ty = taps(crop.y, crop.height, h, photo.height);
  const float amount = static_cast<float>(noise);
  Noise rng{0x9E3779B97F4A7C15ull ^ (static_cast<uint64_t>(seed) * 0x2545F4914F6CDD1Dull + 1)};
  // Full-resolution chroma of two rows, averaged into one 4:2:0 row.
  std::vector<float> cb_rows(2 * static_cast<size_t>(w)), cr_rows(cb_rows.size());
  const uint32_t cw = out->chroma_width();
  for (uint32_t y = 0; y < h; ++y) {
    const size_t r0 = static_cast<size_t>(ty.i0[y]) * photo.width,
                 r1 = static_cast<size_t>(ty.i1[y]) * photo.width;
    const float wy = ty.w[y];
    float* cbr = &cb_rows[(y & 1) * static_cast<size_t>(w)];
    float* crr = &cr_rows[(y & 1) * static_cast<size_t>(w)];
    for (uint32_t x = 0; x < w; ++x) {
      const size_t a = r0 + tx.i0[x], b = r0 + tx.i1[x], c = r1 + tx.i0[x], d = r1 + tx.i1[x];
      const float wx = tx.w[x];
      auto sample = [&](const uint8_t* p, uint32_t stride, uint32_t k) {
        const float top = p[a * stride + k] + (p[b * stride + k] - p[a * stride + k]) * wx;
        const float bottom = p[c * stride + k] + (p[d * stride + k] - p[c * stride + k]) * wx;
        return top + (bottom - top) * wy;
      };
      if (alpha_only) {
        out->y[static_cast<size_t>(y) * w + x] = to8(sample(photo.alpha.data(), 1, 0));
        continue;
      }
      float r = sample(photo.rgb.data(), 3, 0), g = sample(photo.rgb.data(), 3, 1),
            bl = sample(photo.rgb.data(), 3, 2);
      if (amount > 0) {
        // Mostly shared between the channels, as luminance noise of a sensor.
        const float common = rng.next() * amount;
        r += common + rng.next() * amount * 0.3f;
        g += common + rng.next() * amount * 0.3f;
        bl += common + rng.next() * amount * 0.3f;
      }
      r = std::clamp(r, 0.0f, 255.0f);
      g = std::clamp(g, 0.0f, 255.0f);
      bl = std::clamp(bl, 0.0f, 255.0f);
      out->y[static_cast<size_t>(y) * w + x] =
          to8(16 + (65.481 * r + 128.553 * g + 24.966 * bl) / 255);
      cbr[x] = static_cast<float>(128 + (-37.797 * r - 74.203 * g + 112.0 * bl) / 255);
      crr[x] = static_cast<float>(128 + (112.0 * r - 93.786 * g - 18.214 * bl) / 255);
    }
    if (alpha_only || (!(y & 1) && y + 1 < h)) continue;
    // Close a chroma row: two luma rows (or the last, odd one) are done.
    const float* top = &cb_rows[0];
    const float* bottom = (y & 1) ? &cb_rows[w] : &cb_rows[0];
    const float* top_r = &cr_rows[0];
    const float* bottom_r = (y & 1) ? &cr_rows[w] : &cr_rows[0];
    const size_t row = static_cast<size_t>(y / 2) * cw;
    for (uint32_t x = 0; x < cw; ++x) {
      const uint32_t x1 = std::min(2 * x + 1, w - 1);
      out->cb[row + x] = to8((top[2 * x] + top[x1] + bottom[2 * x] + bottom[x1]) / 4);
      out->cr[row + x] = to8((top_r[2 * x] + top_r[x1] + bottom_r[2 * x] + bottom_r[x1]) / 4);
    }
  }
}

}  // namespace lumoclip
