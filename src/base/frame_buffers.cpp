#include "base/frame_buffers.h"

#include <cstring>

#include "base/allocator.h"

namespace lumo {
namespace {

constexpr uint32_t round_up(uint32_t v, uint32_t m) { return (v + m - 1) / m * m; }

uint32_t plane_height(const FrameBuffers& fb, int plane) {
  return (plane == LUMO_PLANE_CR || plane == LUMO_PLANE_CB) ? fb.chroma_height : fb.y_height;
}

// Adds every wanted plane to the pool in set and plane order.
void add_planes(Pool& pool, FrameBuffers* fb) {
  for (uint32_t s = 0; s < fb->set_count; ++s) {
    for (int p = 0; p < 4; ++p) {
      LumoPlane& pl = fb->planes[s][p];
      if (!pl.allocated) continue;
      pool_add(pool, static_cast<size_t>(pl.pitch) * plane_height(*fb, p), &pl.buffer);
    }
  }
}

}  // namespace

void frame_buffers_describe(FrameBuffers* fb, bool second_generation, uint32_t width,
                            uint32_t height, uint32_t frame_count, bool alpha) {
  std::memset(fb, 0, sizeof *fb);
  fb->set_count = frame_count == 1 ? 1 : 2;
  uint32_t y_pitch, c_pitch;
  if (second_generation) {
    fb->y_width = round_up(width, 32);
    fb->y_height = round_up(height, 16);
    fb->chroma_width = fb->y_width / 2;
    fb->chroma_height = fb->y_height / 2;
    y_pitch = round_up(fb->y_width, 64);
    c_pitch = round_up(fb->chroma_width, 64);
  } else {
    fb->y_width = round_up(width, 8);
    fb->y_height = round_up(height, 8);
    fb->chroma_width = round_up((width + 1) / 2, 8);
    fb->chroma_height = round_up((height + 1) / 2, 8);
    y_pitch = fb->y_width;
    c_pitch = round_up(fb->chroma_width, 16);
  }
  fb->current_set = 0;
  for (uint32_t s = 0; s < fb->set_count; ++s) {
    for (int p = 0; p < 4; ++p) {
      LumoPlane& pl = fb->planes[s][p];
      pl.allocated = (p != LUMO_PLANE_ALPHA || alpha) ? 1u : 0u;
      pl.pitch = (p == LUMO_PLANE_CR || p == LUMO_PLANE_CB) ? c_pitch : y_pitch;
      pl.buffer = nullptr;
    }
  }
}

uint64_t frame_buffers_bytes(const FrameBuffers& fb) {
  FrameBuffers copy = fb;
  Pool pool;
  add_planes(pool, &copy);
  return pool.total;
}

void* frame_buffers_allocate(FrameBuffers* fb) {
  Pool pool;
  add_planes(pool, fb);
  // Planes can be shown before a decoder has written every pixel: never
  // expose old heap contents. Fresh zero pages, not a cleared heap block: a
  // file may claim a picture far larger than it ever decodes.
  void* block = pool_commit_zeroed(pool, 0, __FILE__, __LINE__);
  if (!block) {
    for (auto& set : fb->planes) {
      for (auto& pl : set) pl.buffer = nullptr;
    }
    return nullptr;
  }
  return block;
}

}  // namespace lumo
