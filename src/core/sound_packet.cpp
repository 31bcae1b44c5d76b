#include "core/sound_packet.h"

#include <algorithm>
#include <cstring>

#include "container/container.h"

namespace lumo {

void decode_sound_packet(SoundTrack* track, const uint8_t* packet, const uint8_t* packet_end,
                         const DecoderOps& ops) {
  if (packet_end - packet < 4 || !track->decoder || !ops.audio_decode_block ||
      !ops.audio_block_bytes)
    return;
  uint32_t remaining = load_le32(packet) & ~15u;
  if (remaining < 16) return;
  audio::AudioDecoder* decoder = track->decoder;
  const uint32_t block = ops.audio_block_bytes(decoder);
  const uint32_t overlap = ops.audio_overlap_bytes ? ops.audio_overlap_bytes(decoder) : 0;
  // The scratch must hold a block's work area (two blocks of bytes).
  if (block == 0 || block > kSoundScratchBytes / 2 || overlap >= block) return;

  alignas(16) uint8_t scratch[kSoundScratchBytes];
  uint8_t* const ring_start = track->ring_start;
  uint8_t* const ring_end = track->ring_end;
  const uint32_t ring_size = track->ring_size;
  uint8_t* w = track->write_pos.load(std::memory_order_relaxed);
  const uint8_t* r = track->read_pos.load(std::memory_order_acquire);

  // The fill level is taken once; the mixer only ever makes more room meanwhile.
  int64_t fill = w - r;
  if (fill < 0) fill += ring_size;
  uint32_t free_bytes = static_cast<uint32_t>(ring_size - fill) & ~15u;
  // Keep a gap: a ring filled completely would look empty (write = read).
  free_bytes = free_bytes > 16 ? free_bytes - 16 : 0;

  const uint8_t* pos = packet + 4;
  while (pos < packet_end && remaining > 0) {
    const uint32_t contiguous = std::min<uint32_t>(static_cast<uint32_t>(ring_end - w), free_bytes);
    const uint32_t yield = std::min(block - overlap, remaining);
    remaining -= yield;
    const uint32_t placed = std::min(yield, free_bytes);
    uint32_t used;
    if (contiguous < block) {
      used = ops.audio_decode_block(decoder, pos, packet_end, scratch,
                                    reinterpret_cast<float*>(scratch));
      const uint32_t head = std::min(placed, contiguous);
      std::memcpy(w, scratch, head);
      if (placed > head) {
        std::memcpy(ring_start, scratch + head, placed - head);
        w = ring_start + (placed - head);
      } else {
        w += head;
      }
    } else {
      float* work =
          contiguous < 2 * block ? reinterpret_cast<float*>(scratch) : reinterpret_cast<float*>(w);
      used = ops.audio_decode_block(decoder, pos, packet_end, w, work);
      w += placed;
    }
    if (w == ring_end) w = ring_start;
    // Bytes placed are no longer free: the next block must not overwrite them.
    free_bytes -= placed;
    track->write_pos.store(w, std::memory_order_release);
    if (used == 0) break;
    pos += std::min<size_t>(used, static_cast<size_t>(packet_end - pos));
  }
}

}  // namespace lumo
