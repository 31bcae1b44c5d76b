#include <atomic>
#include <cpuid.h>
#include <cstdlib>

#include "lumo/lumo_base.h"

namespace {
std::atomic<uint32_t> g_features{0};

uint32_t detect() {
  uint32_t f = 0;
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(1, &a, &b, &c, &d)) {
    if (d & (1u << 23)) f |= LUMO_CPU_MMX;
    if (d & (1u << 25)) f |= LUMO_CPU_SSE;
    if (d & (1u << 26)) f |= LUMO_CPU_SSE2;
    if (c & (1u << 0)) f |= LUMO_CPU_SSE3;
    if (c & (1u << 9)) f |= LUMO_CPU_SSSE3;
    const bool osxsave = (c & (1u << 27)) != 0;
    const bool avx = (c & (1u << 28)) != 0;
    if (osxsave && avx) {
      // The OS must save the YMM state as well before AVX2 code may run.
      unsigned xlo = 0, xhi = 0;
      __asm__("xgetbv" : "=a"(xlo), "=d"(xhi) : "c"(0));
      if ((xlo & 6u) == 6u && __get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & (1u << 5))) {
        f |= LUMO_CPU_AVX2;
      }
    }
  }
  return f | LUMO_CPU_FILLED;
}
}  // namespace

extern "C" uint32_t lumo_cpu_features(void) {
  uint32_t f = g_features.load(std::memory_order_acquire);
  if (!(f & LUMO_CPU_FILLED)) {
    f = detect();
    // A LUMO_CPU_MASK environment value limits the features, so that tests and
    // benchmarks can force the plain or SSE2 kernels on any machine.
    if (const char* mask = std::getenv("LUMO_CPU_MASK")) {
      f &= static_cast<uint32_t>(std::strtoul(mask, nullptr, 0)) | LUMO_CPU_FILLED;
    }
    g_features.store(f, std::memory_order_release);
  }
  return f;
}
