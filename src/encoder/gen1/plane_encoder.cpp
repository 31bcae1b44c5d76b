/*
 * Picks a coding for each 8x8 block of one plane, collects the resulting bundle values and inline
 * bits per block row, and hands them to write_plane. run goes through 16x16 areas in raster order.
 * For each area it finds the best candidate of every block: skip, motion, residue or inter coding
 * against the previous picture, or intra forms. When the whole area lies inside the plane, it also
 * tries a half-resolution scaled coding. Emitting a choice writes what the decoder will show into
 * `expected` and keeps the block's motion vector, which later blocks' searches start from.
 */
#include "encoder/gen1/plane_encoder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "encoder/gen1/bundle_writer.h"

namespace lumo::enc::gen1 {
namespace {

// Motion offsets are limited to -15..15 in each direction.
constexpr int kMaxOffset = 15;
constexpr double kDeadzone = 0.2;

struct Vector {
  int dx = 0, dy = 0;
};

// The cheapest candidate within the error bound; without one, the most
// faithful.
Coded pick(std::vector<Coded>& candidates, uint64_t max_sse) {
  size_t best = 0;
  bool best_meets = false;
  for (size_t k = 0; k < candidates.size(); ++k) {
    const Coded& c = candidates[k];
    const bool meets = c.sse <= max_sse;
    const Coded& b = candidates[best];
    bool better;
    if (meets != best_meets) {
      better = meets;
    } else if (meets) {
      better = c.bits < b.bits;
    } else {
      better = c.sse < b.sse || (c.sse == b.sse && c.bits < b.bits);
    }
    if (k == 0 || better) {
      best = k;
      best_meets = meets;
    }
  }
  return std::move(candidates[best]);
}

class PlaneEncoder {
 public:
  // The per-block bound is a sum of squares over 64 pixels: a max_mse of 5 gives max_sse_ 320 and
  // tolerance_ floor(sqrt(5)) = 2; a negative max_mse counts as 0.
  PlaneEncoder(const PlaneInput& in, PlaneStats* stats)
      : in_(in),
        stats_(stats),
        cols_(in.width / 8),
        rows_(in.height / 8),
        max_sse_(static_cast<uint64_t>(std::max(0.0, in.max_mse) * 64.0)),
        tolerance_(static_cast<uint32_t>(std::sqrt(std::max(0.0, in.max_mse)))),
        vectors_(static_cast<size_t>(cols_) * rows_),
        row_values_(rows_),
        row_bits_(rows_) {}

  std::vector<uint8_t> run() {
    for (uint32_t y = 0; y < in_.height; y += 16) {
      const bool two_rows = y + 16 <= in_.height;
      for (uint32_t x = 0; x < in_.width; x += 16) {
        const bool two_cols = x + 16 <= in_.width;
        Coded blocks[4];
        double bits = 0;
        for (uint32_t k = 0; k < 4; ++k) {
          const uint32_t bx = x + 8 * (k & 1), by = y + 8 * (k >> 1);
          if (bx >= in_.width || by >= in_.height) continue;
          // Every block is coded here even if the area wins; these calls also store each block's
          // vector.
          blocks[k] = best_block(bx, by);
          bits += blocks[k].bits;
        }
        if (two_rows && two_cols) {
          Coded area = best_area(x, y);
          // Four times the block bound, because the area covers four blocks' pixels; on equal bits
          // the area wins.
          if (area.sse <= 4 * max_sse_ && area.bits <= bits) {
            emit_area(x, y, std::move(area));
            continue;
          }
        }
        for (uint32_t k = 0; k < 4; ++k) {
          const uint32_t bx = x + 8 * (k & 1), by = y + 8 * (k >> 1);
          if (bx >= in_.width || by >= in_.height) continue;
          emit_block(bx, by, std::move(blocks[k]));
        }
      }
    }
    return write_plane(in_.width, row_values_, row_bits_, in_.old_colours);
  }

 private:
  const uint8_t* target_at(uint32_t x, uint32_t y) const {
    return in_.target + static_cast<size_t>(y) * in_.target_pitch + x;
  }
  const uint8_t* previous_at(uint32_t x, uint32_t y) const {
    return in_.previous + static_cast<size_t>(y) * in_.previous_pitch + x;
  }
  void load(const uint8_t* p, uint32_t pitch, uint8_t out[64]) const {
    for (int r = 0; r < 8; ++r) std::copy(p + r * pitch, p + r * pitch + 8, out + r * 8);
  }

