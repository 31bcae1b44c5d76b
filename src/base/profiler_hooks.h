// Profiling hooks. Nothing loads a profiler on this platform yet, so every hook
// is an inline no-op; they mark the places that report and never change behaviour.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lumo {

inline void profiler_report_alloc(const void*, size_t, const char*, uint32_t) {}
inline void profiler_report_free(const void*) {}
inline void profiler_zone_begin(const char*) {}
inline void profiler_zone_end() {}
inline void profiler_lock_trace(const char*, const char*) {}
inline void profiler_plot(const char*, int64_t) {}

}  // namespace lumo
