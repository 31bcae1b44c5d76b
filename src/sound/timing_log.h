// An optional log of when pictures are shown and when sound devices take
// data, on the core's millisecond clock, for measuring how well sound and
// picture keep in step. Written only when the environment variable
// LUMO_TIMING_LOG names a file; otherwise every call returns at once.
#pragma once

#include <cstdint>

namespace lumo {

bool timing_log_enabled();
// One line: "<what> <a> <b> <milliseconds>".
void timing_log(const char* what, uint64_t a, uint64_t b);

}  // namespace lumo
