/*
 * Builds lookup tables at compile time for six prefix codes, given as bit strings. A code set that
 * leaves an index uncovered or covers one twice fails the build. From the two integer-mode run
 * tables it derives 12-bit step tables. A step entry decodes a run code, a short level with its
 * sign, and a following end code where one fits, all in one lookup. Bit patterns the step tables
 * do not cover stay 0.
 */
#include "gen2/prefix_tables.h"

#include <array>
#include <cstddef>

namespace lumo::gen2 {
namespace {

// Builds a table at compile time from codes written first bit first. Every
// index must be covered exactly once (the codes are complete and prefix-free),
// which the static_asserts below check.
template <size_t Bits, size_t Count>
struct PrefixTable {
  // Entries pack (symbol << 4) | length, so lengths and symbols must both stay below 16.
  std::array<uint8_t, (size_t{1} << Bits)> entries{};
  bool complete = true;

  constexpr explicit PrefixTable(const std::array<const char*, Count>& codes) {
    std::array<uint8_t, (size_t{1} << Bits)> filled{};
    for (size_t sym = 0; sym < Count; ++sym) {
      const char* code = codes[sym];
      if (code == nullptr) continue;
      size_t len = 0, value = 0;
      for (; code[len] != '\0'; ++len) {
        // Character j becomes bit j, matching the stream's first bit in bit 0. Example: "10" gives
        // value 1 with length 2.
        if (code[len] == '1') value |= size_t{1} << len;
      }
      for (size_t idx = 0; idx < entries.size(); ++idx) {
        // Every index whose low len bits equal the code gets the entry. Example: with Bits = 8,
        // code "10" of symbol 3 fills indices 1, 5, 9, ..., 253 with 0x32.
        if ((idx & ((size_t{1} << len) - 1)) != value) continue;
        // A second fill marks overlapping codes; the loop below marks any index never filled as a
        // gap.
        if (filled[idx]) complete = false;
        filled[idx] = 1;
        entries[idx] = static_cast<uint8_t>((sym << 4) | len);
      }
    }
    for (uint8_t f : filled) {
      if (!f) complete = false;
    }
  }
};

constexpr PrefixTable<8, 14> kIntRunFirstBuilt({"1", "001", "0000", "0001", "01000", "0100110",
                                                "01010", "010010", "0101110", "01011110",
                                                "01011111", "0100111", "011", "010110"});
constexpr PrefixTable<9, 14> kIntRunSecondBuilt({"1", "000", "0010", "001101000", "001101100",
                                                 "0011000", "0011001", "001101010", "00110111",
                                                 "001101001", "001101101", "001101011", "01",
                                                 "00111"});
constexpr PrefixTable<9, 13> kFloatLevelFirstBuilt({"010100", "1", "001", "0001", "011", "0000",
                                                    "0100", "01011", "0101010", "010101101",
                                                    "010101111", "010101100", "010101110"});
constexpr PrefixTable<9, 13> kFloatLevelSecondBuilt({"001", "1", "01", "0000", "00010", "000110",
                                                     "00011111", "000111101", "000111001",
                                                     "000111000", "000111011", "000111100",
                                                     "000111010"});
constexpr PrefixTable<9, 14> kFloatRunFirstBuilt({"0", "100", "1100", "1110", "11111", "1101100",
                                                  "111100", "111101", "11011010", "110110110",
                                                  "110110111", "110111", "101", "11010"});
constexpr PrefixTable<9, 14> kFloatRunSecondBuilt({"0", "100", "1011", "10101", "1010001",
                                                   "10100001", "10100101", "101001101", "101001100",
                                                   "101001111", "101001110", "10100100", "11",
                                                   "10100000"});

// Any code set here that is not prefix-free and complete stops compilation.
static_assert(kIntRunFirstBuilt.complete && kIntRunSecondBuilt.complete);
static_assert(kFloatLevelFirstBuilt.complete && kFloatLevelSecondBuilt.complete);
static_assert(kFloatRunFirstBuilt.complete && kFloatRunSecondBuilt.complete);

// Run (symbols 0..10) and level (magnitude 1..3: a run of u < 3 ones ended
// by a 0 bit, then the sign) steps of the integer mode, optionally with the
// end code after them, from the run code's table of `Peek` bits.
template <size_t Peek>
constexpr std::array<uint16_t, (size_t{1} << kIntStepBits)> build_int_steps(
    const std::array<uint8_t, (size_t{1} << Peek)>& runs) {
  constexpr uint32_t kEnd = 1u << 11;
  std::array<uint16_t, (size_t{1} << kIntStepBits)> t{};
  for (uint32_t i = 0; i < t.size(); ++i) {
    const uint32_t e = runs[i & ((1u << Peek) - 1)];
    const uint32_t run_len = e & 15u, sym = e >> 4;
    if (sym == kRunEnd) {
      t[i] = static_cast<uint16_t>(run_len | kEnd);
      continue;
    }
    // Escape and seven-run codes stay 0.
    if (sym == kRunEscape || sym == kRunSeven) continue;
    const uint32_t rest = i >> run_len;
    uint32_t u = 0;  // ones before the level's 0 bit
    while (u < 3 && ((rest >> u) & 1u)) ++u;
    // Example: a 3-bit run code of symbol 1 followed by bits 1, 0, 1 gives u = 1, len = 6,
    // magnitude 2 and sign 1. Unless an end code follows, the entry is 6 | 1 << 4 | 2 << 8 | 1 <<
    // 10 = 1558.
    const uint32_t len = run_len + u + 2;  // run, ones, 0 bit, sign
    // u = 3 means a magnitude above 3. Those steps, and steps longer than 12 bits, also stay 0.
    if (u >= 3 || len > kIntStepBits) continue;
    const uint32_t sign = (rest >> (u + 1)) & 1u;
    uint32_t entry = len | sym << 4 | (u + 1) << 8 | sign << 10;
    // The end code right after it, when it fits too.
    const uint32_t next = runs[(i >> len) & ((1u << Peek) - 1)];
    // The end code must lie within the 12 bits looked up. Past them, i >> len holds only zeros, so
    // a match there would not reflect the stream.
    if ((next >> 4) == kRunEnd && len + (next & 15u) <= kIntStepBits) {
      entry = (entry & ~15u) | (len + (next & 15u)) | kEnd;
    }
    t[i] = static_cast<uint16_t>(entry);
  }
  return t;
}

}  // namespace

// The first run code peeks 8 bits and the second 9, matching their tables.
const std::array<uint16_t, 1u << kIntStepBits> kIntStepFirst =
    build_int_steps<8>(kIntRunFirstBuilt.entries);
const std::array<uint16_t, 1u << kIntStepBits> kIntStepSecond =
    build_int_steps<9>(kIntRunSecondBuilt.entries);

const std::array<uint8_t, 256> kIntRunFirst = kIntRunFirstBuilt.entries;
const std::array<uint8_t, 512> kIntRunSecond = kIntRunSecondBuilt.entries;
const std::array<uint8_t, 512> kFloatLevelFirst = kFloatLevelFirstBuilt.entries;
const std::array<uint8_t, 512> kFloatLevelSecond = kFloatLevelSecondBuilt.entries;
const std::array<uint8_t, 512> kFloatRunFirst = kFloatRunFirstBuilt.entries;
const std::array<uint8_t, 512> kFloatRunSecond = kFloatRunSecondBuilt.entries;

}  // namespace lumo::gen2
