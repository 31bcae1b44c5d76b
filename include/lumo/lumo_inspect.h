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

/* A file described from its header, track tables and index alone, without
 * a handle and without decoding: for tools that list what a file holds.
 * lumo_inspect_file_open reads and checks these as lumo_open does; on failure
 * it returns null and lumo_last_error gives the open's message. The result
 * belongs to the caller until lumo_inspect_file_close (which accepts null). */
typedef struct LumoFileInspection LumoFileInspection;
LumoFileInspection* lumo_inspect_file_open(const char* path);
void lumo_inspect_file_close(LumoFileInspection* file);

/* The header as stored (sizes without the first-generation scaling), its
 * video flags taken apart, and the index scan's busiest second. */
typedef struct LumoFileDescription {
  char magic[4];       /* the four bytes as stored, no terminator */
  uint32_t generation; /* 1 or 2 */
  uint32_t version;    /* the magic's version letter, 'f' to 'i' */
  uint32_t size;       /* file length - 8 */
  uint32_t width;
  uint32_t height;
  uint32_t frame_count;
  uint32_t index_count;
  uint32_t largest_frame_size;
  uint32_t frame_rate;
  uint32_t frame_rate_div;
  uint32_t video_flags;
  uint32_t slice_code;     /* second generation: video flags bits 0 and 1 */
  uint32_t full_range;     /* 1 when the colour uses the full range */
  uint32_t grey_scale;     /* 1 when the file is grey-scale */
  uint32_t alpha;          /* 1 when the file carries an alpha plane */
  uint32_t scaling_mode;   /* first generation: 0 (none) to 7 */
  uint32_t extension_size; /* bytes of the extension block after the header, 0 without */
  uint32_t audio_track_count;
  uint32_t peak_frame; /* 1-based frame where the busiest second begins */
  uint64_t peak_rate;  /* bytes of that second */
} LumoFileDescription;
int lumo_inspect_file_describe(const LumoFileInspection* file, LumoFileDescription* out);

/* Track `track` of the file (0-based, as in the handle's played_tracks):
 * its table entries and what the open makes of them. */
enum { LUMO_TRACK_FORM_NONE = 0, LUMO_TRACK_FORM_COMMON = 1, LUMO_TRACK_FORM_VARIANT = 2 };
typedef struct LumoTrackDescription {
  int32_t id;
  uint32_t format;      /* the table's format word */
  uint32_t max_decoded; /* the table's largest decoded packet */
  uint32_t rate;        /* samples per second */
  uint32_t channels;    /* 1 or 2 */
  uint32_t bits;        /* 8 or 16 */
  uint32_t form;        /* LUMO_TRACK_FORM_... */
  uint32_t playable;    /* 1 when an open would give the track a sound output */
} LumoTrackDescription;
int lumo_inspect_file_track(const LumoFileInspection* file, uint32_t track,
                            LumoTrackDescription* out);

/* Frame `frame` (1-based) of the index: where its record lies in the file,
 * its size and its key-frame bit. Returns 0 outside 1 to frame_count. */
typedef struct LumoIndexEntry {
  uint32_t offset;
  uint32_t size;
  uint32_t key_frame;
} LumoIndexEntry;
int lumo_inspect_file_frame(const LumoFileInspection* file, uint32_t frame, LumoIndexEntry* out);

/* Adds a line "<what> <a> <b> <milliseconds>" to the timing log beside the
 * sound outputs' own lines, for measuring how well picture and sound keep in
 * step. The log is written only when the environment variable
 * LUMO_TIMING_LOG names a file; otherwise this returns at once. */
void lumo_timing_log(const char* what, uint64_t a, uint64_t b);

#ifdef __cplusplus
}
#endif

#endif
