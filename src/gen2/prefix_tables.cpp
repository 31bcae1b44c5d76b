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
  std::array<uint8_t, (size_t{1} << Bits)> entries{};
  bool complete = true;

  constexpr explicit PrefixTable(const std::array<const char*, Count>& codes) {
    std::array<uint8_t, (size_t{1} << Bits)> filled{};
    for (size_t sym = 0; sym < Count; ++sym) {
      const char* code = codes[sym];
      if (code == nullptr) continue;
      size_t len = 0, value = 0;
      for (; code[len] != '\0'; ++len) {
        if (code[len] == '1') value |= size_t{1} << len;
      }
      for (size_t idx = 0; idx < entries.size(); ++idx) {
        if ((idx & ((size_t{1} << len) - 1)) != value) continue;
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

static_assert(kIntRunFirstBuilt.complete && kIntRunSecondBuilt.complete);
static_assert(kFloatLevelFirstBuilt.complete && kFloatLevelSecondBuilt.complete);
static_assert(kFloatRunFirstBuilt.complete && kFloatRunSecondBuilt.complete);

}  // namespace

const std::array<uint8_t, 256> kIntRunFirst = kIntRunFirstBuilt.entries;
const std::array<uint8_t, 512> kIntRunSecond = kIntRunSecondBuilt.entries;
const std::array<uint8_t, 512> kFloatLevelFirst = kFloatLevelFirstBuilt.entries;
const std::array<uint8_t, 512> kFloatLevelSecond = kFloatLevelSecondBuilt.entries;
const std::array<uint8_t, 512> kFloatRunFirst = kFloatRunFirstBuilt.entries;
const std::array<uint8_t, 512> kFloatRunSecond = kFloatRunSecondBuilt.entries;

}  // namespace lumo::gen2
