// What every message box also writes to the terminal, on every platform.
#pragma once

#include "platform/platform.h"

namespace lumo::platform {

// Errors go to stderr with their title (and subject); the help and the
// summary are the program's output, on stdout.
void echo_box_text(const char* title, const char* text, BoxKind kind, const char* subject);

}  // namespace lumo::platform
