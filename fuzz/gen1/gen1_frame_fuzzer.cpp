// Decodes arbitrary first-generation frame records: a 4-byte preamble picks
// the picture size and the flags, the rest is the payload.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/allocator.h"
#include "base/frame_buffers.h"
#include "gen1/gen1_decoder.h"

using namespace lumo::gen1;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const uint32_t width = 1 + data[0] % 160;
  const uint32_t height = 1 + data[1] % 120;
  const uint8_t f = data[2];
  const bool alpha = f & 1;
  const bool single_set = f & 2;
  uint32_t flags = 0;
  if (f & 4) flags |= kDecodeOldBitstream;
  if (f & 8) flags |= kDecodeAlpha;
  if (f & 16) flags |= kDecodeSkipLuma;
  if (f & 32) flags |= kDecodeSkipChroma;
  const bool with_map = f & 64;
  const uint32_t frames = 1 + data[3] % 3;

  FrameBuffers fb;
  lumo::frame_buffers_describe(&fb, false, width, height, single_set ? 1 : 2, alpha);
  void* block = lumo::frame_buffers_allocate(&fb);
  if (!block) return 0;
  std::vector<uint8_t> state_mem(gen1_state_size(width));
  Gen1DecoderState* state = gen1_state_init(state_mem.data(), width);
  const uint32_t map_row = ((fb.y_width + 15) / 16 + 15) & ~15u;
  std::vector<uint8_t> map(static_cast<size_t>(map_row) * ((fb.y_height + 15) / 16));

  // The payload in a buffer of its own size, so that reads past it are seen.
  const size_t n = size - 4;
  uint8_t* payload = static_cast<uint8_t*>(std::malloc(n ? n : 1));
  if (n) std::memcpy(payload, data + 4, n);
  for (uint32_t k = 0; k < frames; ++k) {
    const uint32_t m = gen1_decode_frame(&fb, with_map ? map.data() : nullptr, map_row, payload, 1,
                                         payload + n, state, flags, alpha ? kDecodeAlpha : 0);
    if (m > 100) __builtin_trap();
    if (fb.set_count == 2) fb.current_set ^= 1;
  }
  std::free(payload);
  lumo_free(block);
  return 0;
}
