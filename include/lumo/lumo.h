/* Lumo decode library: the playback handle and its operations. */
#ifndef LUMO_LUMO_H
#define LUMO_LUMO_H

#include <stdint.h>

#include "lumo/lumo_base.h"
#include "lumo/lumo_convert.h"
#include "lumo/lumo_io.h"
#include "lumo/lumo_version.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Threads.
 *
 * One handle, one thread at a time: the calls that take an HLUMO must not run
 * at the same time for the same handle (the library does not lock a handle
 * against its own caller). Which thread makes them may change from call to
 * call, and different handles may be used on different threads at once:
 * what handles share (the IO thread and its list, the sound thread and
 * outputs, the converters, the allocator, the asynchronous workers) is
 * locked inside. In particular one thread may open or close a handle while
 * other threads use theirs, and a handle may be closed on another thread
 * than the one that opened it (once its own thread has stopped using it).
 *
 * Asynchronous decoding is the one exception: from a lumo_decode_frame_async
 * that returned 1 until lumo_wait_async, workers decode the handle's frame.
 * Meanwhile the caller may use the picture that finished before and the
 * clock: lumo_copy_to_buffer, lumo_get_rects, lumo_rect_list, lumo_frame_due,
 * lumo_should_skip, lumo_pause, lumo_get_realtime, lumo_get_summary, reading
 * the public fields, and lumo_close (which waits for the workers). It must
 * not start, decode or end frames (lumo_decode_frame, lumo_decode_slices,
 * lumo_frame_start, lumo_frame_end, a second lumo_decode_frame_async), move
 * to another frame (lumo_advance_frame, lumo_seek_frame and
 * lumo_select_frame, which the first two refuse while the decode runs), or
 * switch the sound (lumo_set_sound_on), and must not write the public
 * fields. Only the thread that dispatched calls lumo_wait_async.
 *
 * A handle opened with LUMO_OPEN_NO_IO_THREAD reads on whichever thread needs
 * its bytes (the caller's, or a worker's for a frame decoded
 * asynchronously); its IO lock keeps those reads apart.
 *
 * Process-wide settings are shared by every thread: the pending open
 * settings (lumo_set_file_offset ... lumo_set_io) are consumed by the next
 * lumo_open on any thread, so a program that opens on several threads passes
 * an open record to lumo_open_with_record instead; lumo_start_async_thread
 * and lumo_set_async_dispatch change the workers every handle uses. The
 * last-error text is one per process: a call on another thread may replace
 * it before it is read. */

/* What callers may read of a handle; everything else is private to the core. */
struct LumoHandle {
  uint32_t width; /* picture size as shown (first-generation scaling applied) */
  uint32_t height;
  uint32_t frame_count;
  uint32_t frame_num;      /* frame to show next, 1-based; all ones until frame 1 is selected */
  uint32_t last_frame_num; /* frame most recently decoded */
  uint32_t frame_rate;     /* rate in use (the file's or the caller's override) */
  uint32_t frame_rate_div;
  uint32_t read_error;   /* set once reading failed: nothing more is decoded */
  uint32_t flags;        /* working flags */
  uint32_t type_flags;   /* the header's video flags */
  uint32_t size;         /* the header's size field: file length - 8 */
  uint32_t frame_change; /* largest decoder result of the last decoded frame */
  uint32_t audio_track_count;
  uint32_t played_track_count;
  int32_t* played_tracks; /* file track numbers, in request order */
};
typedef struct LumoHandle* HLUMO;

/* Open flags (and working flags the core adds). */
enum {
  LUMO_OPEN_START_OFFSET = 0x20,
  LUMO_OPEN_KEEP_THREADS = 0x40,
  LUMO_OPEN_MORE_LOOPS = 0x80,
  LUMO_OPEN_GPU = 0x100,
  LUMO_OPEN_OWN_PLANES = 0x400,
  LUMO_OPEN_RATE_OVERRIDE = 0x1000,
  LUMO_OPEN_PRELOAD = 0x2000,
  LUMO_OPEN_TRACK_LIST = 0x4000,
  LUMO_OPEN_GREY = 0x20000,
  LUMO_OPEN_NEVER_SKIP = 0x80000,
  LUMO_OPEN_ALPHA = 0x100000,
  LUMO_OPEN_NO_INITIAL_FILL = 0x200000,
  LUMO_OPEN_SIMULATE_SPEED = 0x400000,
  LUMO_OPEN_FILE_HANDLE = 0x800000,
  LUMO_OPEN_IO_SIZE = 0x1000000,
  LUMO_OPEN_IO_PROVIDER = 0x2000000,
  LUMO_OPEN_MEMORY = 0x4000000,
  LUMO_OPEN_NO_IO_THREAD = 0x8000000,
  LUMO_OPEN_SCALING_MASK = 0x70000000
};

