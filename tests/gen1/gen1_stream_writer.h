// Builds first-generation plane bitstreams for tests and benchmarks: blocks
// are described one by one, and the writer lays out the bundle refills and
// inline fields the way a decoder reads them. All descriptors use the plain
// 4-bit code, so every coded symbol is a 4-bit field.
#pragma once

#include <cstdint>
#include <vector>

namespace lumo::gen1::test {

class BitWriter {
 public:
  void put(uint32_t value, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) put_bit((value >> i) & 1);
  }
  void put_bit(uint32_t b) {
    if (bits_ % 32 == 0) words_.push_back(0);
    words_.back() |= (b & 1u) << (bits_ % 32);
    ++bits_;
  }
  // Appends the bits of another writer.
  void append(const BitWriter& o) {
    for (uint32_t i = 0; i < o.bits_; ++i) put_bit((o.words_[i / 32] >> (i % 32)) & 1);
  }
  uint32_t bit_count() const { return bits_; }
  std::vector<uint8_t> bytes() const {
    std::vector<uint8_t> out;
    for (uint32_t w : words_) {
      for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(w >> (8 * i)));
    }
    return out;
  }

 private:
  std::vector<uint32_t> words_;
  uint32_t bits_ = 0;
};

inline uint32_t bits_for(uint32_t v) {
  uint32_t n = 0;
  for (; v; v >>= 1) ++n;
  return n;
}

// One plane. Call row() before the blocks of every block row (including the
// first), then describe the row's blocks left to right; finish() gives the
// word-aligned data.
class PlaneWriter {
 public:
  enum Bundle {
    kTypes,
    kSubTypes,
    kColours,
    kPatterns,
    kX,
    kY,
    kIntraDc,
    kInterDc,
    kRuns,
    kBundles
  };

  PlaneWriter(uint32_t plane_width, bool old_colours = false) : old_(old_colours) {
    const uint32_t w = plane_width, n = w / 8;
    width_[kTypes] = bits_for(n + 511);
    limit_[kTypes] = (n + 527) & ~15u;
    width_[kSubTypes] = bits_for(w / 16 + 511);
    limit_[kSubTypes] = (w / 16 + 527) & ~15u;
    width_[kColours] = bits_for(64 * n + 511);
    limit_[kColours] = 64 * n + 512;
    width_[kPatterns] = bits_for(8 * n + 511);
    limit_[kPatterns] = (8 * n + 527) & ~15u;
    width_[kX] = width_[kY] = width_[kIntraDc] = width_[kInterDc] = bits_for(n + 511);
    limit_[kX] = limit_[kY] = (n + 527) & ~15u;
    limit_[kIntraDc] = limit_[kInterDc] = ((2 * n + 1039) & ~15u) / 2;
    width_[kRuns] = bits_for(48 * n + 511);
    limit_[kRuns] = 48 * n + 512;
  }

  void row() { rows_.emplace_back(); }

  // Bundle values and inline fields of the current row.
  void value(Bundle b, int32_t v) { rows_.back().values[b].push_back(v); }
  void bits(uint32_t v, uint32_t n) { rows_.back().inline_bits.put(v, n); }

  // Block helpers.
  void type(uint32_t t) { value(kTypes, static_cast<int32_t>(t)); }
  void colour(uint8_t c) { value(kColours, c); }
  void skip() { type(0); }
  void fill(uint8_t c) {
    type(6);
    colour(c);
  }
  void motion(int dx, int dy) {
    type(2);
    value(kX, dx);
    value(kY, dy);
  }
  // DC only: no coefficient planes.
  void intra(int16_t dc, uint32_t q) {
    type(5);
    value(kIntraDc, dc);
    bits(0, 4);
    bits(q, 4);
  }
  void inter(int dx, int dy, int16_t dc, uint32_t q) {
    type(7);
    value(kX, dx);
    value(kY, dy);
    value(kInterDc, dc);
    bits(0, 4);
    bits(q, 4);
  }
  void pattern(uint8_t c0, uint8_t c1, const uint8_t rows[8]) {
    type(8);
    colour(c0);
    colour(c1);
    for (int i = 0; i < 8; ++i) value(kPatterns, rows[i]);
  }
  void raw(const uint8_t v[64]) {
    type(9);
    for (int i = 0; i < 64; ++i) colour(v[i]);
  }

