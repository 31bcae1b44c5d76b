/*
 * Writes coefficients and residue differences of one 8x8 block as bit planes, from the highest
 * weight down. Both writers reorder the values by kInternalToPosition and drive a GroupWalker,
 * which keeps the decoder's list of pending groups: heads of 20 internal indices, sixteens, quads
 * and singles. In each pass a group gets one bit telling whether any member reaches the current
 * weight, and groups that do are split the same way the decoder splits them on reading that bit.
 * write_coefficients sends a value's whole magnitude and sign at its first significance;
 * write_residue sends only the sign there and refines the magnitude in later passes, ending once
 * the declared number of one bits has been written.
 */
#include "encoder/gen1/plane_coding.h"

#include <cstdlib>

#include "gen1/gen1_bundles.h"
#include "gen1/gen1_coefficients.h"

namespace lumo::enc::gen1 {
namespace {

// kHead spans indices i..i+19 (a quad followed by a sixteen), kSixteen 16, kQuad 4 and kSingle
// one; kRemoved marks a group already finished.
enum Kind : uint8_t { kSingle, kQuad, kSixteen, kHead, kRemoved };

struct Entry {
  uint8_t index;
  uint8_t kind;
};

// The decoder's group list, walked with the answers known: `big(i)` says
// whether internal index i becomes significant in the current plane and
// `value(i)` writes what follows a significance; it returns false to end the
// whole stream (residue limit reached).
class GroupWalker {
 public:
  explicit GroupWalker(BitWriter& w) : w_(w) {}
  // Groups split off a sixteen go after back_; members left over by open_quad go before front_ as
  // singles.
  void push_back(uint8_t index, Kind kind) { e_[back_++] = {index, kind}; }

  template <typename Big, typename Value>
  bool walk(Big&& big, Value&& value) {
    for (uint32_t k = front_; k < back_; ++k) {
      const uint8_t i = e_[k].index;
      switch (e_[k].kind) {
        case kRemoved:
          break;
        case kSingle: {
          const bool b = big(i);
          w_.put_bit(b);
          if (!b) break;
          e_[k].kind = kRemoved;
          if (!value(i)) return false;
          break;
        }
        case kQuad: {
          const bool b = any(big, i, 4);
          w_.put_bit(b);
          if (!b) break;
          e_[k].kind = kRemoved;
          if (!open_quad(i, big, value)) return false;
          break;
        }
        case kSixteen: {
          const bool b = any(big, i, 16);
          w_.put_bit(b);
          if (!b) break;
          if (!sixteen(k, i, big, value)) return false;
          break;
        }
        case kHead: {
          // A hit turns the entry into the sixteen at i + 4, opens the quad at i at once, then
          // sends one more bit for the sixteen.
          const bool b = any(big, i, 20);
          w_.put_bit(b);
          if (!b) break;
          e_[k].kind = kSixteen;
          e_[k].index = static_cast<uint8_t>(i + 4);
          if (!open_quad(i, big, value)) return false;
          const bool s = any(big, static_cast<uint8_t>(i + 4), 16);
          w_.put_bit(s);
          if (!s) break;
          if (!sixteen(k, static_cast<uint8_t>(i + 4), big, value)) return false;
          break;
        }
      }
    }
    return true;
  }

 private:
  template <typename Big>
  static bool any(Big& big, uint8_t i, uint32_t n) {
    for (uint32_t k = 0; k < n; ++k) {
      if (big(static_cast<uint8_t>(i + k))) return true;
    }
    return false;
  }

  template <typename Big, typename Value>
  bool open_quad(uint8_t i, Big& big, Value& value) {
    for (uint8_t k = 0; k < 4; ++k) {
      const auto at = static_cast<uint8_t>(i + k);
      if (!big(at)) {
        w_.put_bit(true);
        e_[--front_] = {at, kSingle};
      } else {
        w_.put_bit(false);
        if (!value(at)) return false;
      }
    }
    return true;
  }

  template <typename Big, typename Value>
  bool sixteen(uint32_t k, uint8_t i, Big& big, Value& value) {
    // Entry k keeps the first quad, and the other three quads join the back of the list.
    e_[k].kind = kQuad;
    push_back(static_cast<uint8_t>(i + 4), kQuad);
    push_back(static_cast<uint8_t>(i + 8), kQuad);
    push_back(static_cast<uint8_t>(i + 12), kQuad);
    const bool b = any(big, i, 4);
    w_.put_bit(b);
    if (!b) return true;
    e_[k].kind = kRemoved;
    return open_quad(i, big, value);
  }

