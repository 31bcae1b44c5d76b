// Ring arithmetic of decoding a sound packet into a track's ring.
#include <gtest/gtest.h>

#include <cstring>

#include "core/decoder_ops.h"
#include "core/sound_packet.h"
#include "fakes.h"

namespace lumo::test {
namespace {

// Byte size of each test ring; offsets such as kRing - 1000 count from it, and expected write
// positions wrap modulo it.
constexpr uint32_t kRing = 8192 + 16;
// Fill byte for every ring byte, so a check that finds any other value means the decode wrote
// there.
constexpr uint8_t kUnread = 0x55;

// A sound track whose ring is this struct's own buffer; bytes carries 64 spare bytes past
// ring_end, so a write beyond the ring lands in memory the test owns and checks.
struct Ring {
  alignas(32) uint8_t bytes[kRing + 64];
  alignas(16) uint8_t decoder[64];
  SoundTrack track;

  // Equal write and read offsets give an empty ring; read ahead of write leaves the bytes from
  // read round to write as data the mixer has not taken.
  Ring(uint32_t write_at, uint32_t read_at) {
    // Clears every track field, the atomics included, before the ring and positions are set below.
    std::memset(static_cast<void*>(&track), 0, sizeof track);
    std::memset(bytes, kUnread, sizeof bytes);
    track.ring_size = kRing;
    track.ring_start = bytes;
    track.ring_end = bytes + kRing;
    track.write_pos.store(bytes + write_at);
    track.read_pos.store(bytes + read_at);
    track.decoder = reinterpret_cast<audio::AudioDecoder*>(decoder);
  }
  // Write position as an offset into bytes; the expectations keep it below kRing, wrapping to 0 at
  // the ring end.
  uint32_t write_offset() const { return static_cast<uint32_t>(track.write_pos.load() - bytes); }
};

// A 4-byte little-endian count of announced bytes, then `blocks` zeroed blocks; the count may
// announce more than the blocks carry.
std::vector<uint8_t> packet(uint32_t decoded, uint32_t blocks) {
  std::vector<uint8_t> p(4 + blocks * fakes().bytes_per_block, 0);
  store_le32(p.data(), decoded);
  return p;
}

struct Case {
  const char* what;
  uint32_t write_at, read_at, decoded;
  uint32_t placed;  // bytes expected behind the write position
};

TEST(SoundPacket, BytesLandBehindTheWritePositionAndNeverOverUnreadData) {
  // Expected counts, worked: 3850 announced places 3840, the count rounded down to 16; read at 100
  // with write at 0 leaves 100 free, 16 kept empty, 84 rounds to 80; read at 3000 leaves 2984,
  // rounded to 2976; read at 16 leaves nothing.
  const Case cases[] = {
      {"empty ring, room for all", 0, 0, 3850, 3840},
      {"wraps at the ring end", kRing - 1000, kRing - 1000, 1920, 1920},
      {"room for one block before the end", kRing - 3000, kRing - 3000, 3840, 3840},
      {"last block is partial", 0, 0, 2000, 2000},
      {"nearly full ring", 0, 100, 1920, 80},
      {"free space shrinks block by block", 0, 3000, 3840, 2976},
      {"exactly 16 bytes free stays empty", 0, 16, 1920, 0},
      {"fewer than 16 bytes announced", 0, 0, 15, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    reset_fakes();
    Ring ring(c.write_at, c.read_at);
    const auto p = packet(c.decoded, 8);
    decode_sound_packet(&ring.track, p.data(), p.data() + p.size(), builtin_decoder_ops());

    // For example kRing - 1000 + 1920 wraps to 920.
    EXPECT_EQ(ring.write_offset(), (c.write_at + c.placed) % kRing);
    // The placed bytes are the blocks' leading bytes in order.
    const uint32_t yield = fakes().block_bytes - fakes().overlap_bytes;
    for (uint32_t i = 0; i < c.placed; ++i) {
      // Byte i is block i / yield at offset i % yield; with 1920 bytes a block, byte 2000 of the
      // partial case is block 1's byte 80.
      const uint8_t want = audio_byte(i / yield, i % yield);
      ASSERT_EQ(ring.bytes[(c.write_at + i) % kRing], want) << "byte " << i;
    }
    // Data the mixer has not taken yet is untouched.
    if (c.read_at != c.write_at) {
      // Walks from the read offset round the ring end to the write offset, the span a decode must
      // leave alone.
      for (uint32_t i = c.read_at; i != c.write_at; i = (i + 1) % kRing) {
        ASSERT_EQ(ring.bytes[i], kUnread) << "unread byte " << i;
      }
    }
    // The first spare byte past ring_end.
    EXPECT_EQ(ring.bytes[kRing], kUnread);  // nothing past the ring
  }
}

TEST(SoundPacket, DecodesInPlaceOnlyWhenBlocksFitBeforeTheRingEnd) {
  struct Where {
    uint32_t write_at;
    bool output_in_ring, work_is_output;
  };
  // At 0 the block decodes in the ring with work and output shared; at kRing - 3000 the output is
  // in the ring but the work area lies elsewhere; at kRing - 1000 the 1920 bytes do not fit before
  // the end, so output leaves the ring and work shares it.
  for (const Where w :
       {Where{0, true, true}, Where{kRing - 3000, true, false}, Where{kRing - 1000, false, true}}) {
    SCOPED_TRACE(w.write_at);
    reset_fakes();
    Ring ring(w.write_at, w.write_at);
    const auto p = packet(1920, 1);
    decode_sound_packet(&ring.track, p.data(), p.data() + p.size(), builtin_decoder_ops());
    ASSERT_EQ(fakes().audio.size(), 1u);
    const AudioCall& call = fakes().audio[0];
    EXPECT_EQ(call.output == ring.bytes + w.write_at, w.output_in_ring);
    EXPECT_EQ(call.work == call.output, w.work_is_output);
  }
}

TEST(SoundPacket, StopsAtThePacketEnd) {
  reset_fakes();
  Ring ring(0, 0);
  // 7680 bytes announced but only two blocks present, so decoding ends at the packet end after
  // 3840 bytes.
  const auto p = packet(1920 * 4, 2);  // announces four blocks, carries two
  decode_sound_packet(&ring.track, p.data(), p.data() + p.size(), builtin_decoder_ops());
  EXPECT_EQ(fakes().blocks_decoded, 2u);
  EXPECT_EQ(ring.write_offset(), 2 * 1920u);
}

}  // namespace
}  // namespace lumo::test
