// Whole files through the playback handle: open, the first frames decoded
// (video of either generation and the sound of every played track), each
// copied to a buffer with its changed rectangles, statistics, close.
//
// Input: four option bytes, then the file.
//   byte 0: bits 0-1 source: 0 memory image, 1 the built-in reader with the
//           default read-ahead size (files of a few blocks preload), 2 the
//           reader with the smallest read-ahead ring, 3 as 2 without the
//           open's initial fill; bit 2 alpha; bit 3 grey-scale;
//           bits 4-6 first-generation scaling mode; bit 7 the reader's file
//           ends where the input ends (else it is padded with zeros up to
//           the header's length)
//   byte 1: bits 0-2 and 3-5 requested track ids; bit 6 request both;
//           bit 7 frame-rate override (as fast as possible)
//   byte 2: bits 0-3 surface type; bit 4 COPY_ALL; bit 5 show alpha;
//           bit 6 bottom-up destination; bit 7 swap chroma
//   byte 3: bits 0-1 frames to decode - 1; bits 2-4 seek target (0: none)
// Reads go through the caller's thread only: nothing here starts the IO or
// the mixing thread, so every run is deterministic.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "container/container.h"
#include "core/sound_system.h"
#include "io/disk.h"
#include "lumo/lumo.h"

namespace {

// Declared pictures above this many pixels are not opened: an open of such a
// header is legitimate, but decoding its frames costs more time than a run
// may take. Their header and index paths are the same as for small pictures.
constexpr uint64_t kMaxPictureArea = 256 * 256;
// Files (and memory images) longer than this are not opened, for the same
// reason. Large enough for the reader to use its read-ahead ring.
constexpr uint64_t kMaxFileLength = 1u << 20;
constexpr size_t kOptionBytes = 4;

// ---- A sound output that takes everything and plays nothing.

uint8_t g_sink[4096];

int sink_ready(lumo::SoundTrack*) { return 1; }
int sink_lock(lumo::SoundTrack*, void** region, uint32_t* bytes) {
  *region = g_sink;
  *bytes = sizeof g_sink;
  return 1;
}
int sink_unlock(lumo::SoundTrack*, uint32_t) { return 1; }

int open_sink(lumo::SoundTrack* t, uint32_t rate, uint32_t bits, uint32_t channels, uint32_t,
              HLUMO) {
  std::memset(static_cast<void*>(t), 0, sizeof *t);
  t->rate = rate;
  t->bits = bits;
  t->channels = channels;
  t->speed.store(65536);
  t->kind = lumo::kTrackNotServed;  // mixed on the decoding thread, not by the mixing thread
  t->driver.ready = sink_ready;
  t->driver.lock = sink_lock;
  t->driver.unlock = sink_unlock;
  return 1;
}

lumo::SoundTrackOpen sink_system(void*) { return open_sink; }

// ---- A disk holding one file in memory.

struct MemoryFile {
  const uint8_t* bytes = nullptr;
  size_t stored = 0;    // bytes of input
  uint64_t length = 0;  // the file's length; zeros after `stored`
};
MemoryFile g_file;
constexpr intptr_t kFileHandle = 7;

intptr_t disk_open(const char*) { return kFileHandle; }
void disk_close(intptr_t) {}
int64_t disk_tell(intptr_t) { return 0; }
uint32_t disk_read_at(intptr_t, int64_t position, void* buffer, uint32_t bytes) {
  if (position < 0 || static_cast<uint64_t>(position) >= g_file.length) return 0;
  const uint64_t pos = static_cast<uint64_t>(position);
  const uint64_t n = std::min<uint64_t>(bytes, g_file.length - pos);
  const uint64_t copied = pos < g_file.stored ? std::min<uint64_t>(n, g_file.stored - pos) : 0;
  if (copied) std::memcpy(buffer, g_file.bytes + pos, copied);
  std::memset(static_cast<uint8_t*>(buffer) + copied, 0, n - copied);
  return static_cast<uint32_t>(n);
}
constexpr lumo::DiskOps kMemoryDisk{disk_open, disk_close, disk_tell, disk_read_at};

uint32_t bytes_per_pixel(uint32_t surface) {
  switch (surface) {
    case SURFACE_RGB332:
    case SURFACE_YV12:
      return 1;
    case SURFACE_BGR24:
    case SURFACE_RGB24:
      return 3;
    case SURFACE_XRGB32:
    case SURFACE_XBGR32:
    case SURFACE_ARGB32:
    case SURFACE_ABGR32:
      return 4;
    default:
      return 2;
  }
}

// The destination of every copy: exactly the bytes the surface needs for the
// shown picture, so that a write past them is caught.
struct Destination {
  std::vector<uint8_t> bytes;
  uint8_t* first_row = nullptr;
  int32_t pitch = 0;
  uint32_t rows = 0;
};

Destination make_destination(HLUMO h, uint32_t surface, bool bottom_up) {
  Destination d;
  const uint64_t pitch = static_cast<uint64_t>(h->width) * bytes_per_pixel(surface);
  uint64_t size = pitch * h->height;
  if (surface == SURFACE_YV12) {
    bottom_up = false;  // planar layouts are top-down only
    size +=
        2 * static_cast<uint64_t>(LUMO_YV12_CHROMA_PITCH(pitch)) * LUMO_YV12_CHROMA_ROWS(h->height);
  }
  d.bytes.assign(static_cast<size_t>(size), 0);
  d.rows = h->height;
  d.pitch = static_cast<int32_t>(pitch);
  // A bottom-up buffer is passed by its lowest address; the copy starts at
  // its last row there.
  d.first_row = d.bytes.data();
  if (bottom_up) d.pitch = -d.pitch;
  return d;
}

void check_rects(HLUMO h, uint32_t copy_flags) {
  const uint32_t n = lumo_get_rects(h, copy_flags);
  if (n == 0) return;
  const LumoRect* r = lumo_rect_list(h);
  if (n > 8 || !r) __builtin_trap();
  for (uint32_t i = 0; i < n; ++i) {
    // Every rectangle lies inside the shown picture.
    if (r[i].x < 0 || r[i].y < 0 || r[i].width < 0 || r[i].height < 0 ||
        static_cast<uint64_t>(r[i].x) + static_cast<uint64_t>(r[i].width) > h->width ||
        static_cast<uint64_t>(r[i].y) + static_cast<uint64_t>(r[i].height) > h->height) {
      __builtin_trap();
    }
  }
}

void play(HLUMO h, const uint8_t* options) {
  const uint32_t surface = options[2] & 15u;
  CopyFlags copy = surface | COPY_NO_SKIP;
  if (options[2] & 0x10) copy |= COPY_ALL;
  if (options[2] & 0x20) copy |= COPY_SHOW_ALPHA;
  if (options[2] & 0x80) copy |= COPY_SWAP_CHROMA;
  if (h->flags & LUMO_OPEN_GREY) copy |= COPY_GRAYSCALE;
  copy |= h->flags & COPY_MODE;  // the scaling mode the open settled on
  Destination dest = make_destination(h, surface, (options[2] & 0x40) != 0);

  const uint32_t frames = 1 + (options[3] & 3u);
  const uint32_t seek_to = (options[3] >> 2) & 7u;
  for (uint32_t i = 0; i < frames && !h->read_error; ++i) {
    if (i == 1 && seek_to) {
      lumo_seek_frame(h, seek_to);
    }
    lumo_decode_frame(h);
    lumo_copy_to_buffer(h, dest.first_row, dest.pitch, dest.rows, h->width, h->height, copy);
    check_rects(h, copy);
    RealtimeStats rt;
    lumo_get_realtime(h, &rt);
    lumo_advance_frame(h);
  }
  PlaybackSummary summary;
  lumo_get_summary(h, &summary);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  lumo_set_sound_system(sink_system);
  lumo::file_reader_set_disk(&kMemoryDisk);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kOptionBytes + lumo::kHeaderSize) return 0;
  const uint8_t* options = data;
  const uint8_t* file = data + kOptionBytes;
  const size_t file_bytes = size - kOptionBytes;

