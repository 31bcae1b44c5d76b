/* Lumo decode library: the file reader record. A reader fills the seven
 * operations in its open; the core lends it the services; the state fields
 * belong to the built-in reader (a custom reader may use them as it likes,
 * except the statistics the core reads). */
#ifndef LUMO_LUMO_IO_H
#define LUMO_LUMO_IO_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct LumoHandle;
typedef struct IoProvider IoProvider;

/* An offset of LUMO_IO_CONTINUE means: continue at the current position. */
#define LUMO_IO_CONTINUE 0xFFFFFFFFu

struct IoProvider {
  /* Operations, filled by the reader's open. */
  uint32_t (*read_header)(IoProvider* io, uint32_t offset, void* buffer, uint32_t bytes);
  uint32_t (*read_frame)(IoProvider* io, uint32_t frame, uint32_t offset, void* buffer,
                         uint32_t bytes);
  uint32_t (*buffer_size)(IoProvider* io, uint32_t wanted);
  void (*set_buffer)(IoProvider* io, void* buffer, uint32_t bytes, uint32_t file_size);
  int32_t (*background_read)(IoProvider* io); /* bytes read, 0 nothing, -1 busy */
  void (*close)(IoProvider* io);
  uint32_t (*control)(IoProvider* io, uint32_t flags);

  /* Back reference to the handle the record belongs to. */
  struct LumoHandle* owner;

  /* Services lent by the core; any may be null. The lock services take the
   * handle's IO lock: reads of one handle may come from two threads (the IO
   * thread and the decoding thread, or, for a handle read without the IO
   * thread, the caller's thread reading ahead and a worker reading the frame
   * it decodes), and the lock keeps repositioning, blocking and background
   * reads apart. */
  void (*lock)(IoProvider* io);
  int (*try_lock)(IoProvider* io);
  void (*unlock)(IoProvider* io);
  void (*wait_unlocked)(IoProvider* io);
  void (*throttle)(IoProvider* io, uint32_t bytes, uint32_t start_ms);
  uint32_t (*clock)(void);
  void (*on_data)(const void* buffer, uint32_t bytes);
  int32_t (*atomic_add)(volatile int32_t* counter, int32_t amount);

  /* State of the built-in reader; "stat" fields are read for the statistics. */
  uint32_t short_read;
  uint32_t disk_busy;
  uint32_t bytes_read_total; /* stat */
  uint32_t decoder_busy;     /* non-zero while the core decodes or copies a frame (a count) */
  uint32_t read_ms;          /* stat */
  uint32_t frame_read_ms;    /* stat */
  uint32_t idle_read_ms;     /* stat */
  uint32_t busy_read_ms;     /* stat */
  uint32_t ring_size;
  uint32_t max_buffered; /* stat */
  uint32_t fill_target;
  uint32_t buffered;
  uint32_t suspended;
  int64_t base_offset;
  intptr_t file; /* operating-system file descriptor */
  uint32_t position;
  uint8_t* ring_start;
  uint8_t* ring_end;
  uint32_t caller_file;
  uint32_t file_size;
  uint32_t read_offset;
  uint32_t disk_position;
  uint32_t free;
  uint8_t* write_pointer;
  uint32_t wrapped;
};

/* The open operation of a reader: fills the operations; 1 on success. */
typedef int (*LumoIoOpen)(IoProvider* io, const char* name, uint32_t flags);

#ifdef __cplusplus
}
#endif

#endif
