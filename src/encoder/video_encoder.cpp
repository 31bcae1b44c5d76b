/*
 * Codes each picture as a frame record of slices of 32 x 32 macroblocks, in either the integer or
 * the floating coding mode. Each macroblock chooses among intra, skip, motion-only and
 * motion-plus-residual candidates by distortion plus lambda times bits. Every candidate records
 * its bits against a copy of the row state. The winner is replayed into the slice's writer, and
 * its vectors, quantizers, reconstruction and DC context are kept for later neighbours. The
 * finished record is decoded by the FrameDecoder at several smoothing thresholds; the best decode
 * is committed and becomes the reference that the next frame's motion search predicts from.
 */
#include "encoder/video_encoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "encoder/bit_writer.h"
#include "encoder/code_writers.h"
#include "encoder/float_mode.h"
#include "encoder/recon.h"
#include "encoder/video_tables.h"

namespace lumo::enc {

namespace {

// Macroblock types, as passed to put_type and counted by commit.
enum : uint32_t { kIntra = 0, kSkip = 1, kMotion = 2, kResidual = 3 };

// Frame flag bits: integer mode, edge arrays present, and parity clamping, which is always set.
// The low byte carries the smoothing threshold, which encode rewrites in byte 0 of the record.
constexpr uint32_t kFlagInteger = 0x2000;
constexpr uint32_t kFlagEdgeArrays = 0x10000;
constexpr uint32_t kFlagParityClamp = 0x20000;

// Row-major samples with pitch equal to width; at() does no bounds check.
struct Plane {
  std::vector<uint8_t> px;
  uint32_t w = 0, h = 0;
  void allocate(uint32_t width, uint32_t height) {
    w = width;
    h = height;
    px.assign(static_cast<size_t>(w) * h, 0);
  }
  uint8_t* at(uint32_t x, uint32_t y) { return px.data() + static_cast<size_t>(y) * w + x; }
  const uint8_t* at(uint32_t x, uint32_t y) const { return px.data() + static_cast<size_t>(y) * w + x; }
};

// Planes 0 and 3 (luma and alpha) are full resolution, with 16 blocks in a 32-pixel macroblock.
// Planes 1 and 2 are half resolution, with 4 blocks in 16 pixels.
bool luma_like(int p) { return p == 0 || p == 3; }
int blocks_of(int p) { return luma_like(p) ? 16 : 4; }
int grid_of(int p) { return luma_like(p) ? 4 : 2; }
int mb_size(int p) { return luma_like(p) ? 32 : 16; }
// Block k's place in the macroblock's block grid: luma quarter by quarter.
void block_xy(int p, int k, int* x, int* y) {
  if (luma_like(p)) {
    // For example, luma k = 5 is quarter 1, index 1, giving x 3, y 0. Blocks 0-3 fill the top-left
    // 2 x 2 before blocks 4-7 fill the top-right one.
    const int q = k >> 2, i = k & 3;
    *x = 2 * (q & 1) + (i & 1);
    *y = 2 * (q >> 1) + (i >> 1);
  } else {
    *x = k & 1;
    *y = k >> 1;
  }
}

// For example, median3(1, 5, 3) = max(1, min(5, 3)) = 3.
int32_t median3(int32_t a, int32_t b, int32_t c) { return std::max(std::min(a, b), std::min(std::max(a, b), c)); }

// Coding state that lives for one macroblock row. encode_frame builds a fresh one per row, each
// candidate works on a copy, and commit keeps the winner's. types is the state put_mb_type works
// on. pattern holds each plane's last coded pattern, and float_q holds its last floating
// quantizer.
struct RowState {
  uint8_t types[4] = {kMotion, kResidual, kSkip, kIntra};
  uint32_t pattern[8] = {};  // intra Y, U, V, A, then inter Y, U, V, A
  uint8_t float_q[8] = {8, 8, 8, 8, 8, 8, 8, 8};  // floating mode: the same order
};

// Neighbour DC values outside the macroblock for intra prediction.
struct DcContext {
  bool has_left = false, has_top = false;
  int32_t left[4] = {}, top[4] = {}, corner = 0;
};

// Gradient prediction l + t - d, clamped to the range of the three; for example, l 100, t 120, d
// 90 gives 130, clamped to 120. Neighbours outside the macroblock come from ctx, so with a null
// ctx only blocks inside are used. With no neighbour at all, intra DCs predict 1024 and residual
// DCs 0. dc must already hold the left and upper blocks, which the block order guarantees.
int32_t predict_dc(const int32_t* dc, int g, int x, int y, const DcContext* ctx, bool intra) {
  auto value = [&](int bx, int by) -> int32_t {
    if (bx >= 0 && by >= 0) return dc[by * g + bx];
    if (bx < 0 && by < 0) return ctx->corner;
    if (bx < 0) return ctx->left[by];
    return ctx->top[bx];
  };
  const bool has_l = x > 0 || (ctx && ctx->has_left);
  const bool has_t = y > 0 || (ctx && ctx->has_top);
  if (has_l && has_t) {
    const int32_t l = value(x - 1, y), t = value(x, y - 1), d = value(x - 1, y - 1);
    return std::clamp(l + t - d, std::min({l, t, d}), std::max({l, t, d}));
  }
  if (has_l) return value(x - 1, y);
  if (has_t) return value(x, y - 1);
  return intra ? 1024 : 0;
}

// One coded block: levels by scan position, DC, and the decoder's view.
struct BlockCode {
  int16_t level[64] = {};  // by scan position; [0] unused
  int32_t dc = 0;
  uint32_t count = 0;  // AC coefficients coded
  // Scan position of the last non-zero level.
  uint32_t last = 0;
};

template <class Sink>
void write_ac_block(Sink& s, const int16_t* lev, int table) {
  int last = 63;
  while (last > 0 && lev[last] == 0) --last;
  int pos = 1;
  auto put_level = [&](int16_t v) {
    put_ac_magnitude(s, static_cast<uint32_t>(std::abs(v)));
    s.put_bit(v < 0 ? 1u : 0u);
  };
  while (pos <= last) {
    int p = pos;
    while (lev[p] == 0) ++p;
    const int run = p - pos;
    bool seven = run == 0 && p + 6 <= 63;
    for (int k = 0; seven && k < 7; ++k) seven = lev[p + k] != 0;
    if (seven) {
      put_code(s, kRunCodes[table][13]);
      for (int k = 0; k < 7; ++k) put_level(lev[p + k]);
      pos = p + 7;
      continue;
    }
    if (run <= 10) {
      put_code(s, kRunCodes[table][run]);
    } else {
      put_code(s, kRunCodes[table][11]);
      s.put_bits(static_cast<uint32_t>(run), 6);
    }
    put_level(lev[p]);
    pos = p + 1;
  }
  if (pos <= 63) put_code(s, kRunCodes[table][12]);
}

template <class Sink>
void write_luma_pattern(Sink& s, uint32_t* state, uint32_t low, bool first_table) {
  // The previous pattern picks the base: 0 when fewer than 8 of its 16 blocks were coded,
  // otherwise all ones. One bit says the new pattern equals the base. Otherwise the XOR is sent
  // raw in 16 bits when the previous pattern was mixed (e over 3), or nibble by nibble. For
  // example, previous 0x0003 and new 0x0012 cost 1 + 5 + 5 + 1 + 1 bits plus the table bit: 14.
  const uint32_t n = static_cast<uint32_t>(__builtin_popcount(*state & 0xFFFF));
  const uint32_t base = n < 8 ? 0 : 0xFFFF, e = n < 8 ? n : 16 - n;
  const uint32_t v = base ^ low;
  if (v == 0) {
    s.put_bit(1);
  } else {
    s.put_bit(0);
    if (e > 3) {
      s.put_bits(v, 16);
    } else {
      for (int i = 0; i < 4; ++i) {
        const uint32_t nib = (v >> (4 * i)) & 15;
        if (nib == 0) {
          s.put_bit(1);
        } else {
          s.put_bit(0);
          s.put_bits(nib, 4);
        }
      }
    }
  }
  s.put_bit(first_table ? 1u : 0u);
  *state = first_table ? (low | low << 16) : low;
}

// Returns the table the decoder will use.
template <class Sink>
bool write_chroma_pattern(Sink& s, uint32_t* state, uint32_t low, bool first_table) {
  // A previous pattern with 2 or more of its 4 blocks makes the base all four. Bits 16-19 remember
  // whether the last explicit code chose table 0. One bit suffices when the pattern equals the
  // base and either nothing is coded or the wanted table matches the remembered one; the decoder
  // then keeps the remembered table. Otherwise the code is a 0, 4 pattern bits and the table bit.
  const uint32_t prev = *state;
  const uint32_t base = __builtin_popcount(prev & 15) >= 2 ? 15u : 0u;
  const bool inherited = (prev & 0xF0000) != 0;
  if (low == base && (low == 0 || inherited == first_table)) {
    s.put_bit(1);
    *state = base | (prev & 0xF0000);
    return inherited;
  }
  s.put_bit(0);
  s.put_bits(low, 4);
  s.put_bit(first_table ? 1u : 0u);
  *state = first_table ? (low | low << 16) : low;
  return first_table;
}

// Counts bits without writing, so the plane coders can pick the cheaper table by running this for
// both.
uint64_t ac_bits(const BlockCode* b, int n, int table) {
  BitCounter c;
  for (int k = 0; k < n; ++k)
    if (b[k].count) write_ac_block(c, b[k].level, table);
  return c.bit_count();
}

}  // namespace

// Version 'f' splits at ((height + 32) / 2) rounded down to 32, with a second slice ending at the
// real height; for example, height 100 gives 64 and 100. Other versions work on h32. Below 128
// rows there is one slice. 'g' splits into two halves. Otherwise the low flag bits give 2, 3, 4 or
// 8 slices, each ending at an even share of the rest rounded down to 32. For example, h32 480 with
// three slices gives 160, 320 and 480.
std::vector<uint32_t> slice_end_rows(char version, uint32_t video_flags, uint32_t height) {
  const uint32_t h32 = (height + 31) & ~31u;
  std::vector<uint32_t> ends;
  if (version == 'f') {
    ends.push_back(((height + 32) / 2) & ~31u);
    if (height != ends[0]) ends.push_back(height);
    return ends;
  }
  if (h32 < 128) return {h32};
  if (version == 'g') return {(h32 / 2) & ~31u, h32};
  const uint32_t counts[4] = {2, 3, 4, 8};
  const uint32_t s = counts[video_flags & 3];
  uint32_t start = ((h32 + 32 * s - 1) / s) & ~31u;
  ends.push_back(start);
  for (uint32_t k = s - 1; k >= 2; --k) {
    start += ((h32 + 32 * k - start - 1) / k) & ~31u;
    ends.push_back(start);
  }
  ends.push_back(h32);
  return ends;
}

struct VideoEncoder::Impl {
  VideoSettings cfg;
  FrameDecoder* decoder;
  // dw and dh32 round the picture up to 32, and dh16 rounds it up to 16. dh16 is the height of the
  // reference planes and of the rows taken from the decoder. mbw and mbh count 32-pixel
  // macroblocks.
  uint32_t dw, dh16, dh32, mbw, mbh;
  int planes;
  bool fm = false;  // floating coding mode
  // Base quantizer. In integer mode it runs from 0 at quality 100 to 36 at quality 1. In floating
  // mode it is the index chosen into the floating tables.
  int q;
  // lambda weighs bits against squared error; lambda_sad weighs vector bits against SAD in motion
  // search.
  double lambda, lambda_sad;
  std::vector<uint32_t> slice_ends;
  // src is the padded input and rec is the encoder's own reconstruction, which block_sum reads.
  // ref is the decoder's output for the previous frame, which every prediction reads.
  Plane src[4], ref[4], rec[4];
  bool have_ref = false;
  uint32_t since_key = 0;
  // Smoothing threshold of the last frame, written into the flags and used when encode starts its
  // threshold search.
  uint32_t threshold = 4;
  // Eight values per macroblock: quarter vectors TL, TR, BL, BR as (x, y) in half luma pixels.
  // prev_mv holds the previous frame's copy.
  std::vector<int32_t> mv, prev_mv;
  // Committed (intra, inter) quantizer pair per macroblock, default 16. These pairs seed the
  // quantizer prediction of the row below.
  std::vector<uint8_t> qpair;
  std::vector<int32_t> ctx[4];  // per plane, (mbw * g) x (mbh * g): DC or block sum
  // Set by encode before each frame; commit counts macroblock types through it.
  FrameStats* stats = nullptr;