  lumo::Header hdr;
  lumo::parse_header(file, &hdr);
  const uint64_t length = static_cast<uint64_t>(hdr.size) + 8;
  if (length > kMaxFileLength) return 0;
  if (static_cast<uint64_t>(hdr.width) * hdr.height > kMaxPictureArea) return 0;

  const uint32_t source = options[0] & 3u;
  uint32_t flags = LUMO_OPEN_TRACK_LIST;
  if (options[0] & 4) flags |= LUMO_OPEN_ALPHA;
  if (options[0] & 8) flags |= LUMO_OPEN_GREY;
  flags |= static_cast<uint32_t>((options[0] >> 4) & 7u) << 28;
  LumoOpenRecord record{};
  const int32_t tracks[2] = {options[1] & 7, (options[1] >> 3) & 7};
  record.track_request_count = (options[1] & 0x40) ? 2 : 1;
  record.track_requests = tracks;
  if (options[1] & 0x80) {
    flags |= LUMO_OPEN_RATE_OVERRIDE;
    record.rate_override = 0;
    record.rate_override_div = 0;
  }

  // The file, in a block of exactly its length (header at least), so that a
  // read past its end is caught; input beyond the length is not part of it.
  const size_t image_bytes = static_cast<size_t>(std::max<uint64_t>(length, lumo::kHeaderSize));
  uint8_t* image = static_cast<uint8_t*>(std::calloc(image_bytes, 1));
  if (!image) return 0;
  std::memcpy(image, file, std::min(image_bytes, file_bytes));

  HLUMO h;
  if (source == 0) {
    h = lumo_open_with_record(reinterpret_cast<const char*>(image), flags | LUMO_OPEN_MEMORY,
                              &record);
  } else {
    g_file.bytes = image;
    g_file.stored = std::min(image_bytes, file_bytes);
    g_file.length = (options[0] & 0x80) ? g_file.stored : length;
    flags |= LUMO_OPEN_NO_IO_THREAD;
    if (source >= 2) {
      flags |= LUMO_OPEN_IO_SIZE;
      record.io_buffer_size = 1;
    }
    if (source == 3) flags |= LUMO_OPEN_NO_INITIAL_FILL;
    h = lumo_open_with_record("memory.lm2", flags, &record);
  }
  if (std::getenv("LUMO_FUZZ_VERBOSE")) {
    std::fprintf(stderr, "open: %s\n", h ? "ok" : lumo_last_error());
  }
  if (h) {
    play(h, options);
    if (std::getenv("LUMO_FUZZ_VERBOSE")) {
      std::fprintf(stderr, "played %u of %u tracks, last frame %u, read error %u, flags %#x\n",
                   h->played_track_count, h->audio_track_count, h->last_frame_num, h->read_error,
                   h->flags);
    }
    lumo_close(h);
  } else if (lumo_last_error()[0] == '\0') {
    __builtin_trap();  // a failed open always leaves its reason
  }
  std::free(image);
  return 0;
}
