// Message boxes of the system. The text reaches the terminal first, as on
// the other platforms, so that scripts and a console see it.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "platform/box_echo.h"
#include "platform/quit_signal.h"
#include "platform/win32/window_win32.h"

namespace lumo::platform {
namespace {

HWND owner_of(Window* parent) {
  return parent && !parent->destroy_pending ? parent->hwnd : nullptr;
}

}  // namespace

bool show_message_box(const char* title, const char* text, BoxKind kind, Window* parent,
                      const char* subject) {
  echo_box_text(title, text, kind, subject);
  if (quit_signalled()) return false;
  const UINT icon = kind == BoxKind::kError ? MB_ICONERROR : MB_ICONINFORMATION;
  return MessageBoxA(owner_of(parent), text, title, MB_OK | icon | MB_SETFOREGROUND) != 0;
}

bool ask_yes_no(const char* title, const char* text, Window* parent) {
  std::fprintf(stderr, "%s: %s\n", title, text);
  std::fflush(stderr);
  if (quit_signalled()) return false;
  return MessageBoxA(owner_of(parent), text, title,
                     MB_YESNO | MB_ICONQUESTION | MB_SETFOREGROUND) == IDYES;
}

}  // namespace lumo::platform