  // ---- Macroblock context ----
  struct Mb {
    uint32_t c, r;         // macroblock column and row
    uint32_t x, y;         // luma pixel position
    // first_row means the slice's first row and first_col the picture's first column. Neighbours
    // across either are not used for prediction.
    bool first_row, first_col, key;
    const uint8_t* q_pred;  // predicted (intra, inter) pair
  };

  // One trial coding of a macroblock: bits recorded for replay, its own copy of the row state,
  // quantizers, vectors, distortion, reconstruction and intra DCs. It holds about 4 KiB of pixels,
  // so code_macroblock keeps two and swaps them.
  struct Candidate {
    uint32_t type = kIntra;
    BitRecorder bits;
    RowState state;
    uint8_t qp[2] = {};
    int32_t mv[8] = {};
    double dist = 0;
    uint8_t px[4][1024];  // reconstruction per plane, pitch mb_size
    int32_t dc[4][16] = {};
  };

  Impl(const VideoSettings& settings, FrameDecoder* d) : cfg(settings), decoder(d) {
    dw = (cfg.width + 31) & ~31u;
    dh16 = (cfg.height + 15) & ~15u;
    dh32 = (cfg.height + 31) & ~31u;
    mbw = dw / 32;
    mbh = dh32 / 32;
    planes = cfg.alpha ? 4 : 3;
    const int quality = std::clamp(cfg.quality, 1, 100);
    // For example, quality 50 gives q = round(50 * 0.36) = 18, step 2^4.5 ≈ 22.6, lambda ≈ 76.8
    // and lambda_sad ≈ 11.3.
    q = static_cast<int>(std::lround((100 - quality) * 0.36));
    double step = std::pow(2.0, q / 4.0);
    fm = cfg.float_mode;
    if (fm) {
      // The floating quantizer whose coefficient step is nearest.
      int best = 0;
      // Compares the absolute log of the ratio, so a step twice too large counts the same as one
      // half too small.
      for (int k = 1; k <= kFloatMaxQuant; ++k)
        if (std::fabs(std::log(1.6 * kFloatAcMultiplier[k] / step)) < std::fabs(std::log(1.6 * kFloatAcMultiplier[best] / step)))
          best = k;
      q = best;
      step = 1.6 * kFloatAcMultiplier[q];
    }
    lambda = 0.15 * step * step;
    lambda_sad = 0.5 * step;
    slice_ends = slice_end_rows(cfg.version, cfg.slices_code, cfg.height);
    // All four planes are allocated even without alpha; ref holds only dh16 rows.
    for (int p = 0; p < 4; ++p) {
      const uint32_t div = luma_like(p) ? 1 : 2;
      src[p].allocate(dw / div, dh32 / div);
      rec[p].allocate(dw / div, dh32 / div);
      ref[p].allocate(dw / div, dh16 / div);
      ctx[p].assign(static_cast<size_t>(mbw) * grid_of(p) * mbh * grid_of(p), 0);
    }
    mv.assign(static_cast<size_t>(mbw) * mbh * 8, 0);
    prev_mv = mv;
    qpair.assign(static_cast<size_t>(mbw) * mbh * 2, 16);
  }

  // Repeats edge samples into the padding up to dw by dh32. Each picture plane must hold
  // ceil(width / div) by ceil(height / div) bytes. Only the first `planes` planes are filled.
  void load_source(const Picture& pic) {
    const std::vector<uint8_t>* from[4] = {&pic.y, &pic.u, &pic.v, &pic.a};
    for (int p = 0; p < planes; ++p) {
      const uint32_t div = luma_like(p) ? 1 : 2;
      const uint32_t sw = (pic.width + div - 1) / div, sh = (pic.height + div - 1) / div;
      Plane& d = src[p];
      const std::vector<uint8_t>& v = *from[p];
      for (uint32_t y = 0; y < d.h; ++y) {
        const uint8_t* row = v.data() + static_cast<size_t>(std::min(y, sh - 1)) * sw;
        uint8_t* out = d.at(0, y);
        for (uint32_t x = 0; x < d.w; ++x) out[x] = row[std::min(x, sw - 1)];
      }
    }
  }

  // ---- Predictions ----

  void quarter_position(const Mb& m, const int32_t* v, int k, int32_t* x, int32_t* y) const {
    *x = clamp_position(static_cast<int32_t>(2 * m.x + 32 * (k & 1)) + v[2 * k], static_cast<int32_t>(2 * dw));
    *y = clamp_position(static_cast<int32_t>(2 * m.y + 32 * (k >> 1)) + v[2 * k + 1], static_cast<int32_t>(2 * dh16));
  }

  // Each quarter's position is its half-pixel corner plus its vector, clamped by clamp_position
  // against twice the luma size. For luma, x >> 1 is the whole pixel and x & 1 the half. For
  // chroma at half resolution, the same number is in quarter chroma pixels, so x >> 2 and x & 3.
  // out has pitch 32 for luma and 16 for chroma.
  void predict_plane(const Mb& m, const int32_t* v, int p, uint8_t* out) const {
    const Plane& r = ref[p];
    const int n = mb_size(p);
    for (int k = 0; k < 4; ++k) {
      int32_t x, y;
      quarter_position(m, v, k, &x, &y);
      if (luma_like(p)) {
        uint8_t tmp[256];
        predict_16x16(r.at(static_cast<uint32_t>(x >> 1), static_cast<uint32_t>(y >> 1)), static_cast<int32_t>(r.w),
                      static_cast<uint32_t>(x & 1), static_cast<uint32_t>(y & 1), tmp);
        for (int yy = 0; yy < 16; ++yy)
          std::memcpy(out + (16 * (k >> 1) + yy) * n + 16 * (k & 1), tmp + 16 * yy, 16);
      } else {
        predict_8x8(r.at(static_cast<uint32_t>(x >> 2), static_cast<uint32_t>(y >> 2)), static_cast<int32_t>(r.w),
                    static_cast<uint32_t>(x & 3), static_cast<uint32_t>(y & 3), out + 8 * (k >> 1) * n + 8 * (k & 1), n);
      }
    }
  }

  // Rows of the macroblock that reach the picture (the rest are never shown).
  uint32_t visible_rows(const Mb& m, int p) const {
    // For example, dh16 = 48 and m.y = 32 give 16 luma rows and 8 chroma rows.
    const uint32_t rows = std::min<uint32_t>(32, dh16 - m.y);
    return luma_like(p) ? rows : rows / 2;
  }

  // Sums over the full macroblock width, padding columns included, but only over visible rows.
  double ssd(const Mb& m, int p, const uint8_t* px) const {
    const int n = mb_size(p);
    const uint32_t div = luma_like(p) ? 1 : 2;
    const uint32_t rows = visible_rows(m, p);
    double sum = 0;
    for (uint32_t y = 0; y < rows; ++y) {
      const uint8_t* sr = src[p].at(m.x / div, m.y / div + y);
      for (int x = 0; x < n; ++x) {
        const int d = sr[x] - px[y * n + x];
        sum += d * d;
      }
    }
    return sum;
  }

  // ---- Motion search ----

  uint32_t sad_full(const Mb& m, int32_t px, int32_t py, uint32_t rows) const {
    // Whole-pixel SAD of the 32-wide luma block at (px, py) in ref. search keeps px and py in
    // range, so nothing is clamped here.
    uint32_t sum = 0;
    for (uint32_t y = 0; y < rows; ++y) {
      const uint8_t* a = src[0].at(m.x, m.y + y);
      const uint8_t* b = ref[0].at(static_cast<uint32_t>(px), static_cast<uint32_t>(py) + y);
      for (int x = 0; x < 32; ++x) sum += static_cast<uint32_t>(std::abs(a[x] - b[x]));
    }
    return sum;
  }

