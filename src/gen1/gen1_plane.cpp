/*
 * Decodes one plane as rows of 8x8 blocks in raster order. The plane's code descriptors are read
 * once at the start, and every bundle is refilled from the bit reader at the start of each row.
 * PlaneDecoder<true> writes into dst, copies from or adds to prev for skipped and moved blocks,
 * and marks the change map. PlaneDecoder<false> reads exactly the same bits in the same order but
 * stores nothing, so its only useful result is where the data ends, and its skip count stays 0.
 * Kinds that do not use the previous picture go through produce() and then put(); scaled blocks go
 * through produce() with a sub-type and then put_doubled() over 16x16.
 */
#include "gen1/gen1_plane.h"

#include <atomic>
#include <cstring>

#include "base/bit_reader.h"
#include "gen1/gen1_block_types.h"
#include "gen1/gen1_bundles.h"
#include "gen1/gen1_code_tables.h"
#include "gen1/gen1_coefficients.h"
#include "gen1/gen1_decoder.h"
#include "gen1/gen1_idct.h"
#include "gen1/gen1_scans.h"

namespace lumo::gen1 {
namespace {

// An 8x8 block of values and which of them were produced.
struct BlockValues {
  // Values by position, row * 8 + column.
  uint8_t v[64];
  // Bit p is set when v[p] was produced: ~0 means the whole block and 0 means nothing.
  uint64_t written;
};

// Making kWrite a template switch lets the dry walk share the exact bit-reading order of the real
// decode while its stores compile away.
template <bool kWrite>
class PlaneDecoder {
 public:
  PlaneDecoder(uint8_t* dst, const uint8_t* prev, uint32_t width, uint32_t height, uint32_t pitch,
               const uint8_t* data, const uint8_t* data_end, uint8_t* map, uint32_t map_row_length,
               uint32_t map_mode, const Gen1PlaneScratch& s, uint32_t flags,
               const Gen1Kernels& kernels)
      : kernels_(kernels),
        dst_(dst),
        prev_(prev),
        width_(width),
        height_(height),
        pitch_(pitch),
        map_(map),
        map_row_length_(map_row_length),
        map_mode_(map_mode) {
    bit_reader_init(r_, data, data_end);
    // Bundle widths and limits depend on the plane width, but the buffers come from the caller's
    // scratch, which must hold the widest plane passed.
    const Gen1BundleSizes z = gen1_bundle_sizes(width);
    setup(types_, s.types, z.types_width, z.types_limit);
    setup(sub_types_, s.sub_types, z.sub_types_width, z.sub_types_limit);
    setup(colours_, s.colours, z.colours_width, z.colours_limit);
    setup(patterns_, s.patterns, z.patterns_width, z.patterns_limit);
    setup(x_offsets_, s.x_offsets, z.offsets_width, z.offsets_limit);
    setup(y_offsets_, s.y_offsets, z.offsets_width, z.offsets_limit);
    setup(intra_dc_, s.intra_dc, z.dc_width, z.dc_limit);
    setup(inter_dc_, s.inter_dc, z.dc_width, z.dc_limit);
    setup(runs_, s.runs, z.runs_width, z.runs_limit);
    // Only the colour coder looks at the decode flags; no other flag changes plane decoding.
    colour_.old_mapping = (flags & kDecodeOldBitstream) != 0;
    // With map_ cleared, map_row_ stays null, so map_byte returns null and the dry walk neither
    // marks nor reads the map.
    if (!kWrite) map_ = nullptr;
  }

