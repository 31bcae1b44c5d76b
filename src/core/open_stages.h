// The stages of lumo_open, in the order the open runs them, and the guard
// that tears down whatever a failed open has built so far.
#pragma once

#include <cstdint>

#include "container/container.h"
#include "core/handle.h"
#include "gen2/gen2_decoder.h"
#include "lumo/lumo.h"

namespace lumo {

// Where the pieces of the handle's block went that later stages fill.
struct HandleLayout {
  uint32_t ring_len = 1;  // statistics ring length
  uint32_t played_capacity = 1;
  gen2::SliceTable slices{};
  uint8_t* seams = nullptr;
  uint32_t ext_size = 0;
  uint64_t tables_bytes = 0;
  uint8_t* tables_buffer = nullptr;  // not in memory: the tables and index are read here
  void* gen1_memory = nullptr;       // first-generation decoder state, when wanted
};

// The caller's request and what the stages before the handle found out.
struct OpenJob {
  const char* name = nullptr;
  uint32_t flags = 0;  // the caller's flags (GPU decoding adds its own-planes bit)
  LumoOpenRecord rec{};
  uint32_t open_start = 0;
  bool in_memory = false;
  const uint8_t* image = nullptr;  // the memory image, when in memory
  Header hdr{};
  Generation gen = Generation::kNone;
  char version = 0;
  // Working flags and the picture as shown.
  uint32_t working_flags = 0;
  uint32_t width = 0, height = 0;
  uint32_t rate = 0, rate_div = 1;
  // Requested sound tracks.
  uint32_t requests = 1;
  const int32_t* request_ids = nullptr;
  HandleLayout layout{};
};

// Owns the half-built open. Before the handle exists it holds the reader;
// afterwards the handle, which owns the reader and every block and lock made
// so far. Unless released, its destructor undoes all of it the way lumo_close
// does, so a stage that fails only sets its message and returns.
class OpenGuard {
 public:
  OpenGuard() = default;
  OpenGuard(const OpenGuard&) = delete;
  OpenGuard& operator=(const OpenGuard&) = delete;
  ~OpenGuard();

  IoProvider io{};  // the reader's record until the handle takes it over
  bool reader_open = false;

  void adopt(HandleState* h);  // the handle takes over the reader
  HandleState* handle() const { return h_; }
  HandleState* release();

 private:
  HandleState* h_ = nullptr;
};

// Each stage returns false after setting its failure message (or leaving the
// reader's own), and leaves the cleanup to the guard.
OpenJob begin_open(const char* name, uint32_t flags, const LumoOpenRecord* record);
bool open_reader_and_read_header(OpenJob& job, OpenGuard& guard);
bool check_gpu_request(OpenJob& job);
void derive_working_flags(OpenJob& job);
bool allocate_handle(OpenJob& job, OpenGuard& guard);
bool read_tables_and_index(const OpenJob& job, HandleState* h);
void set_slice_table(const OpenJob& job, HandleState* h);
bool scan_frame_index(HandleState* h);
bool allocate_planes(const OpenJob& job, HandleState* h);
void choose_read_ahead(const OpenJob& job, HandleState* h);
bool set_up_frame_source(const OpenJob& job, HandleState* h);
void set_playback_defaults(const OpenJob& job, HandleState* h);
void open_sound_tracks(const OpenJob& job, HandleState* h);
void start_sound_service(HandleState* h);
void join_io_thread(HandleState* h);
void create_priority_io_lock(HandleState* h);
void fill_read_ahead(const OpenJob& job, HandleState* h);
void select_first_frame(HandleState* h);
HLUMO finish_open(HandleState* h);

// Shared with lumo_close.
void close_reader(IoProvider* io);  // under the global IO lock
// Releases everything the handle owns and frees its block. The handle must be
// quiet: no decode running, nothing of it in flight on the shared threads.
void release_handle(HandleState* h);

}  // namespace lumo
