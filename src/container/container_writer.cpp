/*
 * Serialises frames into a complete container, laying out the header, the extension, three track
 * tables, the index and the frame records in that order. Every frame record is built first, so its
 * size can set the index offsets and the largest-frame word. The size word is filled in last, once
 * the whole length is known.
 */
#include "container/container_writer.h"

#include <algorithm>

namespace lumo {

// Each track gets a little-endian length word and its packet. Tracks beyond frame.packets get
// length 0. For example, two tracks with one 3-byte packet and 5 video bytes give 4+3+4+0+5 = 16
// bytes.
std::vector<uint8_t> frame_record_bytes(const FrameRecord& frame, size_t track_count) {
  std::vector<uint8_t> out;
  for (size_t t = 0; t < track_count; ++t) {
    const std::vector<uint8_t> empty;
    const auto& p = t < frame.packets.size() ? frame.packets[t] : empty;
    uint8_t len[4];
    store_le32(len, static_cast<uint32_t>(p.size()));
    out.insert(out.end(), len, len + 4);
    out.insert(out.end(), p.begin(), p.end());
  }
  out.insert(out.end(), frame.video.begin(), frame.video.end());
  return out;
}

std::vector<uint8_t> write_container(const ContainerLayout& layout,
                                     const std::vector<FrameRecord>& frames) {
  const uint32_t frame_count = static_cast<uint32_t>(frames.size());
  // The index may have spare slots beyond the frames, never fewer slots than frames.
  const uint32_t index_count = std::max(layout.index_count, frame_count);
  const uint32_t tracks = static_cast<uint32_t>(layout.tracks.size());
  uint32_t video_flags = layout.video_flags;
  const bool has_extension = layout.magic == make_magic('L', 'M', '2', 'i');
  if (has_extension) {
    const uint32_t n =
        layout.extension.size() >= 4 ? static_cast<uint32_t>((layout.extension.size() - 4) / 4) : 0;
    // The word count beyond the first goes in the top byte, matching what extension_block_size
    // reads back.
    video_flags = (video_flags & 0x00FFFFFFu) | (n << kVideoExtensionShift);
  }
  // Recomputed from the flags, so the bytes written always agree with what a reader will expect.
  const uint32_t ext_size = has_extension ? 4 * (video_flags >> kVideoExtensionShift) + 4 : 0;

  std::vector<std::vector<uint8_t>> records;
  records.reserve(frames.size());
  uint32_t largest = 0;
  for (const auto& f : frames) {
    records.push_back(frame_record_bytes(f, tracks));
    // Bit 0 of an index entry is the key-frame mark, so every frame must
    // start at an even offset: pad odd records with a zero byte, which
    // every decoder ignores after its data.
    if (records.back().size() & 1) records.back().push_back(0);
    largest = std::max(largest, static_cast<uint32_t>(records.back().size()));
  }

  // For example, with no tracks, no extension and one frame, this is 44 + 0 + 0 + 8 = 52.
  const uint32_t first_frame = kHeaderSize + ext_size + 12 * tracks + 4 * (index_count + 1);
  std::vector<uint8_t> out(first_frame, 0);
  uint8_t* h = out.data();
  store_le32(h + 0, layout.magic);
  store_le32(h + 8, frame_count);
  store_le32(h + 12, largest);
  store_le32(h + 16, index_count);
  store_le32(h + 20, layout.width);
  store_le32(h + 24, layout.height);
  store_le32(h + 28, layout.frame_rate);
  store_le32(h + 32, layout.frame_rate_div);
  store_le32(h + 36, video_flags);
  store_le32(h + 40, tracks);
  // An extension shorter than ext_size leaves its remaining bytes zero.
  for (uint32_t i = 0; i < ext_size && i < layout.extension.size(); ++i) {
    out[kHeaderSize + i] = layout.extension[i];
  }
  uint8_t* tables = out.data() + kHeaderSize + ext_size;
  for (uint32_t t = 0; t < tracks; ++t) {
    store_le32(tables + 4 * t, layout.tracks[t].max_decoded);
    store_le32(tables + 4 * (tracks + t), layout.tracks[t].format);
    store_le32(tables + 4 * (2 * tracks + t), static_cast<uint32_t>(layout.tracks[t].id));
  }
  uint8_t* index = tables + 12 * tracks;
  uint32_t offset = first_frame;
  for (uint32_t k = 0; k < frame_count; ++k) {
    // Offsets are even after the padding above, so OR-ing in the key bit loses nothing.
    store_le32(index + 4 * k, offset | (frames[k].key_frame ? 1u : 0u));
    offset += static_cast<uint32_t>(records[k].size());
  }
  store_le32(index + 4 * frame_count, offset);
  // Spare index slots repeat the end offset.
  for (uint32_t k = frame_count + 1; k <= index_count; ++k) store_le32(index + 4 * k, offset);
  for (const auto& r : records) out.insert(out.end(), r.begin(), r.end());
  // The size word counts every byte after the first eight. For example, 52 header bytes plus a
  // 10-byte frame give 62 bytes, stored as 54.
  store_le32(out.data() + 4, static_cast<uint32_t>(out.size() - 8));
  return out;
}

}  // namespace lumo
