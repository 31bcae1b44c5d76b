// A decoder state with two zeroed buffer sets and a change map, and payload
// assembly for new and old streams.
#pragma once

#include <cstring>
#include <initializer_list>
#include <vector>

#include "base/allocator.h"
#include "base/frame_buffers.h"
#include "gen1/gen1_decoder.h"

namespace lumo::gen1::test {

class TestFrame {
 public:
  TestFrame(uint32_t width, uint32_t height, bool alpha = false) {
    frame_buffers_describe(&fb, false, width, height, 2, alpha);
    block_ = frame_buffers_allocate(&fb);
    state_mem_.resize(gen1_state_size(width) + 32);
    auto p = reinterpret_cast<uintptr_t>(state_mem_.data());
    state = gen1_state_init(reinterpret_cast<void*>((p + 31) & ~uintptr_t{31}), width);
    map_row = ((fb.y_width + 15) / 16 + 15) & ~15u;
    map.assign(static_cast<size_t>(map_row) * ((fb.y_height + 15) / 16), 0);
  }
  ~TestFrame() { lumo_free(block_); }
  TestFrame(const TestFrame&) = delete;
  TestFrame& operator=(const TestFrame&) = delete;

  uint32_t width(int kind) const { return chroma(kind) ? fb.chroma_width : fb.y_width; }
  uint32_t height(int kind) const { return chroma(kind) ? fb.chroma_height : fb.y_height; }
  // The set decoded into, and the set read as the previous picture.
  LumoPlane& out(int kind) { return fb.planes[fb.current_set ^ 1][kind]; }
  LumoPlane& prev(int kind) { return fb.planes[fb.current_set][kind]; }
  uint8_t& at(LumoPlane& p, uint32_t x, uint32_t y) {
    return p.buffer[static_cast<size_t>(y) * p.pitch + x];
  }

  // Fills the previous picture with a pattern and the output with 0xEE, so
  // that untouched pixels show.
  void prepare() {
    for (int k = 0; k < 4; ++k) {
      if (!prev(k).buffer) continue;
      for (uint32_t y = 0; y < height(k); ++y) {
        for (uint32_t x = 0; x < width(k); ++x) {
          at(prev(k), x, y) = static_cast<uint8_t>(x * 7 + y * 13 + k * 50);
          at(out(k), x, y) = 0xEE;
        }
      }
    }
  }

  uint32_t decode(const std::vector<uint8_t>& payload, uint32_t flags, uint32_t type_flags = 0,
                  bool with_map = true) {
    return gen1_decode_frame(&fb, with_map ? map.data() : nullptr, map_row, payload.data(), 1,
                             payload.data() + payload.size(), state, flags, type_flags);
  }

  FrameBuffers fb{};
  Gen1DecoderState* state = nullptr;
  std::vector<uint8_t> map;
  uint32_t map_row = 0;

 private:
  static bool chroma(int kind) { return kind == LUMO_PLANE_CR || kind == LUMO_PLANE_CB; }
  void* block_ = nullptr;
  std::vector<uint8_t> state_mem_;
};

// Joins pieces into one buffer sized once.
inline std::vector<uint8_t> join(std::initializer_list<const std::vector<uint8_t>*> pieces) {
  size_t total = 0;
  for (const auto* piece : pieces) total += piece->size();
  std::vector<uint8_t> out(total);
  size_t at = 0;
  for (const auto* piece : pieces) {
    if (!piece->empty()) std::memcpy(out.data() + at, piece->data(), piece->size());
    at += piece->size();
  }
  return out;
}

inline std::vector<uint8_t> word(size_t w) {
  return {static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8), static_cast<uint8_t>(w >> 16),
          static_cast<uint8_t>(w >> 24)};
}

// New streams: [alpha length, alpha] [luma length, luma] chroma, chroma.
inline std::vector<uint8_t> new_payload(const std::vector<uint8_t>& luma,
                                        const std::vector<uint8_t>& cr,
                                        const std::vector<uint8_t>& cb,
                                        const std::vector<uint8_t>* alpha = nullptr) {
  const auto luma_length = word(luma.size() + 4);
  if (!alpha) return join({&luma_length, &luma, &cr, &cb});
  const auto alpha_length = word(alpha->size() + 4);
  return join({&alpha_length, alpha, &luma_length, &luma, &cr, &cb});
}

// Old streams: the planes one after the other.
inline std::vector<uint8_t> old_payload(const std::vector<uint8_t>& luma,
                                        const std::vector<uint8_t>& cr,
                                        const std::vector<uint8_t>& cb) {
  return join({&luma, &cr, &cb});
}

}  // namespace lumo::gen1::test
