#include "gen1/gen1_coefficients.h"

namespace lumo::gen1 {

const uint8_t kPositionToInternal[64] = {
    0,  1,  4,  5,  8,  9,  12, 13,  //
    2,  3,  6,  7,  10, 11, 14, 15,  //
    24, 25, 44, 45, 16, 17, 20, 21,  //
    26, 27, 46, 47, 18, 19, 22, 23,  //
    28, 29, 32, 33, 48, 49, 52, 53,  //
    30, 31, 34, 35, 50, 51, 54, 55,  //
    36, 37, 40, 41, 56, 57, 60, 61,  //
    38, 39, 42, 43, 58, 59, 62, 63,
};

namespace {

enum Kind : uint8_t { kSingle, kQuad, kSixteen, kHead, kRemoved };

struct Entry {
  uint8_t index;
  uint8_t kind;
};

// Groups of internal indices still waiting to become significant. Split
// results go to the back; deferred singles go in front of the current start,
// so they are first tested in the next plane. Each index is deferred at most
// once and the three sixteens split into nine quads, which bounds both ends.
class GroupList {
 public:
  void push_back(uint8_t index, Kind kind) { e_[back_++] = {index, kind}; }
  void push_front(uint8_t index) { e_[--front_] = {index, kSingle}; }

  // One bit plane over the list. `value(i)` gives internal index i its first
  // value and returns false to end the whole decode.
  template <typename NewValue>
  bool walk(BitReader& r, NewValue&& value) {
    for (uint32_t k = front_; k < back_; ++k) {
      const uint8_t i = e_[k].index;
      switch (e_[k].kind) {
        case kRemoved:
          break;
        case kSingle:
          if (!read_bit(r)) break;
          e_[k].kind = kRemoved;
          if (!value(i)) return false;
          break;
        case kQuad:
          if (!read_bit(r)) break;
          if (!quad(k, i, r, value)) return false;
          break;
        case kSixteen:
          if (!read_bit(r)) break;
          if (!sixteen(k, i, r, value)) return false;
          break;
        case kHead:
          if (!read_bit(r)) break;
          e_[k].kind = kSixteen;
          e_[k].index = static_cast<uint8_t>(i + 4);
          if (!open_quad(i, r, value)) return false;
          if (!read_bit(r)) break;
          if (!sixteen(k, static_cast<uint8_t>(i + 4), r, value)) return false;
          break;
      }
    }
    return true;
  }

 private:
  template <typename NewValue>
  bool open_quad(uint8_t i, BitReader& r, NewValue& value) {
    for (uint8_t k = 0; k < 4; ++k) {
      if (read_bit(r)) {
        push_front(static_cast<uint8_t>(i + k));
      } else if (!value(static_cast<uint8_t>(i + k))) {
        return false;
      }
    }
    return true;
  }

  template <typename NewValue>
  bool quad(uint32_t k, uint8_t i, BitReader& r, NewValue& value) {
    e_[k].kind = kRemoved;
    return open_quad(i, r, value);
  }

  template <typename NewValue>
  bool sixteen(uint32_t k, uint8_t i, BitReader& r, NewValue& value) {
    e_[k].kind = kQuad;
    push_back(static_cast<uint8_t>(i + 4), kQuad);
    push_back(static_cast<uint8_t>(i + 8), kQuad);
    push_back(static_cast<uint8_t>(i + 12), kQuad);
    if (!read_bit(r)) return true;
    return quad(k, i, r, value);
  }

