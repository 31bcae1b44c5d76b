/*
 * Builds the procedural demo's pictures and sound. frame paints each picture in floating-point RGB
 * on a Canvas: a drifting background, then a bouncing disc, a turning square, and text drawn
 * through glyph. Only at the end does it convert the canvas to studio-range YUV, with chroma
 * halved in both directions by 2x2 averaging. melody synthesises interleaved 16-bit stereo
 * directly from each sample's time, so no state carries between samples. Both depend only on their
 * arguments, so the same index and time always give the same output.
 */
#include "demo.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace lumo::enc::demo {

namespace {

struct Rgb {
  double r, g, b;
};

// Maps a phase to a colour by offsetting one cosine by a third of a turn per channel, each channel
// in 0..1; h = 0 gives r = 1, g = 0.25, b = 0.25, and h and h + 1 give the same colour.
Rgb hue(double h) {
  auto ch = [&](double o) { return 0.5 + 0.5 * std::cos(2 * std::numbers::pi * (h + o)); };
  return {ch(0.0), ch(2.0 / 3.0), ch(1.0 / 3.0)};
}

// Rounds to the nearest integer and clamps to 0..255, so out-of-range YUV values saturate instead
// of wrapping.
uint8_t byte(double v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0l, 255l)); }

// Studio-range colour planes: luma, red-difference, blue-difference.
void to_yuv(const Rgb& c, double* y, double* cr, double* cb) {
  // Channels are scaled to 0..255 before the studio-range weights: white gives Y = 16 + 219 = 235
  // with both differences at 128, and black gives Y = 16.
  const double r = 255 * c.r, g = 255 * c.g, b = 255 * c.b;
  *y = 16 + (65.481 * r + 128.553 * g + 24.966 * b) / 255;
  *cr = 128 + (112.0 * r - 93.786 * g - 18.214 * b) / 255;
  *cb = 128 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255;
}

struct Canvas {
  uint32_t w, h;
  std::vector<Rgb> px;
  // Row-major lookup with no bounds check; callers keep x < w and y < h.
  Rgb& at(uint32_t x, uint32_t y) { return px[static_cast<size_t>(y) * w + x]; }
};

void fill_text(Canvas& c, const char* text, int x0, int y0, int scale, const Rgb& col) {
  // Each character advances 6 columns (5 glyph columns and a blank one) times scale, even when
  // glyph returns null, so an unknown character leaves a gap.
  for (int i = 0; text[i]; ++i) {
    const uint8_t* g = glyph(text[i]);
    if (!g) continue;
    for (int gy = 0; gy < 7; ++gy)
      for (int gx = 0; gx < 5; ++gx) {
        // Bit 4 is the leftmost column, so gx = 0 tests 0x10 and gx = 4 tests 0x01.
        if (!(g[gy] & (0x10 >> gx))) continue;
        for (int sy = 0; sy < scale; ++sy)
          for (int sx = 0; sx < scale; ++sx) {
            const int x = x0 + (6 * i + gx) * scale + sx, y = y0 + gy * scale + sy;
            // Pixels outside the canvas are dropped, so text may run past the edges.
            if (x >= 0 && y >= 0 && x < static_cast<int>(c.w) && y < static_cast<int>(c.h))
              c.at(static_cast<uint32_t>(x), static_cast<uint32_t>(y)) = col;
          }
      }
  }
}

}  // namespace

