// The DirectDraw styles: the library loaded at run time, one object and
// primary surface per process, and per buffer the primary written in place,
// a YUV overlay, or an off-screen YUV or RGB surface blitted to the primary.
#include <cstring>

#include "platform/win32/present_internal_win32.h"

namespace lumo {
namespace {

using DirectDrawCreateFunction = HRESULT(WINAPI*)(GUID*, IDirectDraw**, IUnknown*);

constexpr HRESULT kCannotLock = static_cast<HRESULT>(0x887601B3);
// On palette displays the colour key is this palette index rather than a mask-built value.
constexpr uint32_t kPaletteColourKey = 253;

// Process-wide state. One DirectDraw object and one primary surface are shared by every buffer and
// counted by uses.
DirectDrawState g_directdraw;

// Nulls the pointer after Release, so calling it again is harmless.
template <typename T>
void release(T*& object) {
  if (object) object->Release();
  object = nullptr;
}

// Any other style, the UYVY styles included, gets UYVY.
uint32_t fourcc_of(uint32_t style) {
  switch (style) {
    case PRESENT_STYLE_YV12_OVERLAY:
    case PRESENT_STYLE_YV12_OFFSCREEN:
      return MAKEFOURCC('Y', 'V', '1', '2');
    case PRESENT_STYLE_YUY2_OVERLAY:
    case PRESENT_STYLE_YUY2_OFFSCREEN:
      return MAKEFOURCC('Y', 'U', 'Y', '2');
    default:
      return MAKEFOURCC('U', 'Y', 'V', 'Y');
  }
}

// Two's complement keeps only the lowest set bit: 0xF800 gives 0x0800, and 0 gives 0.
uint32_t lowest_bit(uint32_t mask) { return mask & (~mask + 1); }

// Stretch abilities from the effects capability word: the overlay bits when
// `overlay`, else the blit bits.
uint32_t abilities_of(DWORD fx, bool overlay) {
  struct Bit {
    DWORD overlay_cap, blit_cap;
    uint32_t ability;
  };
  // The plain stretch or shrink capability sets both bits of its pair. The N variant sets only the
  // upper bit. For example, STRETCHX gives 0xC0000000, which contains the 0x80000000 of STRETCHXN.
  static const Bit kBits[] = {
      {DDFXCAPS_OVERLAYSTRETCHX, DDFXCAPS_BLTSTRETCHX, 0xC0000000u},
      {DDFXCAPS_OVERLAYSTRETCHXN, DDFXCAPS_BLTSTRETCHXN, 0x80000000u},
      {DDFXCAPS_OVERLAYSHRINKX, DDFXCAPS_BLTSHRINKX, 0x30000000u},
      {DDFXCAPS_OVERLAYSHRINKXN, DDFXCAPS_BLTSHRINKXN, 0x20000000u},
      {DDFXCAPS_OVERLAYSTRETCHY, DDFXCAPS_BLTSTRETCHY, 0x0C000000u},
      {DDFXCAPS_OVERLAYSTRETCHYN, DDFXCAPS_BLTSTRETCHYN, 0x08000000u},
      {DDFXCAPS_OVERLAYSHRINKY, DDFXCAPS_BLTSHRINKY, 0x03000000u},
      {DDFXCAPS_OVERLAYSHRINKYN, DDFXCAPS_BLTSHRINKYN, 0x02000000u},
  };
  uint32_t abilities = 0;
  for (const Bit& bit : kBits) {
    if (fx & (overlay ? bit.overlay_cap : bit.blit_cap)) abilities |= bit.ability;
  }
  return abilities;
}

bool load_library() {
  DirectDrawState& d = g_directdraw;
  // The library is loaded at most once. A failed load is remembered and never retried.
  if (d.library) return true;
  if (d.load_failed) return false;
  // No box about a missing file: the caller reports the failure itself.
  const UINT old_mode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  d.library = LoadLibraryA("DDRAW.DLL");
  SetErrorMode(old_mode);
  d.load_failed = d.library == nullptr;
  return !d.load_failed;
}

void set_display_mode(IDirectDraw* object, const DisplayModeRequest& request) {
  uint32_t depths[3];
  // Depths are tried in order. changed_mode is set as soon as any mode is set, so release_object
  // will restore it. The loop stops once the display reports the depth that was asked for.
  const int count = depth_sequence(request.depth_code, depths);
  for (int i = 0; i < count; ++i) {
    if (FAILED(object->SetDisplayMode(static_cast<DWORD>(request.width),
                                      static_cast<DWORD>(request.height), depths[i])))
      continue;
    g_directdraw.changed_mode = true;
    DDSURFACEDESC mode{};
    mode.dwSize = sizeof mode;
    if (SUCCEEDED(object->GetDisplayMode(&mode)) && mode.ddpfPixelFormat.dwRGBBitCount == depths[i])
      break;
  }
}

// Capabilities and the display's format, size and colour key.
bool read_capabilities() {
  DirectDrawState& d = g_directdraw;
  DDCAPS hardware{};
  hardware.dwSize = sizeof hardware;
  // Only the hardware capabilities are read; the emulation pointer is null.
  if (FAILED(d.object->GetCaps(&hardware, nullptr))) return false;
  d.overlays = (hardware.dwCaps & DDCAPS_OVERLAY) != 0;
  d.overlay_abilities = abilities_of(hardware.dwFXCaps, true);
  d.blit_abilities = abilities_of(hardware.dwFXCaps, false);
  DDSURFACEDESC mode{};
  mode.dwSize = sizeof mode;
  if (FAILED(d.object->GetDisplayMode(&mode))) return false;
  DisplayState& s = display();
  d.format = mode.ddpfPixelFormat;
  // DirectDraw's view of the display overwrites the shared DisplayState. A DIB buffer opened later
  // on this object uses these values too.
  s.desktop_bits = mode.ddpfPixelFormat.dwRGBBitCount;
  s.bytes_per_pixel = (s.desktop_bits + 7) / 8;
  s.screen_width = static_cast<int32_t>(mode.dwWidth);
  s.screen_height = static_cast<int32_t>(mode.dwHeight);
  // The darkest magenta the display can show.
  s.colour_key = s.desktop_bits <= 8 ? kPaletteColourKey
                                     : lowest_bit(mode.ddpfPixelFormat.dwRBitMask) |
                                           lowest_bit(mode.ddpfPixelFormat.dwBBitMask);
  return true;
}

void release_object() {
  DirectDrawState& d = g_directdraw;
  release(d.primary);
  // The primary is released first, then the mode is restored through the object that changed it,
  // and only then is the object released.
  if (d.object && d.changed_mode) d.object->RestoreDisplayMode();
  d.changed_mode = false;
  release(d.object);
}

IDirectDrawSurface* create_surface(DDSURFACEDESC& desc) {
  IDirectDrawSurface* surface = nullptr;
  if (FAILED(g_directdraw.object->CreateSurface(&desc, &surface, nullptr))) return nullptr;
  return surface;
}

// Locks the whole surface, restoring it while it reports itself lost.
HRESULT lock_surface(IDirectDrawSurface* surface, DDSURFACEDESC* desc, bool* restored) {
  // Up to three tries. After each lost-surface result the surface is restored, and restored tells
  // the caller its contents are gone.
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::memset(desc, 0, sizeof *desc);
    desc->dwSize = sizeof *desc;
    const HRESULT result = surface->Lock(nullptr, desc, DDLOCK_WAIT, nullptr);
    if (result != DDERR_SURFACELOST) return result;
    surface->Restore();
    if (restored) *restored = true;
  }
  // The surface was still lost after three restores.
  return DDERR_SURFACELOST;
}

// Clears a new surface to black.
void clear_surface(IDirectDrawSurface* surface, int type, uint32_t width, uint32_t height) {
  DDSURFACEDESC desc;
  // A surface that cannot be locked is left as it is; there is no error.
  if (FAILED(lock_surface(surface, &desc, nullptr))) return;
  present_buffer_clear(static_cast<uint8_t*>(desc.lpSurface), static_cast<uint32_t>(type),
                       static_cast<int32_t>(desc.lPitch), width, height);
  surface->Unlock(nullptr);
}

int type_of_surface(IDirectDrawSurface* surface) {
  DDPIXELFORMAT format{};
  format.dwSize = sizeof format;
  if (FAILED(surface->GetPixelFormat(&format))) return -1;
  return surface_type_of(format);
}

bool open_primary(PresentBuffer* b, uint32_t needs) {
  DirectDrawState& d = g_directdraw;
  // The primary cannot stretch, so any stretch need refuses this style.
  if (needs != 0) return false;
  DDSURFACEDESC desc;
  // A trial lock checks that the primary can be written in place. It is unlocked at once.
  const HRESULT locked = lock_surface(d.primary, &desc, nullptr);
  if (locked == kCannotLock || FAILED(locked)) return false;
  d.primary->Unlock(nullptr);
  const int type = surface_type_of(d.format);
  // Palette formats (type 0) fail without a message, so present_buffer_open picks the 256-colour
  // text.
  if (type == 0) return false;
  if (type < 0) {
    present_set_error("Video mode not supported.");
    return false;
  }
  // The buffer shares the process primary. The primary flag keeps close_directdraw_style from
  // releasing it.
  b->win32.surface = d.primary;
  b->win32.primary = true;
  b->flags = static_cast<uint32_t>(type) | PRESENT_FLAG_TO_SCREEN;
  b->abilities = STRETCH_NONE;
  b->win32.software_cursor = software_cursor_test(d.primary, display().bytes_per_pixel);
  return true;
}

bool open_overlay(PresentBuffer* b, uint32_t needs) {
  DirectDrawState& d = g_directdraw;
  // Needs hardware overlays, and every requested stretch must be among the overlay abilities.
  if (!d.overlays || !stretch_within(needs, d.overlay_abilities)) return false;
  DDSURFACEDESC desc{};
  desc.dwSize = sizeof desc;
  desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
  desc.ddsCaps.dwCaps = DDSCAPS_OVERLAY | DDSCAPS_VIDEOMEMORY;
  desc.dwWidth = b->width;
  desc.dwHeight = b->height;
  desc.ddpfPixelFormat.dwSize = sizeof desc.ddpfPixelFormat;
  desc.ddpfPixelFormat.dwFlags = DDPF_FOURCC;
  desc.ddpfPixelFormat.dwFourCC = fourcc_of(b->style);
  IDirectDrawSurface* surface = create_surface(desc);
  if (!surface) return false;
  // The type comes from the format that was asked for, not from a query on the created surface.
  const int type = surface_type_of(desc.ddpfPixelFormat);
  // Cleared so that nothing stale shows before the first frame.
  clear_surface(surface, type, b->width, b->height);
  b->win32.surface = surface;
  b->win32.overlay = true;
  b->flags = static_cast<uint32_t>(type) | PRESENT_FLAG_TO_SCREEN;
  b->abilities = d.overlay_abilities;
  return true;
}

bool open_offscreen(PresentBuffer* b, uint32_t needs, bool yuv, bool video_memory) {
  DirectDrawState& d = g_directdraw;
  if (!stretch_within(needs, d.blit_abilities)) return false;
  DDSURFACEDESC desc{};
  desc.dwSize = sizeof desc;
  desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
  desc.ddsCaps.dwCaps =
      DDSCAPS_OFFSCREENPLAIN | (video_memory ? DDSCAPS_VIDEOMEMORY : DDSCAPS_SYSTEMMEMORY);
  desc.dwWidth = b->width;
  desc.dwHeight = b->height;
  // RGB off-screen surfaces give no pixel format, so they take the display's format;
  // type_of_surface then reads what was made.
  if (yuv) {
    desc.dwFlags |= DDSD_PIXELFORMAT;
    desc.ddpfPixelFormat.dwSize = sizeof desc.ddpfPixelFormat;
    desc.ddpfPixelFormat.dwFlags = DDPF_FOURCC;
    desc.ddpfPixelFormat.dwFourCC = fourcc_of(b->style);
  }
  IDirectDrawSurface* surface = create_surface(desc);
  if (!surface) return false;
  const int type = type_of_surface(surface);
  // Palette (0) and unknown (negative) formats are refused. The surface is released because it is
  // never stored.
  if (type <= 0) {
    if (type < 0) present_set_error("Video mode not supported.");
    surface->Release();
    return false;
  }
  clear_surface(surface, type, b->width, b->height);
  b->win32.surface = surface;
  b->win32.offscreen = true;
  b->flags = static_cast<uint32_t>(type);
  if (needs) b->flags |= PRESENT_FLAG_STRETCHES;
  b->abilities = d.blit_abilities;
  return true;
}

}  // namespace

