/*
 * Builds the candidate codings of one block: flat fill, two-colour pattern, raw values and scanned
 * runs, a quantised transform without a previous picture, and a motion copy, quantised residue or
 * transformed residual with one. Each candidate fills a Coded with the values its block type hands
 * to the bundles, the bits it reads inline, what the decoder shows, an estimated bit count and the
 * squared error, so a caller can compare the candidates directly. The transform candidates share
 * try_set, which quantises and rebuilds with one quantiser set, and search_sets, which bisects
 * over the sixteen sets for the coarsest one within an error bound.
 */
#include "encoder/gen1/block_coding.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "gen1/gen1_idct.h"
#include "gen1/gen1_scans.h"
#include "encoder/gen1/plane_coding.h"
#include "encoder/gen1/transform.h"

namespace lumo::enc::gen1 {
namespace {

template <typename T>
void append_to(std::vector<T>& a, const std::vector<T>& b) {
  a.insert(a.end(), b.begin(), b.end());
}

// Rounds to nearest, then clamps, so 255.6 gives 255 and -0.4 gives 0.
uint8_t clamp_byte(double v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

// n must be non-zero; callers pass 64 or a run length of at least 3.
double mean_of(const uint8_t* v, uint32_t n) {
  double s = 0;
  for (uint32_t k = 0; k < n; ++k) s += v[k];
  return s / n;
}

// Result of one quantiser-set attempt: the quantised coefficients, the rebuilt values, their error
// and the estimated bits.
struct TransformTry {
  int16_t c[64];
  uint8_t values[64];
  uint64_t sse;
  double bits;
};

// Quantises with set q, corrects the DC for the rounding of the inverse
// transform and reconstructs. `base` is null for intra blocks, else the
// prediction the results are added to.
TransformTry try_set(const double transformed[64], const double* target, const uint8_t* base,
                     const int32_t* dequant, double deadzone, int32_t dc_min, int32_t dc_max,
                     const Scorer* score) {
  TransformTry t{};
  quantise(transformed, dequant, deadzone, t.c);
  // The DC is kept in the range its bundle carries: 0..2047 for intra and -1023..1023 for inter
  // blocks.
  t.c[0] = static_cast<int16_t>(std::clamp<int32_t>(t.c[0], dc_min, dc_max));
  int32_t out[64];
  auto rebuild = [&] {
    lumo::gen1::gen1_idct(t.c, dequant, out);
    // The sum is cast to 8 bits without clamping, so a sum outside 0..255 wraps the way
    // code_residue expects.
    for (int p = 0; p < 64; ++p) t.values[p] = static_cast<uint8_t>((base ? base[p] : 0) + out[p]);
  };
  rebuild();
  double err = 0;
  // Summed signed error of the rebuild; divided by 64 and by the DC step it gives how many DC
  // steps the mean is off. For example, a mean shortfall of 1.6 steps raises c[0] by 2 and the
  // block is rebuilt.
  for (int p = 0; p < 64; ++p) err += target[p] - ((base ? base[p] : 0) + out[p]);
  const long shift = std::lround(err / 64.0 / dc_step(dequant[0]));
  if (shift != 0) {
    t.c[0] = static_cast<int16_t>(
        std::clamp<int32_t>(t.c[0] + static_cast<int32_t>(shift), dc_min, dc_max));
    rebuild();
  }
  // With a scorer (intra blocks, including scaled areas) the caller judges the error; inter blocks
  // pass none and get plain squared error against target.
  if (score) {
    t.sse = (*score)(t.values);
  } else {
    uint64_t s = 0;
    for (int p = 0; p < 64; ++p) {
      const int32_t d = static_cast<int32_t>(target[p]) - t.values[p];
      s += static_cast<uint64_t>(d * d);
    }
    t.sse = s;
  }
  BitWriter w;
  write_coefficients(w, t.c);
  // Coefficient bits as actually written, plus 4 for the set number written inline after them and
  // kDcBits for the DC value sent through a bundle.
  t.bits = static_cast<double>(w.bit_count()) + 4 + kDcBits;
  return t;
}

// The largest set q (coarsest) whose error stays within max_sse; the error
// grows with q nearly always, so a bisection finds it.
template <typename Try>
TransformTry search_sets(uint64_t max_sse, uint32_t* q_out, Try&& attempt) {
  // Set 0, the finest, is tried first; if even it misses max_sse it is returned with q 0.
  TransformTry best = attempt(0);
  uint32_t best_q = 0;
  if (best.sse <= max_sse) {
    uint32_t lo = 0, hi = 15;  // lo meets the bound
    TransformTry top = attempt(15);
    if (top.sse <= max_sse) {
      best = top;
      best_q = 15;
    } else {
      // lo always meets the bound and hi misses it. Example: if sets up to 9 meet, mid runs 7
      // (meets), 11 (misses), 9 (meets), 10 (misses), leaving set 9.
      while (hi - lo > 1) {
        const uint32_t mid = (lo + hi) / 2;
        TransformTry t = attempt(mid);
        if (t.sse <= max_sse) {
          lo = mid;
          best = t;
          best_q = mid;
        } else {
          hi = mid;
        }
      }
    }
  }
  *q_out = best_q;
  return best;
}

// Offsets are narrowed to int8 and each is estimated at kOffsetBits.
void put_motion(Coded& c, int dx, int dy) {
  c.values.x_offsets.push_back(static_cast<int8_t>(dx));
  c.values.y_offsets.push_back(static_cast<int8_t>(dy));
  c.bits += 2 * kOffsetBits;
}

}  // namespace

// Concatenates each of the nine vectors, keeping per-bundle order so the values of several blocks
// or rows can be joined.
void BundleValues::append(const BundleValues& o) {
  append_to(types, o.types);
  append_to(sub_types, o.sub_types);
  append_to(colours, o.colours);
  append_to(patterns, o.patterns);
  append_to(runs, o.runs);
  append_to(x_offsets, o.x_offsets);
  append_to(y_offsets, o.y_offsets);
  append_to(intra_dc, o.intra_dc);
  append_to(inter_dc, o.inter_dc);
}

// Largest possible sum is 64 * 255 * 255, far inside uint64_t.
uint64_t block_sse(const uint8_t a[64], const uint8_t b[64]) {
  uint64_t s = 0;
  for (int p = 0; p < 64; ++p) {
    const int32_t d = static_cast<int32_t>(a[p]) - b[p];
    s += static_cast<uint64_t>(d * d);
  }
  return s;
}

Coded code_fill(const uint8_t block[64], bool old_colours, const Scorer& score) {
  Coded c;
  c.type = kFill;
  // The mean, rounded, passes through shown_colour so the stored colour is what old streams can
  // show; the cost is one colour.
  const uint8_t colour = shown_colour(clamp_byte(mean_of(block, 64)), old_colours);
  c.values.colours.push_back(colour);
  uint8_t v[64];
  std::fill(v, v + 64, colour);
  std::copy(v, v + 64, c.shown);
  c.sse = score(v);
  c.bits = kColourBits;
  return c;
}

Coded code_pattern(const uint8_t block[64], bool old_colours, const Scorer& score) {
  Coded c;
  c.type = kPattern;
  // Two-level split: a few rounds of moving the threshold between the means.
  double threshold = mean_of(block, 64);
  double lo = threshold, hi = threshold;
  // Three rounds of two-means: split at the threshold, take each side's mean and move the
  // threshold to their midpoint. An empty side keeps the threshold, so a flat block gives lo = hi
  // = its mean.
  for (int round = 0; round < 3; ++round) {
    double s0 = 0, s1 = 0;
    int n0 = 0, n1 = 0;
    for (int p = 0; p < 64; ++p) {
      if (block[p] > threshold) {
        s1 += block[p];
        ++n1;
      } else {
        s0 += block[p];
        ++n0;
      }
    }
    lo = n0 ? s0 / n0 : threshold;
    hi = n1 ? s1 / n1 : threshold;
    threshold = (lo + hi) / 2;
  }
  const uint8_t c0 = shown_colour(clamp_byte(lo), old_colours);
  const uint8_t c1 = shown_colour(clamp_byte(hi), old_colours);
  c.values.colours = {c0, c1};
  uint8_t v[64];
  for (int row = 0; row < 8; ++row) {
    uint8_t bits = 0;
    for (int k = 0; k < 8; ++k) {
      const uint8_t x = block[row * 8 + k];
      // Bit k of the row byte is column k, set when the value is strictly nearer c1; ties go to
      // c0, e.g. c0 40, c1 200 and value 120 gives c0.
      const bool one = std::abs(x - c1) < std::abs(x - c0);
      if (one) bits |= static_cast<uint8_t>(1u << k);
      v[row * 8 + k] = one ? c1 : c0;
    }
    c.values.patterns.push_back(bits);
  }
  std::copy(v, v + 64, c.shown);
  c.sse = score(v);
  c.bits = 2 * kColourBits + 8 * kPatternByteBits;
  return c;
}

Coded code_raw(const uint8_t block[64], bool old_colours, const Scorer& score) {
  Coded c;
  c.type = kRaw;
  uint8_t v[64];
  // Every value sent as its own colour, costing 64 colours.
  for (int p = 0; p < 64; ++p) v[p] = shown_colour(block[p], old_colours);
  c.values.colours.assign(v, v + 64);
  std::copy(v, v + 64, c.shown);
  c.sse = score(v);
  c.bits = 64 * kColourBits;
  return c;
}

Coded code_run(const uint8_t block[64], bool old_colours, uint32_t tolerance, const Scorer& score) {
  constexpr uint32_t kMaxRuns = 32;
  Coded best;
  best.type = kRun;
  // Each of the 16 scans is tried and the cheapest by estimated bits kept; the error is scored
  // only for a scan that becomes the best. If every scan needs more than 32 runs, the result keeps
  // bits 1e30 and sse UINT64_MAX.
  for (uint32_t s = 0; s < 16; ++s) {
    const uint8_t* scan = lumo::gen1::kRunScans[s];
    uint8_t seq[64];
    for (int k = 0; k < 64; ++k) seq[k] = block[scan[k]];
    // Length of the run of near-equal values starting at k, at most `cap`.
    auto flat_run = [&](uint32_t k, uint32_t cap) {
      uint32_t n = 1;
      uint8_t lo = seq[k], hi = seq[k];
      while (n < cap && k + n < 64) {
        const uint8_t x = seq[k + n];
        const uint8_t nlo = std::min(lo, x), nhi = std::max(hi, x);
        // A run stays near-equal while its max minus min is at most 2 * tolerance; tolerance 0
        // accepts only equal values.
        if (static_cast<uint32_t>(nhi - nlo) > 2 * tolerance) break;
        lo = nlo;
        hi = nhi;
        ++n;
      }
      return n;
    };
    Coded c;
    c.type = kRun;
    // The scan number goes inline in 4 bits, which the starting c.bits of 4 counts.
    c.inline_bits.put_bits(s, 4);
    uint8_t v[64];
    uint32_t k = 0;
    bool too_many = false;
    c.bits = 4;
    // Stops with one value left, which gets no run entry; that last value is sent as a bare colour
    // below.
    while (64 - k > 1) {
      const uint32_t left = 64 - k;
      if (c.values.runs.size() >= kMaxRuns) {
        too_many = true;
        break;
      }
      const uint32_t flat = flat_run(k, std::min(16u, left));
      // Flat runs of 3..16 are stored as length minus one, so 0..15, with inline flag 1 and one
      // mean colour.
      if (flat >= 3) {
        const uint8_t colour = shown_colour(clamp_byte(mean_of(seq + k, flat)), old_colours);
        c.values.runs.push_back(static_cast<uint8_t>(flat - 1));
        c.inline_bits.put_bit(true);
        c.values.colours.push_back(colour);
        for (uint32_t i = 0; i < flat; ++i) v[scan[k + i]] = colour;
        k += flat;
        c.bits += kRunBits + 1 + kColourBits;
        continue;
      }
      // Values one by one up to where a flat run starts.
      uint32_t n = 1;
      while (n < std::min(16u, left) && flat_run(k + n, 3) < 3) ++n;
      // The literal run grows while the next position does not begin a flat run of 3, capped at 16
      // and at the values left; stored as n - 1 with flag 0 and n colours.
      c.values.runs.push_back(static_cast<uint8_t>(n - 1));
      c.inline_bits.put_bit(false);
      for (uint32_t i = 0; i < n; ++i) {
        const uint8_t colour = shown_colour(seq[k + i], old_colours);
        c.values.colours.push_back(colour);
        v[scan[k + i]] = colour;
      }
      k += n;
      c.bits += kRunBits + 1 + n * kColourBits;
    }
    if (too_many) continue;
    // k is 63 exactly when the loop stopped with one value uncovered.
    if (k == 63) {
      const uint8_t colour = shown_colour(seq[63], old_colours);
      c.values.colours.push_back(colour);
      v[scan[63]] = colour;
      c.bits += kColourBits;
    }
    if (c.bits >= best.bits) continue;
    std::copy(v, v + 64, c.shown);
    c.sse = score(v);
    best = std::move(c);
  }
  return best;
}

Coded code_intra(const uint8_t block[64], uint64_t max_sse, double deadzone, const Scorer& score) {
  double target[64], transformed[64];
  for (int p = 0; p < 64; ++p) target[p] = block[p];
  // The transform is computed once; each set attempt requantises the same coefficients.
  forward_transform(target, transformed);
  uint32_t q = 0;
  const TransformTry t = search_sets(max_sse, &q, [&](uint32_t set) {
    return try_set(transformed, target, nullptr, lumo::gen1::gen1_intra_dequant(set), deadzone, 0,
                   2047, &score);
  });
  Coded c;
  c.type = kIntra;
  c.values.intra_dc.push_back(t.c[0]);
  // The DC goes to the intra DC bundle, the coefficients and then the 4-bit set number inline.
  write_coefficients(c.inline_bits, t.c);
  c.inline_bits.put_bits(q, 4);
  std::copy(t.values, t.values + 64, c.shown);
  c.sse = t.sse;
  c.bits = t.bits;
  return c;
}

Coded code_motion(const uint8_t target[64], const uint8_t prediction[64], int dx, int dy) {
  Coded c;
  c.type = kMotion;
  // The prediction is shown unchanged, so the only cost is the two offsets, about 7 bits.
  c.sse = block_sse(target, prediction);
  std::copy(prediction, prediction + 64, c.shown);
  c.bits = 0;
  put_motion(c, dx, dy);
  return c;
}

Coded code_residue(const uint8_t target[64], const uint8_t prediction[64], int dx, int dy,
                   uint64_t max_sse) {
  int32_t diff[64];
  for (int p = 0; p < 64; ++p) {
    int32_t d = static_cast<int32_t>(target[p]) - prediction[p];
    // Example: target 10 and prediction 250 give -240, which wraps to 16, and 250 + 16 wraps back
    // to 10.
    d = static_cast<int8_t>(static_cast<uint8_t>(d));  // the sum wraps, so the difference may too
    // -128 is raised to -127 so every magnitude fits 0..127.
    diff[p] = std::max(d, -127);
  }
  Coded best;
  best.type = kResidue;
  // Coarser steps leave the low bit planes empty, which the limit cuts off.
  for (int shift = 4; shift >= 0; --shift) {
    const int32_t step = 1 << shift;
    // Largest multiple of step not above 127, e.g. 112 for step 16.
    const int32_t top = 127 / step * step;
    int8_t d[64];
    uint8_t v[64];
    for (int p = 0; p < 64; ++p) {
      const int32_t a = std::abs(diff[p]);
      // Magnitude rounded to the nearest multiple: step 16 sends 23 to 16 and 24 to 32.
      int32_t m = std::min((a + step / 2) / step * step, top);
      const int32_t q = diff[p] < 0 ? -m : m;
      d[p] = static_cast<int8_t>(q);
      v[p] = static_cast<uint8_t>(prediction[p] + q);
    }
    Coded c;
    c.type = kResidue;
    c.bits = 0;
    if (!write_residue(c.inline_bits, d)) continue;
    c.sse = block_sse(target, v);
    std::copy(v, v + 64, c.shown);
    c.bits = static_cast<double>(c.inline_bits.bit_count());
    put_motion(c, dx, dy);
    const bool meets = c.sse <= max_sse;
    if (meets || c.sse < best.sse) best = std::move(c);
    if (meets) break;
  }
  return best;
}

Coded code_inter(const uint8_t target[64], const uint8_t prediction[64], int dx, int dy,
                 uint64_t max_sse, double deadzone) {
  double want[64], residual[64], transformed[64];
  for (int p = 0; p < 64; ++p) {
    want[p] = target[p];
    // Residual transform: try_set adds the rebuilt residual to prediction and compares with want
    // using plain squared error.
    residual[p] = static_cast<double>(target[p]) - prediction[p];
  }
  forward_transform(residual, transformed);
  uint32_t q = 0;
  const TransformTry t = search_sets(max_sse, &q, [&](uint32_t set) {
    return try_set(transformed, want, prediction, lumo::gen1::gen1_inter_dequant(set), deadzone,
                   -1023, 1023, nullptr);
  });
  Coded c;
  c.type = kInter;
  c.values.inter_dc.push_back(t.c[0]);
  write_coefficients(c.inline_bits, t.c);
  c.inline_bits.put_bits(q, 4);
  std::copy(t.values, t.values + 64, c.shown);
  c.sse = t.sse;
  c.bits = t.bits;
  put_motion(c, dx, dy);
  return c;
}

}  // namespace lumo::enc::gen1