  static constexpr uint32_t kFront = 68;
  Entry e_[kFront + 16];
  uint32_t front_ = kFront;
  uint32_t back_ = kFront;
};

}  // namespace

const uint8_t kInternalToPosition[64] = {
    0,  1,  8,  9,  2,  3,  10, 11, 4,  5,  12, 13, 6,  7,  14, 15, 20, 21, 28, 29, 22, 23,
    30, 31, 16, 17, 24, 25, 32, 33, 40, 41, 34, 35, 42, 43, 48, 49, 56, 57, 50, 51, 58, 59,
    18, 19, 26, 27, 36, 37, 44, 45, 38, 39, 46, 47, 52, 53, 60, 61, 54, 55, 62, 63,
};

namespace {

void read_coefficients(int16_t coefficients[64], BitReader& r) {
  for (uint32_t p = 1; p < 64; ++p) coefficients[p] = 0;
  const uint32_t planes = read_bits(r, 4);
  if (planes == 0) return;
  GroupList list;
  list.push_back(4, kHead);
  list.push_back(24, kHead);
  list.push_back(44, kHead);
  list.push_back(1, kSingle);
  list.push_back(2, kSingle);
  list.push_back(3, kSingle);
  for (uint32_t b = planes; b >= 1; --b) {
    const uint32_t w = 1u << (b - 1);
    list.walk(r, [&](uint8_t i) {
      int32_t v;
      if (b > 1) {
        const uint32_t bits = read_bits(r, b);
        const auto magnitude = static_cast<int32_t>(w + (bits & (w - 1)));
        v = (bits & w) ? -magnitude : magnitude;
      } else {
        v = read_bit(r) ? -1 : 1;
      }
      coefficients[kInternalToPosition[i]] = static_cast<int16_t>(v);
      return true;
    });
  }
}

void read_residue(BitReader& r, uint32_t limit, int8_t differences[64]) {
  for (uint32_t i = 0; i < 64; ++i) differences[i] = 0;
  const uint32_t c = read_bits(r, 3);
  GroupList list;
  list.push_back(4, kHead);
  list.push_back(24, kHead);
  list.push_back(44, kHead);
  list.push_back(0, kQuad);
  uint8_t significant[64];
  uint32_t significant_count = 0;
  uint32_t changes = 0;
  // Counts one change; false once the limit is reached.
  auto change = [&] {
    if (changes == limit) return false;
    ++changes;
    return true;
  };
  for (uint32_t s = 1u << c; s >= 1; s >>= 1) {
    const uint32_t refine_count = significant_count;
    for (uint32_t k = 0; k < refine_count; ++k) {
      if (!read_bit(r)) continue;
      int8_t& v = differences[significant[k]];
      v = static_cast<int8_t>(v < 0 ? v - static_cast<int32_t>(s) : v + static_cast<int32_t>(s));
      if (!change()) return;
    }
    const bool go_on = list.walk(r, [&](uint8_t i) {
      differences[i] =
          static_cast<int8_t>(read_bit(r) ? -static_cast<int32_t>(s) : static_cast<int32_t>(s));
      significant[significant_count++] = i;
      return change();
    });
    if (!go_on) return;
  }
}

}  // namespace

// The reads go through a copy of the reader that nothing else can see, so
// its state stays in registers across the bit-by-bit walks.
void gen1_read_coefficients(int16_t coefficients[64], BitReader& r) {
  BitReader local = r;
  read_coefficients(coefficients, local);
  r = local;
}

void gen1_read_residue(BitReader& r, uint32_t limit, int8_t differences[64]) {
  BitReader local = r;
  read_residue(local, limit, differences);
  r = local;
}

void gen1_add_residue(uint8_t* dst, uint32_t pitch, BitReader& r, uint32_t limit,
                      const uint8_t* src, uint32_t src_pitch) {
  int8_t d[64];
  gen1_read_residue(r, limit, d);
  // The source is copied first: in place it may overlap the destination.
  uint8_t s[64];
  for (uint32_t y = 0; y < 8; ++y) {
    for (uint32_t x = 0; x < 8; ++x) s[y * 8 + x] = src[y * src_pitch + x];
  }
  for (uint32_t p = 0; p < 64; ++p) {
    dst[(p / 8) * pitch + p % 8] = static_cast<uint8_t>(s[p] + d[kPositionToInternal[p]]);
  }
}

}  // namespace lumo::gen1
