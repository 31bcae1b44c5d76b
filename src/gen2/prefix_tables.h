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

// Symbols shared by both modes' run codes.
constexpr uint32_t kRunEscape = 11;  // skip read as 6 raw bits
constexpr uint32_t kRunEnd = 12;
constexpr uint32_t kRunSeven = 13;  // seven coefficients at consecutive positions

}  // namespace lumo::gen2
