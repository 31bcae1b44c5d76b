// Starting and joining threads: entry, argument, result, name, priority spec.
#include <gtest/gtest.h>
#if defined(_WIN32)
#include <windows.h>
#else
#include <pthread.h>
#include <sched.h>
#endif

#include <cstring>

#include "threads/thread.h"

namespace lumo {
namespace {

struct Seen {
  void* argument = nullptr;
  char name[32] = {};
  int priority = 0;  // the system's own value (Windows)
};

#if defined(_WIN32)
// The thread's description, where the system keeps one.
void current_thread_name(char* out, size_t size) {
  using GetDescriptionFn = HRESULT(WINAPI*)(HANDLE, PWSTR*);
  auto get = reinterpret_cast<GetDescriptionFn>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleA("KERNEL32"), "GetThreadDescription")));
  PWSTR wide = nullptr;
  if (!get || FAILED(get(GetCurrentThread(), &wide)) || !wide) return;
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, out, static_cast<int>(size), nullptr, nullptr);
  LocalFree(wide);
}
int current_thread_priority() { return GetThreadPriority(GetCurrentThread()); }
#else
void current_thread_name(char* out, size_t size) { pthread_getname_np(pthread_self(), out, size); }
int current_thread_priority() { return 0; }
#endif

uint32_t record(void* arg) {
  auto* seen = static_cast<Seen*>(arg);
  seen->argument = arg;
  current_thread_name(seen->name, sizeof seen->name);
  seen->priority = current_thread_priority();
  return 42;
}

TEST(Thread, RunsTheEntryWithItsArgumentAndKeepsTheResult) {
  const uint32_t before = started_thread_count();
  Seen seen;
  LumoThread t;
  ASSERT_EQ(
      lumo_thread_start(&t, record, &seen, 32768, lumo_priority_relative(0), 0x2FFF0, "LumoAsy3"),
      1);
  EXPECT_EQ(started_thread_count(), before + 1);
  lumo_thread_join(&t);
  EXPECT_EQ(started_thread_count(), before);
  EXPECT_EQ(t.result, 42u);
  EXPECT_EQ(seen.argument, &seen);
  if (thread_naming_enabled()) {
    EXPECT_STREQ(seen.name, "LumoAsy3");
  }
  EXPECT_GE(t.processor, 0);
}

#if defined(_WIN32)
// The thread runs at its priority from its first instruction: it is created
// suspended and resumed only after the priority is set.
TEST(Thread, PrioritySpecsGiveTheSystemPriorities) {
  struct Case {
    uint32_t spec;
    int priority;
  };
  const Case cases[] = {
      {1, THREAD_PRIORITY_LOWEST},          {2, THREAD_PRIORITY_BELOW_NORMAL},
      {3, THREAD_PRIORITY_NORMAL},          {4, THREAD_PRIORITY_ABOVE_NORMAL},
      {5, THREAD_PRIORITY_HIGHEST},         {6, THREAD_PRIORITY_BELOW_NORMAL},
      {8, THREAD_PRIORITY_ABOVE_NORMAL},    {0xFFFFFFFFu, THREAD_PRIORITY_BELOW_NORMAL},
      {0x1F, THREAD_PRIORITY_ABOVE_NORMAL}, {9, THREAD_PRIORITY_NORMAL}};
  for (const Case& c : cases) {
    Seen seen;
    LumoThread t;
    ASSERT_EQ(lumo_thread_start(&t, record, &seen, 32768, c.spec, 0, "LumoAsy1"), 1);
    lumo_thread_join(&t);
    EXPECT_EQ(seen.priority, c.priority) << "spec " << c.spec;
  }
}

TEST(Thread, ForcedAffinityKeepsTheThreadOnItsProcessor) {
  struct Where {
    DWORD processor = 99;
  } where;
  LumoThread t;
  // Bits 4-7 set: processor number in bits 8-15 (0 here); bit 1 forces a mask.
  ASSERT_EQ(lumo_thread_start(
                &t,
                [](void* arg) -> uint32_t {
                  static_cast<Where*>(arg)->processor = GetCurrentProcessorNumber();
                  return 0;
                },
                &where, 32768, 0, 0x0F2, "LumoAsy2"),
            1);
  lumo_thread_join(&t);
  EXPECT_EQ(t.processor, 0);
  EXPECT_EQ(where.processor, 0u);
}
#else
// The processors a thread may run on, as seen from inside it.
uint32_t allowed_processors(void* arg) {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (pthread_getaffinity_np(pthread_self(), sizeof set, &set) == 0) {
    *static_cast<cpu_set_t*>(arg) = set;
  }
  return 0;
}

// A placement is a preference: the thread keeps every processor the process
// may use and can move off a busy one. Only bit 1 forces a single processor.
TEST(Thread, PlacementIsAPreferenceUnlessForced) {
  cpu_set_t process;
  CPU_ZERO(&process);
  ASSERT_EQ(pthread_getaffinity_np(pthread_self(), sizeof process, &process), 0);
  struct Case {
    uint32_t spec;
    bool forced;
  };
  for (const Case c : {Case{0x2FFF0, false}, Case{0x1FFF0, false}, Case{0x0F2, true}}) {
    cpu_set_t seen;
    CPU_ZERO(&seen);
    LumoThread t;
    ASSERT_EQ(lumo_thread_start(&t, allowed_processors, &seen, 32768, 0, c.spec, "LumoAsy1"), 1);
    lumo_thread_join(&t);
    ASSERT_GE(t.processor, 0) << std::hex << c.spec;
    if (c.forced) {
      EXPECT_EQ(CPU_COUNT(&seen), 1) << std::hex << c.spec;
      EXPECT_TRUE(CPU_ISSET(t.processor, &seen)) << std::hex << c.spec;
    } else {
      EXPECT_TRUE(CPU_EQUAL(&seen, &process)) << std::hex << c.spec;
    }
  }
}
#endif

TEST(Thread, NamingSwitch) {
  EXPECT_TRUE(naming_enabled_for(nullptr));
  EXPECT_FALSE(naming_enabled_for("1"));
  EXPECT_FALSE(naming_enabled_for("10"));
  EXPECT_TRUE(naming_enabled_for("0"));
  EXPECT_TRUE(naming_enabled_for("yes"));
}

TEST(Thread, RelativePriorityIsClamped) {
  EXPECT_EQ(lumo_priority_relative(-5), 1u);
  EXPECT_EQ(lumo_priority_relative(0), 3u);
  EXPECT_EQ(lumo_priority_relative(1), 4u);
  EXPECT_EQ(lumo_priority_relative(9), 5u);
}

}  // namespace
}  // namespace lumo
