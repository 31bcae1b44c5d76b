// The built-in file reader: reads a disk file with plain synchronous reads into a
// ring of 128 KB blocks that the IO thread keeps filled in the background.
#pragma once

#include <cstdint>

#include "lumo/lumo_io.h"

namespace lumo {

// Background reads fill one block of the ring at a time, from block-aligned
// file positions once the first block after a repositioning is done.
inline constexpr uint32_t kIoBlockSize = 131072;
// The ring starts on this boundary inside the caller's buffer.
inline constexpr uint32_t kIoRingAlign = 4096;
// Smallest size `buffer_size` asks for: two blocks and the alignment slack.
inline constexpr uint32_t kIoMinBufferSize = 2 * kIoBlockSize + kIoRingAlign;

// Working flags of the owner handle that the reader looks at.
inline constexpr uint32_t kIoOpenStartOffset = 0x20;     // base_offset set by the core
inline constexpr uint32_t kIoOwnerMoreLoops = 0x80;      // read-ahead may wrap to frame 1
inline constexpr uint32_t kIoOpenCallerFile = 0x800000;  // name carries an open descriptor

// Bits of the `control` argument.
inline constexpr uint32_t kIoControlSuspend = 1u << 0;
inline constexpr uint32_t kIoControlResume = 1u << 1;
inline constexpr uint32_t kIoControlQueryLock = 1u << 30;  // answer whether the lock is free
inline constexpr uint32_t kIoControlNow = 1u << 31;        // wait for / run a background read

// What the reader needs from the handle that owns a record (`io->owner`). The
// handle type belongs to the core, which installs one table for the process
// before its first open. Without a table, or without an owner, the reader sees
// no loop flag and the throttle does nothing.
struct FileReaderOwnerAccess {
  // The handle's working flags.
  uint32_t (*flags)(LumoHandle* owner);
  // Clears bits of the working flags. Called from the IO thread while the
  // decoding thread may change other bits, so it should be an atomic and-not.
  void (*clear_flags)(LumoHandle* owner, uint32_t bits);
  // Frame index entry 0: offset of frame 1, bit 0 the key-frame flag.
  uint32_t (*first_frame_entry)(LumoHandle* owner);
  // Simulated read speed in bytes per second; 0 for none.
  uint32_t (*read_speed)(LumoHandle* owner);
  // The handle's throttle balance in milliseconds (signed), kept between reads.
  int32_t* (*throttle_balance)(LumoHandle* owner);
};
void file_reader_set_owner_access(const FileReaderOwnerAccess* access);

// Opens the built-in reader: fills the seven operations of `io`. With
// kIoOpenCallerFile, `name` is `(const char*)(intptr_t)fd` and the descriptor
// stays open on `close`. With kIoOpenStartOffset the core has set
// `io->base_offset` before the call. Returns 1 on success, 0 on failure.
int file_reader_open(IoProvider* io, const char* name, uint32_t flags);

// The simulated-read-speed service the core installs as `io->throttle`: sleeps
// so that reads take at least bytes / speed on average, using the owner's speed
// and balance.
void file_reader_throttle(IoProvider* io, uint32_t bytes, uint32_t start_ms);

}  // namespace lumo
