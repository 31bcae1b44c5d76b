// The private part of the playback handle.
#pragma once

#include <atomic>
#include <cstdint>

#include "container/container.h"
#include "convert/copy_lateness.h"
#include "core/named_lock.h"
#include "gen1/gen1_decoder.h"
#include "gen2/gen2_decoder.h"
#include "lumo/lumo.h"
#include "core/sound_track.h"

namespace lumo {

constexpr uint32_t kNoFrame = 0xFFFFFFFFu;
constexpr uint32_t kStatRings = 7;
constexpr uint32_t kMaxSliceStatus = 8;

// Statistics ring arrays.
enum StatRing : uint32_t {
  kStatClock = 0,
  kStatVideo,
  kStatSound,
  kStatBlit,
  kStatFrameRead,
  kStatIdleRead,
  kStatBusyRead
};

enum BlitTiming : uint32_t { kBlitOff = 0, kBlitWaiting = 1, kBlitRunning = 2 };

// The blocks a handle owns beside its own: made by the open, freed by the close.
struct OwnedBlocks {
  void* planes = nullptr;
  void* io = nullptr;       // frame read buffer and read-ahead ring
  void* preload = nullptr;  // null for a caller's image
  void* sound = nullptr;    // the played tracks' rings and audio decoder states
};

// What the open reads of the file's description; fixed while the handle lives.
struct FileDescription {
  Header header{};
  Generation generation = Generation::kNone;
  char version = 0;
  uint32_t file_width = 0, file_height = 0;
  uint64_t file_length = 0;  // size + 8
  uint32_t first_frame_offset = 0;
  Tables tables{};
  uint8_t* extension = nullptr;
  uint32_t extension_size = 0;
  IndexScan scan{};
  uint32_t rounded_rate = 1;  // length of the statistics rings
  uint32_t file_frame_rate = 0, file_frame_rate_div = 1;
  uint64_t start_offset = 0;
};

// The played tracks and how they are fed.
struct SoundState {
  SoundTrack* tracks = nullptr;  // at least one record; the first one's speed is always used
  uint32_t sound_playing = 0;
  // Set by the open: the mixer leaves the outputs unfed until the first
  // frame is shown (its first advance), so that sound and picture start
  // together however long the caller takes to show it.
  std::atomic<bool> sound_held{false};
  bool paces_by_due = false;  // the caller has asked lumo_frame_due: it shows frames by our clock
  bool sound_thread_serves = false;
  uint32_t output_speakers =
      0;  // channels of the multichannel device its track open found; 0 elsewhere
};

// The playback clock: pause, the timing base, and the skip decisions.
struct TimingState {
  uint32_t paused = 0;
  bool base_set = false;
  uint32_t base_time = 0;
  uint32_t base_frame = 0;
  uint32_t frames_decoded = 0;
  uint32_t pause_offset = 0;
  uint32_t two_frame_ms = 2000;
  uint32_t last_frame_end_time = 0;
  uint32_t copy_decision = 0;  // 0 open, 1 show, 2 skipped
  uint32_t consecutive_skips = 0;
  uint32_t resync_mark = 0;
  uint32_t loop_resync_time = 0;
  uint32_t loop_resync_mark = 0;
  uint32_t skipped_count = 0;
  uint32_t sound_resync_count = 0;
  uint32_t frame_skipped = 0;
};

// The figures lumo_get_statistics reports.
struct Statistics {
  uint32_t video_ms = 0, sound_ms = 0, blit_ms = 0;
  uint32_t blit_state = kBlitOff;
  uint32_t blit_start = 0;
  bool first_frame_done = false;
  uint32_t first_frame_time = 0;
  uint32_t open_ms = 0;
  uint32_t slowest_ms = 0, slowest_frame = 0, second_slowest_ms = 0, second_slowest_frame = 0;
  uint64_t bytes_allocated = 0;
  uint32_t* stat_rings[kStatRings] = {};
  uint32_t stat_pos = 0;
};

// The current frame's position in the file and where its bytes are.
struct FrameData {
  uint32_t frame_offset = 0, frame_size = 0, key_frame = 0;
  const uint8_t* frame_data = nullptr;
  uint8_t* read_buffer = nullptr;       // largest frame + slack
  uint8_t* read_buffer_dest = nullptr;  // where the current frame is read to
  uint32_t read_buffer_size = 0;
  const uint8_t* preload = nullptr;  // bytes from the first frame on
};

// The decoded planes, the decoders' per-handle state, the change maps and
// rectangles, and the marks that start and stop decoding.
struct DecodeState {
  FrameBuffers frame_buffers{};
  FrameBuffers* fb = nullptr;  // null when no planes are allocated
  gen2::SliceTable slice_table{};
  std::atomic<uint32_t> slice_counter{0};
  gen2::SliceClaims slice_claims;         // the slice table's claims, for the current frame
  std::atomic<uint32_t> ranges_dealt{0};  // the asynchronous dispatch of this frame is complete
  uint8_t* seam_records = nullptr;
  gen1::Gen1DecoderState* gen1_state = nullptr;
  uint8_t* output_map = nullptr;     // change map the first-generation decoder marks
  uint8_t* published_map = nullptr;  // map of the last finished frame; null: the whole picture
  uint8_t* second_map = nullptr;     // the other map: the next frame's output map
  bool map_fresh = false;            // the maps were made at this frame's start
  uint32_t map_row_length = 0, map_size = 0;
  int32_t rect_count = -1;  // -1: not yet computed for the published map
  LumoRect rects[8] = {};
  uint32_t copy_flags_used = 0;  // flags of the last copy; their mode scales the rectangles
  std::atomic<uint32_t> video_on{1};
  std::atomic<uint32_t> closing{0};
  void* gpu = nullptr;
  std::atomic<uint32_t> frame_max{0};
  std::atomic<uint32_t> slice_status[kMaxSliceStatus] = {};
  uint32_t last_decoded = 0;
  uint32_t copied = 0;
  std::atomic<uint32_t> decode_in_progress{0};
};

// The file reader's record and what the handle keeps of its reading.
struct IoState {
  IoProvider provider{};
  bool reader_open = false;
  uint32_t io_buffer_size = 0;
  uint32_t sim_read_speed = 0;
  int32_t throttle_balance = 0;  // milliseconds the simulated-speed reads are ahead
  std::atomic<uint32_t> frame_io_pending{0};
  uint64_t window_start = 0;
  bool window_valid = false;
  bool io_thread_serves = false;
};

struct HandleState : LumoHandle {
  FileDescription file;
  SoundState sound;
  TimingState timing;
  Statistics stats;
  FrameData frame;
  DecodeState decode;
  IoState io;
  OwnedBlocks owned{};

