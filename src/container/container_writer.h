// Writes the container around frame records: header, extension block, track
// tables and index. Used by the encoder and by tests that build files.
#pragma once

#include <cstdint>
#include <vector>

#include "container/container.h"

namespace lumo {

struct TrackEntry {
  uint32_t max_decoded = 0;
  uint32_t format = 0;
  int32_t id = 0;
};

struct FrameRecord {
  std::vector<std::vector<uint8_t>> packets;  // one per track, in track order (may be empty)
  std::vector<uint8_t> video;
  bool key_frame = false;
};

struct ContainerLayout {
  uint32_t magic = make_magic('L', 'M', '2', 'h');
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t frame_rate = 25;
  uint32_t frame_rate_div = 1;
  uint32_t video_flags = 0;        // bits 24-31 are set from `extension` for LM2i
  std::vector<uint8_t> extension;  // LM2i only; length 4n + 4
  std::vector<TrackEntry> tracks;
  uint32_t index_count = 0;  // 0: the frame count
};

// Returns the whole file. Frames start directly after the index.
std::vector<uint8_t> write_container(const ContainerLayout& layout,
                                     const std::vector<FrameRecord>& frames);

// The bytes of one frame record: packets with their length words, then video.
std::vector<uint8_t> frame_record_bytes(const FrameRecord& frame, size_t track_count);

}  // namespace lumo