  // The reference block must lie wholly inside the previous plane.
  bool valid(uint32_t x, uint32_t y, int dx, int dy) const {
    const int64_t px = static_cast<int64_t>(x) + dx, py = static_cast<int64_t>(y) + dy;
    return std::abs(dx) <= kMaxOffset && std::abs(dy) <= kMaxOffset && px >= 0 && py >= 0 &&
           px + 8 <= in_.width && py + 8 <= in_.height;
  }

  uint32_t sad(const uint8_t t[64], uint32_t x, uint32_t y, int dx, int dy) const {
    const uint8_t* p = previous_at(static_cast<uint32_t>(static_cast<int64_t>(x) + dx),
                                   static_cast<uint32_t>(static_cast<int64_t>(y) + dy));
    uint32_t s = 0;
    for (int r = 0; r < 8; ++r) {
      for (int c = 0; c < 8; ++c)
        s += static_cast<uint32_t>(std::abs(t[r * 8 + c] - p[r * in_.previous_pitch + c]));
    }
    return s;
  }

  // Start at no motion and the neighbours' vectors, then narrow steps.
  Vector search(const uint8_t t[64], uint32_t x, uint32_t y) const {
    Vector best;
    uint32_t best_sad = sad(t, x, y, 0, 0);
    auto consider = [&](int dx, int dy) {
      if ((dx == best.dx && dy == best.dy) || !valid(x, y, dx, dy)) return false;
      const uint32_t s = sad(t, x, y, dx, dy);
      if (s >= best_sad) return false;
      best_sad = s;
      best = {dx, dy};
      return true;
    };
    const uint32_t bx = x / 8, by = y / 8;
    if (bx > 0) consider(vectors_[by * cols_ + bx - 1].dx, vectors_[by * cols_ + bx - 1].dy);
    if (by > 0) consider(vectors_[(by - 1) * cols_ + bx].dx, vectors_[(by - 1) * cols_ + bx].dy);
    // Steps 8, 4, 2 and 1, with up to 4 rounds of the 8 neighbours around the current best per
    // step, ending a step early when a round brings no gain.
    for (int step = 8; step >= 1; step /= 2) {
      for (int rounds = 0; rounds < 4; ++rounds) {
        const Vector c = best;
        bool moved = false;
        for (int oy = -1; oy <= 1; ++oy) {
          for (int ox = -1; ox <= 1; ++ox) {
            if (ox || oy) moved |= consider(c.dx + ox * step, c.dy + oy * step);
          }
        }
        if (!moved) break;
      }
    }
    return best;
  }

  void intra_candidates(const uint8_t block[64], uint64_t max_sse, const Scorer& score,
                        std::vector<Coded>& out) const {
    out.push_back(code_fill(block, in_.old_colours, score));
    out.push_back(code_pattern(block, in_.old_colours, score));
    Coded run = code_run(block, in_.old_colours, tolerance_, score);
    // A run coding whose error comes back as UINT64_MAX is not offered.
    if (run.sse != UINT64_MAX) out.push_back(std::move(run));
    out.push_back(code_intra(block, max_sse, kDeadzone, score));
    out.push_back(code_raw(block, in_.old_colours, score));
  }

  Coded best_block(uint32_t x, uint32_t y) {
    uint8_t t[64];
    load(target_at(x, y), in_.target_pitch, t);
    const Scorer score = [&t](const uint8_t v[64]) { return block_sse(t, v); };
    std::vector<Coded> c;
    if (in_.previous) {
      uint8_t still[64];
      load(previous_at(x, y), in_.previous_pitch, still);
      Coded skip;
      skip.type = kSkip;
      // Skip costs no bits and shows the previous block unchanged.
      skip.sse = block_sse(t, still);
      skip.bits = 0;
      std::copy(still, still + 64, skip.shown);
      c.push_back(std::move(skip));
      const Vector v = search(t, x, y);
      vectors_[(y / 8) * cols_ + x / 8] = v;
      uint8_t moved[64];
      load(previous_at(static_cast<uint32_t>(static_cast<int64_t>(x) + v.dx),
                       static_cast<uint32_t>(static_cast<int64_t>(y) + v.dy)),
           in_.previous_pitch, moved);
      if (v.dx || v.dy) c.push_back(code_motion(t, moved, v.dx, v.dy));
      // The last candidate is the motion coding or, with a zero vector, the skip; residue and
      // inter codings are tried only when it misses the bound.
      if (c.back().sse > max_sse_) {
        Coded residue = code_residue(t, moved, v.dx, v.dy, max_sse_);
        if (residue.sse != UINT64_MAX) c.push_back(std::move(residue));
        c.push_back(code_inter(t, moved, v.dx, v.dy, max_sse_, kDeadzone));
      }
    }
    // Intra forms are left out only when the zero-motion skip alone meets the bound; key frames
    // always use them.
    if (c.empty() || c.back().sse > max_sse_ || c.back().type != kSkip)
      intra_candidates(t, max_sse_, score, c);
    for (Coded& k : c) k.bits += kTypeBits;
    return pick(c, max_sse_);
  }

