// Internal state and steps of the video encoder, shared by its source files.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "encoder/common/bit_writer.h"
#include "encoder/gen2/code_writers.h"
#include "encoder/gen2/float_code_writers.h"
#include "encoder/gen2/forward_transform.h"
#include "encoder/gen2/video_encoder.h"
#include "encoder/gen2/prefix_codes.h"
#include "gen2/block_decoding.h"
#include "gen2/mb_syntax.h"

namespace lumo::enc::gen2 {

enum : uint32_t { kIntra = 0, kSkip = 1, kMotion = 2, kResidual = 3 };

constexpr uint32_t kFlagInteger = 0x2000;
constexpr uint32_t kFlagNoVerticalEdges = 0x4000;
constexpr uint32_t kFlagNoHorizontalEdges = 0x8000;
constexpr uint32_t kFlagEdgeArrays = 0x10000;
constexpr uint32_t kFlagParityClamp = 0x20000;

struct Plane {
  std::vector<uint8_t> px;
  uint32_t w = 0, h = 0;
  void allocate(uint32_t width, uint32_t height) {
    w = width;
    h = height;
    px.assign(static_cast<size_t>(w) * h, 0);
  }
  uint8_t* at(uint32_t x, uint32_t y) { return px.data() + static_cast<size_t>(y) * w + x; }
  const uint8_t* at(uint32_t x, uint32_t y) const {
    return px.data() + static_cast<size_t>(y) * w + x;
  }
};

inline bool luma_like(int p) { return p == 0 || p == 3; }
inline int blocks_of(int p) { return luma_like(p) ? 16 : 4; }
inline int grid_of(int p) { return luma_like(p) ? 4 : 2; }
inline int mb_size(int p) { return luma_like(p) ? 32 : 16; }
// Block k's place in the macroblock's block grid: luma quarter by quarter.
inline void block_xy(int p, int k, int* x, int* y) {
  if (luma_like(p)) {
    const int q = k >> 2, i = k & 3;
    *x = 2 * (q & 1) + (i & 1);
    *y = 2 * (q >> 1) + (i >> 1);
  } else {
    *x = k & 1;
    *y = k >> 1;
  }
}

inline int32_t median3(int32_t a, int32_t b, int32_t c) {
  return std::max(std::min(a, b), std::min(std::max(a, b), c));
}

struct RowState {
  uint8_t types[4] = {kMotion, kResidual, kSkip, kIntra};
  uint32_t pattern[8] = {};                       // intra Y, U, V, A, then inter Y, U, V, A
  uint8_t float_q[8] = {8, 8, 8, 8, 8, 8, 8, 8};  // floating mode: the same order
};

// Neighbour DC values outside the macroblock for intra prediction.
struct DcContext {
  bool has_left = false, has_top = false;
  int32_t left[4] = {}, top[4] = {}, corner = 0;
};

inline int32_t predict_dc(const int32_t* dc, int g, int x, int y, const DcContext* ctx,
                          bool intra) {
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
  uint32_t last = 0;
};

template <class Sink>
inline void write_ac_block(Sink& s, const int16_t* lev, int table) {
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
inline void write_luma_pattern(Sink& s, uint32_t* state, uint32_t low, bool first_table) {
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
inline bool write_chroma_pattern(Sink& s, uint32_t* state, uint32_t low, bool first_table) {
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

inline uint64_t ac_bits(const BlockCode* b, int n, int table) {
  BitCounter c;
  for (int k = 0; k < n; ++k)
    if (b[k].count) write_ac_block(c, b[k].level, table);
  return c.bit_count();
}

// Bits of a block's AC data (levels by scan position) with the cheaper of
// the two run tables.
uint32_t block_ac_bits(const int16_t* level);

// Rate-distortion trimming of a block's levels: from the last coefficient
// back, each level is lowered by one or dropped when the bits saved, times
// `lambda`, outweigh the error added. `mag` is each coefficient's magnitude
// in quantizer steps and `weight` the squared step in pixel-error units.
void trim_levels(const double* mag, const double* weight, double lambda, int16_t* level);

struct VideoEncoder::Impl {
  VideoSettings cfg;
  FrameDecoder* decoder;
  uint32_t dw, dh16, dh32, mbw, mbh;
  int planes;
  bool fm = false;  // floating coding mode
  int q;
  double lambda, lambda_sad;
  std::vector<uint32_t> slice_ends;
  Plane src[4], ref[4], rec[4];
  bool have_ref = false;
  uint32_t since_key = 0;
  uint32_t threshold = 4;
  // Edge filtering turned off (kFlagNoVerticalEdges, kFlagNoHorizontalEdges):
  // the setting chosen for the last frame, and the one the frame being coded
  // is written and reconstructed with.
  uint32_t edge_filter_off = 0;
  uint32_t coded_edge_filter_off = 0;
  std::vector<int32_t> mv, prev_mv;
  std::vector<uint8_t> qpair;
  std::vector<int32_t> ctx[4];  // per plane, (mbw * g) x (mbh * g): DC or block sum
  FrameStats* stats = nullptr;
  struct Mb {
    uint32_t c, r;  // macroblock column and row
    uint32_t x, y;  // luma pixel position
    bool first_row, first_col, key;
    const uint8_t* q_pred;  // predicted (intra, inter) pair
  };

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

  Impl(const VideoSettings& settings, FrameDecoder* d);

  void load_source(const Picture& pic);

  void quarter_position(const Mb& m, const int32_t* v, int k, int32_t* x, int32_t* y) const;

  void predict_plane(const Mb& m, const int32_t* v, int p, uint8_t* out) const;

  // Rows of the macroblock that reach the picture (the rest are never shown).
  uint32_t visible_rows(const Mb& m, int p) const;

  double ssd(const Mb& m, int p, const uint8_t* px) const;

  uint32_t sad_full(const Mb& m, int32_t px, int32_t py, uint32_t rows) const;

  uint32_t sad_exact(const Mb& m, const int32_t* v) const;

  void search(const Mb& m, const int32_t pred[2], int32_t out[2]) const;

  // Quarter vectors refined around the macroblock's vector; false when no
  // quarter moved.
  bool refine_quarters(const Mb& m, const int32_t v[2], int32_t out[8]) const;

  const int32_t* mv_at(uint32_t c, uint32_t r) const {
    return mv.data() + (static_cast<size_t>(r) * mbw + c) * 8;
  }

  uint32_t vector_flags(const Mb& m) const;
  lumo::gen2::VectorNeighbours vector_neighbours(const Mb& m) const;
  void one_vector_predictor(const Mb& m, int32_t p[2]) const;

  // Four-vector rule with zero deltas: the vectors an intra macroblock gets.
  void intra_fill_vectors(const Mb& m, int32_t out[8]) const;

  static void dequantize(const BlockCode& b, const uint16_t* table, int qshift, int16_t coeffs[64]);

  // AC levels of one block; drops the block's AC when it does not pay.
  void quantize_ac(const double c[64], const uint16_t* table, int qshift, double rounding,
                   BlockCode* b) const;

  // Chooses DC residual magnitudes for target DCs in block order; returns
  // whether any is non-zero. `dc` receives the decoded DCs.
  static void write_dc(BitRecorder& s, int p, int qv, const int32_t* target, const DcContext* ctx,
                       bool intra, int32_t* dc, uint32_t* mags, int32_t* signs, bool write);

  // Codes one plane of an intra macroblock into `cand`; returns its SSD.
  double code_intra_plane(const Mb& m, int p, int qv, const DcContext& dctx, Candidate* cand);

  // Levels of one block in the floating mode, by scan position; drops the
  // AC when it does not pay.
  void quantize_ac_float(const double c[64], const uint8_t* scan, const float* matrix, int qv,
                         double rounding, BlockCode* b) const;

  // DC values of the floating mode: residuals in steps of S[q], a width for
  // the plane, and the start value in a slice's top-left macroblock.
  void write_dc_float(BitRecorder& s, int p, int qv, const int32_t* target, const DcContext* dctx,
                      bool is_intra, int32_t* dc) const;

  // Pattern of a plane: coded blocks, and per block the cheaper code table.
  static uint32_t float_pattern(const BlockCode* blocks, int n);

  void write_float_plane(BitRecorder& s, int p, uint32_t* state, uint8_t* qstate, int qv,
                         uint32_t pattern) const;

  void write_float_ac(BitRecorder& s, int p, uint32_t pattern, const BlockCode* blocks) const;

  // Samples of a unit of four blocks (a luma quarter or a chroma plane).
  static void float_unit_samples(const BlockCode* blocks, int first, const uint8_t* scan,
                                 const float* matrix, int qv, int16_t out[4][64]);

  void load_block(int p, const Mb& m, int k, const uint8_t* pred, int16_t out[64]) const;

  double code_intra_plane_float(const Mb& m, int p, int qv, const DcContext& dctx, Candidate* cand);

  double code_residual_plane_float(BitRecorder& s, const Mb& m, int p, int qv, const uint8_t* pred,
                                   Candidate* cand);

  // One vector for all four quarters, as floating-mode deltas from the
  // quarter-by-quarter prediction.
  void write_float_vectors(BitRecorder& s, const Mb& m, const int32_t* v);

  DcContext dc_context(const Mb& m, int p) const;

  void code_intra(const Mb& m, const RowState& rs, int qv, Candidate* cand);

  // Residual of one plane over `pred`; writes pattern, DCs and AC into
  // `s` and the exact reconstruction into `out`. Returns the SSD.
  double code_residual_plane(BitRecorder& s, const Mb& m, int p, int qv, const uint8_t* pred,
                             uint32_t* pattern, uint8_t* out, int32_t* dc_out);

  // Four vectors: x deltas of the four quarters, then y deltas.
  void write_four_vectors(BitRecorder& s, const Mb& m, const int32_t* v);

  void write_vector(BitRecorder& s, const int32_t v[2], const int32_t p[2]);

  // `vectors`: the four quarter vectors (x, y each).
  void code_motion(const Mb& m, const RowState& rs, const int32_t* vectors, const int32_t p[2],
                   bool residual, int qv, Candidate* cand);

  void code_skip(const Mb& m, const RowState& rs, Candidate* cand);

  void put_type(Candidate* cand, uint32_t type) const;

  double cost(const Candidate& c) const {
    return c.dist + lambda * static_cast<double>(c.bits.bit_count());
  }

  void commit(const Mb& m, const Candidate& c, BitWriter& w, RowState* rs);

  // Quantizers tried per macroblock: the base one and one step finer and
  // coarser; the rate-distortion cost at the base lambda picks the one that pays.
  std::vector<int> quantizer_choices() const;

  void code_macroblock(const Mb& m, RowState* rs, BitWriter& w);

  uint32_t edge_bits(bool rows, std::vector<uint8_t>* bits) const;

  std::vector<uint8_t> encode_frame(bool key);

  // Squared error of a decoded plane against the source, over the picture.
  double plane_error(const DecodedPlanes& d, int p) const;

  void take_reference(const DecodedPlanes& d);
};

}  // namespace lumo::enc::gen2
