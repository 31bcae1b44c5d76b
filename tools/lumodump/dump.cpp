#include "dump.h"

#include "core/handle.h"
#include "lumo/lumo.h"
#include "threaded_decode.h"

namespace lumodump {

int run(const Options& options, FILE* out, FILE* err) {
  if (options.threads && !start_workers(options.threads, err)) return 1;
  HLUMO h = lumo_open(options.file.c_str(), 0);
  if (!h) {
    std::fprintf(err, "lumodump: %s\n", lumo_last_error());
    return 1;
  }
  const lumo::HandleState* s = lumo::state_of(h);
  const uint32_t frames = options.frames ? options.frames : h->frame_count;
  int rc = 0;
  for (uint32_t i = 0; i < frames; ++i) {
    const uint32_t n = h->frame_num;
    decode_current_frame(h, options.threads);
    if (h->read_error) {
      std::fprintf(err, "lumodump: Error reading frame %u.\n", n);
      rc = 1;
      break;
    }
    std::fprintf(out, "frame %u key %u size %u\n", n, s->key_frame, s->frame_size);
    lumo_advance_frame(h);
  }
  lumo_close(h);
  return rc;
}

}  // namespace lumodump
