// Lock primitives, named locks and the pair rule under contention.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "core/handle.h"
#include "core/named_lock.h"
#include "threads/lock.h"

namespace lumo {
namespace {

using namespace std::chrono_literals;

TEST(Lock, SectionTriesOnceMutexWaitsForItsTimeout) {
  // Runs the same checks for both creation kinds: preferring a section and forcing a mutex.
  for (const uint32_t kind : {kLockPreferSection, kLockAlwaysMutex}) {
    SCOPED_TRACE(kind);
    LumoLock lock;
    ASSERT_EQ(lumo_lock_create(&lock, kind), 1);
    // The state bits show which primitive was actually created.
    EXPECT_EQ(lock.state.load() & (kLockStateMutex | kLockStateSection),
              kind == kLockAlwaysMutex ? kLockStateMutex : kLockStateSection);
    std::atomic<bool> held{false}, release{false};
    std::thread owner([&] {
      lumo_lock_enter(&lock);
      held = true;
      while (!release) std::this_thread::sleep_for(1ms);
      // The owner holds on for 20 ms after the release signal, so the timed try below starts while
      // the lock is still taken.
      std::this_thread::sleep_for(20ms);
      lumo_lock_leave(&lock);
    });
    while (!held) std::this_thread::sleep_for(1ms);
    EXPECT_EQ(lumo_lock_try(&lock, 0), 0);
    release = true;
    // A mutex waits and gets it once the owner lets go; a section only tries.
    const int got = lumo_lock_try(&lock, kind == kLockAlwaysMutex ? 5000 : 5);
    owner.join();
    if (kind == kLockAlwaysMutex) {
      EXPECT_EQ(got, 1);
    }
    // Whichever try succeeded must be left before the re-entry checks.
    if (got) lumo_lock_leave(&lock);
    // Owners may re-enter their locks.
    EXPECT_EQ(lumo_lock_try(&lock, 0), 1);
    EXPECT_EQ(lumo_lock_try(&lock, 0), 1);
    // Each successful enter needs its own leave.
    lumo_lock_leave(&lock);
    lumo_lock_leave(&lock);
    lumo_lock_destroy(&lock);
    // Destroying resets the state to zero, after which a try fails instead of entering.
    EXPECT_EQ(lock.state.load(), 0u);
    EXPECT_EQ(lumo_lock_try(&lock, 0), 0);
  }
}

TEST(NamedLock, PairCompletesWhileAnotherThreadHoldsTheInstanceLockAndWaitsForTheList) {
  lumo_global_init();
  NamedLock& list = global_locks().list;
  NamedLock instance;
  ASSERT_TRUE(named_lock_create(&instance, "Lumo instance sound mutex", kLockPreferSection));
  std::atomic<bool> holding{false};
  std::thread other([&] {
    lumo_lock(&instance);
    holding = true;
    std::this_thread::sleep_for(20ms);
    lumo_lock(&list);  // the opposite order: only safe because the pair never waits holding one
    std::this_thread::sleep_for(5ms);
    lumo_unlock(&list);
    lumo_unlock(&instance);
  });
  while (!holding) std::this_thread::sleep_for(1ms);
  // The pair runs on its own thread so that a deadlock shows up as a timeout instead of hanging
  // the test.
  auto done = std::async(std::launch::async, [&] {
    lumo_lock_pair(&list, &instance);
    lumo_unlock(&instance);
    lumo_unlock(&list);
  });
  // Ten seconds far exceeds the other thread's roughly 25 ms of holding, so "not ready" means the
  // pair blocked.
  EXPECT_EQ(done.wait_for(10s), std::future_status::ready);
  other.join();
  named_lock_destroy(&instance);
}

TEST(NamedLock, PairKeepsBothLocksExclusiveUnderContention) {
  lumo_global_init();
  NamedLock& list = global_locks().list;
  NamedLock instance;
  ASSERT_TRUE(named_lock_create(&instance, "Lumo instance io mutex", kLockPreferSection));
  int inside = 0, max_inside = 0, rounds = 0;
  auto pairs = [&] {
    for (int i = 0; i < 2000; ++i) {
      lumo_lock_pair(&list, &instance);
      // inside counts the threads in the region. The plain ints are only touched while both locks
      // are held, so a maximum of 1 shows exclusion.
      max_inside = std::max(max_inside, ++inside);
      ++rounds;
      --inside;
      lumo_unlock(&instance);
      lumo_unlock(&list);
    }
  };
  // A worker that holds the instance lock and only tries the list lock.
  auto worker = [&] {
    for (int i = 0; i < 2000; ++i) {
      lumo_lock(&instance);
      // Gives up on the list after 2 ms instead of waiting indefinitely while holding the instance
      // lock, so it cannot deadlock against the pair.
      if (lumo_try_lock(&list, 2)) {
        max_inside = std::max(max_inside, ++inside);
        ++rounds;
        --inside;
        lumo_unlock(&list);
      }
      lumo_unlock(&instance);
    }
  };
  std::thread a(pairs), b(pairs), c(worker);
  a.join();
  b.join();
  c.join();
  EXPECT_EQ(max_inside, 1);
  // Both pair threads finish all 2000 rounds, giving at least 4000. The worker's successful tries
  // add on top.
  EXPECT_GE(rounds, 4000);
  named_lock_destroy(&instance);
}

TEST(NamedLock, GlobalLocksAreCreatedOnceWhateverTheRace) {
  std::vector<std::thread> threads;
  // Eight threads race the initialization. The checks afterwards show the locks ready and carrying
  // their expected names.
  for (int i = 0; i < 8; ++i) threads.emplace_back([] { lumo_global_init(); });
  for (auto& t : threads) t.join();
  ASSERT_TRUE(global_locks_ready());
  EXPECT_STREQ(global_locks().list.name, "Lumo list mutex");
  // The list lock is created as a mutex.
  EXPECT_EQ(global_locks().list.lock.state.load() & kLockStateMutex, kLockStateMutex);
  EXPECT_STREQ(global_locks().blit.name, "Lumo global blit mutex");
}

TEST(InstanceList, AddingTwiceKeepsOneEntryAndRemovingClearsTheIoPointer) {
  auto* a = new HandleState();
  auto* b = new HandleState();
  lumo_list_add(a);
  lumo_list_add(b);
  // A second add of an already listed handle leaves the list unchanged.
  lumo_list_add(a);
  lumo_lock(&global_locks().list);
  // New entries go in at the head: b was added after a, so b comes first.
  EXPECT_EQ(list_head(), b);
  EXPECT_EQ(b->next, a);
  EXPECT_EQ(a->next, nullptr);
  lumo_unlock(&global_locks().list);
  // Pointing the IO current handle at a shows that removing a clears it.
  g_io_current.store(a);
  lumo_list_remove(a);
  EXPECT_EQ(g_io_current.load(), nullptr);
  EXPECT_FALSE(a->in_list);
  lumo_list_remove(b);
  lumo_lock(&global_locks().list);
  EXPECT_EQ(list_head(), nullptr);
  lumo_unlock(&global_locks().list);
  // The handles were only listed, never opened, so plain delete frees them.
  delete a;
  delete b;
}

}  // namespace
}  // namespace lumo