DirectDrawState& directdraw() { return g_directdraw; }

int surface_type_of(const DDPIXELFORMAT& f) {
  // FOURCC formats are identified by their code alone. Palette formats give 0. RGB formats are
  // identified by masks, with an alpha mask only under DDPF_ALPHAPIXELS.
  if (f.dwFlags & DDPF_FOURCC) return surface_type_from_masks(f.dwFourCC, 0, 0, 0, 0, 0);
  if (f.dwFlags & (DDPF_PALETTEINDEXED8 | DDPF_PALETTEINDEXED4)) return 0;
  const uint32_t alpha = (f.dwFlags & DDPF_ALPHAPIXELS) ? f.dwRGBAlphaBitMask : 0;
  return surface_type_from_masks(0, f.dwRGBBitCount, f.dwRBitMask, f.dwGBitMask, f.dwBBitMask,
                                 alpha);
}

bool directdraw_open(HWND window, bool full_screen) {
  DirectDrawState& d = g_directdraw;
  // Later opens just share the existing object. Their window and full_screen arguments are
  // ignored.
  if (d.uses > 0) {
    ++d.uses;
    return true;
  }
  if (!load_library()) return false;
  const auto create = reinterpret_cast<DirectDrawCreateFunction>(
      reinterpret_cast<void*>(GetProcAddress(d.library, "DirectDrawCreate")));
  // DirectDrawCreate is looked up at run time, so the program runs without the library present.
  if (!create || FAILED(create(nullptr, &d.object, nullptr))) {
    d.object = nullptr;
    return false;
  }
  DisplayState& s = display();
  // The exclusive level is used only for a full-screen open with a complete mode request. The
  // request is cleared either way, so it is never used twice.
  const bool exclusive = full_screen && s.requested.complete();
  bool ok = SUCCEEDED(d.object->SetCooperativeLevel(
      window, exclusive ? DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN : DDSCL_NORMAL));
  if (ok && exclusive) set_display_mode(d.object, s.requested);
  s.requested = {};
  if (ok) {
    DDSURFACEDESC desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    d.primary = create_surface(desc);
    ok = d.primary != nullptr;
  }
  if (ok) ok = read_capabilities();
  // Any failure releases the primary, the mode and the object. uses stays 0, so the next open
  // starts again.
  if (!ok) {
    release_object();
    return false;
  }
  d.uses = 1;
  return true;
}

