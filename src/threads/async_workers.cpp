/*
 * Runs up to kMaxAsyncWorkers decode worker threads. Each worker blocks on its own work queue of
 * 8-byte messages. It answers on its done queue with 16-byte pairs: the message and the result of
 * the installed work function. One mutex serialises starts and stops, and each running worker is
 * recorded as a bit of started_mask. The dispatch helpers read that mask when no explicit list is
 * set, and a stored list count of 0 falls back to the started workers in number order.
 */
#include "threads/async_workers.h"

#include <bit>
#include <chrono>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

#include "base/profiler_hooks.h"
#include "threads/thread.h"

namespace lumo {
namespace {

struct Worker {
  LumoThread thread;
  // Letter 7 is replaced by the worker's digit when it starts, so worker 3 is named LumoAsy3.
  char name[9] = "LumoAsy0";
  AsyncQueue work;
  AsyncQueue done;
};

// The workers live until the process ends; their storage is never destroyed,
// so a worker still waiting at exit never sees its queue torn down.
struct AsyncThreads {
  std::atomic<uint32_t> started_mask{0};
  Worker workers[kMaxAsyncWorkers];
  std::atomic<uint32_t> dispatch_list[kMaxAsyncWorkers] = {};
  std::atomic<uint32_t> dispatch_count{0};
  std::atomic<AsyncWork> work{nullptr};
  std::mutex start_mutex;
};

AsyncThreads& threads() {
  alignas(AsyncThreads) static unsigned char storage[sizeof(AsyncThreads)];
  static AsyncThreads* t = new (storage) AsyncThreads();
  return *t;
}

uint32_t worker_body(void* argument) {
  Worker* w = static_cast<Worker*>(argument);
  for (;;) {
    uint64_t message = 0;
    profiler_zone_begin("Waiting for async work");
    const uint32_t got = async_queue_pop(&w->work, -1, &message, sizeof message);
    profiler_zone_end();
    // A pop that is not a whole 8-byte message is ignored and the worker waits again. This
    // includes a wake-up that brought no message and returned 0 bytes.
    if (got != sizeof message) continue;
    if (message == 0) return 0;
    const AsyncWork work = threads().work.load(std::memory_order_acquire);
    // The completion echoes the message so a waiter can match it. The result is 0 when no work
    // function is installed.
    const uint64_t done[2] = {message, work ? work(message) : 0};
    // A completion must never be lost: its waiter would wait for it forever.
    while (!async_queue_push(&w->done, done, sizeof done)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
}

}  // namespace

void set_async_work(AsyncWork work) { threads().work.store(work, std::memory_order_release); }

int start_async_thread(uint32_t n) {
  AsyncThreads& t = threads();
  clear_async_error();
  if (n >= kMaxAsyncWorkers) {
    set_async_error("Out of range thread number.");
    return 0;
  }
  // The mutex keeps two starts of the same number, or a start racing a stop, from both seeing the
  // bit clear.
  std::lock_guard<std::mutex> lock(t.start_mutex);
  if (t.started_mask.load() & (1u << n)) {
    set_async_error("Already loaded on this thread number.");
    return 0;
  }
  Worker& w = t.workers[n];
  // A failed queue init leaves its own error text. If the done queue fails, the already created
  // work queue is released again.
  if (!async_queue_init(&w.work)) return 0;
  if (!async_queue_init(&w.done)) {
    async_queue_release(&w.work);
    return 0;
  }
  w.name[7] = static_cast<char>('0' + n);
  if (!lumo_thread_start(&w.thread, worker_body, &w, kAsyncStackSize, 3, (n << 16) | 0xFFF0u,
                         w.name)) {
    async_queue_release(&w.work);
    async_queue_release(&w.done);
    set_async_error("CreateThread failed.");
    return 0;
  }
  // The bit is set only once the thread is running, so the dispatch helpers never count a worker
  // whose queues are not ready.
  t.started_mask.fetch_or(1u << n);
  return 1;
}

void lumo_stop_async_thread(uint32_t n) {
  AsyncThreads& t = threads();
  if (n >= kMaxAsyncWorkers) return;
  std::lock_guard<std::mutex> lock(t.start_mutex);
  if (!(t.started_mask.load() & (1u << n))) return;
  Worker& w = t.workers[n];
  const uint64_t end = 0;
  // The 0 message makes worker_body return. The join then waits for it with the mutex still held,
  // so no start can reuse the slot meanwhile.
  while (!async_queue_push(&w.work, &end, sizeof end)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  lumo_thread_join(&w.thread);
  t.started_mask.fetch_and(~(1u << n));
  // Queues are released only after the join, when the worker can no longer be inside them.
  async_queue_release(&w.work);
  async_queue_release(&w.done);
}

bool async_worker_started(uint32_t n) {
  return n < kMaxAsyncWorkers && (threads().started_mask.load() & (1u << n)) != 0;
}

AsyncQueue* async_work_queue(uint32_t n) {
  return n < kMaxAsyncWorkers ? &threads().workers[n].work : nullptr;
}
AsyncQueue* async_done_queue(uint32_t n) {
  return n < kMaxAsyncWorkers ? &threads().workers[n].done : nullptr;
}

void lumo_async_post_wakeup(uint32_t n) {
  AsyncQueue* q = async_done_queue(n);
  if (!q || !q->ready.load()) return;
  int32_t count = q->message_count.load();
  // The compare-exchange raises message_count by one only while it is below 16. A lost race
  // reloads count and tests again. At the cap no release is made, so each semaphore release
  // matches one counted wake-up.
  while (count < static_cast<int32_t>(kAsyncWakeupCap)) {
    if (q->message_count.compare_exchange_weak(count, count + 1)) {
      q->signal.release();
      return;
    }
  }
}

void set_async_dispatch_list(const uint32_t* workers, uint32_t count) {
  AsyncThreads& t = threads();
  if (count > kMaxAsyncWorkers) count = kMaxAsyncWorkers;
  if (!workers) count = 0;
  for (uint32_t i = 0; i < count; ++i) t.dispatch_list[i].store(workers[i]);
  t.dispatch_count.store(count);
}

// Without a list the dispatch uses the started workers in number order, so
// that starting workers is all a library user has to do.
uint32_t async_dispatch_count() {
  AsyncThreads& t = threads();
  const uint32_t count = t.dispatch_count.load();
  return count ? count : static_cast<uint32_t>(std::popcount(t.started_mask.load()));
}

uint32_t async_dispatch_worker(uint32_t i) {
  AsyncThreads& t = threads();
  if (i >= kMaxAsyncWorkers) return kMaxAsyncWorkers;
  if (t.dispatch_count.load()) return t.dispatch_list[i].load();
  uint32_t mask = t.started_mask.load();
  for (uint32_t n = 0; n < kMaxAsyncWorkers; ++n) {
    if (!(mask & (1u << n))) continue;
    // Returns the number of the i-th set bit: with workers 1 and 3 started, i = 1 gives 3.
    if (i-- == 0) return n;
  }
  // A worker stopped since the count was taken.
  return kMaxAsyncWorkers;
}

}  // namespace lumo

extern "C" int lumo_start_async_thread(uint32_t n) {
  const int ok = lumo::start_async_thread(n);
  if (!ok && lumo::async_error()) lumo_set_error(lumo::async_error());
  return ok;
}

extern "C" int lumo_set_async_dispatch(const uint32_t* workers, uint32_t count) {
  const char* problem = nullptr;
  if (count > lumo::kMaxAsyncWorkers) {
    problem = "Too many async threads in the dispatch list.";
  } else if (count > 0 && !workers) {
    problem = "No async dispatch list given.";
  } else {
    // Every number is checked before anything is stored, so a rejected list leaves the previous
    // one in force; a count of 0 restores the default order.
    for (uint32_t i = 0; i < count && !problem; ++i) {
      if (workers[i] >= lumo::kMaxAsyncWorkers) problem = "Out of range thread number.";
    }
  }
  if (problem) {
    lumo_set_error(problem);
    return 0;
  }
  lumo::set_async_dispatch_list(workers, count);
  return 1;
}
