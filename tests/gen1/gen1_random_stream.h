// Random but well-formed first-generation frames: every block type, motion
// inside the plane, and inline coefficient and residue data whose length is
// found by reading it back.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "base/bit_reader.h"
#include "gen1/gen1_bundles.h"
#include "gen1/gen1_coefficients.h"
#include "gen1_stream_writer.h"
#include "gen1_test_frame.h"

namespace lumo::gen1::test {

// Builds each plane block row by block row from one mt19937 seeded with `seed`, so the same seed
// gives the same payload. block() writes one block and returns the x of the next one.
class RandomStream {
 public:
  // `shaped`: mostly skips, motion, fills and smooth intra blocks, as in
  // ordinary video; otherwise every block type equally often.
  RandomStream(uint32_t seed, bool shaped) : rng_(seed), shaped_(shaped) {}

  std::vector<uint8_t> plane(uint32_t width, uint32_t height, bool old_colours = false) {
    PlaneWriter w(width, old_colours);
    // Only whole 8x8 blocks are written, and trailing rows or columns narrower than 8 get none.
    for (uint32_t y = 0; y + 8 <= height; y += 8) {
      w.row();
      for (uint32_t x = 0; x + 8 <= width;) x = block(w, x, y, width, height, old_colours);
    }
    return w.finish();
  }

  // A whole frame payload for a picture of the given frame buffers.
  std::vector<uint8_t> payload(const FrameBuffers& fb, bool alpha, bool old) {
    const auto y = plane(fb.y_width, fb.y_height, old);
    const auto cr = plane(fb.chroma_width, fb.chroma_height, old);
    const auto cb = plane(fb.chroma_width, fb.chroma_height, old);
    if (old) return old_payload(y, cr, cb);
    if (!alpha) return new_payload(y, cr, cb);
    // The alpha plane is always written with the new colour coding.
    const auto a = plane(fb.y_width, fb.y_height);
    return new_payload(y, cr, cb, &a);
  }

 private:
  uint32_t pick(uint32_t n) { return static_cast<uint32_t>(rng_() % n); }
  int32_t range(int32_t lo, int32_t hi) {
    // Both bounds are included; for example, range(-3, 5) picks from 9 values.
    return lo + static_cast<int32_t>(pick(static_cast<uint32_t>(hi - lo + 1)));
  }
  uint8_t colour(bool old) {
    const auto c = static_cast<uint8_t>(rng_());
    return old && c == 0 ? 1 : c;  // old streams cannot code 0
  }

  uint32_t choose_type() {
    if (!shaped_) return pick(12);  // 10 and 11 write nothing
    // The table has 20 entries, type 0 fills 6 of them, and one is drawn uniformly.
    static const uint8_t kWeights[] = {0, 0, 0, 0, 0, 0, 2, 2, 2, 2, 5, 5, 5, 5, 6, 6, 7, 8, 1, 3};
    return kWeights[pick(sizeof kWeights)];
  }

  void motion(PlaneWriter& w, uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    // The offsets keep the moved block inside the plane and within ±15. For example, x 8 in a
    // 40-wide plane allows dx from -8 to 15, since 40-8-8=24 is capped at 15.
    const int32_t dx = range(-static_cast<int32_t>(std::min<uint32_t>(x, 15)),
                             static_cast<int32_t>(std::min<uint32_t>(width - 8 - x, 15)));
    const int32_t dy = range(-static_cast<int32_t>(std::min<uint32_t>(y, 15)),
                             static_cast<int32_t>(std::min<uint32_t>(height - 8 - y, 15)));
    w.value(PlaneWriter::kX, dx);
    w.value(PlaneWriter::kY, dy);
  }

