// A reader record with the services the core lends it, for single-threaded
// tests: the lock refuses nesting and counts its use, the clock is fake.
#pragma once

#include <cstdint>
#include <vector>

#include "io/file_reader.h"

namespace lumo::test {

struct TestReader;

// The handle as the reader sees it through the owner access.
struct FakeOwner {
  uint32_t flags = 0;
  uint32_t first_entry = 0;
  uint32_t speed = 0;
  int32_t balance = 0;
  TestReader* reader = nullptr;
};

// Milliseconds of the fake clock given to readers as `clock`.
extern uint32_t g_fake_ms;

struct TestReader {
  TestReader();
  TestReader(const TestReader&) = delete;
  TestReader& operator=(const TestReader&) = delete;

  // The reader's open as the core calls it.
  int open(uint32_t flags = 0, const char* name = "file.lm2");
  // buffer_size and set_buffer with a buffer of exactly the size asked for.
  void give_ring(uint32_t wanted, uint32_t file_size);
  // background_read until it returns 0; the number of calls that read.
  int fill();
  std::vector<uint8_t> read(uint32_t offset, uint32_t bytes);
  // Counters that must agree after every operation.
  void expect_consistent() const;

  IoProvider io{};
  FakeOwner owner;
  int lock_depth = 0;
  int lock_calls = 0;
  int wait_calls = 0;
  bool held_elsewhere = false;  // try_lock fails, as while the other thread reads
  // The next lock() first lets a background read finish, as when the other
  // thread held the lock for one.
  bool background_read_before_next_lock = false;
  std::vector<uint8_t> delivered_to_on_data;
  std::vector<uint8_t> memory;
  uint8_t* buffer = nullptr;
  uint32_t buffer_bytes = 0;
};

}  // namespace lumo::test
