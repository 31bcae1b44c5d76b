// A disk in memory for the reader tests: logs every request, can answer short.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "io/disk.h"

namespace lumo::test {

struct DiskRequest {
  int64_t position;
  uint32_t bytes;
};

// Installs itself as the readers' disk while it lives.
class FakeDisk {
 public:
  explicit FakeDisk(std::vector<uint8_t> contents);
  ~FakeDisk();
  FakeDisk(const FakeDisk&) = delete;
  FakeDisk& operator=(const FakeDisk&) = delete;

  std::vector<uint8_t> data;
  std::vector<DiskRequest> requests;
  uint32_t max_read = UINT32_MAX;  // longer requests come back short
  int64_t tell_result = 0;
  bool open_fails = false;
  int closes = 0;
  // Called at each read, for tests that watch the reader while it reads.
  void (*on_read)() = nullptr;

  static constexpr intptr_t kFile = 7;

 private:
  friend struct FakeDiskOps;
  std::mutex mutex_;
};

// Contents where every byte depends on its position, so misplaced bytes show.
std::vector<uint8_t> patterned_bytes(size_t size);

}  // namespace lumo::test
