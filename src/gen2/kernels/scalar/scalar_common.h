// Helpers of the scalar reference kernels: 16-bit wrapping and clamping.
#pragma once

#include <cstdint>
#include <type_traits>

namespace lumo::gen2::scalar {
namespace {

// Two's-complement wrap to 16 bits (the kernels' arithmetic wraps).
constexpr int16_t w16(int v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }

constexpr uint8_t clamp_u8(int v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

template <typename T>
T* offset_bytes(T* p, intptr_t bytes) {
  using Byte = std::conditional_t<std::is_const_v<T>, const uint8_t, uint8_t>;
  return reinterpret_cast<T*>(reinterpret_cast<Byte*>(p) + bytes);
}

}  // namespace
}  // namespace lumo::gen2::scalar