  static constexpr uint32_t kFront = 68;
  BitWriter& w_;
  Entry e_[kFront + 16];
  uint32_t front_ = kFront;
  uint32_t back_ = kFront;
};

}  // namespace

// Index 0 is left out: the three heads cover 4..63 and the singles 1..3.
void write_coefficients(BitWriter& w, const int16_t coefficients[64]) {
  int32_t v[64];
  uint32_t largest = 0;
  for (uint32_t i = 0; i < 64; ++i) {
    v[i] = coefficients[lumo::gen1::kInternalToPosition[i]];
    if (i > 0) {
      const auto m = static_cast<uint32_t>(std::abs(v[i]));
      if (m > largest) largest = m;
    }
  }
  // The pass count is the bit width of the largest magnitude: a largest of 5 gives 3 passes with
  // weights 4, 2 and 1.
  const uint32_t planes = lumo::gen1::bit_width(largest > 32767 ? 32767 : largest);
  w.put_bits(planes, 4);
  // All of indices 1..63 are zero, so only the 4-bit count is written.
  if (planes == 0) return;
  GroupWalker list(w);
  list.push_back(4, kHead);
  list.push_back(24, kHead);
  list.push_back(44, kHead);
  list.push_back(1, kSingle);
  list.push_back(2, kSingle);
  list.push_back(3, kSingle);
  for (uint32_t b = planes; b >= 1; --b) {
    const uint32_t weight = 1u << (b - 1);
    auto big = [&](uint8_t i) { return static_cast<uint32_t>(std::abs(v[i])) >= weight; };
    list.walk(big, [&](uint8_t i) {
      const bool negative = v[i] < 0;
      if (b > 1) {
        const uint32_t m = static_cast<uint32_t>(std::abs(v[i]));
        // The value is below twice the weight, so m - weight fits under it and the sign takes the
        // top bit: m = 5 negative at weight 4 gives 1 | 4 = 5, written as 3 bits.
        w.put_bits((m - weight) | (negative ? weight : 0u), b);
      } else {
        // In the last pass a significant magnitude can only be 1, so only its sign goes out.
        w.put_bit(negative);
      }
      return true;
    });
  }
}

// Counts the one bits of each magnitude: differences 3 and -4 cost 2 + 1 = 3.
uint32_t residue_changes(const int8_t differences[64]) {
  uint32_t changes = 0;
  for (uint32_t p = 0; p < 64; ++p) {
    uint32_t m = static_cast<uint32_t>(std::abs(static_cast<int32_t>(differences[p])));
    while (m) {
      changes += m & 1;
      m >>= 1;
    }
  }
  return changes;
}

bool write_residue(BitWriter& w, const int8_t differences[64]) {
  int32_t v[64];
  uint32_t largest = 0;
  for (uint32_t i = 0; i < 64; ++i) {
    v[i] = differences[lumo::gen1::kInternalToPosition[i]];
    const auto m = static_cast<uint32_t>(std::abs(v[i]));
    if (m > largest) largest = m;
  }
  const uint32_t total = residue_changes(differences);
  // -128 would need a step of 128, which the 3-bit plane count cannot give
  // together with a sign that stays within 8 bits.
  if (total == 0 || total > 128 || largest > 127) return false;
  // largest is at most 127, so top fits in 3 bits: a largest of 5 gives top 2 and steps 4, 2 and
  // 1.
  const uint32_t top = lumo::gen1::bit_width(largest) - 1;
  w.put_bits(total - 1, 7);
  w.put_bits(top, 3);
  GroupWalker list(w);
  list.push_back(4, kHead);
  list.push_back(24, kHead);
  list.push_back(44, kHead);
  // Unlike coefficients, index 0 takes part here, covered by the quad 0..3.
  list.push_back(0, kQuad);
  uint8_t significant[64];
  uint32_t significant_count = 0;
  uint32_t changes = 0;
  // Every one bit written, whether a first significance or a refinement, is one change; total
  // equals the count of all such bits, so returning false marks the last one bit, after which
  // nothing more is written.
  auto change = [&] { return ++changes < total; };
  for (uint32_t s = 1u << top; s >= 1; s >>= 1) {
    // Values that become significant in this pass are not refined in it, because their bit at this
    // step is already implied by the significance.
    const uint32_t refine_count = significant_count;
    for (uint32_t k = 0; k < refine_count; ++k) {
      const bool bit = (static_cast<uint32_t>(std::abs(v[significant[k]])) & s) != 0;
      w.put_bit(bit);
      if (bit && !change()) return true;
    }
    auto big = [&](uint8_t i) { return static_cast<uint32_t>(std::abs(v[i])) >= s; };
    const bool go_on = list.walk(big, [&](uint8_t i) {
      // Only the sign follows a significance; the lower bits of its magnitude come in later passes
      // as refinements.
      w.put_bit(v[i] < 0);
      significant[significant_count++] = i;
      return change();
    });
    if (!go_on) return true;
  }
  return true;
}

}  // namespace lumo::enc::gen1