  // Same measure taken through the decoder's clamped six-tap prediction, used for the half-pixel
  // candidates.
  uint32_t sad_exact(const Mb& m, const int32_t* v) const {
    uint8_t pred[1024];
    predict_plane(m, v, 0, pred);
    const uint32_t rows = visible_rows(m, 0);
    uint32_t sum = 0;
    for (uint32_t y = 0; y < rows; ++y) {
      const uint8_t* a = src[0].at(m.x, m.y + y);
      for (int x = 0; x < 32; ++x) sum += static_cast<uint32_t>(std::abs(a[x] - pred[32 * y + x]));
    }
    return sum;
  }

  // Cost is SAD plus lambda_sad times the bits of the vector delta in half pixels. The start
  // points are zero, the predictor, the previous frame's co-located TL vector, and the left
  // neighbour's TR and the upper neighbour's BL, all halved with truncation toward zero. Steps 16
  // down to 1 then each re-centre up to three times on the best of eight neighbours. The result is
  // in half pixels.
  void search(const Mb& m, const int32_t pred[2], int32_t out[2]) const {
    const uint32_t rows = visible_rows(m, 0);
    const int32_t max_x = static_cast<int32_t>(dw) - 32, max_y = static_cast<int32_t>(dh16 - rows);
    auto cost_full = [&](int32_t dx, int32_t dy) -> double {
      const int32_t px = static_cast<int32_t>(m.x) + dx, py = static_cast<int32_t>(m.y) + dy;
      // Out-of-range positions cost 1e30 so they never win, which keeps sad_full inside ref.
      if (px < 0 || py < 0 || px > max_x || py > max_y) return 1e30;
      return sad_full(m, px, py, rows) +
             lambda_sad * (signed_golomb_bits(2 * dx - pred[0]) + signed_golomb_bits(2 * dy - pred[1]));
    };
    int32_t bx = 0, by = 0;
    double best = cost_full(0, 0);
    auto consider = [&](int32_t dx, int32_t dy) {
      const double c = cost_full(dx, dy);
      if (c < best) {
        best = c;
        bx = dx;
        by = dy;
      }
    };
    consider(pred[0] / 2, pred[1] / 2);
    const size_t at = (static_cast<size_t>(m.r) * mbw + m.c) * 8;
    consider(prev_mv[at] / 2, prev_mv[at + 1] / 2);
    if (m.c > 0) consider(mv[at - 8 + 2] / 2, mv[at - 8 + 3] / 2);
    if (m.r > 0) consider(mv[at - 8 * mbw + 4] / 2, mv[at - 8 * mbw + 5] / 2);
    for (int32_t step : {16, 8, 4, 2, 1}) {
      for (int iter = 0; iter < 3; ++iter) {
        const int32_t cx = bx, cy = by;
        for (int32_t dy = -step; dy <= step; dy += step)
          for (int32_t dx = -step; dx <= step; dx += step)
            if (dx || dy) consider(cx + dx, cy + dy);
        // Moves on to the next step once the centre stays best.
        if (cx == bx && cy == by) break;
      }
    }
    // Half-pixel refinement with the decoder's six-tap filter.
    int32_t v[8];
    auto exact = [&](int32_t hx, int32_t hy) -> double {
      for (int k = 0; k < 4; ++k) {
        v[2 * k] = hx;
        v[2 * k + 1] = hy;
      }
      return sad_exact(m, v) + lambda_sad * (signed_golomb_bits(hx - pred[0]) + signed_golomb_bits(hy - pred[1]));
    };
    int32_t hx = 2 * bx, hy = 2 * by;
    double hbest = exact(hx, hy);
    const int32_t cx = hx, cy = hy;
    // A picture of one macroblock half has no room for the vertical filter.
    const int32_t ry = dh16 >= 32 ? 1 : 0;
    for (int32_t dy = -ry; dy <= ry; ++dy)
      for (int32_t dx = -1; dx <= 1; ++dx) {
        if (!dx && !dy) continue;
        const double c = exact(cx + dx, cy + dy);
        if (c < hbest) {
          hbest = c;
          hx = cx + dx;
          hy = cy + dy;
        }
      }
    out[0] = hx;
    out[1] = hy;
  }

  // Quarter vectors refined around the macroblock's vector; false when no
  // quarter moved.
  bool refine_quarters(const Mb& m, const int32_t v[2], int32_t out[8]) const {
    // Each quarter starts from the macroblock vector and tries its eight neighbours at 4, 2 and 1
    // half pixels, one pass per step around the best so far. Bits count the delta from the
    // macroblock vector. Vertical moves are dropped when dh16 < 32.
    bool moved = false;
    const uint32_t rows = visible_rows(m, 0);
    const Plane& r = ref[0];
    for (int k = 0; k < 4; ++k) {
      const uint32_t qx = m.x + 16 * (k & 1), qy = m.y + 16 * (k >> 1);
      out[2 * k] = v[0];
      out[2 * k + 1] = v[1];
      if (16u * (k >> 1) >= rows) continue;  // a quarter below the picture
      auto cost = [&](int32_t hx, int32_t hy) -> double {
        // Same clamping as quarter_position, so the cost is measured where the decoder will
        // predict from.
        int32_t x = clamp_position(static_cast<int32_t>(2 * qx) + hx, static_cast<int32_t>(2 * dw));
        int32_t y = clamp_position(static_cast<int32_t>(2 * qy) + hy, static_cast<int32_t>(2 * dh16));
        uint8_t pred[256];
        predict_16x16(r.at(static_cast<uint32_t>(x >> 1), static_cast<uint32_t>(y >> 1)), static_cast<int32_t>(r.w),
                      static_cast<uint32_t>(x & 1), static_cast<uint32_t>(y & 1), pred);
        uint32_t sad = 0;
        for (int yy = 0; yy < 16; ++yy) {
          const uint8_t* a = src[0].at(qx, qy + yy);
          for (int xx = 0; xx < 16; ++xx) sad += static_cast<uint32_t>(std::abs(a[xx] - pred[16 * yy + xx]));
        }
        return sad + lambda_sad * (signed_golomb_bits(hx - v[0]) + signed_golomb_bits(hy - v[1]));
      };
      int32_t bx = v[0], by = v[1];
      double best = cost(bx, by);
      const int32_t ry = dh16 >= 32 ? 1 : 0;
      for (int32_t step : {4, 2, 1}) {
        const int32_t cx = bx, cy = by;
        for (int32_t dy = -step * ry; dy <= step * ry; dy += step)
          for (int32_t dx = -step; dx <= step; dx += step) {
            if (!dx && !dy) continue;
            const double c = cost(cx + dx, cy + dy);
            if (c < best) {
              best = c;
              bx = cx + dx;
              by = cy + dy;
            }
          }
      }
      out[2 * k] = bx;
      out[2 * k + 1] = by;
      moved |= bx != v[0] || by != v[1];
    }
    return moved;
  }

  // ---- Vector prediction ----

  const int32_t* mv_at(uint32_t c, uint32_t r) const { return mv.data() + (static_cast<size_t>(r) * mbw + c) * 8; }

  // Takes the median of three neighbouring quarter vectors per component. In the slice's first row
  // these are the left macroblock's TL, TR and BR. In the first column they are the upper one's
  // TL, BL and BR. Otherwise they are left TR, upper BL and upper-left BR. A slice's top-left
  // macroblock predicts zero.
  void one_vector_predictor(const Mb& m, int32_t p[2]) const {
    for (int i = 0; i < 2; ++i) {
      if (m.first_row && m.first_col) {
        p[i] = 0;
      } else if (m.first_row) {
        const int32_t* l = mv_at(m.c - 1, m.r);
        p[i] = median3(l[0 + i], l[2 + i], l[6 + i]);
      } else if (m.first_col) {
        const int32_t* a = mv_at(m.c, m.r - 1);
        p[i] = median3(a[0 + i], a[4 + i], a[6 + i]);
      } else {
        const int32_t* l = mv_at(m.c - 1, m.r);
        const int32_t* a = mv_at(m.c, m.r - 1);
        const int32_t* al = mv_at(m.c - 1, m.r - 1);
        p[i] = median3(l[2 + i], a[4 + i], al[6 + i]);
      }
    }
  }

  // Four-vector rule with zero deltas: the vectors an intra macroblock gets.
  void intra_fill_vectors(const Mb& m, int32_t out[8]) const {
    // Each quarter takes exactly the prediction write_four_vectors subtracts, or, for bottom-left
    // in floating mode, the one write_float_vectors subtracts. All deltas being zero therefore
    // reproduces these vectors.
    for (int i = 0; i < 2; ++i) {
      int32_t tl, tr, bl;
      if (m.first_row && m.first_col) {
        tl = tr = bl = 0;
      } else if (m.first_row) {
        const int32_t* l = mv_at(m.c - 1, m.r);
        tl = median3(l[0 + i], l[2 + i], l[6 + i]);
        bl = median3(tl, l[2 + i], l[6 + i]);
        tr = median3(tl, bl, l[2 + i]);
      } else if (m.first_col) {
        const int32_t* a = mv_at(m.c, m.r - 1);
        tl = median3(a[0 + i], a[4 + i], a[6 + i]);
        tr = median3(tl, a[4 + i], a[6 + i]);
        bl = median3(tl, tr, a[4 + i]);
      } else {
        const int32_t* l = mv_at(m.c - 1, m.r);
        const int32_t* a = mv_at(m.c, m.r - 1);
        const int32_t* al = mv_at(m.c - 1, m.r - 1);
        tl = median3(l[2 + i], a[4 + i], al[6 + i]);
        tr = median3(tl, a[4 + i], a[6 + i]);
        bl = fm ? median3(tl, tr, a[4 + i]) : median3(tl, l[2 + i], l[6 + i]);
      }
      out[0 + i] = tl;
      out[2 + i] = tr;
      out[4 + i] = bl;
      out[6 + i] = median3(tl, tr, bl);
    }
  }

  // ---- Block coding ----