  // A 16x16 area at half resolution: its 2x2 means, judged by the doubled
  // picture against the full one.
  Coded best_area(uint32_t x, uint32_t y) {
    uint8_t half[64];
    for (int r = 0; r < 8; ++r) {
      for (int c = 0; c < 8; ++c) {
        const uint8_t* p = target_at(x + 2 * c, y + 2 * r);
        // Rounded mean of each 2x2 group: 10, 11, 12 and 13 give (46 + 2) / 4 = 12.
        half[r * 8 + c] = static_cast<uint8_t>(
            (p[0] + p[1] + p[in_.target_pitch] + p[in_.target_pitch + 1] + 2) / 4);
      }
    }
    // Each full-resolution pixel is compared with the half pixel that covers it, so the error
    // spans all 256 pixels.
    const Scorer score = [this, x, y](const uint8_t v[64]) {
      uint64_t s = 0;
      for (uint32_t r = 0; r < 16; ++r) {
        const uint8_t* p = target_at(x, y + r);
        for (uint32_t c = 0; c < 16; ++c) {
          const int32_t d = static_cast<int32_t>(p[c]) - v[(r / 2) * 8 + c / 2];
          s += static_cast<uint64_t>(d * d);
        }
      }
      return s;
    };
    std::vector<Coded> c;
    intra_candidates(half, 4 * max_sse_, score, c);
    Coded best = pick(c, 4 * max_sse_);
    // The chosen intra form becomes the sub-type, and the block type becomes kScaled.
    best.sub_type = static_cast<int8_t>(best.type);
    best.type = kScaled;
    best.bits += 2 * kTypeBits + kTypeBits;  // the type in both block rows, and the sub-type
    return best;
  }

  void emit_block(uint32_t x, uint32_t y, Coded c) {
    const uint32_t row = y / 8;
    // expected uses the plane width as its pitch, as add_frame sets it up.
    if (in_.expected) {
      for (uint32_t r = 0; r < 8; ++r) {
        std::copy(c.shown + r * 8, c.shown + r * 8 + 8,
                  in_.expected + static_cast<size_t>(y + r) * in_.width + x);
      }
    }
    ++stats_->types[c.type];
    // Blocks join their block row in the order emitted, so each row list follows the blocks left
    // to right.
    BundleValues& v = row_values_[row];
    v.types.push_back(c.type);
    v.append(c.values);
    row_bits_[row].append(c.inline_bits);
  }

  void emit_area(uint32_t x, uint32_t y, Coded c) {
    if (in_.expected) {
      for (uint32_t r = 0; r < 16; ++r) {
        uint8_t* d = in_.expected + static_cast<size_t>(y + r) * in_.width + x;
        for (uint32_t k = 0; k < 16; ++k) d[k] = c.shown[(r / 2) * 8 + k / 2];
      }
    }
    ++stats_->types[kScaled];
    ++stats_->sub_types[static_cast<uint32_t>(c.sub_type)];
    // All values and bits go into the upper block row; the lower row gets only a kScaled type
    // entry.
    BundleValues& v = row_values_[y / 8];
    v.types.push_back(kScaled);
    v.sub_types.push_back(static_cast<uint8_t>(c.sub_type));
    v.append(c.values);
    row_bits_[y / 8].append(c.inline_bits);
    row_values_[y / 8 + 1].types.push_back(kScaled);
    // The four blocks' vectors are cleared, so searches below and to the right start from no
    // motion there.
    for (uint32_t k = 0; k < 4; ++k) vectors_[(y / 8 + k / 2) * cols_ + x / 8 + k % 2] = {};
  }

  // Held by reference: the input must outlive the encoder.
  const PlaneInput& in_;
  PlaneStats* stats_;
  uint32_t cols_, rows_;
  uint64_t max_sse_;
  uint32_t tolerance_;
  std::vector<Vector> vectors_;
  std::vector<BundleValues> row_values_;
  std::vector<BitWriter> row_bits_;
};

}  // namespace

// With no stats given, counts go to a local object and are dropped.
std::vector<uint8_t> encode_plane(const PlaneInput& in, PlaneStats* stats) {
  PlaneStats local;
  PlaneEncoder e(in, stats ? stats : &local);
  return e.run();
}

}  // namespace lumo::enc::gen1
