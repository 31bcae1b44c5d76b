#include "threaded_decode.h"

#include <cstring>

namespace lumodump {
namespace {

constexpr uint32_t kMaxWorkers = 8;

}  // namespace

bool start_workers(uint32_t count, FILE* err) {
  uint32_t list[kMaxWorkers];
  for (uint32_t t = 0; t < count; ++t) {
    // Workers live as long as the process: one started before (by an earlier
    // run or the program's other work) is used as it is.
    if (!lumo_start_async_thread(t) &&
        std::strcmp(lumo_last_error(), "Already loaded on this thread number.") != 0) {
      std::fprintf(err, "lumodump: %s\n", lumo_last_error());
      return false;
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
