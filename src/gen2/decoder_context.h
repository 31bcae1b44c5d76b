// State shared by the second-generation frame driver, the macroblock and block
// decoders and the deblocking pass. Everything lives in the caller's frame, so
// several threads can decode disjoint slice ranges of one frame at once.
#pragma once

#include <cstdint>

#include "base/bit_reader.h"

namespace lumo::gen2 {

struct KernelSet;

// Macroblock flag word.
enum : uint32_t {
  MB_BOTTOM_OUTSIDE = 1u << 0,
  MB_TOP_HALF_ONLY = 1u << 1,
  MB_BOTTOM_HALF_ONLY = 1u << 2,
  MB_SLICE_TOP = 1u << 3,
  MB_BELOW_HALF_ROW = 1u << 4,
  MB_LEFT_EDGE = 1u << 5,
  MB_RIGHT_EDGE = 1u << 6,
  MB_PICTURE_TOP = 1u << 7,
  MB_LAST_ROW = 1u << 8,
  MB_SECOND_COLUMN = 1u << 9,
  MB_INTEGER_MODE = 1u << 13,
  MB_NO_VERTICAL_EDGES = 1u << 14,
  MB_NO_HORIZONTAL_EDGES = 1u << 15,
  MB_KEYFRAME = 1u << 16,
  MB_PARITY_CLAMP = 1u << 17,
};
// Frame flag bits copied into every macroblock's flag word.
constexpr uint32_t kFrameFlagsCopied =
    MB_INTEGER_MODE | MB_NO_VERTICAL_EDGES | MB_NO_HORIZONTAL_EDGES | MB_PARITY_CLAMP;
constexpr uint32_t kFrameEdgeArraysCoded = 1u << 16;

// The top half of the macroblock is not written to the picture.
inline bool top_unkept(uint32_t flags) { return (flags & MB_BOTTOM_HALF_ONLY) != 0; }
// The bottom half of the macroblock is not written to the picture.
inline bool bottom_unkept(uint32_t flags) {
  return (flags & (MB_TOP_HALF_ONLY | MB_BOTTOM_OUTSIDE)) != 0;
}
inline bool first_row(uint32_t flags) { return (flags & (MB_SLICE_TOP | MB_PICTURE_TOP)) != 0; }
inline bool first_column(uint32_t flags) { return (flags & MB_LEFT_EDGE) != 0; }

enum MbType : uint32_t { MB_INTRA = 0, MB_SKIP = 1, MB_MOTION = 2, MB_MOTION_RESIDUAL = 3 };

enum Plane : uint32_t { kPlaneY = 0, kPlaneU = 1, kPlaneV = 2, kPlaneA = 3 };
inline bool is_chroma(uint32_t plane) { return plane == kPlaneU || plane == kPlaneV; }
inline uint32_t blocks_per_mb(uint32_t plane) { return is_chroma(plane) ? 4u : 16u; }

// Grid position of block k of a macroblock plane (luma/alpha 4 x 4 in
// quarters, chroma 2 x 2).
inline uint32_t block_x(uint32_t plane, uint32_t k) {
  return is_chroma(plane) ? (k & 1u) : 2u * ((k >> 2) & 1u) + (k & 1u);
}
inline uint32_t block_y(uint32_t plane, uint32_t k) {
  return is_chroma(plane) ? (k >> 1) : 2u * (k >> 3) + ((k >> 1) & 1u);
}

// Information word fields.
constexpr uint16_t kWordIntra = 0x8000;
inline uint32_t word_class(uint16_t w) { return (w >> 13) & 3u; }
inline uint16_t make_word(int32_t dc, uint32_t count, bool intra) {
  const uint32_t cls = (count < 4) + (count < 8) + (count == 0);
  return static_cast<uint16_t>((static_cast<uint32_t>(dc) & 0xFFFu) | (cls << 13) |
                               (intra ? kWordIntra : 0u));
}

// Absolute positions (half luma pixels) of the four quarters after clamping.
struct QuarterPositions {
  int32_t x[4];
  int32_t y[4];
};

// DC values of the neighbour blocks outside the macroblock.
struct DcContext {
  bool has_left = false;
  bool has_above = false;
  int32_t left[4] = {};   // right column of the left macroblock, top to bottom
  int32_t above[4] = {};  // bottom row of the macroblock above, left to right
  int32_t above_left = 0;
};

// Scratch that receives the unkept quarter (and chroma half) of a macroblock;
// the next intra macroblock's DC context reads its right-hand blocks.
struct HalfScratch {
  alignas(16) uint8_t luma[16 * 16];
  alignas(16) uint8_t alpha[16 * 16];
  alignas(16) uint8_t chroma[2][16 * 8];  // U, V
  uint8_t* plane(uint32_t p) { return p == kPlaneY ? luma : p == kPlaneA ? alpha : chroma[p - 1]; }
};

// One plane of the destination and reference pictures.
struct PlanePair {
  uint8_t* dst = nullptr;        // null: parse only
  const uint8_t* ref = nullptr;  // null: no reference
  int32_t pitch = 0;
};

// Per call: the frame-wide facts.
struct FrameInfo {
  const KernelSet* kernels = nullptr;  // the process table (kernel_table())
  uint32_t frame_flags = 0;
  uint32_t width = 0;  // decoding size (luma)
  uint32_t height = 0;
  uint32_t columns = 0;  // macroblock columns
  bool has_alpha = false;
  bool keyframe = false;
  PlanePair planes[4];
  int16_t thresholds[8] = {};
  const uint8_t* row_edges = nullptr;     // one bit per 8-pixel row
  const uint8_t* column_edges = nullptr;  // one bit per 8-pixel column
};

inline bool edge_bit(const uint8_t* bits, uint32_t i) {
  return ((bits[i >> 3] >> (i & 7)) & 1u) != 0;
}

// Information words of one macroblock row, per plane, in grid layout:
// luma/alpha 4 block rows of 4 * columns words, chroma 2 rows of 2 * columns.
struct RowWords {
  uint16_t* plane[4];
  uint32_t stride[4];  // words per block row
  uint16_t& at(uint32_t p, uint32_t block_row, uint32_t block_col) {
    return plane[p][block_row * stride[p] + block_col];
  }
  uint16_t at(uint32_t p, uint32_t block_row, uint32_t block_col) const {
    return plane[p][block_row * stride[p] + block_col];
  }
};

// State carried along a macroblock row and between rows.
struct RowState {
  int32_t* mv_cur = nullptr;  // 8 values per macroblock
  int32_t* mv_above = nullptr;
  uint8_t* q_cur = nullptr;  // integer mode: (intra, inter) per macroblock, plus a guard pair
  uint8_t* q_above = nullptr;
  uint8_t types[4] = {};     // integer mode type list
  uint8_t float_q[8] = {};   // intra Y U V A, inter Y U V A
  uint32_t pattern[8] = {};  // intra Y U V A, inter Y U V A
  int32_t dc[4][16] = {};    // DC values of the last intra macroblock, per plane
  RowWords words_cur{};
  RowWords words_above{};
  HalfScratch scratch{};
  bool left_intra = false;  // the macroblock to the left is intra
};

// Everything one macroblock decode needs.
struct MbContext {
  BitReader* reader;
  const FrameInfo* frame;
  RowState* row;
  uint32_t flags;   // macroblock flag word
  uint32_t column;  // macroblock column index
  uint32_t x;       // luma pixel position
  uint32_t y;
};

inline int32_t med3(int32_t a, int32_t b, int32_t c) {
  const int32_t lo = a < b ? a : b;
  const int32_t hi = a < b ? b : a;
  return c < lo ? lo : (c > hi ? hi : c);
}
inline int32_t clamp_i32(int32_t v, int32_t lo, int32_t hi) {
  return v < lo ? lo : (v > hi ? hi : v);
}
// Wrapping 32-bit addition (vectors of damaged streams may grow without bound).
inline int32_t wrap_add(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

}  // namespace lumo::gen2
