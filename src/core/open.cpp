// lumo_open: reads and checks the file's description, allocates the handle
// with its companion arrays in one block, sets up reading (read-ahead ring or
// whole-file preload), opens the sound outputs and selects frame 1.
#include <cstring>

#include "base/frame_buffers.h"
#include "core/decoder_ops.h"
#include "core/frame_io.h"
#include "core/handle.h"
#include "core/open_settings.h"
#include "core/open_stages.h"
#include "core/owner_access.h"
#include "core/services.h"

#ifdef LUMO_HAVE_FILE_READER
#include "io/file_reader.h"
#endif

namespace lumo {
namespace {

// Caller flag bits that carry a first-generation scaling mode; they are stripped from the working
// flags and set again from the caller's or the file's mode.
constexpr uint32_t kKeepScaling = 0x70000000u;
constexpr uint32_t kFirstGenOldBits = 0x8000u;
constexpr uint32_t kFirstGenSwapChroma = 0x10000u;

const int32_t kDefaultTrack = 0;

// Without the built-in reader this returns null, and a disk open then fails unless the caller
// supplies its own provider.
LumoIoOpen builtin_reader() {
#ifdef LUMO_HAVE_FILE_READER
  return file_reader_open;
#else
  return nullptr;
#endif
}

// Picture size as shown for a first-generation scaling mode.
void apply_scaling(uint32_t mode, uint32_t* w, uint32_t* h) {
  // Mode 3 doubles only the width, modes 1 and 2 only the height, modes 4 and 5 both (320x240
  // becomes 640x480); other modes change nothing.
  if (mode == 3 || mode == 4 || mode == 5) *w *= 2;
  if (mode == 1 || mode == 2 || mode == 4 || mode == 5) *h *= 2;
}

bool fail(const char* message) {
  lumo_set_error(message);
  return false;
}

}  // namespace

// On any early return the guard frees the handle, which owns the reader after adopt, or else
// closes the reader alone.
OpenGuard::~OpenGuard() {
  if (h_) {
    release_handle(h_);
  } else if (reader_open) {
    close_reader(&io);
  }
}

// The provider moves into the handle with its owner pointing there, and reader_open is cleared so
// the reader is closed only through the handle.
void OpenGuard::adopt(HandleState* h) {
  h_ = h;
  h->io.provider = io;
  h->io.provider.owner = h;
  h->io.reader_open = reader_open;
  reader_open = false;
}

HandleState* OpenGuard::release() {
  HandleState* h = h_;
  h_ = nullptr;
  return h;
}

// Processor features and kernels; clock for the open duration.
OpenJob begin_open(const char* name, uint32_t flags, const LumoOpenRecord* record) {
  OpenJob job;
  job.name = name;
  job.flags = flags;
  // A caller's record replaces these defaults wholesale.
  job.rec = LumoOpenRecord{0, 0xFFFFFFFFu, 1, 0xFFFFFFFFu, 0xFFFFFFFFu, 1, &kDefaultTrack, nullptr};
  if (record) job.rec = *record;
  const DecoderOps& ops = builtin_decoder_ops();
  if (ops.install_kernels) ops.install_kernels(lumo_cpu_features());
  job.open_start = lumo_milliseconds();
  // Cleared so that a failed io_open can be told apart: an empty message afterwards gets the
  // generic one.
  lumo_set_error("");
  install_reader_owner_access();
  // Every open needs the global locks, memory images included (sound opens).
  lumo_global_init();
  return job;
}

// The header, from the image or through the reader, and its checks.
bool open_reader_and_read_header(OpenJob& job, OpenGuard& guard) {
  job.in_memory = (job.flags & LUMO_OPEN_MEMORY) != 0;
  // With LUMO_OPEN_MEMORY the name pointer is the file image itself.
  job.image = reinterpret_cast<const uint8_t*>(job.name);
  uint8_t header_bytes[kHeaderSize] = {};
  bool header_ok = false;
  if (job.in_memory) {
    if (job.image) {
      std::memcpy(header_bytes, job.image, kHeaderSize);
      header_ok = true;
    }
  } else {
    LumoIoOpen io_open = builtin_reader();
    if ((job.flags & LUMO_OPEN_IO_PROVIDER) && job.rec.io_open) io_open = job.rec.io_open;
    if (!io_open) return fail("No file IO provider installed.");
    IoProvider& io = guard.io;
    io.clock = io_clock;
    io.atomic_add = io_atomic_add;
    if (job.flags & LUMO_OPEN_START_OFFSET)
      io.base_offset = static_cast<int64_t>(job.rec.start_offset);
    // io_open runs under the global io lock, so it never overlaps other holders of that lock.
    lumo_lock(&global_locks().io);
    const int opened = io_open(&io, job.name, job.flags);
    lumo_unlock(&global_locks().io);
    if (!opened) {
      if (lumo_last_error()[0] == '\0') lumo_set_error("Error opening file.");
      return false;
    }
    guard.reader_open = true;
    // The header counts only if read_header exists, returns the full size and flags no short read;
    // otherwise validate_header sees header_ok false.
    header_ok = io.read_header &&
                io.read_header(&io, 0, header_bytes, kHeaderSize) == kHeaderSize && !io.short_read;
  }
  parse_header(header_bytes, &job.hdr);
  if (const char* msg = validate_header(job.hdr, header_ok)) return fail(msg);
  job.gen = magic_generation(job.hdr.magic);
  job.version = magic_version(job.hdr.magic);
  return true;
}

// GPU-assisted decoding: no planes of our own, and only for later files.
bool check_gpu_request(OpenJob& job) {
  if (job.flags & LUMO_OPEN_GPU) {
    // OWN_PLANES is set before the version check, so allocate_planes never allocates planes for a
    // GPU open.
    job.flags |= LUMO_OPEN_OWN_PLANES;
    if (job.gen != Generation::kSecond || job.version < 'g') {
      return fail("LumoGPU is only supported for Lumo 2.2 and later files.");
    }
  }
  return true;
}

// Working flags, scaling mode, version bits, rate override.
void derive_working_flags(OpenJob& job) {
  const Header& hdr = job.hdr;
  uint32_t wf = job.flags & ~kKeepScaling;
  if (!(hdr.video_flags & kVideoAlpha)) wf &= ~static_cast<uint32_t>(LUMO_OPEN_ALPHA);
  wf |= hdr.video_flags & 0x20013u;
  job.width = hdr.width;
  job.height = hdr.height;
  if (job.gen == Generation::kFirst) {
    // A non-zero caller mode overrides the file's: caller 0 with file mode 2 gives mode 2 and a
    // doubled height.
    const uint32_t caller_mode = (job.flags & kKeepScaling) >> kVideoScalingShift;
    uint32_t mode =
        caller_mode ? caller_mode : (hdr.video_flags & kVideoScalingMask) >> kVideoScalingShift;
    if (mode == 7) mode = 0;  // forced none (or a mode no file uses)
    wf |= mode << kVideoScalingShift;
    apply_scaling(mode, &job.width, &job.height);
    // Versions 'f' and 'g' get both first-generation bits, 'h' only the old bits, others neither.
    if (job.version == 'f' || job.version == 'g') wf |= kFirstGenOldBits | kFirstGenSwapChroma;
    if (job.version == 'h') wf |= kFirstGenOldBits;
  }
  job.working_flags = wf;
  job.rate = hdr.frame_rate;
  job.rate_div = hdr.frame_rate_div;
  // The override applies only with its flag and a rate other than all-ones.
  if ((job.flags & LUMO_OPEN_RATE_OVERRIDE) && job.rec.rate_override != 0xFFFFFFFFu) {
    job.rate = job.rec.rate_override;
    job.rate_div = job.rec.rate_override_div;
  }
  const bool track_list = (job.flags & LUMO_OPEN_TRACK_LIST) != 0;
  // Without a track list one request is made, for track 0.
  job.requests = track_list ? job.rec.track_request_count : 1;
  job.request_ids = track_list ? job.rec.track_requests : &kDefaultTrack;
}

HLUMO open_with_record(const char* name, uint32_t flags, const LumoOpenRecord* record) {
  OpenJob job = begin_open(name, flags, record);
  OpenGuard guard;
  // Each stage sets the error message before returning false; returning null leaves cleanup to the
  // guard's destructor.
  if (!open_reader_and_read_header(job, guard)) return nullptr;
  if (!check_gpu_request(job)) return nullptr;
  derive_working_flags(job);
  if (!allocate_handle(job, guard)) return nullptr;
  HandleState* h = guard.handle();
  if (!read_tables_and_index(job, h)) return nullptr;
  set_slice_table(job, h);
  if (!scan_frame_index(h)) return nullptr;
  if (!allocate_planes(job, h)) return nullptr;
  choose_read_ahead(job, h);
  if (!set_up_frame_source(job, h)) return nullptr;
  // From here on nothing fails.
  set_playback_defaults(job, h);
  open_sound_tracks(job, h);
  start_sound_service(h);
  join_io_thread(h);
  create_priority_io_lock(h);
  fill_read_ahead(job, h);
  select_first_frame(h);
  // Releasing the guard hands the handle to finish_open so the destructor does not free it.
  return finish_open(guard.release());
}

}  // namespace lumo

