// lumo_open: reads and checks the file's description, allocates the handle
// with its companion arrays in one block, sets up reading (read-ahead ring or
// whole-file preload), opens the sound outputs and selects frame 1.
#include <algorithm>
#include <cstring>
#include <new>

#include "base/allocator.h"
#include "base/frame_buffers.h"
#include "core/decoder_ops.h"
#include "core/frame_io.h"
#include "core/handle.h"
#include "core/io_thread.h"
#include "core/open_settings.h"
#include "core/owner_access.h"
#include "core/services.h"
#include "core/sound_system.h"

#ifdef LUMO_HAVE_FILE_READER
#include "io/file_reader.h"
#endif

namespace lumo {
namespace {

constexpr uint32_t kPreloadMargin = 131072;
constexpr uint32_t kFrameBufferSlack = 1311;
constexpr uint32_t kPreloadSlack = 1024;
constexpr size_t kHandleExtraMin = 1856;
// The handle sits on the first 256-byte boundary after the block start (at
// most 256 bytes in) with its block distance in the 4 bytes before it.
constexpr size_t kHandleExtra = std::max(kHandleExtraMin, sizeof(HandleState) + 256);
// Statistics rings hold about a second of frames; a file claiming an absurd
// rate must not make them unbounded.
constexpr uint32_t kMaxStatRing = 1000;

constexpr uint32_t kKeepScaling = 0x70000000u;
constexpr uint32_t kFirstGenOldBits = 0x8000u;
constexpr uint32_t kFirstGenSwapChroma = 0x10000u;

LumoIoOpen builtin_reader() {
#ifdef LUMO_HAVE_FILE_READER
  return file_reader_open;
#else
  return nullptr;
#endif
}

uint32_t round_up_u32(uint64_t v, uint32_t m) {
  const uint64_t r = (v + m - 1) / m * m;
  return r > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(r);
}

// Picture size as shown for a first-generation scaling mode.
void apply_scaling(uint32_t mode, uint32_t* w, uint32_t* h) {
  if (mode == 3 || mode == 4 || mode == 5) *w *= 2;
  if (mode == 1 || mode == 2 || mode == 4 || mode == 5) *h *= 2;
}

uint64_t sound_buffer_bytes(uint32_t max_decoded) {
  return (static_cast<uint64_t>(max_decoded) * 5 / 4 + 255) & ~uint64_t{255};
}

uint32_t track_channels(uint32_t format) { return (format & kTrackStereo) ? 2 : 1; }
uint32_t track_bits(uint32_t format) { return (format & kTrack16Bit) ? 16 : 8; }
uint32_t track_variant(uint32_t format) {
  return ((format & kTrackVariant) && !(format & kTrackCommon)) ? 1 : 0;
}

// A track that can never play gets no ring: its format forbids it, or its
// buffer would hold more than two seconds of its sound.
bool track_may_play(uint32_t format, uint32_t max_decoded) {
  if (!track_playable(format)) return false;
  const uint64_t two_seconds = static_cast<uint64_t>(track_channels(format)) * track_bits(format) *
                               (format & kTrackRateMask) / 4;
  return sound_buffer_bytes(max_decoded) <= two_seconds;
}

void reset_track_record(SoundTrack* t) {
  std::memset(static_cast<void*>(t), 0, sizeof *t);
  t->speed.store(65536);
}

// Everything an open has acquired, released in one place when it fails.
struct OpenState {
  IoProvider io{};
  bool reader_open = false;
  void* block = nullptr;
  HandleState* h = nullptr;
  void* planes = nullptr;
  void* io_block = nullptr;
  void* preload = nullptr;

  void close_reader() {
    if (!reader_open) return;
    IoProvider* rec = h ? &h->io : &io;
    lumo_lock(&global_locks().io);
    if (rec->close) rec->close(rec);
    lumo_unlock(&global_locks().io);
    reader_open = false;
  }

