#include <windows.h>

#include <atomic>

#include "base/system_heap.h"

namespace lumo {
namespace {

std::atomic<HANDLE> g_heap{nullptr};

// A growable private heap, created on first use and kept until the process
// ends. Two first uses at once each create one; the loser destroys its own.
HANDLE private_heap() {
  HANDLE heap = g_heap.load(std::memory_order_acquire);
  if (heap) return heap;
  HANDLE created = HeapCreate(0, 256, 0);
  if (!created) return nullptr;
  if (g_heap.compare_exchange_strong(heap, created, std::memory_order_acq_rel)) return created;
  HeapDestroy(created);
  return heap;
}

}  // namespace

void* system_heap_alloc(size_t bytes) {
  HANDLE heap = private_heap();
  return heap ? HeapAlloc(heap, 0, bytes) : nullptr;
}

void system_heap_free(void* block) {
  if (block) HeapFree(g_heap.load(std::memory_order_acquire), 0, block);
}

}  // namespace lumo
