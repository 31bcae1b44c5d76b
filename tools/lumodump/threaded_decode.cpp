#include "threaded_decode.h"

namespace lumodump {
namespace {

constexpr uint32_t kMaxWorkers = 8;

}  // namespace

bool start_workers(uint32_t count, FILE* err) {
  // Workers live as long as the process; only this tool starts them in it.
  static uint32_t started = 0;
  uint32_t list[kMaxWorkers];
  for (uint32_t t = 0; t < count; ++t) {
    if (t >= started) {
      if (!lumo_start_async_thread(t)) {
        std::fprintf(err, "lumodump: %s\n", lumo_last_error());
        return false;
      }
      started = t + 1;
    }
    list[t] = t;
  }
  if (!lumo_set_async_dispatch(list, count)) {
    std::fprintf(err, "lumodump: %s\n", lumo_last_error());
    return false;
  }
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