  static void dequantize(const BlockCode& b, const uint16_t* table, int qshift, int16_t coeffs[64]) {
    // The DC enters as (dc + 4) * 8. Each AC level is scaled by table * 2^qshift / 128 with
    // rounding; for example, level 3, table 40, qshift 2 gives (480 + 64) >> 7 = 4. kScan maps a
    // scan position to its coefficient index.
    std::memset(coeffs, 0, 64 * sizeof(int16_t));
    coeffs[0] = static_cast<int16_t>((b.dc + 4) * 8);
    for (int pos = 1; pos < 64; ++pos) {
      if (!b.level[pos]) continue;
      const int idx = kScan[pos];
      const int32_t v = ((static_cast<int32_t>(b.level[pos]) * table[idx]) * (1 << qshift) + 64) >> 7;
      coeffs[idx] = static_cast<int16_t>(v);
    }
  }

  // AC levels of one block; drops the block's AC when it does not pay.
  void quantize_ac(const double c[64], const uint16_t* table, int qshift, double rounding, BlockCode* b) const {
    double gain = 0;
    uint32_t bits = 0;
    b->count = 0;
    b->last = 0;
    int prev = 0;
    for (int pos = 1; pos < 64; ++pos) {
      const int idx = kScan[pos];
      // Same step as dequantize uses. A rounding offset below 0.5 makes a dead zone: 0.38 for
      // intra, 0.3 for residuals. Levels are capped at 1025.
      const double step = table[idx] * static_cast<double>(1 << qshift) / 128.0;
      const double a = std::fabs(c[idx]) / step;
      int l = static_cast<int>(a + rounding);
      l = std::min(l, 1025);
      b->level[pos] = static_cast<int16_t>(c[idx] < 0 ? -l : l);
      if (l) {
        // gain is the squared error removed by coding this level instead of zero, on the /8 scale.
        // The bit estimate counts magnitude, sign, and a short run code (up to two zeros) or a
        // long one.
        const double e0 = c[idx] / 8.0, e1 = (std::fabs(c[idx]) - l * step) / 8.0;
        gain += e0 * e0 - e1 * e1;
        bits += ac_magnitude_bits(static_cast<uint32_t>(l)) + 1 + (pos - prev - 1 <= 2 ? 2 : 6);
        prev = pos;
        ++b->count;
        b->last = static_cast<uint32_t>(pos);
      }
    }
    // All AC goes when the total gain is below lambda times the estimated bits plus 3.
    if (b->count && gain < lambda * (bits + 3)) {
      std::memset(b->level, 0, sizeof b->level);
      b->count = 0;
      b->last = 0;
    }
  }

  // Chooses DC residual magnitudes for target DCs in block order; returns
  // whether any is non-zero. `dc` receives the decoded DCs.
  template <class Sink>
  static void write_dc(Sink& s, int p, int qv, const int32_t* target, const DcContext* ctx, bool intra,
                       int32_t* dc, uint32_t* mags, int32_t* signs, bool write) {
    // Blocks go in block order, so predict_dc sees the DCs already chosen. With write false, only
    // dc, mags and signs are filled and nothing is written.
    const int n = blocks_of(p), g = grid_of(p);
    // Quantizers below 8 share the step of quantizer 8.
    const int64_t step = kDcStep[std::max(qv, 8)];
    const int32_t lo = intra ? 0 : -1023, hi = intra ? 2047 : 1023;
    int32_t grid[16];
    bool any = false;
    for (int k = 0; k < n; ++k) {
      int x, y;
      block_xy(p, k, &x, &y);
      const int32_t pred = predict_dc(grid, g, x, y, ctx, intra);
      const int32_t want = target[k] - pred;
      uint32_t m = static_cast<uint32_t>(std::llround(std::fabs(static_cast<double>(want)) * 1024.0 / step));
      m = std::min<uint32_t>(m, 513);
      // The nearest reachable value, looking one step either side.
      int32_t best_val = 0;
      uint32_t best_m = 0;
      int32_t best_err = INT32_MAX;
      // A magnitude mm reconstructs as (step * mm + 512) >> 10. The candidates m - 1 to m + 1 are
      // tried, and the one whose clamped value lands closest to the target wins, with magnitudes
      // capped at 513.
      for (uint32_t mm = m > 0 ? m - 1 : 0; mm <= std::min<uint32_t>(m + 1, 513); ++mm) {
        const int32_t r = static_cast<int32_t>((step * mm + 512) >> 10);
        const int32_t v = std::clamp(pred + (want < 0 ? -r : r), lo, hi);
        const int32_t err = std::abs(v - target[k]);
        if (err < best_err) {
          best_err = err;
          best_val = v;
          best_m = mm;
        }
      }
      grid[y * g + x] = best_val;
      dc[k] = best_val;
      mags[k] = best_m;
      signs[k] = want < 0;
      any |= best_m != 0;
    }
    if (!write) return;
    // Written as a 0 flag when every magnitude is 0. Otherwise the code is a 1, then each block's
    // magnitude, plus a sign bit when it is non-zero.
    if (!any) {
      s.put_bit(0);
      // All residuals 0: the DCs are the bare predictions.
      for (int k = 0; k < n; ++k) {
        int x, y;
        block_xy(p, k, &x, &y);
        const int32_t v = std::clamp(predict_dc(grid, g, x, y, ctx, intra), lo, hi);
        grid[y * g + x] = v;
        dc[k] = v;
      }
      return;
    }
    s.put_bit(1);
    for (int k = 0; k < n; ++k) {
      put_dc_magnitude(s, mags[k]);
      if (mags[k]) s.put_bit(static_cast<uint32_t>(signs[k]));
    }
  }

  // Codes one plane of an intra macroblock into `cand`; returns its SSD.
  double code_intra_plane(const Mb& m, int p, int qv, const DcContext& dctx, Candidate* cand) {
    // Raw pixels are transformed, and the target DC is c[0] / 8 in 0..2047. Table qv & 3 and shift
    // qv >> 2 are used; for example, qv 18 uses table 2 with shift 4. Bits go pattern, DCs, then
    // the AC of coded blocks in the table that applies after chroma inheritance.
    const int n = blocks_of(p), sz = mb_size(p);
    const uint32_t div = luma_like(p) ? 1 : 2;
    const uint16_t* table = luma_like(p) ? kDequantIntraLuma[qv & 3] : kDequantIntraChroma[qv & 3];
    BlockCode blocks[16];
    int32_t target[16];
    for (int k = 0; k < n; ++k) {
      int bx, by;
      block_xy(p, k, &bx, &by);
      int16_t pix[64];
      for (int y = 0; y < 8; ++y) {
        const uint8_t* row = src[p].at(m.x / div + 8 * bx, m.y / div + 8 * by + y);
        for (int x = 0; x < 8; ++x) pix[8 * y + x] = row[x];
      }
      double c[64];
      forward_transform(pix, c);
      target[k] = std::clamp(static_cast<int32_t>(std::lround(c[0] / 8.0)), 0, 2047);
      quantize_ac(c, table, qv >> 2, 0.38, &blocks[k]);
    }
    BitRecorder& s = cand->bits;
    uint32_t low = 0;
    for (int k = 0; k < n; ++k)
      if (blocks[k].count) low |= 1u << k;
    // Ties go to table 0.
    const bool first = ac_bits(blocks, n, 0) <= ac_bits(blocks, n, 1);
    bool table_first = first;
    if (luma_like(p)) {
      write_luma_pattern(s, &cand->state.pattern[p], low, first);
    } else {
      table_first = write_chroma_pattern(s, &cand->state.pattern[p], low, first);
    }
    uint32_t mags[16];
    int32_t signs[16];
    write_dc(s, p, qv, target, &dctx, true, cand->dc[p], mags, signs, true);
    // dequantize needs the decoded DC, not the target.
    for (int k = 0; k < n; ++k) blocks[k].dc = cand->dc[p][k];
    for (int k = 0; k < n; ++k)
      if (blocks[k].count) write_ac_block(s, blocks[k].level, table_first ? 0 : 1);
    // Approximate reconstruction (flat blocks are smoothed by the decoder).
    for (int k = 0; k < n; ++k) {
      int bx, by;
      block_xy(p, k, &bx, &by);
      int16_t coeffs[64], res[64];
      dequantize(blocks[k], table, qv >> 2, coeffs);
      inverse_transform(coeffs, res);
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
          cand->px[p][(8 * by + y) * sz + 8 * bx + x] = static_cast<uint8_t>(std::clamp<int>(res[8 * y + x], 0, 255));
    }
    return ssd(m, p, cand->px[p]);
  }


  // ---- Floating mode ----

  // Levels of one block in the floating mode, by scan position; drops the
  // AC when it does not pay.
  void quantize_ac_float(const double c[64], const uint8_t* scan, const float* matrix, int qv, double rounding,
                         BlockCode* b) const {
    // Works like quantize_ac, with three differences. It uses the plane's own scan and the
    // floating matrix indexed with the row and column of idx swapped. Gain is unscaled times 40.
    // Each level costs a flat 3 bits on top of its magnitude.
    double gain = 0;
    uint32_t bits = 0;
    b->count = 0;
    b->last = 0;
    for (int pos = 1; pos < 64; ++pos) {
      const int idx = scan[pos];
      const double step = static_cast<double>(matrix[8 * (idx & 7) + (idx >> 3)] * kFloatAcMultiplier[qv]);
      const double a = std::fabs(c[idx]) / step;
      int l = std::min(static_cast<int>(a + rounding), 1025);
      b->level[pos] = static_cast<int16_t>(c[idx] < 0 ? -l : l);
      if (l) {
        const double e0 = c[idx], e1 = std::fabs(c[idx]) - l * step;
        gain += 40.0 * (e0 * e0 - e1 * e1);
        bits += ac_magnitude_bits(static_cast<uint32_t>(l)) + 3;
        ++b->count;
        b->last = static_cast<uint32_t>(pos);
      }
    }
    if (b->count && gain < lambda * (bits + 3)) {
      std::memset(b->level, 0, sizeof b->level);
      b->count = 0;
      b->last = 0;
    }
  }