  std::vector<uint8_t> finish() const {
    BitWriter w;
    for (int i = 0; i < 23; ++i) w.put(0, 4);  // descriptors: plain 4-bit codes
    // Per bundle: index of the first row not yet covered by a refill.
    uint32_t covered[kBundles] = {};
    bool dead[kBundles] = {};
    for (uint32_t r = 0; r < rows_.size(); ++r) {
      for (int b = 0; b < kBundles; ++b) {
        if (dead[b] || covered[b] > r) continue;
        // The bundle is empty here: refill it with the values up to the end
        // of the next row that uses it, so that it runs dry at a row end.
        std::vector<int32_t> vals;
        uint32_t end = r;
        while (end < rows_.size() && vals.empty()) {
          const auto& next = rows_[end++].values[b];
          vals.insert(vals.end(), next.begin(), next.end());
        }
        if (vals.empty()) {
          w.put(0, width_[b]);  // nothing more: a count of 0 ends the bundle
          dead[b] = true;
          continue;
        }
        covered[b] = end;
        write_refill(w, static_cast<Bundle>(b), vals);
      }
      w.append(rows_[r].inline_bits);
    }
    return w.bytes();
  }

 private:
  struct Row {
    std::vector<int32_t> values[kBundles];
    BitWriter inline_bits;
  };

  void write_refill(BitWriter& w, Bundle b, const std::vector<int32_t>& vals) const {
    w.put(static_cast<uint32_t>(vals.size()), width_[b]);
    switch (b) {
      case kTypes:
      case kSubTypes:
      case kRuns:
        w.put(0, 1);
        for (int32_t v : vals) w.put(static_cast<uint32_t>(v), 4);
        break;
      case kColours:
        w.put(0, 1);
        for (int32_t v : vals) {
          uint32_t c = static_cast<uint32_t>(v) & 0xFF;
          if (old_) c = c >= 128 ? c - 128 : (256 - c) & 0xFF;  // inverse of the folding
          w.put(c >> 4, 4);
          w.put(c & 15, 4);
        }
        break;
      case kPatterns:
        for (int32_t v : vals) {
          w.put(static_cast<uint32_t>(v) & 15, 4);
          w.put((static_cast<uint32_t>(v) >> 4) & 15, 4);
        }
        break;
      case kX:
      case kY:
        w.put(0, 1);
        for (int32_t v : vals) {
          w.put(static_cast<uint32_t>(v < 0 ? -v : v), 4);
          if (v != 0) w.put(v < 0, 1);
        }
        break;
      case kIntraDc:
      case kInterDc: {
        int32_t prev = vals[0];
        if (b == kIntraDc) {
          w.put(static_cast<uint32_t>(prev), 11);
        } else {
          w.put(static_cast<uint32_t>(prev < 0 ? -prev : prev), 10);
          if (prev != 0) w.put(prev < 0, 1);
        }
        for (size_t k = 1; k < vals.size(); k += 8) {
          w.put(15, 4);
          for (size_t i = k; i < k + 8 && i < vals.size(); ++i) {
            const int32_t d = vals[i] - prev;
            w.put(static_cast<uint32_t>(d < 0 ? -d : d), 15);
            if (d != 0) w.put(d < 0, 1);
            prev = vals[i];
          }
        }
        break;
      }
      default:
        break;
    }
  }

  bool old_;
  uint32_t width_[kBundles];
  uint32_t limit_[kBundles];  // a row must not need more values than this
  std::vector<Row> rows_;
};

}  // namespace lumo::gen1::test
