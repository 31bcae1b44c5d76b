// Ties an SDL window to an X11 window of another program: as its child, or
// as a window transient for it.
#pragma once

#include <cstdint>

struct SDL_Window;

namespace lumo::platform {

// Makes `window` a child of the X11 window `parent` at 0,0 and reports the
// parent's size (a window already its child stays where it is); false when
// the parent does not exist or the windows are not on X11.
bool x11_adopt_as_child(SDL_Window* window, uint64_t parent, int32_t* width, int32_t* height);

// Marks `window` transient for the X11 window `owner`; false when the owner
// does not exist or the windows are not on X11.
bool x11_set_owner(SDL_Window* window, uint64_t owner);

// Places an X11 window over the given screen area: what a full-screen window
// needs where no window manager does it (SDL only asks one to).
void x11_cover_area(SDL_Window* window, int32_t x, int32_t y, int32_t width, int32_t height);

}  // namespace lumo::platform