  Gen1PlaneResult run() {
    // The order of these descriptor reads is part of the bitstream: moving any of them shifts
    // every later read.
    gen1_read_descriptor(r_, &types_desc_);
    gen1_read_descriptor(r_, &sub_types_desc_);
    for (Gen1Descriptor& d : colour_.high) gen1_read_descriptor(r_, &d);
    gen1_read_descriptor(r_, &colour_.low);
    gen1_read_descriptor(r_, &patterns_desc_);
    gen1_read_descriptor(r_, &x_desc_);
    gen1_read_descriptor(r_, &y_desc_);
    gen1_read_descriptor(r_, &runs_desc_);
    // Only whole block rows are decoded; a height of 20 gives rows at y = 0 and 8, and the last 4
    // lines are left untouched.
    for (uint32_t y = 0; y + 8 <= height_; y += 8) {
      // Every bundle is refilled before each row, including bundles the row will not use, because
      // the refills read the stream in a fixed order.
      refill_all();
      map_row_ = nullptr;
      if (map_ && map_mode_ != kMapNone) {
        // In luma mode one map row covers 16 pixel rows, so block rows 0 and 8 share it; chroma
        // mode has one map row per block row.
        const uint32_t row = map_mode_ == kMapLuma ? y / 16 : y / 8;
        map_row_ = map_ + static_cast<size_t>(row) * map_row_length_;
      }
      decode_row(y);
    }
    return {r_.next_word, skip_count_};
  }

 private:
  template <typename T>
  static void setup(Gen1Bundle<T>& b, T* buffer, uint32_t width, uint32_t limit) {
    b.buffer = buffer;
    b.count_width = width;
    b.count_limit = limit;
  }

  void refill_all() {
    gen1_refill_types(types_, r_, types_desc_);
    gen1_refill_types(sub_types_, r_, sub_types_desc_);
    gen1_refill_colours(colours_, r_, colour_);
    gen1_refill_patterns(patterns_, r_, patterns_desc_);
    gen1_refill_offsets(x_offsets_, r_, x_desc_);
    gen1_refill_offsets(y_offsets_, r_, y_desc_);
    gen1_refill_dc(intra_dc_, r_, true);
    gen1_refill_dc(inter_dc_, r_, false);
    gen1_refill_runs(runs_, r_, runs_desc_);
  }

  uint8_t* map_byte(uint32_t x) const {
    if (!map_row_) return nullptr;
    const uint32_t col = map_mode_ == kMapLuma ? x / 16 : x / 8;
    // Columns past map_row_length have no byte, so a map narrower than the plane is simply not
    // marked there.
    return col < map_row_length_ ? map_row_ + col : nullptr;
  }
  // The luma call and the chroma call of a frame may mark one map at the
  // same time, so its bytes are accessed atomically (plain moves on x86).
  void mark(uint32_t x) {
    // Relaxed order is enough because these stores only ever write 1 and no other data is
    // published through the map.
    if (uint8_t* m = map_byte(x)) std::atomic_ref<uint8_t>(*m).store(1, std::memory_order_relaxed);
  }
  bool marked(uint32_t x) const {
    uint8_t* m = map_byte(x);
    return m && std::atomic_ref<uint8_t>(*m).load(std::memory_order_relaxed) != 0;
  }

  void decode_row(uint32_t y) {
    uint32_t x = 0;
    while (x + 8 <= width_) {
      // A block whose type cannot be had is left as it is.
      if (bits_left(r_) < 0 || !types_.has_value()) {
        x += 8;
        continue;
      }
      const uint32_t type = types_.take();
      switch (type) {
        case kSkip:
          skip_block(x, y);
          break;
        case kScaled:
          // Scaled blocks return their own next position (x + 8 or x + 16), so they bypass the
          // shared x += 8.
          x = scaled_block(x, y);
          continue;
        case kMotion:
        case kResidue:
        case kInter:
          moved_block(type, x, y);
          // The block is marked even when its vector is out of range and nothing was written.
          mark(x);
          break;
        case kRun:
        case kIntra:
        case kFill:
        case kPattern:
        case kRaw: {
          BlockValues b;
          produce(type, &b);
          if (kWrite) put(x, y, b);
          mark(x);
          break;
        }
        // An unknown type reads nothing more and leaves the block untouched.
        default:
          break;
      }
      x += 8;
    }
  }

