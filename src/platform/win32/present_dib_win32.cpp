// The DIB section style: a top-down DIB in the display's pixel layout,
// selected into a memory DC and stretched into the window with StretchBlt.
#include "platform/win32/present_internal_win32.h"

namespace lumo {
namespace {

// The three masks follow the header directly in memory. This is the layout that BITMAPINFO expects
// with BI_BITFIELDS.
struct DibInfo {
  BITMAPINFOHEADER header;
  DWORD masks[3];
};

// The layout of a 16-bit display, read from a 1 x 1 compatible bitmap.
bool display_is_565(HDC window_dc) {
  HBITMAP probe = CreateCompatibleBitmap(window_dc, 1, 1);
  // If the probe bitmap cannot be created, 565 is assumed.
  if (!probe) return true;
  DibInfo info{};
  info.header.biSize = sizeof info.header;
  // The first call fills the header, the second the bit fields.
  GetDIBits(window_dc, probe, 0, 1, nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
  GetDIBits(window_dc, probe, 0, 1, nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
  DeleteObject(probe);
  // The result is 565 when the bitmap reports no bit fields or its red mask is 0xF800. Otherwise
  // the display is taken to be 555.
  return info.header.biCompression != BI_BITFIELDS || info.masks[0] == 0xF800;
}

}  // namespace

bool open_dib(PresentBuffer* b, uint32_t needs) {
  const uint32_t bytes = display().bytes_per_pixel;
  // One byte per pixel means a palette display, which this style cannot serve.
  if (bytes <= 1) {
    present_set_error("256 color mode not supported.");
    return false;
  }
  HWND hwnd = static_cast<HWND>(b->win32.hwnd);
  HDC window_dc = GetDC(hwnd);
  HDC memory_dc = CreateCompatibleDC(window_dc);
  DibInfo info{};
  // Rows a multiple of 32 bytes.
  const uint32_t padded = (b->width + 31u) & ~31u;
  info.header.biSize = sizeof info.header;
  info.header.biWidth = static_cast<LONG>(padded);
  // A negative height makes the DIB top-down, so row 0 is at the start of bits.
  info.header.biHeight = -static_cast<LONG>(b->height);  // top-down
  info.header.biPlanes = 1;
  info.header.biBitCount = static_cast<WORD>(8 * bytes);
  // 24-bit pixels use plain BI_RGB. 16- and 32-bit pixels use bit fields with the masks set below.
  info.header.biCompression = bytes == 3 ? BI_RGB : BI_BITFIELDS;
  uint32_t type = 0;
  if (bytes >= 3) {
    info.masks[0] = 0xFF0000, info.masks[1] = 0xFF00, info.masks[2] = 0xFF;
    type = bytes == 3 ? 1 : 3;
  } else if (display_is_565(window_dc)) {
    info.masks[0] = 0xF800, info.masks[1] = 0x7E0, info.masks[2] = 0x1F;
    type = 10;
  } else {
    info.masks[0] = 0x7C00, info.masks[1] = 0x3E0, info.masks[2] = 0x1F;
    type = 9;
  }
  void* bits = nullptr;
  HBITMAP bitmap = memory_dc ? CreateDIBSection(window_dc, reinterpret_cast<BITMAPINFO*>(&info),
                                                DIB_RGB_COLORS, &bits, nullptr, 0)
                             : nullptr;
  // The window DC is needed only to create the objects. The memory DC stays in use for the life of
  // the buffer.
  ReleaseDC(hwnd, window_dc);
  // On failure the memory DC is deleted, so nothing is left in the buffer for close_dib.
  if (!bitmap || !bits) {
    if (memory_dc) DeleteDC(memory_dc);
    present_set_error("Unable to create DIBSection.");
    return false;
  }
  b->win32.memory_dc = memory_dc;
  b->win32.bitmap = bitmap;
  b->win32.bits = static_cast<uint8_t*>(bits);
  // The pitch comes from the padded width rounded up to 4 bytes. Example: 128 pixels at 3 bytes
  // give 384.
  b->win32.bits_pitch = static_cast<int32_t>((padded * bytes + 3) & ~3u);
  // The bitmap that was selected before is kept so close_dib can put it back.
  b->win32.previous_bitmap = SelectObject(memory_dc, bitmap);
  b->abilities = STRETCH_ALL;
  // flags is overwritten with the type, which drops any flags set earlier.
  b->flags = type;
  if (needs) b->flags |= PRESENT_FLAG_STRETCHES;
  return true;
}

void close_dib(PresentBuffer* b) {
  if (!b->win32.memory_dc) return;
  HDC dc = static_cast<HDC>(b->win32.memory_dc);
  // The original bitmap is selected back before DeleteObject, because GDI will not delete a bitmap
  // that is still selected into a DC.
  SelectObject(dc, static_cast<HGDIOBJ>(b->win32.previous_bitmap));
  DeleteObject(static_cast<HGDIOBJ>(b->win32.bitmap));
  DeleteDC(dc);
  b->win32.memory_dc = nullptr;
  b->win32.bitmap = nullptr;
  b->win32.bits = nullptr;
}

int blit_dib(PresentBuffer* b, const PresentRect* rects, uint32_t count) {
  HWND hwnd = static_cast<HWND>(b->win32.hwnd);
  HDC dc = GetDC(hwnd);
  if (!dc) return 0;
  HDC source = static_cast<HDC>(b->win32.memory_dc);
  SetStretchBltMode(dc, COLORONCOLOR);
  const PresentRect whole{0, 0, int32_t(b->width), int32_t(b->height)};
  // A count of 0 means the whole picture.
  if (count == 0) {
    rects = &whole;
    count = 1;
  }
  int shown = 0;
  for (uint32_t i = 0; i < count; ++i) {
    PresentRect r = rects[i];
    // Rectangles that lie wholly outside the picture are skipped.
    if (!clip_to_picture(&r, b->width, b->height)) continue;
    const PresentRect t = scale_rect(r, b->width, b->height, b->target_width, b->target_height);
    // Each rectangle is scaled from picture size to target size and shifted by the offset within
    // the client area.
    if (StretchBlt(dc, t.x + b->offset_x, t.y + b->offset_y, t.w, t.h, source, r.x, r.y, r.w, r.h,
                   SRCCOPY))
      ++shown;
  }
  // Flushes the batched GDI work before the DC is released.
  GdiFlush();
  ReleaseDC(hwnd, dc);
  // Returns 1 when at least one rectangle was copied.
  return shown > 0;
}

}  // namespace lumo
