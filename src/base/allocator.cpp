#include "base/allocator.h"

#include <cstdint>
#include <cstring>

#include "base/profiler_hooks.h"
#include "base/system_heap.h"
#include "base/system_pages.h"

namespace {

// Kinds of underlying block, in the byte two before the pointer.
constexpr uint8_t kHeapBlock = 0;
constexpr uint8_t kSystemPages = 1;
constexpr size_t kSlack = 64;
// Zeroed blocks from this size on come as fresh pages from the system.
constexpr size_t kSystemPagesFrom = 256 * 1024;

}  // namespace

// Blocks come from the system heap with 64 bytes of slack; the pointer handed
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
  p[-2] = kHeapBlock;
  lumo::profiler_report_alloc(p, size, source_file, source_line);
  return p;
}

extern "C" void lumo_free(void* ptr) {
  if (!ptr) return;
  auto* p = static_cast<uint8_t*>(ptr);
  lumo::profiler_report_free(p);
  uint8_t* block = p - p[-1];
  if (p[-2] == kSystemPages) {
    size_t bytes = 0;
    std::memcpy(&bytes, block, sizeof bytes);
    lumo::system_pages_free(block, bytes);
    return;
  }
  lumo::system_heap_free(block);
}

namespace lumo {

// Large blocks: the pages start 64 bytes before the pointer (which is thus
// page- and 32-byte aligned); their length is kept at their start.
void* alloc_zeroed(size_t size, const char* source_file, uint32_t source_line) {
  if (size < kSystemPagesFrom || size == 0xFFFFFFFFu) {
    void* p = lumo_alloc(size, source_file, source_line);
    if (p) std::memset(p, 0, size);
    return p;
  }
  if (size > SIZE_MAX - kSlack) return nullptr;
  const size_t bytes = size + kSlack;
  auto* block = static_cast<uint8_t*>(system_pages_alloc(bytes));
  if (!block) return nullptr;
  std::memcpy(block, &bytes, sizeof bytes);
  uint8_t* p = block + kSlack;
  p[-1] = static_cast<uint8_t>(kSlack);
  p[-2] = kSystemPages;
  profiler_report_alloc(p, size, source_file, source_line);
  return p;
}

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

namespace {

void* commit(Pool& pool, size_t extra, bool zeroed, const char* source_file, uint32_t source_line) {
  void* block = nullptr;
  const uint64_t total = pool.total + extra;
  if (!pool.overflow && total <= SIZE_MAX) {
    const size_t bytes = static_cast<size_t>(total);
    block = zeroed ? alloc_zeroed(bytes, source_file, source_line)
                   : lumo_alloc(bytes, source_file, source_line);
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

}  // namespace

void* pool_commit(Pool& pool, size_t extra, const char* source_file, uint32_t source_line) {
  return commit(pool, extra, false, source_file, source_line);
}

void* pool_commit_zeroed(Pool& pool, size_t extra, const char* source_file, uint32_t source_line) {
  return commit(pool, extra, true, source_file, source_line);
}

}  // namespace lumo
