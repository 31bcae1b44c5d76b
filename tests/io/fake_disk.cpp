/*
 * Routes the reader's disk calls to an in-memory FakeDisk. The constructor stores the object in a
 * file-scope pointer and installs a table of static functions with file_reader_set_disk; the
 * destructor removes both. Every read is logged under the disk's mutex and answered from `data`,
 * cut to `max_read`, so the static functions serve whichever FakeDisk was constructed last.
 */
#include "fake_disk.h"

#include <algorithm>
#include <cstring>

namespace lumo::test {

namespace {
FakeDisk* g_fake = nullptr;
}

struct FakeDiskOps {
  static intptr_t open(const char*) { return g_fake->open_fails ? -1 : FakeDisk::kFile; }
  static void close(intptr_t) { ++g_fake->closes; }
  static int64_t tell(intptr_t) { return g_fake->tell_result; }
  static uint32_t read_at(intptr_t, int64_t position, void* buffer, uint32_t bytes) {
    FakeDisk& d = *g_fake;
    std::lock_guard<std::mutex> guard(d.mutex_);
    d.requests.push_back({position, bytes});
    // on_read runs with the mutex held, before the answer is worked out.
    if (d.on_read) d.on_read();
    // A request that starts outside the data is still logged but returns 0 bytes.
    if (position < 0 || static_cast<uint64_t>(position) >= d.data.size()) return 0;
    // n is the smallest of the request, max_read and what remains. With 100 bytes of data and a
    // request for 50 at position 90, n is 10.
    const uint64_t n =
        std::min<uint64_t>({bytes, d.max_read, d.data.size() - static_cast<uint64_t>(position)});
    std::memcpy(buffer, d.data.data() + position, n);
    return static_cast<uint32_t>(n);
  }
};

namespace {
constexpr DiskOps kFakeOps{FakeDiskOps::open, FakeDiskOps::close, FakeDiskOps::tell,
                           FakeDiskOps::read_at};
}

FakeDisk::FakeDisk(std::vector<uint8_t> contents) : data(std::move(contents)) {
  g_fake = this;
  file_reader_set_disk(&kFakeOps);
}

FakeDisk::~FakeDisk() {
  file_reader_set_disk(nullptr);
  g_fake = nullptr;
}

std::vector<uint8_t> patterned_bytes(size_t size) {
  std::vector<uint8_t> v(size);
  // The higher bytes of i are mixed in, so positions 256 or 65536 apart still differ.
  for (size_t i = 0; i < size; ++i)
    v[i] = static_cast<uint8_t>(i ^ (i >> 8) * 29 ^ (i >> 16) * 113);
  return v;
}

}  // namespace lumo::test