void directdraw_close() {
  DirectDrawState& d = g_directdraw;
  // Only the last close releases the object. Extra closes are ignored.
  if (d.uses <= 0 || --d.uses > 0) return;
  release_object();
}

bool open_directdraw_style(PresentBuffer* b, uint32_t needs) {
  bool ok = false;
  switch (b->style) {
    case PRESENT_STYLE_PRIMARY:
      ok = open_primary(b, needs);
      break;
    case PRESENT_STYLE_YV12_OVERLAY:
    case PRESENT_STYLE_YUY2_OVERLAY:
    case PRESENT_STYLE_UYVY_OVERLAY:
      ok = open_overlay(b, needs);
      break;
    case PRESENT_STYLE_YV12_OFFSCREEN:
    case PRESENT_STYLE_YUY2_OFFSCREEN:
    case PRESENT_STYLE_UYVY_OFFSCREEN:
      ok = open_offscreen(b, needs, true, true);
      break;
    case PRESENT_STYLE_RGB_VIDEO:
      ok = open_offscreen(b, needs, false, true);
      break;
    case PRESENT_STYLE_RGB_SYSTEM:
      ok = open_offscreen(b, needs, false, false);
      break;
    // Styles not listed here, the GDI styles among them, fail.
    default:
      break;
  }
  if (!ok) return false;
  // The clipper is tied to the window so that blits to the primary stay out of overlapping
  // windows. If it cannot be created, opening still succeeds.
  IDirectDrawClipper* clipper = nullptr;
  if (SUCCEEDED(g_directdraw.object->CreateClipper(0, &clipper, nullptr))) {
    clipper->SetHWnd(0, static_cast<HWND>(b->win32.hwnd));
    b->win32.clipper = clipper;
  }
  return true;
}

