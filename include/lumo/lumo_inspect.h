/* Lumo decode library: looking inside a handle, for tools and tests that
 * check the decoders themselves rather than show pictures. */
#ifndef LUMO_LUMO_INSPECT_H
#define LUMO_LUMO_INSPECT_H

#include <stdint.h>

#include "lumo/lumo.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The decoded planes as the decoder left them, before any colour conversion:
 * sizes, both buffer sets (buffer null where a plane is not allocated) and
 * the set holding the most recently decoded picture. Returns 0 when the
 * handle has no planes. The buffers belong to the handle and change with
 * every decode. */
int lumo_inspect_planes(HLUMO h, FrameBuffers* out);

/* The frame record selected last: whether it is a key frame, its size in
 * the file, and the slices of a second-generation picture (1 otherwise). */
typedef struct LumoFrameInspection {
  uint32_t key_frame;
  uint32_t frame_size;
  uint32_t slice_count;
} LumoFrameInspection;
int lumo_inspect_frame(HLUMO h, LumoFrameInspection* out);

/* Adds a line "<what> <a> <b> <milliseconds>" to the timing log beside the
 * sound outputs' own lines, for measuring how well picture and sound keep in
 * step. The log is written only when the environment variable
 * LUMO_TIMING_LOG names a file; otherwise this returns at once. */
void lumo_timing_log(const char* what, uint64_t a, uint64_t b);

#ifdef __cplusplus
}
#endif

#endif