  // Locks and the instance list.
  NamedLock io_lock, priority_io_lock, sound_lock;
  HandleState* next = nullptr;
  bool in_list = false;
  uint32_t instance_number = 0;
};

inline HandleState* state_of(HLUMO h) { return static_cast<HandleState*>(h); }

// `frame_num` and `frames_decoded` are moved on by the caller's thread while
// the mixing thread reads them; both sides go through these. Nothing else is
// published through them, so relaxed order is enough.
inline void store_shared(uint32_t& field, uint32_t v) {
  std::atomic_ref<uint32_t>(field).store(v, std::memory_order_relaxed);
}
inline uint32_t load_shared(uint32_t& field) {
  return std::atomic_ref<uint32_t>(field).load(std::memory_order_relaxed);
}

// The reader counts background reads made while a frame of this handle is
// decoded or copied apart from idle ones. Ranges of one frame on several
// threads and a copy may overlap, so the mark is a count: non-zero is busy.
inline void decoder_busy_add(HandleState* h, int32_t delta) {
  std::atomic_ref<uint32_t>(h->io.provider.decoder_busy)
      .fetch_add(static_cast<uint32_t>(delta), std::memory_order_acq_rel);
}

// The copy decision's fields as the decision rule takes them.
inline SkipState load_skip_state(const HandleState* h) {
  SkipState s;
  s.copy_decision = static_cast<uint8_t>(h->timing.copy_decision);
  s.consecutive_skips = h->timing.consecutive_skips;
  s.skipped_frames = h->timing.skipped_count;
  s.resync = h->timing.resync_mark != 0;
  s.frame_skipped = h->timing.frame_skipped != 0;
  return s;
}

inline void store_skip_state(HandleState* h, const SkipState& s) {
  h->timing.copy_decision = s.copy_decision;
  h->timing.consecutive_skips = s.consecutive_skips;
  h->timing.skipped_count = s.skipped_frames;
  h->timing.resync_mark = s.resync ? 1 : 0;
  h->timing.frame_skipped = s.frame_skipped ? 1 : 0;
}

inline bool is_second_generation(const HandleState* h) {
  return h->file.generation == Generation::kSecond;
}

// Steps shared by the operations of several files.
void set_timing_base(HandleState* h, uint32_t now);
void clear_timing_base(HandleState* h);
int32_t lateness(HandleState* h, uint32_t now);
void end_blit_timing(HandleState* h, uint32_t now);
void mix_if_not_served(HandleState* h);  // kind-1 tracks: one mixing pass on the caller's thread
bool async_outstanding(const HandleState* h);
void step_to_frame(HandleState* h, uint32_t n);  // the frame selection itself
// On a worker whose own range of the frame is done: decodes the video of the
// slices at the end of ranges that are under way but have not begun them yet
// (second generation, once the frame's ranges are all dealt out).
void decode_unclaimed_slices(HandleState* h);
void release_sound(HandleState* h,
                   bool restart_clock);  // the first frame is shown: its sound may start

}  // namespace lumo
