// The IO thread fills the ring while the decoding thread drains it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>

#include "fake_disk.h"
#include "io/file_reader.h"

namespace lumo::test {
namespace {

std::mutex g_io_mutex;

TEST(IoThreaded, BackgroundFillAndFrameReadsAgree) {
  const uint32_t size = 3000000;
  FakeDisk disk(patterned_bytes(size));
  // A slow disk, so that frame reads often find a background read in progress.
  disk.on_read = [] { std::this_thread::sleep_for(std::chrono::microseconds(300)); };
  IoProvider io{};
  ASSERT_EQ(file_reader_open(&io, "f", 0), 1);
  io.lock = [](IoProvider*) { g_io_mutex.lock(); };
  io.try_lock = [](IoProvider*) { return g_io_mutex.try_lock() ? 1 : 0; };
  io.unlock = [](IoProvider*) { g_io_mutex.unlock(); };
  io.wait_unlocked = [](IoProvider*) { std::this_thread::yield(); };
  io.atomic_add = [](volatile int32_t* counter, int32_t amount) {
    return std::atomic_ref<int32_t>(*const_cast<int32_t*>(counter)).fetch_add(amount) + amount;
  };
  std::vector<uint8_t> ring(io.buffer_size(&io, 400000));
  io.set_buffer(&io, ring.data(), static_cast<uint32_t>(ring.size()), size);

  std::atomic<bool> stop{false};
  std::thread io_thread([&] {
    while (!stop.load()) {
      if (io.background_read(&io) <= 0) std::this_thread::yield();
    }
  });

  std::mt19937 rng(7);
  uint32_t at = 0;
  int seeks = 0;
  while (at < size) {
    uint32_t offset = LUMO_IO_CONTINUE;
    if (rng() % 50 == 0 && at > 300000) {
      at -= 300000;  // step back now and then: the ring resets under the IO thread
      offset = at;
      ++seeks;
    }
    uint32_t n = rng() % 200000;
    if (n > size - at) n = size - at;
    std::vector<uint8_t> out(n);
    ASSERT_EQ(io.read_frame(&io, 2, offset, out.data(), n), n);
    ASSERT_EQ(0, std::memcmp(out.data(), disk.data.data() + at, n)) << at;
    at += n;
  }
  stop = true;
  io_thread.join();
  EXPECT_GT(seeks, 0);
  EXPECT_EQ(io.short_read, 0u);
}

}  // namespace
}  // namespace lumo::test