  // DC values of the floating mode: residuals in steps of S[q], a width for
  // the plane, and the start value in a slice's top-left macroblock.
  template <class Sink>
  void write_dc_float(Sink& s, int p, int qv, const int32_t* target, const DcContext* dctx, bool is_intra,
                      int32_t* dc) const {
    // Tries widths 0 to 10 and stops at the first that holds every residual magnitude. Residuals
    // are clamped to ±1023, so width 10 always suffices. The start value depends on the width, so
    // everything is recomputed for each width. The width takes 3 bits, or 7 followed by 2 bits for
    // widths 7 to 10; width 9, for example, is 111 then 10.
    const int n = blocks_of(p), g = grid_of(p);
    const int32_t step = kFloatDcStep[qv];
    const int32_t lo = is_intra ? 0 : -1023, hi = is_intra ? 2047 : 1023;
    // Only an intra macroblock with neither a left nor an upper neighbour codes a start value.
    // Block 0's base is then 1024 plus start_x units of step << w, with start_x coded in 10 - e
    // bits and a sign. When e reaches 10, the base is 0 and nothing is coded for it.
    const bool has_start = is_intra && dctx && !dctx->has_left && !dctx->has_top;
    int32_t res[16] = {}, base = is_intra ? 1024 : 0, start_x = 0;
    uint32_t w = 0;
    for (w = 0; w <= 10; ++w) {
      start_x = 0;
      base = is_intra ? 1024 : 0;
      if (has_start) {
        const uint32_t e = kFloatStartWidth[qv] + w - 1;
        base = 0;
        if (e < 10) {
          const int32_t unit = step << w;
          const int32_t lim = (1 << (10 - e)) - 1;
          start_x = std::clamp(static_cast<int32_t>(std::lround(static_cast<double>(target[0] - 1024) / unit)), -lim, lim);
          base = 1024 + start_x * unit;
        }
      }
      int32_t grid[16];
      uint32_t need = 0;
      for (int k = 0; k < n; ++k) {
        int x, y;
        block_xy(p, k, &x, &y);
        // Block 0 of a macroblock without neighbours predicts from base, which is 0 for residual
        // DCs because their dctx is null.
        const int32_t pred = k == 0 && (!dctx || (!dctx->has_left && !dctx->has_top)) ? base
                                                                                    : predict_dc(grid, g, x, y, dctx, is_intra);
        int32_t r = static_cast<int32_t>(std::lround(static_cast<double>(target[k] - pred) / step));
        r = std::clamp(r, -1023, 1023);
        res[k] = r;
        grid[y * g + x] = dc[k] = std::clamp(pred + r * step, lo, hi);
        need = std::max(need, bit_length(static_cast<uint32_t>(std::abs(r))));
      }
      if (need <= w) break;
    }
    if (w >= 7) {
      s.put_bits(7, 3);
      s.put_bits(w - 7, 2);
    } else {
      s.put_bits(w, 3);
    }
    if (w) {
      for (int gi = 0; gi < n; gi += 4) {
        // Magnitudes go in groups of four blocks, each group followed by the signs of its non-zero
        // residuals.
        for (int i = 0; i < 4; ++i) s.put_bits(static_cast<uint32_t>(std::abs(res[gi + i])), w);
        for (int i = 0; i < 4; ++i)
          if (res[gi + i]) s.put_bit(res[gi + i] < 0 ? 1u : 0u);
      }
    }
    if (has_start && kFloatStartWidth[qv] + w - 1 < 10) {
      s.put_bits(static_cast<uint32_t>(std::abs(start_x)), 10 - (kFloatStartWidth[qv] + w - 1));
      if (start_x) s.put_bit(start_x < 0 ? 1u : 0u);
    }
  }

  // Pattern of a plane: coded blocks, and per block the cheaper code table.
  static uint32_t float_pattern(const BlockCode* blocks, int n) {
    // Bit k marks block k as coded. Bit 16 + k says table 0 costs no more than table 1 for that
    // block, found by counting both.
    uint32_t pattern = 0;
    for (int k = 0; k < n; ++k) {
      if (!blocks[k].count) continue;
      BitCounter first, second;
      put_float_ac_block(first, blocks[k].level, 0);
      put_float_ac_block(second, blocks[k].level, 1);
      pattern |= 1u << k;
      if (first.bit_count() <= second.bit_count()) pattern |= 1u << (16 + k);
    }
    return pattern;
  }

  template <class Sink>
  void write_float_plane(Sink& s, int p, uint32_t* state, uint8_t* qstate, int qv, uint32_t pattern) const {
    // Codes the pattern against the previous one in state, then the quantizer as a delta from the
    // plane's last floating quantizer. Both states then take the new values.
    if (luma_like(p)) {
      put_float_luma_pattern(s, *state, pattern);
    } else {
      put_float_chroma_pattern(s, *state, pattern);
    }
    *state = pattern;
    put_float_quant_delta(s, qv - *qstate);
    *qstate = static_cast<uint8_t>(qv);
  }

  template <class Sink>
  void write_float_ac(Sink& s, int p, uint32_t pattern, const BlockCode* blocks) const {
    // A set high bit selects table 0.
    for (int k = 0; k < blocks_of(p); ++k)
      if (pattern & (1u << k)) put_float_ac_block(s, blocks[k].level, (pattern >> (16 + k)) & 1u ? 0 : 1);
  }

  // Samples of a unit of four blocks (a luma quarter or a chroma plane).
  static void float_unit_samples(const BlockCode* blocks, int first, const uint8_t* scan, const float* matrix,
                                 int qv, int16_t out[4][64]) {
    // Levels move from scan positions to coefficient indices before the floating inverse, which
    // also takes the block's decoded DC.
    for (int b = 0; b < 4; ++b) {
      int16_t levels[64] = {};
      for (int pos = 1; pos < 64; ++pos) levels[scan[pos]] = blocks[first + b].level[pos];
      float_inverse_block(levels, blocks[first + b].dc, qv, matrix, out[b]);
    }
  }

  // Source minus prediction, or raw pixels when pred is null; pred has the macroblock pitch.
  void load_block(int p, const Mb& m, int k, const uint8_t* pred, int16_t out[64]) const {
    const uint32_t div = luma_like(p) ? 1 : 2;
    const int sz = mb_size(p);
    int bx, by;
    block_xy(p, k, &bx, &by);
    for (int y = 0; y < 8; ++y) {
      const uint8_t* row = src[p].at(m.x / div + 8 * bx, m.y / div + 8 * by + y);
      for (int x = 0; x < 8; ++x) out[8 * y + x] = static_cast<int16_t>(row[x] - (pred ? pred[(8 * by + y) * sz + 8 * bx + x] : 0));
    }
  }

  // Same order as code_intra_plane, using the floating transform. The target DC is c[0] * 8, and
  // reconstruction runs in units of four blocks through float_unit_samples.
  double code_intra_plane_float(const Mb& m, int p, int qv, const DcContext& dctx, Candidate* cand) {
    const int n = blocks_of(p), sz = mb_size(p);
    const uint8_t* scan = luma_like(p) ? kFloatLumaScan : kFloatChromaScan;
    const float* matrix = luma_like(p) ? kFloatIntraLumaMatrix : kFloatChromaMatrix;
    BlockCode blocks[16];
    int32_t target[16];
    for (int k = 0; k < n; ++k) {
      int16_t pix[64];
      load_block(p, m, k, nullptr, pix);
      double c[64];
      float_forward_block(pix, c);
      target[k] = std::clamp(static_cast<int32_t>(std::lround(c[0] * 8.0)), 0, 2047);
      quantize_ac_float(c, scan, matrix, qv, 0.38, &blocks[k]);
    }
    const uint32_t pattern = float_pattern(blocks, n);
    BitRecorder& s = cand->bits;
    write_float_plane(s, p, &cand->state.pattern[p], &cand->state.float_q[p], qv, pattern);
    write_dc_float(s, p, qv, target, &dctx, true, cand->dc[p]);
    for (int k = 0; k < n; ++k) blocks[k].dc = cand->dc[p][k];
    write_float_ac(s, p, pattern, blocks);
    for (int u = 0; u < n; u += 4) {
      int16_t out[4][64];
      float_unit_samples(blocks, u, scan, matrix, qv, out);
      for (int b = 0; b < 4; ++b) {
        int bx, by;
        block_xy(p, u + b, &bx, &by);
        for (int y = 0; y < 8; ++y)
          for (int x = 0; x < 8; ++x)
            cand->px[p][(8 * by + y) * sz + 8 * bx + x] = static_cast<uint8_t>(std::clamp<int>(out[b][8 * y + x], 0, 255));
      }
    }
    return ssd(m, p, cand->px[p]);
  }

  // Residual counterpart with the inter luma matrix, rounding 0.3, DCs in -1023..1023 and no
  // neighbour context. A unit of four blocks without any AC adds each block's
  // float_dc_contribution as a constant. With any AC, all four blocks are rebuilt through the
  // inverse.
  template <class Sink>
  double code_residual_plane_float(Sink& s, const Mb& m, int p, int qv, const uint8_t* pred, Candidate* cand) {
    const int n = blocks_of(p), sz = mb_size(p);
    const uint8_t* scan = luma_like(p) ? kFloatLumaScan : kFloatChromaScan;
    const float* matrix = luma_like(p) ? kFloatInterLumaMatrix : kFloatChromaMatrix;
    BlockCode blocks[16];
    int32_t target[16], dc[16];
    for (int k = 0; k < n; ++k) {
      int16_t res[64];
      load_block(p, m, k, pred, res);
      double c[64];
      float_forward_block(res, c);
      target[k] = std::clamp(static_cast<int32_t>(std::lround(c[0] * 8.0)), -1023, 1023);
      quantize_ac_float(c, scan, matrix, qv, 0.3, &blocks[k]);
    }
    const uint32_t pattern = float_pattern(blocks, n);
    write_float_plane(s, p, &cand->state.pattern[4 + p], &cand->state.float_q[4 + p], qv, pattern);
    write_dc_float(s, p, qv, target, nullptr, false, dc);
    for (int k = 0; k < n; ++k) blocks[k].dc = dc[k];
    write_float_ac(s, p, pattern, blocks);
    uint8_t* out = cand->px[p];
    for (int u = 0; u < n; u += 4) {
      bool ac = false;
      for (int b = 0; b < 4; ++b) ac |= blocks[u + b].count != 0;
      int16_t samples[4][64];
      if (ac) float_unit_samples(blocks, u, scan, matrix, qv, samples);
      for (int b = 0; b < 4; ++b) {
        int bx, by;
        block_xy(p, u + b, &bx, &by);
        const int32_t add = float_dc_contribution(blocks[u + b].dc);
        for (int y = 0; y < 8; ++y)
          for (int x = 0; x < 8; ++x) {
            const int i = (8 * by + y) * sz + 8 * bx + x;
            out[i] = static_cast<uint8_t>(std::clamp(pred[i] + (ac ? samples[b][8 * y + x] : add), 0, 255));
          }
      }
    }
    return ssd(m, p, out);
  }

