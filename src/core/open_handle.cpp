// The open's stages that build the handle: one block for the handle and its
// companion arrays, the tables and frame index, the slice table, the index
// scan and the decoded planes.
#include <algorithm>
#include <cstring>
#include <new>

#include "base/allocator.h"
#include "base/frame_buffers.h"
#include "core/decoder_ops.h"
#include "core/open_stages.h"

namespace lumo {
namespace {

constexpr size_t kHandleExtraMin = 1856;
// The handle sits on the first 256-byte boundary after the block start (at
// most 256 bytes in) with its block distance in the 4 bytes before it.
constexpr size_t kHandleExtra = std::max(kHandleExtraMin, sizeof(HandleState) + 256);
// Statistics rings hold about a second of frames; a file claiming an absurd
// rate must not make them unbounded.
constexpr uint32_t kMaxStatRing = 1000;

bool fail(const char* message) {
  lumo_set_error(message);
  return false;
}

void reset_track_record(SoundTrack* t) {
  std::memset(static_cast<void*>(t), 0, sizeof *t);
  t->speed.store(65536);
}

gen2::SliceTable slice_table_for(const OpenJob& job) {
  gen2::SliceTable slices{};
  if (job.gen == Generation::kSecond) {
    const DecoderOps& ops = builtin_decoder_ops();
    if (ops.compute_slice_table) {
      ops.compute_slice_table(job.version, job.hdr.video_flags, job.hdr.width, job.hdr.height,
                              &slices);
    }
  } else {
    slices.slice_count = 2;  // a luma range and a chroma-and-alpha range
  }
  slices.slice_count = std::clamp<uint32_t>(slices.slice_count, 1, gen2::kMaxSlices);
  return slices;
}

// The handle's pieces, their sizes from the header and the request.
struct HandlePieces {
  Pool pool;
  uint32_t* rings[kStatRings] = {};
  int32_t* played_list = nullptr;
  SoundTrack* track_records = nullptr;
  uint8_t* extension = nullptr;
};

void plan_handle_block(OpenJob& job, HandlePieces& p) {
  const Header& hdr = job.hdr;
  const DecoderOps& ops = builtin_decoder_ops();
  HandleLayout& l = job.layout;
  l.ring_len = std::min(rounded_frame_rate(hdr.frame_rate, hdr.frame_rate_div), kMaxStatRing);
  l.played_capacity = std::max<uint32_t>(1, std::min(job.requests, hdr.audio_track_count));
  l.slices = slice_table_for(job);
  const uint64_t seam_bytes =
      job.gen == Generation::kSecond
          ? static_cast<uint64_t>(l.slices.slice_count - 1) * l.slices.seam_record_size
          : 0;
  l.ext_size = extension_block_size(hdr);
  l.tables_bytes = tables_size(hdr);
  const bool want_gen1_state = job.gen == Generation::kFirst &&
                               !(job.working_flags & LUMO_OPEN_OWN_PLANES) && ops.gen1_state_size &&
                               ops.gen1_state_init && ops.gen1_decode_frame;
  const size_t gen1_bytes = want_gen1_state ? ops.gen1_state_size(hdr.width) : 0;

  for (auto& r : p.rings) pool_add(p.pool, static_cast<size_t>(l.ring_len) * 4, &r);
  pool_add(p.pool, static_cast<size_t>(l.played_capacity) * 4, &p.played_list);
  pool_add(p.pool, static_cast<size_t>(l.played_capacity) * sizeof(SoundTrack), &p.track_records);
  if (seam_bytes) pool_add(p.pool, static_cast<size_t>(seam_bytes), &l.seams);
  if (l.ext_size) pool_add(p.pool, l.ext_size, &p.extension);
  if (!job.in_memory) pool_add(p.pool, static_cast<size_t>(l.tables_bytes) + 96, &l.tables_buffer);
  if (gen1_bytes) pool_add(p.pool, gen1_bytes, &l.gen1_memory);
}

// The handle on the first 256-byte boundary strictly after the block start,
// the distance stored just before it.
HandleState* place_handle(void* block) {
  auto* base = static_cast<uint8_t*>(block);
  uint8_t* at =
      reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(base) + 256) & ~uintptr_t{255});
  const uint32_t distance = static_cast<uint32_t>(at - base);
  std::memcpy(at - 4, &distance, 4);
  return new (at) HandleState();
}

