#include <SDL.h>

#include <cstdio>

#include "platform/platform.h"

namespace lumo::platform {

bool show_message_box(const char* title, const char* text, BoxKind kind) {
  std::fprintf(stderr, "%s: %s\n", title, text);
  std::fflush(stderr);
  const Uint32 flags =
      kind == BoxKind::kError ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
  return SDL_ShowSimpleMessageBox(flags, title, text, nullptr) == 0;
}

}  // namespace lumo::platform
