/*
 * Appends timestamped lines to the file named by LUMO_TIMING_LOG, which is opened once, on first
 * use. Each line is written under a mutex and flushed at once, so lines from audio callbacks and
 * other threads do not interleave.
 */
#include "sound/timing_log.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "lumo/lumo.h"
#include "lumo/lumo_inspect.h"

namespace lumo {
namespace {

struct TimingLog {
  std::mutex m;
  std::FILE* f = nullptr;
  TimingLog() {
    if (const char* path = std::getenv("LUMO_TIMING_LOG"); path && *path) f = std::fopen(path, "w");
  }
};

TimingLog& log() {
  static TimingLog l;
  return l;
}

}  // namespace

bool timing_log_enabled() { return log().f != nullptr; }

void timing_log(const char* what, uint64_t a, uint64_t b) {
  TimingLog& l = log();
  if (!l.f) return;
  const uint32_t now = lumo_milliseconds();
  std::lock_guard<std::mutex> g(l.m);
  std::fprintf(l.f, "%s %" PRIu64 " %" PRIu64 " %u\n", what, a, b, now);
  std::fflush(l.f);
}

}  // namespace lumo

extern "C" void lumo_timing_log(const char* what, uint64_t a, uint64_t b) {
  // A null label is ignored.
  if (what) lumo::timing_log(what, a, b);
}
