#include "pixels_output.h"

#include "lumo/lumo_convert.h"

namespace lumodump {

uint32_t surface_bytes_per_pixel(uint32_t surface) {
  switch (surface) {
    case SURFACE_RGB332:
    case SURFACE_YV12:
      return 1;
    case SURFACE_BGR24:
    case SURFACE_RGB24:
      return 3;
    case SURFACE_XRGB32:
    case SURFACE_XBGR32:
    case SURFACE_ARGB32:
    case SURFACE_ABGR32:
      return 4;
    default:
      return 2;
  }
}

PixelBuffer make_pixel_buffer(HLUMO h, uint32_t surface, uint32_t copy_flags) {
  PixelBuffer b;
  const uint64_t pitch = static_cast<uint64_t>(h->width) * surface_bytes_per_pixel(surface);
  uint64_t size = pitch * h->height;
  if (surface == SURFACE_YV12) {
    size += 2 * static_cast<uint64_t>(LUMO_YV12_CHROMA_PITCH(h->width)) * LUMO_YV12_CHROMA_ROWS(h->height);
  }
  b.bytes.assign(static_cast<size_t>(size), 0);
  b.height = h->height;
  b.pitch = static_cast<int32_t>(pitch);
  b.flags = (surface & COPY_SURFACE_TYPE) | copy_flags | COPY_NO_SKIP;
  return b;
}

bool copy_and_write(HLUMO h, PixelBuffer* b, FILE* out) {
  lumo_copy_to_buffer(h, b->bytes.data(), b->pitch, b->height, h->width, h->height, b->flags);
  return std::fwrite(b->bytes.data(), 1, b->bytes.size(), out) == b->bytes.size();
}

}  // namespace lumodump