void close_directdraw_style(PresentBuffer* b) {
  auto* surface = static_cast<IDirectDrawSurface*>(b->win32.surface);
  // A buffer that is still locked is unlocked before it is torn down.
  if (surface && b->pixels) surface->Unlock(nullptr);
  // Undoes every cursor hide counted in cursor_hides.
  while (b->win32.cursor_hides > 0) {
    ShowCursor(TRUE);
    --b->win32.cursor_hides;
  }
  // The overlay is hidden before its surface is released, so it does not stay on the screen.
  if (surface && b->win32.overlay && g_directdraw.primary)
    surface->UpdateOverlay(nullptr, g_directdraw.primary, nullptr, DDOVER_HIDE, nullptr);
  if (surface && !b->win32.primary) surface->Release();
  b->win32.surface = nullptr;
  auto* clipper = static_cast<IDirectDrawClipper*>(b->win32.clipper);
  release(clipper);
  b->win32.clipper = nullptr;
}

int lock_directdraw(PresentBuffer* b) {
  auto* surface = static_cast<IDirectDrawSurface*>(b->win32.surface);
  if (!surface || b->minimised) return 0;
  const DisplayState& s = display();
  // The primary is written at the picture's screen place: a picture not
  // wholly on the screen would be written outside the surface.
  if (b->win32.primary &&
      (b->screen_x < 0 || b->screen_y < 0 || b->screen_x + int64_t(b->width) > s.screen_width ||
       b->screen_y + int64_t(b->height) > s.screen_height))
    return 0;
  // The cursor is hidden before locking. If the lock fails, the hides are undone at once.
  hide_software_cursor_over(b);
  DDSURFACEDESC desc;
  bool restored = false;
  if (FAILED(lock_surface(surface, &desc, &restored))) {
    while (b->win32.cursor_hides > 0) {
      ShowCursor(TRUE);
      --b->win32.cursor_hides;
    }
    return 0;
  }
  // A restored surface has lost its contents, so the caller must draw the whole picture again.
  if (restored) b->flags |= PRESENT_FLAG_REDRAW;
  auto* pixels = static_cast<uint8_t*>(desc.lpSurface);
  // The pointer Lock returned is kept for Unlock. b->pixels may point further in.
  b->win32.raw_pixels = pixels;
  b->pitch = static_cast<int32_t>(desc.lPitch);
  if (b->win32.primary) {
    // Example: pitch 4096, 4 bytes per pixel and screen place (100, 50) give 50*4096 + 100*4 =
    // 205200 bytes into the primary.
    pixels += static_cast<ptrdiff_t>(b->screen_y) * desc.lPitch +
              static_cast<ptrdiff_t>(b->screen_x) * s.bytes_per_pixel;
  }
  b->pixels = pixels;
  return 1;
}