  // One vector for all four quarters, as floating-mode deltas from the
  // quarter-by-quarter prediction.
  template <class Sink>
  void write_float_vectors(Sink& s, const Mb& m, const int32_t* v) {
    // All four quarter deltas are coded per component, even when equal. In a slice's top-left
    // macroblock they are relative to 16 * b, where b is the rounded mean over 16 in -31..31. For
    // example, x vectors all 40 give b = 3 (2.5 rounds away from zero) and deltas of -8. Elsewhere
    // each quarter predicts as intra_fill_vectors does in floating mode.
    for (int i = 0; i < 2; ++i) {
      int32_t d[4];
      if (m.first_row && m.first_col) {
        const double mean = (v[i] + v[2 + i] + v[4 + i] + v[6 + i]) / 4.0;
        int32_t b = std::clamp(static_cast<int32_t>(std::lround(mean / 16.0)), -31, 31);
        for (int k = 0; k < 4; ++k) d[k] = v[2 * k + i] - 16 * b;
        put_float_vector_component(s, d, true, b);
        continue;
      }
      const int32_t tl = v[0 + i], tr = v[2 + i], bl = v[4 + i], br = v[6 + i];
      int32_t ptl, ptr, pbl;
      if (m.first_row) {
        const int32_t* l = mv_at(m.c - 1, m.r);
        ptl = median3(l[0 + i], l[2 + i], l[6 + i]);
        pbl = median3(tl, l[2 + i], l[6 + i]);
        ptr = median3(tl, bl, l[2 + i]);
      } else if (m.first_col) {
        const int32_t* a = mv_at(m.c, m.r - 1);
        ptl = median3(a[0 + i], a[4 + i], a[6 + i]);
        ptr = median3(tl, a[4 + i], a[6 + i]);
        pbl = median3(tl, tr, a[4 + i]);
      } else {
        const int32_t* l = mv_at(m.c - 1, m.r);
        const int32_t* a = mv_at(m.c, m.r - 1);
        const int32_t* al = mv_at(m.c - 1, m.r - 1);
        ptl = median3(l[2 + i], a[4 + i], al[6 + i]);
        ptr = median3(tl, a[4 + i], a[6 + i]);
        pbl = median3(tl, tr, a[4 + i]);
      }
      d[0] = tl - ptl;
      d[1] = tr - ptr;
      d[2] = bl - pbl;
      d[3] = br - median3(tl, tr, bl);
      put_float_vector_component(s, d, false, 0);
    }
  }

  // Reads the right column of the left macroblock's grid, the bottom row of the upper one and the
  // upper-left corner cell from ctx. ctx holds intra DCs or block sums stored by commit. Nothing
  // is taken across the slice's top or the picture's left edge.
  DcContext dc_context(const Mb& m, int p) const {
    DcContext d;
    const int g = grid_of(p);
    const size_t gw = static_cast<size_t>(mbw) * g;
    const size_t x0 = static_cast<size_t>(m.c) * g, y0 = static_cast<size_t>(m.r) * g;
    const int32_t* cg = ctx[p].data();
    d.has_left = !m.first_col;
    d.has_top = !m.first_row;
    if (d.has_left)
      for (int y = 0; y < g; ++y) d.left[y] = cg[(y0 + y) * gw + x0 - 1];
    if (d.has_top)
      for (int x = 0; x < g; ++x) d.top[x] = cg[(y0 - 1) * gw + x0 + x];
    if (d.has_left && d.has_top) d.corner = cg[(y0 - 1) * gw + x0 - 1];
    return d;
  }

  // Key frames write no type. Integer mode codes one quantizer delta from the predicted intra
  // quantizer, while floating mode codes one per plane. The inter quantizer passes the prediction
  // on unchanged. Non-key intra macroblocks store the vectors an intra macroblock gets, so later
  // vector predictions see them.
  void code_intra(const Mb& m, const RowState& rs, int qv, Candidate* cand) {
    cand->type = kIntra;
    cand->state = rs;
    cand->bits.clear();
    if (!m.key) put_type(cand, kIntra);
    cand->qp[0] = static_cast<uint8_t>(qv);
    cand->qp[1] = m.q_pred[1];
    cand->dist = 0;
    if (fm) {
      for (int p = 0; p < planes; ++p) cand->dist += code_intra_plane_float(m, p, qv, dc_context(m, p), cand);
    } else {
      put_quant_delta(cand->bits, qv - m.q_pred[0]);
      for (int p = 0; p < planes; ++p) cand->dist += code_intra_plane(m, p, qv, dc_context(m, p), cand);
    }
    if (m.key) {
      std::memset(cand->mv, 0, sizeof cand->mv);
    } else {
      intra_fill_vectors(m, cand->mv);
    }
  }

  // Residual of one plane over `pred`; writes pattern, DCs and AC into
  // `s` and the exact reconstruction into `out`. Returns the SSD.
  template <class Sink>
  double code_residual_plane(Sink& s, const Mb& m, int p, int qv, const uint8_t* pred, uint32_t* pattern,
                             uint8_t* out, int32_t* dc_out) {
    // Writes the pattern into `pattern`, which the caller owns, so chroma trials can work on
    // copies.
    const int n = blocks_of(p), sz = mb_size(p), g = grid_of(p);
    const uint32_t div = luma_like(p) ? 1 : 2;
    const uint16_t* table = kDequantInter[qv & 3];
    BlockCode blocks[16];
    int32_t target[16];
    for (int k = 0; k < n; ++k) {
      int bx, by;
      block_xy(p, k, &bx, &by);
      int16_t res[64];
      for (int y = 0; y < 8; ++y) {
        const uint8_t* row = src[p].at(m.x / div + 8 * bx, m.y / div + 8 * by + y);
        const uint8_t* pr = pred + (8 * by + y) * sz + 8 * bx;
        for (int x = 0; x < 8; ++x) res[8 * y + x] = static_cast<int16_t>(row[x] - pr[x]);
      }
      double c[64];
      forward_transform(res, c);
      target[k] = std::clamp(static_cast<int32_t>(std::lround(c[0] / 8.0)), -1023, 1023);
      quantize_ac(c, table, qv >> 2, 0.3, &blocks[k]);
    }
    uint32_t low = 0;
    for (int k = 0; k < n; ++k)
      if (blocks[k].count) low |= 1u << k;
    const bool first = ac_bits(blocks, n, 0) <= ac_bits(blocks, n, 1);
    bool table_first = first;
    if (luma_like(p)) {
      write_luma_pattern(s, pattern, low, first);
    } else {
      table_first = write_chroma_pattern(s, pattern, low, first);
    }
    uint32_t mags[16];
    int32_t signs[16];
    write_dc(s, p, qv, target, nullptr, false, dc_out, mags, signs, true);
    for (int k = 0; k < n; ++k) blocks[k].dc = dc_out[k];
    for (int k = 0; k < n; ++k)
      if (blocks[k].count) write_ac_block(s, blocks[k].level, table_first ? 0 : 1);
    // Exact reconstruction: transforms, residual edge smoothing, add.
    int16_t area[1024];
    uint16_t words[4][4] = {};
    for (int k = 0; k < n; ++k) {
      int bx, by;
      block_xy(p, k, &bx, &by);
      int16_t coeffs[64], res[64];
      dequantize(blocks[k], table, qv >> 2, coeffs);
      inverse_transform(coeffs, res);
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) area[(8 * by + y) * sz + 8 * bx + x] = res[8 * y + x];
      // Class 3 means no AC, 2 means 1-3 coefficients, 1 means 4-7 and 0 means 8 or more. Together
      // with the 12-bit DC it forms the word that residual_edge_filtered and filter_residual_line
      // read.
      const uint32_t cnt = blocks[k].count;
      const uint32_t cls = (cnt < 4) + (cnt < 8) + (cnt == 0);
      words[by][bx] = static_cast<uint16_t>((static_cast<uint32_t>(dc_out[k]) & 0xFFF) | cls << 13);
    }
    // Edges between horizontally adjacent blocks go first, then edges between vertically adjacent
    // ones on the already filtered values, so swapping the passes changes the result. Only edges
    // inside the macroblock are filtered.
    for (int by = 0; by < g; ++by)
      for (int bx = 1; bx < g; ++bx) {
        if (!residual_edge_filtered(words[by][bx - 1], words[by][bx])) continue;
        for (int y = 0; y < 8; ++y) {
          int16_t* r = area + (8 * by + y) * sz + 8 * bx;
          filter_residual_line(r - 2, r - 1, r, r + 1, words[by][bx - 1], words[by][bx]);
        }
      }
    for (int bx = 0; bx < g; ++bx)
      for (int by = 1; by < g; ++by) {
        if (!residual_edge_filtered(words[by - 1][bx], words[by][bx])) continue;
        for (int x = 0; x < 8; ++x) {
          int16_t* r = area + 8 * by * sz + 8 * bx + x;
          filter_residual_line(r - 2 * sz, r - sz, r, r + sz, words[by - 1][bx], words[by][bx]);
        }
      }
    // All sz * sz samples are added, hidden rows included; ssd then looks only at visible rows.
    for (int i = 0; i < sz * sz; ++i) out[i] = static_cast<uint8_t>(std::clamp(pred[i] + area[i], 0, 255));
    return ssd(m, p, out);
  }