/* The open record: each field is used only when its flag is set. */
typedef struct LumoOpenRecord {
  uint64_t start_offset;  /* LUMO_OPEN_START_OFFSET */
  uint32_t rate_override; /* LUMO_OPEN_RATE_OVERRIDE; all ones: ignored */
  uint32_t rate_override_div;
  uint32_t io_buffer_size;      /* LUMO_OPEN_IO_SIZE; 0 or all ones: default */
  uint32_t sim_read_speed;      /* LUMO_OPEN_SIMULATE_SPEED; bytes per second */
  uint32_t track_request_count; /* LUMO_OPEN_TRACK_LIST */
  const int32_t* track_requests;
  LumoIoOpen io_open; /* LUMO_OPEN_IO_PROVIDER; null: the built-in reader */
} LumoOpenRecord;

/* Opening and closing. With LUMO_OPEN_MEMORY the name is the address of a
 * complete file image of (header size field + 8) bytes; with
 * LUMO_OPEN_FILE_HANDLE it is a file descriptor cast to a pointer. */
HLUMO lumo_open(const char* name, uint32_t flags);
HLUMO lumo_open_with_record(const char* name, uint32_t flags, const LumoOpenRecord* record);
void lumo_close(HLUMO h);
int lumo_get_frame_buffers_info(HLUMO h, FrameBuffers* out);

/* Pending open settings, consumed (and reset) by the next lumo_open. */
void lumo_set_file_offset(uint64_t offset);
void lumo_set_frame_rate(uint32_t rate, uint32_t rate_div);
void lumo_set_io_size(uint32_t bytes);
void lumo_set_simulate(uint32_t bytes_per_second);
void lumo_set_sound_tracks(uint32_t count, const int32_t* track_ids);
void lumo_set_io(LumoIoOpen io_open);

/* Decoding. A slice selector holds the first slice (bits 0-3), the slice
 * count (bits 4-7), frame start (0x100) and frame end (0x200). */
enum { LUMO_SLICE_FRAME_START = 0x100, LUMO_SLICE_FRAME_END = 0x200 };
uint32_t lumo_decode_frame(HLUMO h);
uint32_t lumo_decode_slices(HLUMO h, uint32_t selector);
HLUMO lumo_frame_start(HLUMO h, uint32_t now);
uint32_t lumo_frame_end(HLUMO h, uint32_t now);

/* Timing and stepping. */
uint32_t lumo_milliseconds(void);
uint32_t lumo_frame_due(HLUMO h);
uint32_t lumo_should_skip(HLUMO h, uint32_t count_only);
void lumo_advance_frame(HLUMO h);
void lumo_select_frame(HLUMO h, uint32_t n);
uint32_t lumo_find_key_frame(HLUMO h, uint32_t n);
void lumo_seek_frame(HLUMO h, uint32_t n);
uint32_t lumo_pause(HLUMO h, uint32_t on);
uint32_t lumo_set_sound_on(HLUMO h, uint32_t on);
// The file has played to its end: lets every track's output play what its ring
// and its own buffers still hold (starting an output that never reached its
// start amount) and returns the milliseconds of sound still to be played, of
// the longest track; 0 once all is played, when paused or without sound.
uint32_t lumo_drain_sound(HLUMO h);

/* Asynchronous decoding: worker n (0-7) decodes slice ranges handed out by
 * lumo_decode_frame_async; lumo_wait_async collects them and ends the frame.
 * Failures leave a text in lumo_last_error. The dispatch uses every started
 * worker in number order unless lumo_set_async_dispatch names the workers
 * (at most eight numbers 0-7, in the order they get slices; a count of 0
 * goes back to every started worker); it returns 0 and changes nothing when
 * the list is invalid. When lumo_decode_frame_async returns 0, the frame's
 * remaining slices are decoded with lumo_decode_frame. */
int lumo_start_async_thread(uint32_t n);
int lumo_set_async_dispatch(const uint32_t* workers, uint32_t count);
uint32_t lumo_decode_frame_async(HLUMO h);
uint32_t lumo_wait_async(HLUMO h);

