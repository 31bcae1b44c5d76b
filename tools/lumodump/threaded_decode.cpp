#include "threaded_decode.h"

#include "threads/async_workers.h"

namespace lumodump {

bool start_workers(uint32_t count, FILE* err) {
  uint32_t list[lumo::kMaxAsyncWorkers];
  for (uint32_t t = 0; t < count; ++t) {
    if (!lumo::async_worker_started(t) && !lumo_start_async_thread(t)) {
      std::fprintf(err, "lumodump: %s\n",
                   lumo::async_error() ? lumo::async_error() : "cannot start a worker");
      return false;
    }
    list[t] = t;
  }
  lumo::set_async_dispatch_list(list, count);
  return true;
}

void decode_current_frame(HLUMO h, uint32_t workers) {
  if (workers && lumo_decode_frame_async(h)) {
    lumo_wait_async(h);
  } else {
    lumo_decode_frame(h);
  }
}

}  // namespace lumodump