  // Four vectors: x deltas of the four quarters, then y deltas.
  template <class Sink>
  void write_four_vectors(Sink& s, const Mb& m, const int32_t* v) {
    // A 0 bit selects four vectors; write_vector writes 1. Each component gets four signed Golomb
    // deltas, each quarter predicted from neighbours and from quarters already fixed. In a slice's
    // first row, bottom-left is predicted before top-right, which depends on it. In a slice's
    // top-left macroblock, tl is coded as is.
    s.put_bit(0);
    for (int i = 0; i < 2; ++i) {
      const int32_t tl = v[0 + i], tr = v[2 + i], bl = v[4 + i], br = v[6 + i];
      int32_t d[4];
      if (m.first_row && m.first_col) {
        d[0] = tl;
        d[1] = tr - tl;
        d[2] = bl - tl;
      } else if (m.first_row) {
        const int32_t* l = mv_at(m.c - 1, m.r);
        d[0] = tl - median3(l[0 + i], l[2 + i], l[6 + i]);
        d[2] = bl - median3(tl, l[2 + i], l[6 + i]);
        d[1] = tr - median3(tl, bl, l[2 + i]);
      } else if (m.first_col) {
        const int32_t* a = mv_at(m.c, m.r - 1);
        d[0] = tl - median3(a[0 + i], a[4 + i], a[6 + i]);
        d[1] = tr - median3(tl, a[4 + i], a[6 + i]);
        d[2] = bl - median3(tl, tr, a[4 + i]);
      } else {
        const int32_t* l = mv_at(m.c - 1, m.r);
        const int32_t* a = mv_at(m.c, m.r - 1);
        const int32_t* al = mv_at(m.c - 1, m.r - 1);
        d[0] = tl - median3(l[2 + i], a[4 + i], al[6 + i]);
        d[1] = tr - median3(tl, a[4 + i], a[6 + i]);
        d[2] = bl - median3(tl, l[2 + i], l[6 + i]);
      }
      d[3] = br - median3(tl, tr, bl);
      for (int k = 0; k < 4; ++k) put_signed_golomb(s, d[k]);
    }
  }

  template <class Sink>
  void write_vector(Sink& s, const int32_t v[2], const int32_t p[2]) {
    s.put_bit(1);  // one vector for the whole macroblock
    // Deltas from one_vector_predictor's result.
    put_signed_golomb(s, v[0] - p[0]);
    put_signed_golomb(s, v[1] - p[1]);
  }

  // `vectors`: the four quarter vectors (x, y each).
  void code_motion(const Mb& m, const RowState& rs, const int32_t* vectors, const int32_t p[2], bool residual,
                   int qv, Candidate* cand) {
    // Integer mode codes one vector when all four quarters agree; floating mode always codes four.
    // Without a residual, the prediction is the reconstruction and the quantizers stay as
    // predicted. With a residual, integer mode codes the inter quantizer delta, then luma, then U
    // and V behind a flag, then alpha. Floating mode instead codes each plane with its own
    // quantizer state.
    cand->type = residual ? kResidual : kMotion;
    cand->state = rs;
    cand->bits.clear();
    cand->qp[0] = m.q_pred[0];
    cand->qp[1] = m.q_pred[1];
    std::memcpy(cand->mv, vectors, sizeof cand->mv);
    BitRecorder& s = cand->bits;
    put_type(cand, cand->type);
    bool one = true;
    for (int k = 1; k < 4; ++k) one &= vectors[2 * k] == vectors[0] && vectors[2 * k + 1] == vectors[1];
    if (fm) {
      write_float_vectors(s, m, vectors);
    } else if (one) {
      write_vector(s, vectors, p);
    } else {
      write_four_vectors(s, m, vectors);
    }
    uint8_t pred[4][1024];
    for (int pl = 0; pl < planes; ++pl) predict_plane(m, cand->mv, pl, pred[pl]);
    cand->dist = 0;
    if (!residual) {
      for (int pl = 0; pl < planes; ++pl) {
        std::memcpy(cand->px[pl], pred[pl], sizeof pred[pl]);
        cand->dist += ssd(m, pl, pred[pl]);
      }
      return;
    }
    if (fm) {
      for (int pl = 0; pl < planes; ++pl) cand->dist += code_residual_plane_float(s, m, pl, qv, pred[pl], cand);
      return;
    }
    cand->qp[1] = static_cast<uint8_t>(qv);
    put_quant_delta(s, qv - m.q_pred[1]);
    int32_t dcs[16];
    cand->dist += code_residual_plane(s, m, 0, qv, pred[0], &cand->state.pattern[4], cand->px[0], dcs);
    // Chroma: residuals for U and V only when they pay.
    {
      // U and V are tried into a separate recorder with copies of their pattern states, so
      // rejecting them leaves the candidate untouched. Rejection costs one 0 bit and resets both
      // patterns to 0.
      BitRecorder with;
      uint32_t pu = cand->state.pattern[5], pv = cand->state.pattern[6];
      uint8_t ou[256], ov[256];
      double d_with = code_residual_plane(with, m, 1, qv, pred[1], &pu, ou, dcs);
      d_with += code_residual_plane(with, m, 2, qv, pred[2], &pv, ov, dcs);
      const double d_without = ssd(m, 1, pred[1]) + ssd(m, 2, pred[2]);
      if (d_with + lambda * static_cast<double>(with.bit_count()) < d_without) {
        s.put_bit(1);
        with.replay(s);
        cand->state.pattern[5] = pu;
        cand->state.pattern[6] = pv;
        std::memcpy(cand->px[1], ou, 256);
        std::memcpy(cand->px[2], ov, 256);
        cand->dist += d_with;
      } else {
        s.put_bit(0);
        cand->state.pattern[5] = cand->state.pattern[6] = 0;
        std::memcpy(cand->px[1], pred[1], 256);
        std::memcpy(cand->px[2], pred[2], 256);
        cand->dist += d_without;
      }
    }
    if (planes == 4) cand->dist += code_residual_plane(s, m, 3, qv, pred[3], &cand->state.pattern[7], cand->px[3], dcs);
  }

  // Zero-vector copy of the co-located reference for the visible rows, with hidden rows zeroed.
  // Only the type is coded.
  void code_skip(const Mb& m, const RowState& rs, Candidate* cand) {
    cand->type = kSkip;
    cand->state = rs;
    cand->bits.clear();
    cand->qp[0] = m.q_pred[0];
    cand->qp[1] = m.q_pred[1];
    std::memset(cand->mv, 0, sizeof cand->mv);
    put_type(cand, kSkip);
    cand->dist = 0;
    for (int p = 0; p < planes; ++p) {
      const int sz = mb_size(p);
      const uint32_t div = luma_like(p) ? 1 : 2;
      const uint32_t rows = visible_rows(m, p);
      std::memset(cand->px[p], 0, sizeof cand->px[p]);
      for (uint32_t y = 0; y < rows; ++y) std::memcpy(cand->px[p] + y * sz, ref[p].at(m.x / div, m.y / div + y), sz);
      cand->dist += ssd(m, p, cand->px[p]);
    }
  }

  // Floating mode writes the type as two raw bits. Integer mode goes through put_mb_type with the
  // candidate's copy of the row's type state.
  void put_type(Candidate* cand, uint32_t type) const {
    if (fm) {
      cand->bits.put_bits(type, 2);
    } else {
      put_mb_type(cand->bits, cand->state.types, type);
    }
  }

  // Distortion plus lambda times recorded bits, with the same lambda for every quantizer tried.
  double cost(const Candidate& c) const { return c.dist + lambda * static_cast<double>(c.bits.bit_count()); }

  // Replays the bits into the slice writer and adopts the candidate's row state, vectors and
  // quantizers. The reconstruction goes into rec first, because non-intra blocks take block_sum of
  // it as their context value; intra blocks store their decoded DCs. dc_context for later
  // macroblocks reads these values. stats must already be set.
  void commit(const Mb& m, const Candidate& c, BitWriter& w, RowState* rs) {
    c.bits.replay(w);
    *rs = c.state;
    const size_t at = static_cast<size_t>(m.r) * mbw + m.c;
    std::memcpy(mv.data() + at * 8, c.mv, sizeof c.mv);
    qpair[2 * at] = c.qp[0];
    qpair[2 * at + 1] = c.qp[1];
    for (int p = 0; p < planes; ++p) {
      const int sz = mb_size(p), g = grid_of(p);
      const uint32_t div = luma_like(p) ? 1 : 2;
      for (int y = 0; y < sz; ++y) std::memcpy(rec[p].at(m.x / div, m.y / div + y), c.px[p] + y * sz, sz);
      const size_t gw = static_cast<size_t>(mbw) * g;
      for (int k = 0; k < blocks_of(p); ++k) {
        int bx, by;
        block_xy(p, k, &bx, &by);
        int32_t v;
        if (c.type == kIntra) {
          v = c.dc[p][k];
        } else {
          v = static_cast<int32_t>(block_sum(rec[p].at(m.x / div + 8 * bx, m.y / div + 8 * by), static_cast<int32_t>(rec[p].w)));
        }
        ctx[p][(static_cast<size_t>(m.r) * g + by) * gw + static_cast<size_t>(m.c) * g + bx] = v;
      }
    }
    switch (c.type) {
      case kIntra: ++stats->intra; break;
      case kSkip: ++stats->skip; break;
      case kMotion: ++stats->motion; break;
      default: ++stats->residual; break;
    }
  }

  // Quantizers tried per macroblock: the base one and one step finer and
  // coarser; the rate-distortion cost at the base lambda picks the one that pays.
  std::vector<int> quantizer_choices() const {
    // For example, integer q 18 tries 18, 16 and 21.
    std::vector<int> v{q};
    if (fm) {
      if (q >= 1) v.push_back(q - 1);
      if (q + 1 <= kFloatMaxQuant) v.push_back(q + 1);
      return v;
    }
    if (q >= 2) v.push_back(q - 2);
    if (q + 3 <= kMaxQuant) v.push_back(q + 3);
    return v;
  }

