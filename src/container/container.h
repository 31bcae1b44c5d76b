// The on-disk layout of a Lumo file: header, extension block, track tables and
// frame index, with the checks an open runs on them. Pure functions over bytes;
// the reading itself belongs to the caller.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lumo {

inline uint32_t load_le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void store_le32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

constexpr uint32_t kHeaderSize = 44;
constexpr uint32_t kMaxIndexCount = 1000000;
constexpr uint32_t kMaxAudioTracks = 256;
constexpr uint32_t kMaxDimension = 32768;  // exclusive

constexpr uint32_t make_magic(char a, char b, char c, char d) {
  return static_cast<uint32_t>(static_cast<uint8_t>(a)) |
         (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8) |
         (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24);
}

// Video flag bits the playback core reads.
constexpr uint32_t kVideoSliceCodeMask = 0x3;
constexpr uint32_t kVideoFullRange = 1u << 4;
constexpr uint32_t kVideoGreyScale = 1u << 17;
constexpr uint32_t kVideoAlpha = 1u << 20;
constexpr uint32_t kVideoExtensionShift = 24;
constexpr uint32_t kVideoScalingShift = 28;
constexpr uint32_t kVideoScalingMask = 0x70000000u;

// Track format bits.
constexpr uint32_t kTrackRateMask = 0xFFFF;
constexpr uint32_t kTrackVariant = 1u << 28;
constexpr uint32_t kTrackStereo = 1u << 29;
constexpr uint32_t kTrack16Bit = 1u << 30;
constexpr uint32_t kTrackCommon = 1u << 31;
constexpr uint32_t kMaxTrackRate = 256000;

enum class Generation : uint8_t { kNone = 0, kFirst = 1, kSecond = 2 };

struct Header {
  uint32_t magic;
  uint32_t size;
  uint32_t frame_count;
  uint32_t largest_frame_size;
  uint32_t index_count;
  uint32_t width;
  uint32_t height;
  uint32_t frame_rate;
  uint32_t frame_rate_div;
  uint32_t video_flags;
  uint32_t audio_track_count;
};

// Generation of a magic word, kNone when it is not one of the eight accepted.
Generation magic_generation(uint32_t magic);
// The version letter ('f'..'i') of an accepted magic.
inline char magic_version(uint32_t magic) { return static_cast<char>(magic >> 24); }

void parse_header(const uint8_t bytes[kHeaderSize], Header* out);

// Header validation steps 1 to 3, in order. `read_ok` is false when the
// reader could not deliver the 44 bytes. Returns null when the header is
// acceptable, else the error text.
const char* validate_header(const Header& h, bool read_ok);

// Length of the LM2i extension block (0 for every other magic).
uint32_t extension_block_size(const Header& h);
// Bytes of the block after the header (and extension): three track tables and
// the index of index_count + 1 entries.
uint64_t tables_size(const Header& h);

// Views of the three track tables and the index inside a tables block.
struct Tables {
  const uint8_t* max_decoded;
  const uint8_t* format;
  const uint8_t* id;
  const uint8_t* index;
  uint32_t track_count;
  uint32_t index_count;

  uint32_t track_max_decoded(uint32_t t) const { return load_le32(max_decoded + 4 * t); }
  uint32_t track_format(uint32_t t) const { return load_le32(format + 4 * t); }
  int32_t track_id(uint32_t t) const { return static_cast<int32_t>(load_le32(id + 4 * t)); }
  uint32_t entry(uint32_t k) const { return load_le32(index + 4 * k); }
  // 0-based frame k: offset, size and key bit.
  uint32_t frame_offset(uint32_t k) const { return entry(k) & ~1u; }
  uint32_t frame_size(uint32_t k) const { return (entry(k + 1) & ~1u) - (entry(k) & ~1u); }
  bool is_key_frame(uint32_t k) const { return (entry(k) & 1u) != 0; }
};
Tables make_tables(const Header& h, const uint8_t* block);

// Whether a track can be played at all (codec bits and rate).
bool track_playable(uint32_t format);
inline uint32_t track_channels(uint32_t format) { return (format & kTrackStereo) ? 2 : 1; }
inline uint32_t track_bits(uint32_t format) { return (format & kTrack16Bit) ? 16 : 8; }
// Bytes of a track's sound ring, from its largest decoded packet.
uint64_t sound_buffer_bytes(uint32_t max_decoded);
// Whether an open gives the track a ring: its format allows playing and the
// ring would hold at most two seconds of its sound.
bool track_may_play(uint32_t format, uint32_t max_decoded);

// Frames per second rounded, at least 1.
uint32_t rounded_frame_rate(uint32_t frame_rate, uint32_t frame_rate_div);

struct IndexScan {
  uint64_t peak_rate;   // bytes of the busiest second of playback
  uint32_t peak_frame;  // 0-based frame where that second begins
  bool all_key_frames;
};

// The index scan. Fails (false) when the index is not strictly increasing.
bool scan_index(const Tables& t, uint32_t frame_count, uint32_t frame_rate, uint32_t frame_rate_div,
                IndexScan* out);

}  // namespace lumo