Picture frame(uint32_t width, uint32_t height, uint32_t index, double seconds) {
  const double t = seconds;
  Canvas c{width, height, std::vector<Rgb>(static_cast<size_t>(width) * height)};
  const double w = width, h = height;
  // Background: slowly drifting colour fields.
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      const double u = x / w, v = y / h;
      const double f = 0.5 * std::sin(2 * std::numbers::pi * (u * 1.3 + 0.07 * t)) +
                       0.5 * std::cos(2 * std::numbers::pi * (v * 0.9 - 0.05 * t + u * 0.4));
      const Rgb a = hue(0.1 * t + 0.25 * f);
      // Squeezes the colour into 0.25..0.75 so the shapes and text stand out against it.
      c.at(x, y) = {0.25 + 0.5 * a.r, 0.25 + 0.5 * a.g, 0.25 + 0.5 * a.b};
    }
  // A bouncing disc with a soft rim.
  const double r = 0.12 * std::min(w, h);
  // The centre swings between r and w - r horizontally; the absolute cosine keeps cy between r and
  // h - r and makes it rebound sharply at cy = r.
  const double cx = r + (w - 2 * r) * (0.5 + 0.5 * std::sin(0.9 * t));
  const double cy = r + (h - 2 * r) * std::fabs(std::cos(1.7 * t));
  // A turning square.
  const double sx = 0.72 * w, sy = 0.35 * h, half = 0.1 * std::min(w, h), ang = 0.8 * t;
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      const double d = std::hypot(x - cx, y - cy);
      if (d < r + 1) {
        // Full cover inside radius r, fading linearly over the last pixel: with r = 43.2 (a
        // 360-row picture), a pixel at d = 43.7 gets k = 0.5.
        const double k = std::clamp(r + 1 - d, 0.0, 1.0);
        const Rgb o{0.95, 0.8 - 0.4 * d / r, 0.2};
        Rgb& p = c.at(x, y);
        p = {p.r + (o.r - p.r) * k, p.g + (o.g - p.g) * k, p.b + (o.b - p.b) * k};
      }
      // Rotates the pixel's offset into the square's own frame, so an axis-aligned test on rx and
      // ry draws a square turned by ang; it is painted after the disc and covers it.
      const double rx = (x - sx) * std::cos(ang) + (y - sy) * std::sin(ang);
      const double ry = -(x - sx) * std::sin(ang) + (y - sy) * std::cos(ang);
      if (std::fabs(rx) < half && std::fabs(ry) < half)
        c.at(x, y) = {0.15, 0.35 + 0.3 * (ry / half), 0.85};
    }
  const int scale = std::max(1, static_cast<int>(height / 90));
  fill_text(c, "LUMO 2 DEMO", 8 * scale, 6 * scale, 2 * scale, {1, 1, 1});
  char line[32];
  std::snprintf(line, sizeof line, "FRAME %05u", index);
  fill_text(c, line, 8 * scale, static_cast<int>(height) - 12 * scale, scale, {1, 1, 0.6});

  Picture p;
  p.allocate(width, height, false);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      double Y, cr, cb;
      to_yuv(c.at(x, y), &Y, &cr, &cb);
      p.y[static_cast<size_t>(y) * width + x] = byte(Y);
    }
  // Each chroma sample averages the 2x2 block of pixels it covers; on odd sizes the min clamps
  // repeat the last column or row.
  for (uint32_t y = 0; y < p.chroma_height(); ++y)
    for (uint32_t x = 0; x < p.chroma_width(); ++x) {
      double scr = 0, scb = 0;
      int n = 0;
      for (uint32_t dy = 0; dy < 2; ++dy)
        for (uint32_t dx = 0; dx < 2; ++dx) {
          const uint32_t xx = std::min(2 * x + dx, width - 1),
                         yy = std::min(2 * y + dy, height - 1);
          double Y, cr, cb;
          to_yuv(c.at(xx, yy), &Y, &cr, &cb);
          scr += cr;
          scb += cb;
          ++n;
        }
      // u receives the red-difference average and v the blue-difference average.
      p.u[static_cast<size_t>(y) * p.chroma_width() + x] = byte(scr / n);
      p.v[static_cast<size_t>(y) * p.chroma_width() + x] = byte(scb / n);
    }
  return p;
}

Sound melody(double seconds, uint32_t rate) {
  Sound s;
  s.rate = rate;
  s.channels = 2;
  // n counts sample frames per channel, truncated; samples holds them interleaved left, right.
  const size_t n = static_cast<size_t>(seconds * rate);
  s.samples.resize(2 * n);
  // A pentatonic tune of eighth notes over a bass line.
  const int tune[] = {0, 2, 4, 7, 9, 7, 4, 2, 0, 4, 7, 12, 9, 7, 4, 2};
  const int bass[] = {-12, -12, -17, -15};
  const double note_len = 0.25;
  for (size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / rate;
    // k is the note number: notes last 0.25 s, the tune repeats every 16 notes (4 s), and the bass
    // changes every 8 notes, cycling every 8 s.
    const size_t k = static_cast<size_t>(t / note_len);
    const double in = t - k * note_len;
    // A 10 ms linear attack, then exponential decay: at the note's end (in = 0.25) the level is
    // exp(-1), about 0.37.
    const double env = std::min(1.0, in / 0.01) * std::exp(-4.0 * in);
    // Semitone offsets from 440 Hz, so 12 gives 880 Hz; the bass offset -12 from 220 Hz gives 110
    // Hz.
    const double f = 440.0 * std::pow(2.0, tune[k % 16] / 12.0);
    const double fb = 220.0 * std::pow(2.0, bass[(k / 8) % 4] / 12.0);
    const double lead = env * (std::sin(2 * std::numbers::pi * f * t) +
                               0.3 * std::sin(4 * std::numbers::pi * f * t));
    const double low = 0.5 * std::sin(2 * std::numbers::pi * fb * t);
    // The peak stays inside int16: left reaches at most 9000 * (0.8 * 1.3 + 0.5) = 13860 and right
    // 10350, so the lead sits louder on the left while the bass is equal on both sides.
    s.samples[2 * i] = static_cast<int16_t>(std::lround(9000 * (0.8 * lead + low)));
    s.samples[2 * i + 1] = static_cast<int16_t>(std::lround(9000 * (0.5 * lead + low)));
  }
  return s;
}

}  // namespace lumo::enc::demo