  void skip_block(uint32_t x, uint32_t y) {
    if (!kWrite) return;
    // A skip is counted only when its map byte is still clear, so skips inside an area already
    // marked (by this plane or the other plane's call) do not count.
    if (!marked(x)) ++skip_count_;
    const size_t at = static_cast<size_t>(y) * pitch_ + x;
    // When decoding in place (dst == prev) the previous pixels are already there; the count above
    // still applies.
    if (dst_ == prev_) return;
    for (uint32_t k = 0; k < 8; ++k)
      std::memcpy(dst_ + at + k * pitch_, prev_ + at + k * pitch_, 8);
  }

  // Next motion vector: the y offset is the one at the x offset's index, and
  // the y bundle moves on with the x bundle.
  void take_motion(int32_t* dx, int32_t* dy) {
    // The index is taken before take() moves x_offsets_ on; when the x bundle was empty, the y
    // bundle does not advance either.
    const uint32_t i = x_offsets_.pos;
    const bool had_x = x_offsets_.has_value();
    *dx = x_offsets_.take();
    *dy = i < y_offsets_.end ? y_offsets_.buffer[i] : 0;
    if (had_x && y_offsets_.pos < y_offsets_.end) ++y_offsets_.pos;
  }

  // Offset of the moved block in the previous plane, or -1 when its start
  // lies outside [first pixel, last 8x8 block start] as one linear address.
  int64_t motion_offset(uint32_t x, uint32_t y, int32_t dx, int32_t dy) const {
    const int64_t p = static_cast<int64_t>(pitch_);
    // Example with pitch 64, width 64 and height 32: last = 24 * 64 + 56 = 1592. The block at x =
    // 0, y = 24 with dy = +1 gives 25 * 64 = 1600 > 1592, so the result is -1.
    const int64_t off = (static_cast<int64_t>(y) + dy) * p + x + dx;
    const int64_t last = static_cast<int64_t>(height_ - 8) * p + (width_ - 8);
    return (off < 0 || off > last) ? -1 : off;
  }

  void moved_block(uint32_t type, uint32_t x, uint32_t y) {
    int32_t dx, dy;
    take_motion(&dx, &dy);
    const int64_t off = motion_offset(x, y, dx, dy);
    // An out-of-range vector leaves the block as it was and returns before this block's residue
    // limit or coefficients are read.
    if (off < 0) return;
    const uint8_t* src = kWrite ? prev_ + off : nullptr;
    uint8_t* dst = kWrite ? dst_ + static_cast<size_t>(y) * pitch_ + x : nullptr;
    if (type == kMotion) {
      if (!kWrite) return;
      // Copying through tmp means an overlapping source, such as dst == prev with a small vector,
      // is fully read before any row is written.
      uint8_t tmp[64];
      for (uint32_t k = 0; k < 8; ++k) std::memcpy(tmp + 8 * k, src + k * pitch_, 8);
      for (uint32_t k = 0; k < 8; ++k) std::memcpy(dst + k * pitch_, tmp + 8 * k, 8);
    } else if (type == kResidue) {
      // The 7-bit limit is read in both modes so that the dry walk stays at the same bit position.
      const uint32_t limit = read_bits(r_, 7);
      if (kWrite) {
        gen1_add_residue(dst, pitch_, r_, limit, src, pitch_);
      } else {
        int8_t d[64];
        // The residue is parsed into a buffer that is then discarded, only to advance the reader.
        gen1_read_residue(r_, limit, d);
      }
    } else {
      int16_t c[64];
      // The DC value comes from the inter DC bundle; the other coefficients and then the 4-bit set
      // index come inline from the stream.
      c[0] = inter_dc_.take();
      gen1_read_coefficients(c, r_);
      const uint32_t q = read_bits(r_, 4);
      // In the dry walk the coefficients and the set index are still read; only the transform is
      // dropped.
      if (kWrite) kernels_.idct_add(dst, pitch_, c, gen1_inter_dequant(q), src, pitch_);
    }
  }