int unlock_directdraw(PresentBuffer* b) {
  auto* surface = static_cast<IDirectDrawSurface*>(b->win32.surface);
  if (!surface || !b->pixels) return 0;
  surface->Unlock(b->win32.raw_pixels);
  while (b->win32.cursor_hides > 0) {
    ShowCursor(TRUE);
    --b->win32.cursor_hides;
  }
  b->pixels = nullptr;
  b->win32.raw_pixels = nullptr;
  if (b->win32.overlay) {
    // The overlay is first shown after a frame has been written, so it never shows an empty
    // surface.
    b->win32.overlay_shown = true;
    place_overlay(b);
  }
  b->flags &= ~PRESENT_FLAG_REDRAW;
  return 1;
}

int blit_directdraw(PresentBuffer* b, const PresentRect* rects, uint32_t count) {
  DirectDrawState& d = g_directdraw;
  auto* surface = static_cast<IDirectDrawSurface*>(b->win32.surface);
  // A primary buffer is already on screen, so there is nothing to blit; 1 is returned if it has a
  // surface.
  if (!surface || b->win32.primary) return surface != nullptr;
  // The clipper is attached on every blit, because the primary is shared with other buffers that
  // may attach their own.
  if (b->win32.clipper) d.primary->SetClipper(static_cast<IDirectDrawClipper*>(b->win32.clipper));
  const PresentRect whole{0, 0, int32_t(b->width), int32_t(b->height)};
  if (count == 0) {
    rects = &whole;
    count = 1;
  }
  int shown = 0;
  for (uint32_t i = 0; i < count; ++i) {
    PresentRect r = rects[i];
    if (!clip_to_picture(&r, b->width, b->height)) continue;
    if (b->win32.overlay) {
      // The overlay shows wherever the primary holds the colour key.
      RECT at{b->screen_x + r.x, b->screen_y + r.y, b->screen_x + r.x + r.w,
              b->screen_y + r.y + r.h};
      // For the whole picture, the key fill covers the target size, since the overlay is stretched
      // to it. A 320x240 picture with a 640x480 target fills 640x480.
      if (count == 1 && rects == &whole) {
        at.right = b->screen_x + int32_t(b->target_width);
        at.bottom = b->screen_y + int32_t(b->target_height);
      }
      DDBLTFX fx{};
      fx.dwSize = sizeof fx;
      fx.dwFillColor = display().colour_key;
      if (SUCCEEDED(d.primary->Blt(&at, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx)))
        ++shown;
      continue;
    }
    // Off-screen surfaces are stretched from picture size to target size at the buffer's screen
    // place.
    const PresentRect t = scale_rect(r, b->width, b->height, b->target_width, b->target_height);
    RECT source{r.x, r.y, r.x + r.w, r.y + r.h};
    RECT target{b->screen_x + t.x, b->screen_y + t.y, b->screen_x + t.x + t.w,
                b->screen_y + t.y + t.h};
    HRESULT result = d.primary->Blt(&target, surface, &source, DDBLT_WAIT, nullptr);
    // A lost primary is restored and the blit is retried once. Redraw is flagged because the
    // screen contents were lost.
    if (result == DDERR_SURFACELOST) {
      d.primary->Restore();
      b->flags |= PRESENT_FLAG_REDRAW;
      result = d.primary->Blt(&target, surface, &source, DDBLT_WAIT, nullptr);
    }
    if (SUCCEEDED(result)) ++shown;
  }
  return shown > 0;
}

