/*
 * Echoes a message box's text to the terminal: an error becomes one line on stderr, led by the
 * title and any subject, while other kinds go to stdout unchanged, with a line end added when
 * missing. Each stream is flushed at once.
 */
#include "platform/box_echo.h"

#include <cstdio>
#include <cstring>

namespace lumo::platform {

void echo_box_text(const char* title, const char* text, BoxKind kind, const char* subject) {
  if (kind == BoxKind::kError) {
    if (subject) {
      std::fprintf(stderr, "%s: %s: %s\n", title, subject, text);
    } else {
      std::fprintf(stderr, "%s: %s\n", title, text);
    }
    std::fflush(stderr);
  } else {
    const size_t length = std::strlen(text);
    std::fputs(text, stdout);
    if (length == 0 || text[length - 1] != '\n') std::fputc('\n', stdout);
    std::fflush(stdout);
  }
}

}  // namespace lumo::platform
