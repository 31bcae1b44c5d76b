#include "threads/thread.h"

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "threads/processors.h"
#include "threads/thread_internal.h"

namespace lumo {
namespace {

// Niceness for the five priority levels, lowest to highest. Raising above the
// normal level needs privileges; without them the request is simply refused.
constexpr int kNiceForLevel[6] = {0, 10, 5, 0, -5, -10};

uint32_t current_thread_id() { return static_cast<uint32_t>(syscall(SYS_gettid)); }

int level_from_nice(int nice_value) {
  int best = 3;
  int best_distance = 1000;
  for (int level = 1; level <= 5; ++level) {
    const int d = std::abs(kNiceForLevel[level] - nice_value);
    if (d < best_distance) {
      best_distance = d;
      best = level;
    }
  }
  return best;
}

// Level 1..5 for a spec, given the creator's level.
int level_for_spec(uint32_t spec, int creator_level) {
  if ((spec & 0xF) == 0xF)
    return std::clamp(3 + static_cast<int>(static_cast<int32_t>(spec) >> 4), 1, 5);
  if (spec >= 1 && spec <= 5) return static_cast<int>(spec);
  if (spec >= 6 && spec <= 8) return std::clamp(creator_level + static_cast<int>(spec) - 7, 1, 5);
  return 3;
}

void* thread_wrapper(void* arg) {
  auto* t = static_cast<LumoThread*>(arg);
  t->thread_id = current_thread_id();
  t->start_state.store(1, std::memory_order_release);
  t->start_state.notify_all();
  // Created suspended: wait until the creator has placed and prioritised us.
  while (t->start_state.load(std::memory_order_acquire) != 2) t->start_state.wait(1);
  if (thread_naming_enabled() && t->name && t->name[0]) pthread_setname_np(pthread_self(), t->name);
  t->result = t->entry(t->argument);
  return nullptr;
}

}  // namespace

int lumo_thread_start(LumoThread* thread, ThreadEntry entry, void* argument, uint32_t stack_size,
                      uint32_t priority_spec, uint32_t processor_spec, const char* name) {
  thread_naming_enabled();  // read the variable on the first start
  thread->entry = entry;
  thread->argument = argument;
  thread->name = name;
  thread->result = 0;
  thread->processor = -1;
  thread->start_state.store(0);
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return 0;
  // The requested sizes fit the original platform; decoders keep their
  // scratch on the stack, so never go below a comfortable minimum here.
  const size_t stack = std::max<size_t>(stack_size, 1u << 20);
  pthread_attr_setstacksize(&attr, stack);
  const int rc = pthread_create(&thread->handle, &attr, thread_wrapper, thread);
  pthread_attr_destroy(&attr);
  if (rc != 0) return 0;
  thread->has_handle = true;
  while (thread->start_state.load(std::memory_order_acquire) == 0) thread->start_state.wait(0);

  if (priority_spec != 0) {
    errno = 0;
    const int creator_nice = getpriority(PRIO_PROCESS, current_thread_id());
    const int level = level_for_spec(priority_spec, errno == 0 ? level_from_nice(creator_nice) : 3);
    setpriority(PRIO_PROCESS, thread->thread_id, kNiceForLevel[level]);  // best effort
  }
  const uint32_t n = g_started_threads.fetch_add(1);
  const int32_t cpu = processor_for_spec(processor_spec, n);
  // The placement is a preference unless bit 1 forces it. There is no
  // ideal-processor hint here, and a hard mask in its place would keep a
  // thread waiting behind whatever else runs on its processor while another
  // one idles: the slices of a frame then finish only as fast as the most
  // crowded processor lets them. The scheduler keeps a thread where it ran.
  if ((processor_spec & kProcessorSpecForceMask) && cpu >= 0 && cpu < CPU_SETSIZE) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    pthread_setaffinity_np(thread->handle, sizeof set, &set);  // best effort
  }
  thread->processor = cpu;
  // A 1 ms timer resolution request has no counterpart here: nothing to do.
  thread->start_state.store(2, std::memory_order_release);
  thread->start_state.notify_all();
  return 1;
}

void lumo_thread_join(LumoThread* thread) {
  if (!thread->has_handle) return;
  if (pthread_join(thread->handle, nullptr) == 0) {
    thread->has_handle = false;
    g_started_threads.fetch_sub(1);
  }
}

}  // namespace lumo