void place_overlay(PresentBuffer* b) {
  DirectDrawState& d = g_directdraw;
  auto* surface = static_cast<IDirectDrawSurface*>(b->win32.surface);
  if (!b->win32.overlay || !surface || !d.primary) return;
  // A hidden window hides its overlay.
  const bool visible = IsWindowVisible(static_cast<HWND>(b->win32.hwnd)) != 0;
  RECT source{0, 0, int32_t(b->width), int32_t(b->height)};
  RECT target{b->screen_x, b->screen_y, b->screen_x + int32_t(b->target_width),
              b->screen_y + int32_t(b->target_height)};
  // Cut at the screen's edges, and the source by as many pixels.
  const DisplayState& s = display();
  // Example: screen_x -20 moves source.left to 20 and target.left to 0.
  if (target.left < 0) source.left -= target.left, target.left = 0;
  if (target.top < 0) source.top -= target.top, target.top = 0;
  if (target.right > s.screen_width)
    source.right -= target.right - s.screen_width, target.right = s.screen_width;
  if (target.bottom > s.screen_height)
    source.bottom -= target.bottom - s.screen_height, target.bottom = s.screen_height;
  const bool empty = source.right <= source.left || source.bottom <= source.top;
  // The overlay is hidden unless the window is visible, the visible part is not empty and a frame
  // has been unlocked.
  if (!visible || empty || !b->win32.overlay_shown) {
    surface->UpdateOverlay(nullptr, d.primary, nullptr, DDOVER_HIDE, nullptr);
    return;
  }
  DDOVERLAYFX fx{};
  fx.dwSize = sizeof fx;
  fx.dckDestColorkey.dwColorSpaceLowValue = s.colour_key;
  fx.dckDestColorkey.dwColorSpaceHighValue = s.colour_key;
  // The destination colour key is one value, since low equals high. The overlay appears only where
  // the primary holds that colour, which blit_directdraw paints.
  surface->UpdateOverlay(&source, d.primary, &target, DDOVER_SHOW | DDOVER_KEYDESTOVERRIDE, &fx);
}

}  // namespace lumo