/* Running figures over about the last second of frames (times in ms). */
typedef struct RealtimeStats {
  uint32_t frame_num;
  uint32_t frame_rate, frame_rate_div;
  uint32_t span_frames;
  uint32_t span_ms;
  uint32_t video_ms;
  uint32_t audio_ms;
  uint32_t reading_ms;
  uint32_t idle_reading_ms;
  uint32_t background_reading_ms;
  uint32_t blit_ms;
  uint32_t read_buffer_size;
  uint32_t read_buffer_used;
  uint32_t data_rate; /* bytes per second over the span */
} RealtimeStats;

/* Totals since the open, for the report at the end. */
typedef struct PlaybackSummary {
  uint32_t width, height;
  uint32_t total_time_ms; /* since frame 1 began to play: its end, or when its sound started */
  uint32_t file_frame_rate, file_frame_rate_div;
  uint32_t frame_rate, frame_rate_div;
  uint32_t open_time_ms;
  uint32_t frame_count;
  uint32_t frames_played;
  uint32_t skipped_frames; /* always 0: skips are counted in skipped_blits */
  uint32_t skipped_blits;
  uint32_t sound_skips;
  uint32_t blit_ms;
  uint32_t reading_ms;
  uint32_t video_ms;
  uint32_t audio_ms;
  uint32_t idle_reading_ms;
  uint32_t background_reading_ms;
  uint32_t device_speed; /* bytes per second */
  uint32_t slowest_ms, second_slowest_ms;
  uint32_t slowest_frame, second_slowest_frame;
  uint32_t average_data_rate;
  uint32_t average_frame_size;
  uint32_t total_memory;
  uint32_t input_memory;
  uint32_t highest_input_memory;
  uint32_t peak_data_rate;
  uint32_t peak_frame;
} PlaybackSummary;

void lumo_get_realtime(HLUMO h, RealtimeStats* out);
void lumo_get_summary(HLUMO h, PlaybackSummary* out);

/* Copies the current picture into a caller's buffer, converted to the surface
 * type in the low bits of flags. The buffer is the |dest_pitch| x dest_height
 * bytes from dest, rows dest_pitch apart; a negative dest_pitch means a
 * bottom-up buffer: the picture's top row is then the last row of those bytes.
 * src_width x src_height is the part to copy, from the top-left corner, in
 * the handle's width and height. Returns 1 when playback is late (the copy
 * was skipped, or made anyway under COPY_NO_SKIP), else 0.
 *
 * The buffer the display mode needs. The mode is COPY_MODE_OF(flags | h->flags):
 * the flags' mode ORed with the handle's own scaling mode. The copy converts
 * w x r pixels of the decoded planes: src_width and src_height scaled from the
 * handle's width and height to the decoded size, which is the handle's size
 * halved where the handle's own mode doubles it (LUMO_MODE_DOUBLES_WIDTH,
 * LUMO_MODE_DOUBLES_HEIGHT in lumo_convert.h). With B bytes per pixel of the
 * surface type, every row written is w x B bytes, w x 2B in modes 3, 4 and 5.
 * Rows: modes 0, 3, 7 write rows 0 to r - 1; modes 1 and 4 write 2r rows (each
 * source row twice); modes 2 and 5 write the even rows of 2r (0, 2, ...,
 * 2r - 2); mode 6 writes the even rows below r (source row k to row k). The
 * rows a mode leaves out are left as they were. So the whole picture needs
 * |dest_pitch| >= that row size and dest_height >= the rows written.
 * Whatever the arguments, the copy writes nothing outside the buffer: rows at
 * or past dest_height are left out, and each row is cut to the whole pixels
 * that fit in |dest_pitch| bytes (a pitch of 0 writes nothing). For
 * SURFACE_YV12 (modes 0 and 7 only) see lumo_convert.h. */
int lumo_copy_to_buffer(HLUMO h, void* dest, int32_t dest_pitch, uint32_t dest_height,
                        uint32_t src_width, uint32_t src_height, CopyFlags flags);

/* Changed rectangles of the last decoded frame, in shown pixels. */
typedef struct LumoRect {
  int32_t x, y, width, height;
} LumoRect;
#define LUMO_RECTS_NONE 0x4000000u      /* copy flag: no rectangles */
#define LUMO_RECTS_NO_REFINE 0x8000000u /* copy flag: one bounding rectangle */
/* Computes the rectangles that cover the changes of the frame last copied
 * (at most 8, top to bottom, then left to right) and returns their number;
 * lumo_rect_list gives them. */
uint32_t lumo_get_rects(HLUMO h, uint32_t copy_flags);
const LumoRect* lumo_rect_list(HLUMO h);

#ifdef __cplusplus
}
#endif

#endif
