// The one routine that starts the library's background threads: it names
// the thread, sets its priority and places it on a logical processor.
#pragma once

#if !defined(_WIN32)
#include <pthread.h>
#endif

#include <atomic>
#include <cstdint>

namespace lumo {

using ThreadEntry = uint32_t (*)(void* argument);

struct alignas(16) LumoThread {
  ThreadEntry entry = nullptr;
  void* argument = nullptr;
  const char* name = nullptr;
#if defined(_WIN32)
  void* handle = nullptr;  // thread handle
#else
  pthread_t handle{};
#endif
  bool has_handle = false;
  uint32_t result = 0;
  uint32_t thread_id = 0;
  int32_t processor = -1;
  std::atomic<uint32_t> start_state{0};  // 0 created, 1 id known, 2 released
};

// Priority spec: 1 lowest .. 5 highest, 6/7/8 the creator's priority -1/0/+1,
// low nibble all set: raw priority (spec >> 4); 0 leaves it as created.
// Processor spec: see processor_for_spec. Returns 1 when started.
int lumo_thread_start(LumoThread* thread, ThreadEntry entry, void* argument, uint32_t stack_size,
                      uint32_t priority_spec, uint32_t processor_spec, const char* name);
void lumo_thread_join(LumoThread* thread);
uint32_t lumo_priority_relative(int step);

// Processor a spec asks for, given the number of threads started before;
// -1 for no placement. The first form uses the process's processor order.
int32_t processor_for_spec(uint32_t spec, uint32_t started_before);
int32_t processor_for_spec(uint32_t spec, uint32_t started_before, uint32_t count,
                           const uint8_t* order);

// Threads started and not yet joined.
uint32_t started_thread_count();

// Whether threads get names ("QFM_NO_SET_THREAD_NAMES" starting with '1'
// disables it); the variable is read once per process.
bool thread_naming_enabled();
// For tests: the decision for a given value of the variable (null = unset).
bool naming_enabled_for(const char* value);

}  // namespace lumo