  // Intra is tried at each quantizer, and key frames stop there. Then come skip, motion only at
  // the search vector when it is non-zero, and motion with residual at each quantizer. With
  // refined quarter vectors, motion and motion with residual are also tried at the base quantizer.
  // The strict < keeps the earlier candidate on ties. Every candidate starts from the same *rs,
  // which only commit changes.
  void code_macroblock(const Mb& m, RowState* rs, BitWriter& w) {
    Candidate best, trial;
    double best_cost = 0;
    bool have = false;
    auto offer = [&]() {
      const double c = cost(trial);
      if (!have || c < best_cost) {
        best_cost = c;
        have = true;
        std::swap(best, trial);
      }
    };
    const std::vector<int> qs = quantizer_choices();
    for (int qv : qs) {
      code_intra(m, *rs, qv, &trial);
      offer();
    }
    if (m.key) {
      commit(m, best, w, rs);
      return;
    }
    code_skip(m, *rs, &trial);
    offer();
    int32_t pred[2], v[2];
    one_vector_predictor(m, pred);
    search(m, pred, v);
    int32_t one[8];
    for (int k = 0; k < 4; ++k) {
      one[2 * k] = v[0];
      one[2 * k + 1] = v[1];
    }
    if (v[0] || v[1]) {
      code_motion(m, *rs, one, pred, false, q, &trial);
      offer();
    }
    for (int qv : qs) {
      code_motion(m, *rs, one, pred, true, qv, &trial);
      offer();
    }
    int32_t four[8];
    if (refine_quarters(m, v, four)) {
      code_motion(m, *rs, four, pred, false, q, &trial);
      offer();
      code_motion(m, *rs, four, pred, true, q, &trial);
      offer();
    }
    commit(m, best, w, rs);
  }

  // ---- Frame ----

  uint32_t edge_bits(bool rows, std::vector<uint8_t>* bits) const {
    // A block edge that lies on a sharp edge of the picture itself is left
    // unfiltered: smoothing it would only blur real detail.
    const Plane& p = src[0];
    const uint32_t lines = rows ? dh16 / 8 : dw / 8;
    const uint32_t along = rows ? cfg.width : std::min(cfg.height, dh16);
    bits->assign(lines, 0);
    uint32_t set = 0;
    for (uint32_t j = 1; j < lines; ++j) {
      const uint32_t e = 8 * j;
      // Skips a boundary with no sample at e + 1.
      if (e + 1 >= (rows ? dh16 : dw)) continue;
      double step = 0, inner = 0;
      for (uint32_t t = 0; t < along; ++t) {
        auto at = [&](uint32_t k) -> int { return rows ? *p.at(t, k) : *p.at(k, t); };
        step += std::abs(at(e) - at(e - 1));
        inner += (std::abs(at(e - 1) - at(e - 2)) + std::abs(at(e + 1) - at(e))) / 2.0;
      }
      if (step >= 14.0 * along && step >= 4.0 * inner) {
        (*bits)[j] = 1;
        ++set;
      }
    }
    return set;
  }

  // Each slice gets its own writer and each macroblock row a fresh RowState.
  std::vector<uint8_t> encode_frame(bool key) {
    std::vector<uint8_t> row_bits, col_bits;
    const uint32_t set = edge_bits(true, &row_bits) + edge_bits(false, &col_bits);
    uint32_t flags = (fm ? 0u : kFlagInteger) | kFlagParityClamp | (threshold & 0xFF);
    if (set) flags |= kFlagEdgeArrays;
    const uint32_t slices = static_cast<uint32_t>(slice_ends.size());
    std::vector<std::vector<uint8_t>> data;
    for (uint32_t sl = 0; sl < slices; ++sl) {
      BitWriter w;
      // Slice 0 opens with both edge arrays when any bit is set, each as a 0 bit followed by one
      // bit per line from 1 on.
      if (sl == 0 && set) {
        for (const auto* arr : {&row_bits, &col_bits}) {
          w.put_bit(0);  // raw bits
          for (size_t j = 1; j < arr->size(); ++j) w.put_bit((*arr)[j]);
        }
      }
      const uint32_t start = sl == 0 ? 0 : slice_ends[sl - 1];
      for (uint32_t y = start; y < slice_ends[sl]; y += 32) {
        RowState rs;
        const uint32_t r = y / 32;
        const bool first_row = y == start;
        uint8_t qp[2] = {16, 16};
        // Quantizer prediction: the slice's first row starts at 16/16, and each macroblock passes
        // its own pair on. Later rows start from the first pair of the row above, then take the
        // median of the left, upper-left and upper pairs.
        if (!first_row) std::memcpy(qp, &qpair[2 * (static_cast<size_t>(r - 1) * mbw)], 2);
        for (uint32_t c = 0; c < mbw; ++c) {
          Mb m{c, r, 32 * c, y, first_row, c == 0, key, qp};
          code_macroblock(m, &rs, w);
          const size_t at = static_cast<size_t>(r) * mbw + c;
          if (first_row) {
            qp[0] = qpair[2 * at];
            qp[1] = qpair[2 * at + 1];
          } else if (c + 1 < mbw) {
            const size_t up = at - mbw;
            for (int i = 0; i < 2; ++i)
              qp[i] = static_cast<uint8_t>(median3(qpair[2 * at + i], qpair[2 * up + i], qpair[2 * (up + 1) + i]));
          }
        }
      }
      data.push_back(w.finish());
    }
    // Record layout: little-endian 32-bit flags, then the offsets of slices 1 onward from the
    // record start, then zero padding to the header size, then slice data. The header is 8 bytes
    // for up to two slices, otherwise 4 per slice; three slices, for example, give 12 bytes: flags
    // plus two offsets.
    std::vector<uint8_t> record;
    auto put32 = [&](uint32_t v) {
      for (int i = 0; i < 4; ++i) record.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    put32(flags);
    const uint32_t header = slices <= 2 ? 8 : 4 * slices;
    uint32_t offset = header + static_cast<uint32_t>(data[0].size());
    for (uint32_t sl = 1; sl < slices; ++sl) {
      put32(offset);
      offset += static_cast<uint32_t>(data[sl].size());
    }
    while (record.size() < header) record.push_back(0);
    for (const auto& d : data) record.insert(record.end(), d.begin(), d.end());
    return record;
  }

  // Squared error over the picture's own width and height only, not the padding.
  double luma_error(const DecodedPlanes& d) const {
    double e = 0;
    for (uint32_t y = 0; y < cfg.height; ++y) {
      const uint8_t* a = src[0].at(0, y);
      const uint8_t* b = d.plane[0] + static_cast<size_t>(y) * d.pitch[0];
      for (uint32_t x = 0; x < cfg.width; ++x) e += (a[x] - b[x]) * (a[x] - b[x]);
    }
    return e;
  }

  // Copies dh16 rows of width dw (halved for chroma) at the decoder's pitch. Planes the decoder
  // leaves null keep their old content.
  void take_reference(const DecodedPlanes& d) {
    for (int p = 0; p < planes; ++p) {
      if (!d.plane[p]) continue;
      Plane& r = ref[p];
      for (uint32_t y = 0; y < r.h; ++y) std::memcpy(r.at(0, y), d.plane[p] + static_cast<size_t>(y) * d.pitch[p], r.w);
    }
  }
};

VideoEncoder::VideoEncoder(const VideoSettings& settings, FrameDecoder* decoder)
    : impl_(std::make_unique<Impl>(settings, decoder)) {}
VideoEncoder::~VideoEncoder() = default;

int VideoEncoder::base_quantizer() const { return impl_->q; }

// Slice count code in bits 0-1, alpha in bit 20.
uint32_t VideoEncoder::video_flags() const {
  uint32_t f = impl_->cfg.slices_code & 3;
  if (impl_->cfg.alpha) f |= 1u << 20;
  return f;
}

std::vector<uint8_t> VideoEncoder::encode(const Picture& picture, bool force_key, bool* key) {
  Impl& m = *impl_;
  stats_ = FrameStats{};
  m.stats = &stats_;
  m.load_source(picture);
  // For example, keyint 30 makes frames 0, 30, 60 key frames: at frame 30, since_key is 29 and 29
  // + 1 >= 30.
  const bool is_key = force_key || !m.have_ref || m.since_key + 1 >= m.cfg.keyint;
  std::vector<uint8_t> record = m.encode_frame(is_key);
  // The smoothing threshold only changes how flat blocks are rebuilt: try a
  // few on the decoder and keep the best.
  const uint32_t candidates[] = {0, 2, 4, 7, 11, 16, 24};
  double best = -1;
  uint32_t best_t = m.threshold;
  DecodedPlanes d;
  // Byte 0 of the record is the flags' low byte, which holds the threshold. Failed decodes are
  // skipped; if all fail, the previous threshold stays.
  for (uint32_t t : candidates) {
    record[0] = static_cast<uint8_t>(t);
    if (!m.decoder->decode(record, is_key, &d)) continue;
    const double e = m.luma_error(d);
    if (best < 0 || e < best) {
      best = e;
      best_t = t;
    }
  }
  record[0] = static_cast<uint8_t>(best_t);
  // Only this final decode is followed by commit(), and its planes become the reference for the
  // next frame's predictions.
  if (m.decoder->decode(record, is_key, &d)) {
    m.take_reference(d);
    m.decoder->commit();
  }
  m.threshold = best_t;
  m.have_ref = true;
  m.since_key = is_key ? 0 : m.since_key + 1;
  m.prev_mv = m.mv;
  stats_.key = is_key;
  stats_.bytes = static_cast<uint32_t>(record.size());
  stats_.threshold = best_t;
  const double pixels = static_cast<double>(m.cfg.width) * m.cfg.height;
  // PSNR over the picture area, 10 log10(255² × pixels / SSE); 99 when the error is zero or
  // nothing decoded.
  stats_.luma_psnr = best > 0 ? 10 * std::log10(255.0 * 255.0 * pixels / best) : 99.0;
  *key = is_key;
  return record;
}

}  // namespace lumo::enc