  // Values of the block kinds that do not depend on the previous picture.
  void produce(uint32_t type, BlockValues* b) {
    // Every kind starts out as a full block; run_fill narrows written, and unknown kinds clear it.
    b->written = ~0ull;
    switch (type) {
      case kRun:
        run_fill(b);
        break;
      case kIntra: {
        int16_t c[64];
        c[0] = intra_dc_.take();
        gen1_read_coefficients(c, r_);
        const uint32_t q = read_bits(r_, 4);
        // idct_bytes keeps the low 8 bits without clamping, so intra values wrap modulo 256.
        kernels_.idct_bytes(b->v, c, gen1_intra_dequant(q));
        break;
      }
      case kFill:
        std::memset(b->v, colours_.take(), 64);
        break;
      case kPattern: {
        const uint8_t c0 = colours_.take();
        const uint8_t c1 = colours_.take();
        for (uint32_t row = 0; row < 8; ++row) {
          const uint32_t bits = patterns_.take();
          // Bit k of the row's pattern picks column k: a set bit gives c1 and a clear bit c0, so
          // 0x0F paints columns 0-3 with c1 and 4-7 with c0.
          for (uint32_t k = 0; k < 8; ++k) b->v[row * 8 + k] = ((bits >> k) & 1) ? c1 : c0;
        }
        break;
      }
      case kRaw:
        for (uint8_t& v : b->v) v = colours_.take();
        break;
      default:
        b->written = 0;
        break;
    }
  }

  void run_fill(BlockValues* b) {
    // Four bits choose one of 16 scan orders, which fixes the positions that successive runs
    // cover.
    const uint8_t* scan = kRunScans[read_bits(r_, 4)];
    b->written = 0;
    uint32_t left = 64, at = 0;
    auto set = [&](uint8_t colour) {
      const uint32_t p = scan[at++];
      b->v[p] = colour;
      b->written |= 1ull << p;
    };
    // Each run covers its bundle value + 1 positions, with one colour when the flag bit is 1 or a
    // fresh colour per position when it is 0. A first value of 62 covers 63 positions, leaves 1,
    // and the final take() fills that position.
    while (left > 1) {
      const uint32_t run = runs_.take() + 1u;
      // A run longer than what is left (for example a value of 255, giving 256) ends the fill, and
      // the remaining positions stay unwritten.
      if (run > left) break;
      if (read_bit(r_)) {
        const uint8_t colour = colours_.take();
        for (uint32_t k = 0; k < run; ++k) set(colour);
      } else {
        for (uint32_t k = 0; k < run; ++k) set(colours_.take());
      }
      left -= run;
    }
    if (left == 1) set(colours_.take());
  }

  void put(uint32_t x, uint32_t y, const BlockValues& b) {
    uint8_t* d = dst_ + static_cast<size_t>(y) * pitch_ + x;
    if (b.written == ~0ull) {
      // Every kind but runs writes the whole block: whole rows at a time.
      for (uint32_t row = 0; row < 8; ++row) std::memcpy(d + row * pitch_, b.v + 8 * row, 8);
      return;
    }
    // For a partial run block, only the set positions are stored; the rest of dst keeps its
    // earlier pixels.
    for (uint32_t p = 0; p < 64; ++p) {
      if ((b.written >> p) & 1) d[(p / 8) * pitch_ + p % 8] = b.v[p];
    }
  }

