// Starting and joining threads: entry, argument, result, name, priority spec.
#include <gtest/gtest.h>
#include <pthread.h>

#include <cstring>

#include "threads/thread.h"

namespace lumo {
namespace {

struct Seen {
  void* argument = nullptr;
  char name[32] = {};
};

uint32_t record(void* arg) {
  auto* seen = static_cast<Seen*>(arg);
  seen->argument = arg;
  pthread_getname_np(pthread_self(), seen->name, sizeof seen->name);
  return 42;
}

TEST(Thread, RunsTheEntryWithItsArgumentAndKeepsTheResult) {
  const uint32_t before = started_thread_count();
  Seen seen;
  LumoThread t;
  ASSERT_EQ(lumo_thread_start(&t, record, &seen, 32768, lumo_priority_relative(0), 0x2FFF0, "LumoAsy3"), 1);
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
