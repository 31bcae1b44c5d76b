// Constant lookup tables of the prefix codes: entry = (symbol << 4) | length,
// indexed by the next 8 or 9 bits of the stream (first bit in bit 0).
#pragma once

#include <array>
#include <cstdint>

namespace lumo::gen2 {

// Integer-mode AC run symbols: first code (8-bit index), second code (9-bit).
extern const std::array<uint8_t, 256> kIntRunFirst;
extern const std::array<uint8_t, 512> kIntRunSecond;
// Floating-mode level and run symbols, each from a 9-bit index.
extern const std::array<uint8_t, 512> kFloatLevelFirst;
extern const std::array<uint8_t, 512> kFloatLevelSecond;
extern const std::array<uint8_t, 512> kFloatRunFirst;
extern const std::array<uint8_t, 512> kFloatRunSecond;

// Integer-mode AC steps decoded at once from the next 12 bits, per run code
// (first, second): a run code of 0..10 followed by a level of magnitude 1..3
// and its sign, the end code, or such a run and level followed by the end
// code. Entry = length | skip << 4 | magnitude << 8 | sign << 10 | end << 11
// (magnitude 0: the end code alone); 0 where the bits begin with anything
// else (an escape, a seven-run code or a longer level).
constexpr uint32_t kIntStepBits = 12;
extern const std::array<uint16_t, 1u << kIntStepBits> kIntStepFirst;
extern const std::array<uint16_t, 1u << kIntStepBits> kIntStepSecond;

// Symbols shared by both modes' run codes.
constexpr uint32_t kRunEscape = 11;  // skip read as 6 raw bits
constexpr uint32_t kRunEnd = 12;
constexpr uint32_t kRunSeven = 13;  // seven coefficients at consecutive positions

}  // namespace lumo::gen2