  void put_doubled(uint32_t x, uint32_t y, const BlockValues& b) {
    // Locals: stores through a byte pointer would otherwise reload the pitch.
    const size_t pitch = pitch_;
    uint8_t* d = dst_ + y * pitch + x;
    if (b.written == ~0ull) {
      for (uint32_t row = 0; row < 8; ++row) {
        uint8_t wide[16];
        // Each value fills a 2x2 square: column k goes to columns 2k and 2k+1, and row r goes to
        // rows 2r and 2r+1.
        for (uint32_t k = 0; k < 8; ++k) wide[2 * k] = wide[2 * k + 1] = b.v[row * 8 + k];
        std::memcpy(d + 2 * row * pitch, wide, 16);
        std::memcpy(d + (2 * row + 1) * pitch, wide, 16);
      }
      return;
    }
    for (uint32_t p = 0; p < 64; ++p) {
      if (!((b.written >> p) & 1)) continue;
      uint8_t* q = d + (p / 8) * 2 * pitch + (p % 8) * 2;
      q[0] = q[1] = q[pitch] = q[pitch + 1] = b.v[p];
    }
  }

  // Returns the next block position.
  uint32_t scaled_block(uint32_t x, uint32_t y) {
    // With fewer than 16 columns left, the block is stepped over as a plain 8x8 without reading a
    // sub-type or marking.
    if (x + 16 > width_) return x + 8;
    if (y % 16 == 8) {
      // Written with the block row above.
      mark(x);
      mark(x + 8);
      return x + 16;
    }
    // When the sub-type bundle is empty nothing is produced, but both halves are still marked and
    // the step is still 16.
    if (sub_types_.has_value()) {
      const uint32_t sub = sub_types_.take();
      // The sub-type is taken before the height check, so a scaled block in a final lone block row
      // uses up its sub-type, writes nothing and is not marked.
      if (y + 16 > height_) return x + 8;
      BlockValues b;
      // A sub-type outside the value kinds leaves written at 0, so put_doubled stores nothing.
      produce(sub, &b);
      if (kWrite) put_doubled(x, y, b);
    }
    mark(x);
    mark(x + 8);
    return x + 16;
  }

  // Held by reference, so the caller's table must outlive the decoder.
  const Gen1Kernels& kernels_;
  uint8_t* dst_;
  const uint8_t* prev_;
  uint32_t width_, height_, pitch_;
  uint8_t* map_;
  uint8_t* map_row_ = nullptr;
  uint32_t map_row_length_;
  uint32_t map_mode_;
  // Grows only in write mode and only for unmarked skips.
  uint32_t skip_count_ = 0;
  BitReader r_;
  Gen1Descriptor types_desc_, sub_types_desc_, patterns_desc_, x_desc_, y_desc_, runs_desc_;
  Gen1ColourCoder colour_;
  // These bundles point into the scratch buffers; they are refilled at each row and drained by
  // take() as blocks are decoded.
  Gen1Bundle<uint8_t> types_, sub_types_, colours_, patterns_, runs_;
  Gen1Bundle<int8_t> x_offsets_, y_offsets_;
  Gen1Bundle<int16_t> intra_dc_, inter_dc_;
};

}  // namespace

Gen1PlaneResult gen1_decode_plane(uint8_t* dst, const uint8_t* prev, uint32_t width,
                                  uint32_t height, uint32_t pitch, const uint8_t* data,
                                  const uint8_t* data_end, uint8_t* change_map,
                                  uint32_t map_row_length, uint32_t map_mode,
                                  const Gen1PlaneScratch& scratch, uint32_t decode_flags,
                                  const Gen1Kernels& kernels) {
  // Both pictures are needed to write. If either one is null the plane is only walked: the walk
  // gets no map but keeps the caller's flags, so the colour coder reads the same bits.
  if (dst && prev) {
    PlaneDecoder<true> d(dst, prev, width, height, pitch, data, data_end, change_map,
                         map_row_length, map_mode, scratch, decode_flags, kernels);
    return d.run();
  }
  PlaneDecoder<false> d(nullptr, nullptr, width, height, pitch, data, data_end, nullptr, 0,
                        kMapNone, scratch, decode_flags, kernels);
  return d.run();
}

}  // namespace lumo::gen1