void copy_prepared_fields(const OpenJob& job, const HandlePieces& p, uint64_t pieces,
                          HandleState* h) {
  const Header& hdr = job.hdr;
  const HandleLayout& l = job.layout;
  h->width = job.width;
  h->height = job.height;
  h->frame_count = hdr.frame_count;
  h->frame_num = kNoFrame;
  h->frame_rate = job.rate;
  h->frame_rate_div = job.rate_div;
  h->flags = job.working_flags;
  h->type_flags = hdr.video_flags;
  h->size = hdr.size;
  h->audio_track_count = hdr.audio_track_count;
  h->played_tracks = p.played_list;
  h->file.header = hdr;
  h->file.generation = job.gen;
  h->file.version = job.version;
  h->file.file_width = hdr.width;
  h->file.file_height = hdr.height;
  h->file.file_length = static_cast<uint64_t>(hdr.size) + 8;
  h->file.file_frame_rate = hdr.frame_rate;
  h->file.file_frame_rate_div = hdr.frame_rate_div;
  h->file.start_offset = (job.flags & LUMO_OPEN_START_OFFSET) ? job.rec.start_offset : 0;
  h->file.rounded_rate = l.ring_len;
  for (uint32_t i = 0; i < kStatRings; ++i) h->stats.stat_rings[i] = p.rings[i];
  h->sound.tracks = p.track_records;
  for (uint32_t j = 0; j < l.played_capacity; ++j) reset_track_record(&h->sound.tracks[j]);
  h->file.extension = p.extension;
  h->file.extension_size = l.ext_size;
  h->stats.bytes_allocated = pieces + 1840;
}

}  // namespace

// One block for the handle and its companion arrays, the prepared fields
// copied in; the handle takes over the reader.
bool allocate_handle(OpenJob& job, OpenGuard& guard) {
  HandlePieces p;
  plan_handle_block(job, p);
  const uint64_t pieces = p.pool.total;
  void* block = pool_commit(p.pool, kHandleExtra, __FILE__, __LINE__);
  if (!block) return fail("Out of memory.");
  std::memset(block, 0, static_cast<size_t>(pieces + kHandleExtra));
  HandleState* h = place_handle(block);
  copy_prepared_fields(job, p, pieces, h);
  guard.adopt(h);
  return true;
}

// The extension block, then the tables and index, each continuing the
// previous read; from an image they are pointed at in place.
bool read_tables_and_index(const OpenJob& job, HandleState* h) {
  const HandleLayout& l = job.layout;
  const uint8_t* tables_at = nullptr;
  if (!job.in_memory) {
    uint8_t* aligned = reinterpret_cast<uint8_t*>(
        (reinterpret_cast<uintptr_t>(l.tables_buffer) + 127) & ~uintptr_t{127});
    bool ok = h->io.provider.read_header != nullptr;
    if (ok && l.ext_size)
      ok = h->io.provider.read_header(&h->io.provider, LUMO_IO_CONTINUE, h->file.extension,
                                      l.ext_size) == l.ext_size;
    const uint32_t tb = static_cast<uint32_t>(l.tables_bytes);
    if (ok) ok = h->io.provider.read_header(&h->io.provider, LUMO_IO_CONTINUE, aligned, tb) == tb;
    if (!ok || h->io.provider.short_read) return fail("Error reading Lumo header.");
    tables_at = aligned;
  } else {
    // The image is the whole file: the tables must lie inside it.
    if (kHeaderSize + static_cast<uint64_t>(l.ext_size) + l.tables_bytes > h->file.file_length) {
      return fail("Error reading Lumo header.");
    }
    if (l.ext_size) std::memcpy(h->file.extension, job.image + kHeaderSize, l.ext_size);
    tables_at = job.image + kHeaderSize + l.ext_size;
  }
  h->file.tables = make_tables(job.hdr, tables_at);
  return true;
}

void set_slice_table(const OpenJob& job, HandleState* h) {
  h->decode.slice_table = job.layout.slices;
  h->decode.slice_table.claims = &h->decode.slice_claims;
  h->decode.seam_records = job.layout.seams;
}

bool scan_frame_index(HandleState* h) {
  const Header& hdr = h->file.header;
  if (!scan_index(h->file.tables, hdr.frame_count, hdr.frame_rate, hdr.frame_rate_div,
                  &h->file.scan)) {
    return fail("This file has bad frame size data.");
  }
  h->file.first_frame_offset = h->file.tables.frame_offset(0);
  return true;
}

// The decoded planes in one block (unless the caller brings its own), the
// first-generation decoder state and change-map size.
bool allocate_planes(const OpenJob& job, HandleState* h) {
  if (!(job.working_flags & LUMO_OPEN_OWN_PLANES)) {
    lumo_get_frame_buffers_info(h, &h->decode.frame_buffers);
    h->owned.planes = frame_buffers_allocate(&h->decode.frame_buffers);
    if (!h->owned.planes) return fail("Out of memory.");
    h->decode.fb = &h->decode.frame_buffers;
    h->stats.bytes_allocated += frame_buffers_bytes(h->decode.frame_buffers);
    if (job.layout.gen1_memory) {
      h->decode.gen1_state =
          builtin_decoder_ops().gen1_state_init(job.layout.gen1_memory, job.hdr.width);
    }
  }
  if (job.gen == Generation::kFirst) {
    h->decode.map_row_length = (((job.hdr.width + 15) / 16) + 15) & ~15u;
    h->decode.map_size = h->decode.map_row_length * ((job.hdr.height + 15) / 16);
  }
  return true;
}

}  // namespace lumo
