// Allocator and the pool allotment rule that carves many arrays from one block.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lumo/lumo_base.h"

namespace lumo {

struct Pool {
  static constexpr uint32_t kMaxPieces = 32;
  struct Piece {
    uint64_t allotment;
    void** place;
  };
  Piece pieces[kMaxPieces] = {};
  uint64_t total = 0;  // running total T, a multiple of 32
  uint32_t count = 0;
  bool overflow = false;  // more than kMaxPieces added: the commit fails
};

// Adds a piece of `size` bytes whose address is stored in *place on commit.
void pool_add(Pool& pool, size_t size, void** place);

// Allocates T + extra bytes; pieces follow the extra area in the order added.
// Returns the block (null on failure, no addresses stored) and empties the pool.
void* pool_commit(Pool& pool, size_t extra, const char* source_file, uint32_t source_line);
// The same with the block zero-filled (alloc_zeroed).
void* pool_commit_zeroed(Pool& pool, size_t extra, const char* source_file, uint32_t source_line);

// As lumo_alloc (32-byte aligned, freed with lumo_free), zero-filled. Large
// blocks are fresh pages from the system rather than heap memory cleared by
// hand: they commit memory only where they are written.
void* alloc_zeroed(size_t size, const char* source_file, uint32_t source_line);

template <typename T>
void pool_add(Pool& pool, size_t size, T** place) {
  pool_add(pool, size, reinterpret_cast<void**>(place));
}

}  // namespace lumo