namespace {

// Once per process, before the first handle needs them.
void wire_services() {
  // The function-local static runs install_builtin_services once, and C++ makes its initialization
  // safe against concurrent first calls.
  static const bool wired = (lumo::install_builtin_services(), true);
  (void)wired;
}

}  // namespace

extern "C" HLUMO lumo_open_with_record(const char* name, uint32_t flags,
                                       const LumoOpenRecord* record) {
  wire_services();
  return lumo::open_with_record(name, flags, record);
}

extern "C" HLUMO lumo_open(const char* name, uint32_t flags) {
  wire_services();
  lumo::PendingOpen pending;
  // A plain open uses the pending settings as its record, so it follows the same path as an open
  // with a record.
  lumo::take_pending_settings(&pending);
  return lumo::open_with_record(name, flags, &pending.record);
}

extern "C" int lumo_get_frame_buffers_info(HLUMO handle, FrameBuffers* out) {
  // Returns 0 for a null handle or output; otherwise describes buffers sized from the file's
  // stored dimensions, not the scaled ones.
  if (!handle || !out) return 0;
  const lumo::HandleState* h = lumo::state_of(handle);
  lumo::frame_buffers_describe(out, lumo::is_second_generation(h), h->file.file_width,
                               h->file.file_height, h->frame_count,
                               (h->flags & LUMO_OPEN_ALPHA) != 0);
  return 1;
}
