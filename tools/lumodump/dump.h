// lumodump's work: open a file and step through its frames.
#pragma once

#include <cstdio>

#include "options.h"

namespace lumodump {

// Returns the process exit code; frame lines go to `out`, errors to `err`.
int run(const Options& options, FILE* out, FILE* err);

}  // namespace lumodump