  // Appends random inline data of a coefficient block or residue, as long
  // as the decoder reads it.
  void inline_data(PlaneWriter& w, bool residue, uint32_t limit) {
    BitWriter bits;
    if (residue) {
      // When shaped, the 3-bit or 4-bit header values are drawn from a narrower range.
      bits.put(shaped_ ? pick(3) : pick(8), 3);
    } else {
      bits.put(shaped_ ? pick(4) : pick(12), 4);
    }
    // The shaped setting makes a 1 bit come up about a quarter of the time instead of half.
    for (int i = 0; i < 4000; ++i) bits.put_bit(pick(shaped_ ? 4 : 2) == 0);
    const std::vector<uint8_t> bytes = bits.bytes();
    BitReader r;
    bit_reader_init(r, bytes.data(), bytes.data() + bytes.size());
    if (residue) {
      int8_t d[64];
      // The decoder's own reader is run over the random bits, so the number of bits copied is
      // exactly the number it consumes and the stream stays in step.
      gen1_read_residue(r, limit, d);
    } else {
      int16_t c[64] = {};
      gen1_read_coefficients(c, r);
    }
    const auto used = static_cast<uint32_t>(bytes.size() * 8 - static_cast<size_t>(bits_left(r)));
    // Bits are copied low bit first within each byte.
    for (uint32_t i = 0; i < used; ++i) w.bits((bytes[i / 8] >> (i % 8)) & 1, 1);
  }

  // Values of a block that does not depend on the previous picture.
  void content(PlaneWriter& w, uint32_t type, bool old) {
    switch (type) {
      case 3: {
        w.bits(pick(16), 4);
        uint32_t left = 64;
        while (left > 1) {
          // Each run is at most the number of positions left, so the runs never pass 64. A total
          // of exactly 64 needs no closing colour, while one position left takes a single extra
          // colour.
          const uint32_t run = 1 + pick(std::min<uint32_t>(left, 16));
          w.value(PlaneWriter::kRuns, static_cast<int32_t>(run - 1));
          // A set bit gives the run one colour; otherwise each position gets its own colour.
          const bool one = pick(2) == 0;
          w.bits(one, 1);
          for (uint32_t k = 0; k < (one ? 1 : run); ++k) w.colour(colour(old));
          left -= run;
        }
        if (left == 1) w.colour(colour(old));
        break;
      }
      case 5:
        // This writes the DC value, then inline coefficient bits, then four more bits.
        w.value(PlaneWriter::kIntraDc, range(0, 2047));
        inline_data(w, false, 0);
        w.bits(pick(16), 4);
        break;
      case 6:
        w.colour(colour(old));
        break;
      case 8:
        w.colour(colour(old));
        w.colour(colour(old));
        for (int i = 0; i < 8; ++i)
          w.value(PlaneWriter::kPatterns, static_cast<int32_t>(pick(256)));
        break;
      case 9:
        for (int i = 0; i < 64; ++i) w.colour(colour(old));
        break;
      default:
        break;
    }
  }

  uint32_t block(PlaneWriter& w, uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                 bool old) {
    const uint32_t type = choose_type();
    w.type(type);
    switch (type) {
      case 1:
        // A scaled block needs 16 columns; when fewer remain it takes no sub-type and advances by
        // 8.
        if (x + 16 > width) return x + 8;
        // In the lower half of a 16-row pair, the type alone is written and x moves on by 16.
        if (y % 16 == 8) return x + 16;
        {
          static const uint8_t kSubTypes[] = {3, 5, 6, 8, 9, 0};
          const uint32_t sub = kSubTypes[pick(sizeof kSubTypes)];
          w.value(PlaneWriter::kSubTypes, static_cast<int32_t>(sub));
          // When the 16 rows do not fit, the sub-type is still consumed but no content follows,
          // and x advances by 8.
          if (y + 16 > height) return x + 8;
          content(w, sub, old);
        }
        return x + 16;
      case 2:
        motion(w, x, y, width, height);
        break;
      case 4: {
        motion(w, x, y, width, height);
        // The limit written in the 7 bits is the same one passed to the residue reader, so the
        // inline length matches.
        const uint32_t limit = pick(128);
        w.bits(limit, 7);
        inline_data(w, true, limit);
        break;
      }
      case 7:
        motion(w, x, y, width, height);
        w.value(PlaneWriter::kInterDc, range(-1023, 1023));
        inline_data(w, false, 0);
        w.bits(pick(16), 4);
        break;
      default:
        // Types that have no case in content() write nothing after the type.
        content(w, type, old);
        break;
    }
    return x + 8;
  }

  std::mt19937 rng_;
  bool shaped_;
};

}  // namespace lumo::gen1::test
