#include "base/allocator.h"

#include <cstdint>
#include <cstdlib>

#include "base/profiler_hooks.h"
#include "base/system_heap.h"

// Blocks come from the process heap with 64 bytes of slack; the pointer handed
// out is 32-byte aligned and the two bytes in front of it record how far back
// the heap block starts and which heap it came from.
extern "C" void* lumo_alloc(size_t size, const char* source_file, uint32_t source_line) {
  if (size == 0 || size == 0xFFFFFFFFu) return nullptr;
  if (size > SIZE_MAX - 64) return nullptr;
  auto* block = static_cast<uint8_t*>(lumo::system_heap_alloc(size + 64));
  if (!block) return nullptr;
  const uintptr_t d = 64 - (reinterpret_cast<uintptr_t>(block) % 32);
  uint8_t* p = block + d;
  p[-1] = static_cast<uint8_t>(d);
  p[-2] = 0;  // kind: private heap
  lumo::profiler_report_alloc(p, size, source_file, source_line);
  return p;
}

extern "C" void lumo_free(void* ptr) {
  if (!ptr) return;
  auto* p = static_cast<uint8_t*>(ptr);
  lumo::profiler_report_free(p);
  lumo::system_heap_free(p - p[-1]);
}

namespace lumo {

void pool_add(Pool& pool, size_t size, void** place) {
  if (pool.count >= Pool::kMaxPieces) {
    pool.overflow = true;
    return;
  }
  const uint64_t i = (static_cast<uint64_t>(size) + 31) & ~uint64_t{31};
  const uint64_t t32 = pool.total / 32;
  const uint64_t i32 = i / 32;
  // Stagger each piece so that every allotment is congruent to T + 32 modulo
  // 1024: pieces then never share cache sets at the same offsets.
  const uint64_t pad = 32 * ((t32 - i32 + 1) & 31);
  const uint64_t allot = i + pad;
  pool.pieces[pool.count] = Pool::Piece{allot, place};
  pool.count++;
  pool.total += allot;
}

void* pool_commit(Pool& pool, size_t extra, const char* source_file, uint32_t source_line) {
  void* block = nullptr;
  const uint64_t total = pool.total + extra;
  if (!pool.overflow && total <= SIZE_MAX) {
    block = lumo_alloc(static_cast<size_t>(total), source_file, source_line);
  }
  if (block) {
    uint8_t* at = static_cast<uint8_t*>(block) + extra;
    for (uint32_t k = 0; k < pool.count; ++k) {
      if (pool.pieces[k].place) *pool.pieces[k].place = at;
      at += pool.pieces[k].allotment;
    }
  }
  pool = Pool{};
  return block;
}

}  // namespace lumo
