/*
 * Sizes and fills the per-frame pixel dump. picture_size() works out the copied picture's size
 * from the handle's and the copy's display modes. make_pixel_buffer() allocates one zeroed buffer
 * of that size in the surface's layout and builds its copy flags. copy_and_write() fills that
 * buffer through lumo_copy_to_buffer and appends all of it to the output each frame.
 */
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

void picture_size(HLUMO h, uint32_t surface, uint32_t copy_flags, uint32_t* width,
                  uint32_t* height) {
  // The decoded planes: the handle's size without its own scaling mode.
  const uint32_t own = COPY_MODE_OF(h->flags);
  // Example: a 640-wide handle whose own mode doubles width has 320-wide planes, and a copy whose
  // mode doubles width gives 640 again.
  uint32_t w = LUMO_MODE_DOUBLES_WIDTH(own) ? h->width / 2 : h->width;
  uint32_t rows = LUMO_MODE_DOUBLES_HEIGHT(own) ? h->height / 2 : h->height;
  // The copy's mode is the flags' ORed with the handle's; the planar layout
  // is offered without one.
  const uint32_t mode = COPY_MODE_OF(copy_flags | h->flags);
  if (surface != SURFACE_YV12) {
    if (LUMO_MODE_DOUBLES_WIDTH(mode)) w *= 2;
    if (LUMO_MODE_DOUBLES_HEIGHT(mode)) rows *= 2;
  }
  *width = w;
  *height = rows;
}

PixelBuffer make_pixel_buffer(HLUMO h, uint32_t surface, uint32_t copy_flags) {
  PixelBuffer b;
  uint32_t w = 0, rows = 0;
  picture_size(h, surface, copy_flags, &w, &rows);
  // Computed in 64 bits so the product of width, bytes per pixel and rows cannot wrap.
  const uint64_t pitch = static_cast<uint64_t>(w) * surface_bytes_per_pixel(surface);
  uint64_t size = pitch * rows;
  if (surface == SURFACE_YV12) {
    size += 2 * static_cast<uint64_t>(LUMO_YV12_CHROMA_PITCH(w)) * LUMO_YV12_CHROMA_ROWS(rows);
  }
  b.bytes.assign(static_cast<size_t>(size), 0);
  b.height = rows;
  b.pitch = static_cast<int32_t>(pitch);
  b.flags = (surface & COPY_SURFACE_TYPE) | copy_flags | COPY_NO_SKIP;
  return b;
}

bool copy_and_write(HLUMO h, PixelBuffer* b, FILE* out) {
  lumo_copy_to_buffer(h, b->bytes.data(), b->pitch, b->height, h->width, h->height, b->flags);
  return std::fwrite(b->bytes.data(), 1, b->bytes.size(), out) == b->bytes.size();
}

}  // namespace lumodump
