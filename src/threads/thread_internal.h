// What the platform's thread start and join share with the portable rules.
#pragma once

#include <atomic>
#include <cstdint>

namespace lumo {

// Threads started and not yet joined; the first start requests the 1 ms
// timer resolution and the join that brings it back to 0 ends the request.
extern std::atomic<uint32_t> g_started_threads;

// Processor spec bit 1: the placement is an affinity mask, not a preference.
constexpr uint32_t kProcessorSpecForceMask = 2;

}  // namespace lumo