  HLUMO fail(const char* message) {
    if (message) lumo_set_error(message);
    close_reader();
    lumo_free(planes);
    lumo_free(io_block);
    lumo_free(preload);
    if (h) h->~HandleState();
    lumo_free(block);
    return nullptr;
  }
};

void open_sound(HandleState* h, const LumoOpenRecord& rec, uint32_t caller_flags, uint32_t request_count,
                const int32_t* requests, uint32_t played_capacity) {
  const DecoderOps& ops = builtin_decoder_ops();
  h->played_track_count = 0;
  if (h->audio_track_count == 0 || request_count == 0 || !requests) return;

  uint32_t played = 0;
  for (uint32_t i = 0; i < request_count && played < played_capacity; ++i) {
    const int32_t id = requests[i];
    if (std::find(requests, requests + i, id) != requests + i) continue;
    for (uint32_t t = 0; t < h->audio_track_count; ++t) {
      if (h->tables.track_id(t) == id) {
        h->played_tracks[played++] = static_cast<int32_t>(t);
        break;
      }
    }
  }
  if (played == 0) return;

  // One block for every ring and decoder state; tracks that cannot play get none.
  uint64_t ring_offsets[256 + 1] = {};
  uint64_t total = 0;
  for (uint32_t j = 0; j < played; ++j) {
    ring_offsets[j] = total;
    const uint32_t t = static_cast<uint32_t>(h->played_tracks[j]);
    const uint32_t format = h->tables.track_format(t);
    if (!track_may_play(format, h->tables.track_max_decoded(t))) continue;
    const uint64_t decoder = ops.audio_decoder_size
                                 ? ops.audio_decoder_size(format & kTrackRateMask, track_channels(format),
                                                          track_variant(format))
                                 : 0;
    total += (sound_buffer_bytes(h->tables.track_max_decoded(t)) + decoder + 16 + 31) & ~uint64_t{31};
  }
  uint8_t* block = nullptr;
  if (total > 0 && total < SIZE_MAX) block = static_cast<uint8_t*>(LUMO_ALLOC(static_cast<size_t>(total)));
  if (!block) return;  // no sound, never an open failure
  h->sound_block = block;
  h->bytes_allocated += total;

  const SoundTrackOpen track_open = installed_track_open();
  const bool scaled = (caller_flags & LUMO_OPEN_RATE_OVERRIDE) && rec.rate_override != 0xFFFFFFFFu &&
                      rec.rate_override != 0 && rec.rate_override_div != 0;
  uint32_t opened = 0;
  for (uint32_t j = 0; j < played; ++j) {
    const uint32_t t = static_cast<uint32_t>(h->played_tracks[j]);
    const uint32_t format = h->tables.track_format(t);
    const uint32_t max_decoded = h->tables.track_max_decoded(t);
    SoundTrack* track = &h->tracks[opened];
    if (!track_open || !track_may_play(format, max_decoded)) continue;
    const uint32_t rate = format & kTrackRateMask;
    uint64_t out_rate = rate;
    if (scaled) {
      out_rate = out_rate * h->file_frame_rate_div * rec.rate_override /
                 (static_cast<uint64_t>(h->file_frame_rate) * rec.rate_override_div);
      out_rate = std::min<uint64_t>(out_rate, kMaxTrackRate);
    }
    lumo_lock(&global_locks().sound);
    const int ok = track_open(track, static_cast<uint32_t>(out_rate), track_bits(format),
                              track_channels(format), h->flags, h);
    lumo_unlock(&global_locks().sound);
    if (!ok) {
      reset_track_record(track);
      continue;
    }
    const uint32_t buffer = static_cast<uint32_t>(sound_buffer_bytes(max_decoded));
    uint8_t* ring = block + ring_offsets[j];
    track->ring_size = buffer + 16;
    track->ring_start = ring;
    track->ring_end = ring + track->ring_size;
    track->write_pos.store(ring);
    track->read_pos.store(ring);
    track->eight_bit = track->bits == 8 ? 1 : 0;
    const int64_t lead_ms = std::max<int64_t>(0, 750 - static_cast<int64_t>(track->latency_ms));
    uint64_t lead = static_cast<uint64_t>(lead_ms) * track->rate * track->channels * 2 / 1000;
    lead &= ~uint64_t{3};
    track->lead_in = static_cast<uint32_t>(std::min<uint64_t>(lead, track->ring_size - 16));
    track->drain_frame = static_cast<int32_t>(
        h->frame_count - static_cast<uint32_t>(static_cast<uint64_t>(h->file_frame_rate) * 3 /
                                               (static_cast<uint64_t>(h->file_frame_rate_div) * 4)));
    if (track->speed.load() == 0) track->speed.store(65536);
    audio::AudioDecoder* decoder = nullptr;
    if (ops.audio_decoder_init && ops.audio_decoder_size) {
      decoder = ops.audio_decoder_init(track->ring_end, rate, track_channels(format), track_variant(format));
    }
    if (!decoder) {
      lumo_lock(&global_locks().sound);
      if (track->driver.close) track->driver.close(track);
      lumo_unlock(&global_locks().sound);
      reset_track_record(track);
      continue;
    }
    track->decoder = decoder;
    h->played_tracks[opened++] = static_cast<int32_t>(t);
  }
  h->played_track_count = opened;
  if (opened == 0) {
    lumo_free(h->sound_block);
    h->sound_block = nullptr;
  }
}

void start_sound_service(HandleState* h) {
  if (h->played_track_count == 0) return;
  const CoreServices& svc = core_services();
  h->sound_playing = 1;
  h->sound_held.store(true);
  lumo_lock(&global_locks().sound);
  playing_track_count() += h->played_track_count;
  lumo_unlock(&global_locks().sound);
  auto set_kind = [h](int32_t kind) {
    for (uint32_t j = 0; j < h->played_track_count; ++j) h->tracks[j].kind = kind;
  };
  const int32_t kind = h->tracks[0].kind;
  if (kind <= 0) {
    if (!named_lock_create(&h->sound_lock, "Lumo instance sound mutex", kLockPreferSection)) {
      set_kind(kTrackNotServed);
    } else if (!(svc.sound_thread_start && svc.sound_thread_start())) {
      named_lock_destroy(&h->sound_lock);
      set_kind(kTrackNotServed);
    } else {
      h->sound_thread_serves = true;
      lumo_list_add(h);
    }
  } else if (kind == kTrackFedByThread2) {
    if (named_lock_create(&h->sound_lock, "Lumo instance sound mutex", kLockPreferSection)) {
      lumo_list_add(h);
    } else {
      set_kind(kTrackNotServed);
    }
  }
}

}  // namespace

HLUMO open_with_record(const char* name, uint32_t flags, const LumoOpenRecord* record) {
  static const int32_t kDefaultTrack = 0;
  LumoOpenRecord rec{0, 0xFFFFFFFFu, 1, 0xFFFFFFFFu, 0xFFFFFFFFu, 1, &kDefaultTrack, nullptr};
  if (record) rec = *record;
  const DecoderOps& ops = builtin_decoder_ops();
  OpenState st;

  // 1. Processor features and kernels; clock for the open duration.
  if (ops.install_kernels) ops.install_kernels(lumo_cpu_features());
  const uint32_t open_start = lumo_milliseconds();
  lumo_set_error("");
  install_reader_owner_access();
  // Every open needs the global locks, memory images included (sound opens).
  lumo_global_init();

  // 2. The header, from the image or through the reader.
  const bool in_memory = (flags & LUMO_OPEN_MEMORY) != 0;
  const auto* image = reinterpret_cast<const uint8_t*>(name);
  uint8_t header_bytes[kHeaderSize] = {};
  bool header_ok = false;
  if (in_memory) {
    if (image) {
      std::memcpy(header_bytes, image, kHeaderSize);
      header_ok = true;
    }
  } else {
    LumoIoOpen io_open = builtin_reader();
    if ((flags & LUMO_OPEN_IO_PROVIDER) && rec.io_open) io_open = rec.io_open;
    if (!io_open) return st.fail("No file IO provider installed.");
    st.io.clock = io_clock;
    st.io.atomic_add = io_atomic_add;
    if (flags & LUMO_OPEN_START_OFFSET) st.io.base_offset = static_cast<int64_t>(rec.start_offset);
    lumo_lock(&global_locks().io);
    const int opened = io_open(&st.io, name, flags);
    lumo_unlock(&global_locks().io);
    if (!opened) {
      if (lumo_last_error()[0] == '\0') lumo_set_error("Error opening file.");
      return nullptr;
    }
    st.reader_open = true;
    header_ok = st.io.read_header && st.io.read_header(&st.io, 0, header_bytes, kHeaderSize) == kHeaderSize &&
                !st.io.short_read;
  }

  // 3. Header checks.
  Header hdr{};
  parse_header(header_bytes, &hdr);
  if (const char* msg = validate_header(hdr, header_ok)) return st.fail(msg);
  const Generation gen = magic_generation(hdr.magic);
  const char version = magic_version(hdr.magic);

  // 4. GPU-assisted decoding: no planes of our own, and only for later files.
  if (flags & LUMO_OPEN_GPU) {
    flags |= LUMO_OPEN_OWN_PLANES;
    if (gen != Generation::kSecond || version < 'g') {
      return st.fail("LumoGPU is only supported for Lumo 2.2 and later files.");
    }
  }

  // 5. Working flags, scaling mode, version bits, rate override.
  uint32_t wf = flags & ~kKeepScaling;
  if (!(hdr.video_flags & kVideoAlpha)) wf &= ~static_cast<uint32_t>(LUMO_OPEN_ALPHA);
  wf |= hdr.video_flags & 0x20013u;
  uint32_t width = hdr.width, height = hdr.height;
  if (gen == Generation::kFirst) {
    const uint32_t caller_mode = (flags & kKeepScaling) >> kVideoScalingShift;
    uint32_t mode = caller_mode ? caller_mode : (hdr.video_flags & kVideoScalingMask) >> kVideoScalingShift;
    if (mode == 7) mode = 0;  // forced none (or a mode no file uses)
    wf |= mode << kVideoScalingShift;
    apply_scaling(mode, &width, &height);
    if (version == 'f' || version == 'g') wf |= kFirstGenOldBits | kFirstGenSwapChroma;
    if (version == 'h') wf |= kFirstGenOldBits;
  }
  uint32_t rate = hdr.frame_rate, rate_div = hdr.frame_rate_div;
  if ((flags & LUMO_OPEN_RATE_OVERRIDE) && rec.rate_override != 0xFFFFFFFFu) {
    rate = rec.rate_override;
    rate_div = rec.rate_override_div;
  }

  // 6. One block for the handle and its companion arrays.
  const uint32_t ring_len = std::min(rounded_frame_rate(hdr.frame_rate, hdr.frame_rate_div), kMaxStatRing);
  const uint32_t requests = (flags & LUMO_OPEN_TRACK_LIST) ? rec.track_request_count : 1;
  const int32_t* request_ids = (flags & LUMO_OPEN_TRACK_LIST) ? rec.track_requests : &kDefaultTrack;
  const uint32_t played_capacity = std::max<uint32_t>(1, std::min(requests, hdr.audio_track_count));
  gen2::SliceTable slices{};
  if (gen == Generation::kSecond) {
    if (ops.compute_slice_table) ops.compute_slice_table(version, hdr.video_flags, hdr.width, hdr.height, &slices);
  } else {
    slices.slice_count = 2;  // a luma range and a chroma-and-alpha range
  }
  slices.slice_count = std::clamp<uint32_t>(slices.slice_count, 1, gen2::kMaxSlices);
  const uint64_t seam_bytes =
      gen == Generation::kSecond ? static_cast<uint64_t>(slices.slice_count - 1) * slices.seam_record_size : 0;
  const uint32_t ext_size = extension_block_size(hdr);
  const uint64_t tables_bytes = tables_size(hdr);
  const bool want_gen1_state = gen == Generation::kFirst && !(wf & LUMO_OPEN_OWN_PLANES) &&
                               ops.gen1_state_size && ops.gen1_state_init && ops.gen1_decode_frame;
  const size_t gen1_bytes = want_gen1_state ? ops.gen1_state_size(hdr.width) : 0;

  Pool pool;
  uint32_t* rings[kStatRings] = {};
  int32_t* played_list = nullptr;
  SoundTrack* track_records = nullptr;
  uint8_t* seams = nullptr;
  uint8_t* extension = nullptr;
  uint8_t* tables_buffer = nullptr;
  void* gen1_memory = nullptr;
  for (auto& r : rings) pool_add(pool, static_cast<size_t>(ring_len) * 4, &r);
  pool_add(pool, static_cast<size_t>(played_capacity) * 4, &played_list);
  pool_add(pool, static_cast<size_t>(played_capacity) * sizeof(SoundTrack), &track_records);
  if (seam_bytes) pool_add(pool, static_cast<size_t>(seam_bytes), &seams);
  if (ext_size) pool_add(pool, ext_size, &extension);
  if (!in_memory) pool_add(pool, static_cast<size_t>(tables_bytes) + 96, &tables_buffer);
  if (gen1_bytes) pool_add(pool, gen1_bytes, &gen1_memory);
  const uint64_t pieces = pool.total;
  st.block = pool_commit(pool, kHandleExtra, __FILE__, __LINE__);
  if (!st.block) return st.fail("Out of memory.");
  std::memset(st.block, 0, static_cast<size_t>(pieces + kHandleExtra));
  auto* base = static_cast<uint8_t*>(st.block);
  uint8_t* at = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(base) + 256) & ~uintptr_t{255});
  const uint32_t distance = static_cast<uint32_t>(at - base);
  std::memcpy(at - 4, &distance, 4);
  HandleState* h = new (at) HandleState();
  st.h = h;

  // 7. Copy the prepared fields in.
  h->width = width;
  h->height = height;
  h->frame_count = hdr.frame_count;
  h->frame_num = kNoFrame;
  h->frame_rate = rate;
  h->frame_rate_div = rate_div;
  h->flags = wf;
  h->type_flags = hdr.video_flags;
  h->size = hdr.size;
  h->audio_track_count = hdr.audio_track_count;
  h->played_tracks = played_list;
  h->header = hdr;
  h->generation = gen;
  h->version = version;
  h->file_width = hdr.width;
  h->file_height = hdr.height;
  h->file_length = static_cast<uint64_t>(hdr.size) + 8;
  h->file_frame_rate = hdr.frame_rate;
  h->file_frame_rate_div = hdr.frame_rate_div;
  h->start_offset = (flags & LUMO_OPEN_START_OFFSET) ? rec.start_offset : 0;
  h->rounded_rate = ring_len;
  for (uint32_t i = 0; i < kStatRings; ++i) h->stat_rings[i] = rings[i];
  h->tracks = track_records;
  for (uint32_t j = 0; j < played_capacity; ++j) reset_track_record(&h->tracks[j]);
  h->extension = extension;
  h->extension_size = ext_size;
  h->bytes_allocated = pieces + 1840;
  h->io = st.io;
  h->io.owner = h;
  h->reader_open = st.reader_open;

  // 8. Extension block, tables and index.
  const uint8_t* tables_at = nullptr;
  if (!in_memory) {
    uint8_t* aligned = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(tables_buffer) + 127) &
                                                  ~uintptr_t{127});
    bool ok = h->io.read_header != nullptr;
    if (ok && ext_size) ok = h->io.read_header(&h->io, LUMO_IO_CONTINUE, extension, ext_size) == ext_size;
    const uint32_t tb = static_cast<uint32_t>(tables_bytes);
    if (ok) ok = h->io.read_header(&h->io, LUMO_IO_CONTINUE, aligned, tb) == tb;
    if (!ok || h->io.short_read) return st.fail("Error reading Lumo header.");
    tables_at = aligned;
  } else {
    // The image is the whole file: the tables must lie inside it.
    if (kHeaderSize + static_cast<uint64_t>(ext_size) + tables_bytes > h->file_length) {
      return st.fail("Error reading Lumo header.");
    }
    if (ext_size) std::memcpy(extension, image + kHeaderSize, ext_size);
    tables_at = image + kHeaderSize + ext_size;
  }
  h->tables = make_tables(hdr, tables_at);

  // 9. Slice table.
  h->slice_table = slices;
  h->seam_records = seams;

  // 10. Index scan.
  if (!scan_index(h->tables, hdr.frame_count, hdr.frame_rate, hdr.frame_rate_div, &h->scan)) {
    return st.fail("This file has bad frame size data.");
  }
  h->first_frame_offset = h->tables.frame_offset(0);

  // 11. Decoded planes.
  if (!(wf & LUMO_OPEN_OWN_PLANES)) {
    lumo_get_frame_buffers_info(h, &h->frame_buffers);
    st.planes = frame_buffers_allocate(&h->frame_buffers);
    if (!st.planes) return st.fail("Out of memory.");
    h->planes_block = st.planes;
    h->fb = &h->frame_buffers;
    h->bytes_allocated += frame_buffers_bytes(h->frame_buffers);
    if (gen1_memory) h->gen1_state = ops.gen1_state_init(gen1_memory, hdr.width);
  }
  if (gen == Generation::kFirst) {
    h->map_row_length = (((hdr.width + 15) / 16) + 15) & ~15u;
    h->map_size = h->map_row_length * ((hdr.height + 15) / 16);
  }

  // 12. Read-ahead size and simulated speed.
  uint32_t io_size = static_cast<uint32_t>(std::min<uint64_t>(h->scan.peak_rate, 0xFFFFFFFFu));
  if ((flags & LUMO_OPEN_IO_SIZE) && rec.io_buffer_size != 0xFFFFFFFFu && rec.io_buffer_size != 0) {
    io_size = rec.io_buffer_size;
  }
  h->io_buffer_size = io_size;
  if ((flags & LUMO_OPEN_SIMULATE_SPEED) && rec.sim_read_speed != 0xFFFFFFFFu) h->sim_read_speed = rec.sim_read_speed;

  // 13. Where the frames come from.
  const uint32_t reader_file_size = static_cast<uint32_t>(std::min<uint64_t>(h->file_length, 0xFFFFFFFFu));
  const uint64_t first = std::min<uint64_t>(h->first_frame_offset, h->file_length);
  if (in_memory) {
    h->flags |= LUMO_OPEN_NO_IO_THREAD;
    h->preload = image + first;
  } else {
    uint64_t want = h->io.buffer_size ? h->io.buffer_size(&h->io, io_size) : io_size;
    if (want + kPreloadMargin >= hdr.size) {
      const uint64_t bytes = h->file_length - first;
      if (bytes + kPreloadSlack >= SIZE_MAX) return st.fail("Out of memory.");
      st.preload = LUMO_ALLOC(static_cast<size_t>(bytes + kPreloadSlack));
      if (!st.preload) return st.fail("Out of memory.");
      std::memset(static_cast<uint8_t*>(st.preload) + bytes, 0, kPreloadSlack);
      h->bytes_allocated += bytes + kPreloadSlack;
      if (h->io.set_buffer) h->io.set_buffer(&h->io, nullptr, 0, reader_file_size);
      uint32_t got = 0;
      if (bytes && h->io.read_frame) {
        got = h->io.read_frame(&h->io, 0, static_cast<uint32_t>(first), st.preload, static_cast<uint32_t>(bytes));
      }
      // Whatever did not arrive must not be taken for frame data.
      if (got < bytes) h->io.short_read = 1;
      st.close_reader();
      h->reader_open = false;
      h->preload = static_cast<const uint8_t*>(st.preload);
      h->preload_block = st.preload;
      h->flags |= LUMO_OPEN_NO_IO_THREAD | LUMO_OPEN_PRELOAD;
    } else {
      if (want >= hdr.size / 10 * 9) want = static_cast<uint64_t>(hdr.size) + 16;
      const uint32_t frame_buffer = static_cast<uint32_t>(
          std::min<uint64_t>((static_cast<uint64_t>(hdr.largest_frame_size) + kFrameBufferSlack) & ~uint64_t{31},
                             0xFFFFFFE0u));
      const uint32_t ring = round_up_u32(want, 32);
      Pool io_pool;
      uint8_t* ring_at = nullptr;
      pool_add(io_pool, frame_buffer, &h->read_buffer);
      pool_add(io_pool, ring, &ring_at);
      const uint64_t io_total = io_pool.total;
      st.io_block = pool_commit(io_pool, 0, __FILE__, __LINE__);
      if (!st.io_block) {
        h->read_buffer = nullptr;
        return st.fail("Out of memory.");
      }
      h->io_block = st.io_block;
      h->read_buffer_size = frame_buffer;
      h->bytes_allocated += io_total;
      if (h->io.set_buffer) h->io.set_buffer(&h->io, ring_at, ring, reader_file_size);
    }
  }
  // From here on nothing fails: the handle owns what was allocated.
  st.planes = st.io_block = st.preload = nullptr;

  // 14. Position and timing defaults.
  h->frame_num = kNoFrame;
  h->two_frame_ms = rate ? static_cast<uint32_t>(static_cast<uint64_t>(rate_div) * 2000 / rate) : 2000;
  h->video_on.store(1);
  h->open_ms = lumo_milliseconds() - open_start;
  h->tracks[0].speed.store(65536);

  // 15, 16. Sound.
  reset_pending_tracks();
  open_sound(h, rec, flags, requests, request_ids, played_capacity);
  start_sound_service(h);

  // 17, 18. IO thread, or reads on the caller's thread. Every handle read
  // from disk has its IO lock, also when its reads happen on the caller's
  // thread: a frame decoded on an asynchronous worker is read there while
  // the caller's thread reads ahead (lumo_frame_due).
  const CoreServices& svc = core_services();
  if (!h->preload) {
    const bool lock_ok = named_lock_create(&h->io_lock, "Lumo instance io mutex", kLockPreferSection);
    const bool wants_thread = !(h->flags & LUMO_OPEN_NO_IO_THREAD);
    if (wants_thread && lock_ok && svc.io_thread_start && svc.io_thread_start()) {
      h->io_thread_serves = true;
      lumo_list_add(h);
    } else {
      h->flags |= LUMO_OPEN_NO_IO_THREAD;
    }
  }
  install_io_lock_services(h);

  // 19. The lock frame reads on the decoding thread take. Without it (it
  // cannot be created) those reads simply run unlocked.
  named_lock_create(&h->priority_io_lock, "Lumo instance priority io mutex", kLockPreferSection);

  // 20. Initial fill of the read-ahead ring when reading on this thread.
  const bool no_fill = !(h->flags & LUMO_OPEN_NO_IO_THREAD) || (flags & LUMO_OPEN_NO_INITIAL_FILL);
  if (!h->preload && !no_fill) {
    HandleState* previous = io_current_lend(h);
    while (lumo_background_step(h) > 0) {
    }
    io_current_return(h, previous);
    if (svc.io_thread_wake) svc.io_thread_wake();
  }

  // 21. Frame 1.
  h->window_valid = false;
  lumo_select_frame(h, 1);

  // 22, 23.
  if (h->sound_thread_serves && svc.sound_thread_wake) svc.sound_thread_wake();
  static std::atomic<uint32_t> instance_counter{0};
  h->instance_number = instance_counter.fetch_add(1) + 1;
  return h;
}

}  // namespace lumo

namespace {

// Once per process, before the first handle needs them.
void wire_services() {
  static const bool wired = (lumo::install_builtin_services(), true);
  (void)wired;
}

}  // namespace

extern "C" HLUMO lumo_open_with_record(const char* name, uint32_t flags, const LumoOpenRecord* record) {
  wire_services();
  return lumo::open_with_record(name, flags, record);
}

extern "C" HLUMO lumo_open(const char* name, uint32_t flags) {
  wire_services();
  lumo::PendingOpen pending;
  lumo::take_pending_settings(&pending);
  return lumo::open_with_record(name, flags, &pending.record);
}

extern "C" int lumo_get_frame_buffers_info(HLUMO handle, FrameBuffers* out) {
  if (!handle || !out) return 0;
  const lumo::HandleState* h = lumo::state_of(handle);
  lumo::frame_buffers_describe(out, lumo::is_second_generation(h), h->file_width, h->file_height, h->frame_count,
                               (h->flags & LUMO_OPEN_ALPHA) != 0);
  return 1;
}
