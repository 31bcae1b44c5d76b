/*
 * Decodes and checks the fixed parts of a Lumo container: the magic word, the 44-byte header, the
 * LM2i extension length, where the track tables and index sit, whether a track can play, and a
 * scan of the frame index. The functions work only on values and byte pointers the caller
 * supplies. A caller validates the header before trusting its counts, then sizes the tables block
 * with extension_block_size and tables_size, wraps it with make_tables, and only then runs
 * scan_index.
 */
#include "container/container.h"

namespace lumo {

// The top byte is the version letter and the low three bytes are the stem. For example, LM2h has
// stem LM2 and letter 'h', giving kSecond; LM2e fails the letter range.
Generation magic_generation(uint32_t magic) {
  const char v = magic_version(magic);
  if (v < 'f' || v > 'i') return Generation::kNone;
  const uint32_t stem = magic & 0x00FFFFFFu;
  if (stem == (make_magic('L', 'U', 'M', 'f') & 0x00FFFFFFu)) return Generation::kFirst;
  if (stem == (make_magic('L', 'M', '2', 'f') & 0x00FFFFFFu)) return Generation::kSecond;
  return Generation::kNone;
}

void parse_header(const uint8_t bytes[kHeaderSize], Header* out) {
  uint32_t* fields[] = {
      &out->magic,          &out->size,        &out->frame_count,      &out->largest_frame_size,
      &out->index_count,    &out->width,       &out->height,           &out->frame_rate,
      &out->frame_rate_div, &out->video_flags, &out->audio_track_count};
  // Reads eleven little-endian words at offsets 0 to 40 into the fields in declaration order.
  for (uint32_t i = 0; i < 11; ++i) *fields[i] = load_le32(bytes + 4 * i);
}

const char* validate_header(const Header& h, bool read_ok) {
  if (!read_ok || magic_generation(h.magic) == Generation::kNone) return "Not a Lumo file.";
  if (h.frame_count == 0) return "The file doesn't contain any compressed frames yet.";
  // This is computed in 64 bits because the counts are not yet capped when the product is formed.
  const uint64_t tables_bytes =
      (static_cast<uint64_t>(h.audio_track_count) + 1) * h.index_count * 4;
  // frame_count <= index_count ensures the index holds entry frame_count, which scan_index and
  // frame_size read.
  const bool ok = h.frame_count <= h.index_count && h.index_count <= kMaxIndexCount &&
                  h.largest_frame_size <= h.size && h.audio_track_count <= kMaxAudioTracks &&
                  tables_bytes <= h.size && h.width < kMaxDimension && h.height < kMaxDimension &&
                  h.frame_rate != 0 && h.frame_rate_div != 0;
  if (!ok) return "The file has a corrupt header.";
  return nullptr;
}

uint32_t extension_block_size(const Header& h) {
  if (h.magic != make_magic('L', 'M', '2', 'i')) return 0;
  // The top byte of the flags counts words beyond the first. For example, 2 gives 12 bytes.
  return 4 * (h.video_flags >> kVideoExtensionShift) + 4;
}

uint64_t tables_size(const Header& h) {
  // Three tables of 4 bytes per track, plus index_count + 1 index words.
  return 4ull * h.index_count + 12ull * h.audio_track_count + 4;
}

Tables make_tables(const Header& h, const uint8_t* block) {
  Tables t{};
  const uint32_t n = h.audio_track_count;
  t.max_decoded = block;
  t.format = block + 4 * n;
  t.id = block + 8 * n;
  t.index = block + 12 * n;
  t.track_count = n;
  t.index_count = h.index_count;
  return t;
}

bool track_playable(uint32_t format) {
  if (!(format & (kTrackCommon | kTrackVariant))) return false;
  return (format & kTrackRateMask) <= kMaxTrackRate;
}

uint64_t sound_buffer_bytes(uint32_t max_decoded) {
  // A quarter extra, rounded up to a multiple of 256. For example, 1000 gives 1250, then 1280.
  return (static_cast<uint64_t>(max_decoded) * 5 / 4 + 255) & ~uint64_t{255};
}

bool track_may_play(uint32_t format, uint32_t max_decoded) {
  if (!track_playable(format)) return false;
  // Two seconds of sound in bytes: channels × bytes per sample × rate × 2. For example, stereo
  // 16-bit at 44100 gives 352800.
  const uint64_t two_seconds = static_cast<uint64_t>(track_channels(format)) * track_bits(format) *
                               (format & kTrackRateMask) / 4;
  return sound_buffer_bytes(max_decoded) <= two_seconds;
}

uint32_t rounded_frame_rate(uint32_t frame_rate, uint32_t frame_rate_div) {
  if (frame_rate_div == 0) return 1;
  // Rounds to the nearest whole rate. For example, 30000/1001 gives (30000 + 500) / 1001 = 30.
  const uint64_t r = (static_cast<uint64_t>(frame_rate) + frame_rate_div / 2) / frame_rate_div;
  return r == 0 ? 1 : static_cast<uint32_t>(r > 0xFFFFFFFFu ? 0xFFFFFFFFu : r);
}

bool scan_index(const Tables& t, uint32_t frame_count, uint32_t frame_rate, uint32_t frame_rate_div,
                IndexScan* out) {
  const uint32_t f = frame_count;
  const uint32_t r = rounded_frame_rate(frame_rate, frame_rate_div);
  uint64_t peak = 0;
  uint32_t peak_frame = 0;
  uint32_t j = 0;
  // Slides a window of r frames, one second of playback, and keeps the largest byte span. The same
  // pass also checks that each entry it passes is larger than the one before.
  if (f > r) {
    for (; j < f - r; ++j) {
      if (t.entry(j + 1) <= t.entry(j)) return false;
      const uint32_t second = t.entry(j + r) - t.entry(j);
      if (second > peak) {
        peak = second;
        peak_frame = j;
      }
    }
  }
  // With too few frames, or no window larger than zero, the average rate stands in. For example,
  // 10 frames spanning 5000 bytes at r = 25 give 12500.
  if (f <= r || peak == 0) {
    const uint64_t all = static_cast<uint64_t>(t.entry(f) - t.entry(0));
    peak = all * r / f;
    peak_frame = 0;
  }
  // Finishes the increase check for the entries the window loop did not reach; when f <= r this
  // starts at 0.
  for (; j < f; ++j) {
    if (t.entry(j + 1) <= t.entry(j)) return false;
  }
  bool all_key = true;
  // Stops at the first frame whose entry lacks the key bit.
  for (uint32_t k = 0; k < f && all_key; ++k) all_key = (t.entry(k) & 1u) != 0;
  out->peak_rate = peak;
  out->peak_frame = peak_frame;
  out->all_key_frames = all_key;
  return true;
}

}  // namespace lumo
