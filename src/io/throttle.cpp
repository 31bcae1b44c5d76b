#include "io/throttle.h"

#if defined(_WIN32)
#include <windows.h>
#endif

#include <climits>
#include <ctime>

#include "io/file_reader.h"
#include "io/reader_internal.h"

namespace lumo {
namespace {

void sleep_1ms() {
#if defined(_WIN32)
  // The highest priority for the sleep, so the thread wakes on time.
  HANDLE self = GetCurrentThread();
  const int previous = GetThreadPriority(self);
  SetThreadPriority(self, THREAD_PRIORITY_HIGHEST);
  Sleep(1);
  SetThreadPriority(self, previous);
#else
  // Raising the thread's priority around the sleep needs privileges here; a
  // plain 1 ms sleep keeps the timing within a millisecond or two.
  timespec ts{0, 1000000};
  nanosleep(&ts, nullptr);
#endif
}

}  // namespace

void throttle_read(uint32_t speed, int32_t* balance, uint32_t bytes, uint32_t start_ms,
                   const ThrottleTimer& timer) {
  if (speed == 0 || !balance) return;
  uint32_t now = timer.clock();
  int64_t owed = static_cast<int64_t>(*balance) + static_cast<int64_t>(bytes) * 1000 / speed +
                 static_cast<int32_t>(start_ms - now);
  while (owed > 0) {
    uint32_t elapsed;
    do {
      timer.sleep_1ms();
      elapsed = timer.clock() - now;
    } while (elapsed < owed);
    owed -= elapsed;
    now += elapsed;
  }
  // Reads slower than the speed pile up credit; keep it within the field.
  *balance = static_cast<int32_t>(owed < INT32_MIN ? INT32_MIN : owed);
}

void file_reader_throttle(IoProvider* io, uint32_t bytes, uint32_t start_ms) {
  const FileReaderOwnerAccess* access = io_detail::owner_access();
  if (!io->owner || !access || !access->read_speed || !access->throttle_balance) return;
  const uint32_t speed = access->read_speed(io->owner);
  if (speed == 0) return;
  const ThrottleTimer timer{io->clock ? io->clock : io_detail::fallback_clock_ms, sleep_1ms};
  throttle_read(speed, access->throttle_balance(io->owner), bytes, start_ms, timer);
}

}  // namespace lumo
