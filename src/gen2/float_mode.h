// Floating-point control for floating-mode frames: round to nearest, results
// and inputs below the normal range flushed to zero; the caller's state is
// restored when the guard goes out of scope.
#pragma once

#include <cstdint>

#if defined(__x86_64__) || defined(_M_X64) || defined(__i386__)
#include <xmmintrin.h>
#define LUMO_GEN2_HAS_MXCSR 1
#endif

namespace lumo::gen2 {

class FloatModeGuard {
 public:
  explicit FloatModeGuard(bool active) : active_(active) {
#ifdef LUMO_GEN2_HAS_MXCSR
    if (active_) {
      saved_ = _mm_getcsr();
      constexpr uint32_t kRoundingMask = 3u << 13;
      constexpr uint32_t kFlushToZero = 1u << 15;
      constexpr uint32_t kDenormalsAreZero = 1u << 6;
      _mm_setcsr((saved_ & ~kRoundingMask) | kFlushToZero | kDenormalsAreZero);
    }
#endif
  }
  ~FloatModeGuard() {
#ifdef LUMO_GEN2_HAS_MXCSR
    if (active_) _mm_setcsr(saved_);
#endif
  }
  FloatModeGuard(const FloatModeGuard&) = delete;
  FloatModeGuard& operator=(const FloatModeGuard&) = delete;

 private:
  bool active_;
  uint32_t saved_ = 0;
};

}  // namespace lumo::gen2
