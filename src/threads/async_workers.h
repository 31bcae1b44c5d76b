// The asynchronous decode workers: up to eight threads, each with a work
// queue of 8-byte messages and a done queue of 16-byte completions. A work
// message is a handle address (256-byte aligned) with the first slice in bits
// 0-3 and the slice count in bits 4-7; 0 tells the worker to end. What a
// message means is up to the work function the playback core installs.
#pragma once

#include <cstdint>

#include "lumo/lumo.h"
#include "threads/async_queue.h"

namespace lumo {

constexpr uint32_t kMaxAsyncWorkers = 8;
constexpr uint32_t kAsyncStackSize = 98304;
constexpr uint32_t kAsyncWakeupCap = 16;

// Runs one work message on a worker and returns its result.
using AsyncWork = uint64_t (*)(uint64_t message);
void set_async_work(AsyncWork work);

// Starts worker n (lumo_start_async_thread in lumo.h); 0 with the error
// text in async_error() on failure.
int start_async_thread(uint32_t n);
// Sends worker n the end message and waits for it (the player never does;
// tests and a library user that unloads do).
void lumo_stop_async_thread(uint32_t n);
bool async_worker_started(uint32_t n);
AsyncQueue* async_work_queue(uint32_t n);
AsyncQueue* async_done_queue(uint32_t n);

// Makes a waiter blocked on worker n's done queue look again (capped at 16
// outstanding wake-ups).
void lumo_async_post_wakeup(uint32_t n);

// The workers the dispatch uses, in order (lumo_set_async_dispatch in lumo.h
// checks the numbers first). An empty list, the state before any is set,
// means every started worker in number order.
void set_async_dispatch_list(const uint32_t* workers, uint32_t count);
uint32_t async_dispatch_count();
uint32_t async_dispatch_worker(uint32_t i);

}  // namespace lumo
