// The fixtures' sound, decoded packet by packet as the decode step does, against
// the reference decoder's PCM of track id 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "audio/audio_decoder.h"
#include "container/container.h"
#include "container/container_file.h"
#include "support/test_support.h"

namespace {

using namespace lumo::audio;

// Appends the PCM one packet yields.
void decode_packet(AudioDecoder* d, const uint8_t* packet, const uint8_t* end,
                   std::vector<int16_t>* pcm) {
  if (end - packet < 4) return;
  // A packet starts with a 32-bit little-endian PCM byte count with its low 4 bits cleared: 0x1007
  // becomes 0x1000. A count under 16 yields nothing.
  uint32_t remaining = lumo::load_le32(packet) & ~15u;
  if (remaining < 16) return;
  // Each block adds fresh new bytes, its size minus the overlap: 2048 - 128 = 1920 at 22050 Hz
  // mono.
  const uint32_t block = audio_block_bytes(d), fresh = block - audio_overlap_bytes(d);
  std::vector<float> work(block / 2 + 16);
  const uint8_t* pos = packet + 4;
  while (pos < end && remaining > 0) {
    const uint32_t used = audio_decode_block(d, pos, end, work.data(), work.data());
    // The last block is cut to what remains, so the bytes appended equal the packet's count
    // exactly.
    const uint32_t take = std::min(fresh, remaining);
    const size_t at = pcm->size();
    pcm->resize(at + take / 2);
    std::memcpy(pcm->data() + at, work.data(), take);
    remaining -= take;
    // The loop also ends at the packet end, even when the count is not reached.
    pos += used;
  }
}

std::vector<int16_t> decode_track0(const std::vector<uint8_t>& file) {
  lumo::ContainerFile cf;
  const std::string error = lumo::read_container_memory(file.data(), file.size(), &cf);
  EXPECT_EQ(error, "");
  const lumo::Tables& t = cf.tables;
  uint32_t track = t.track_count;
  // Takes the first track with id 0; track_count means none was found.
  for (uint32_t i = 0; i < t.track_count && track == t.track_count; ++i) {
    if (t.track_id(i) == 0) track = i;
  }
  EXPECT_LT(track, t.track_count);
  if (track == t.track_count) return {};

  const uint32_t format = t.track_format(track);
  const uint32_t rate = format & lumo::kTrackRateMask;
  const uint32_t channels = (format & lumo::kTrackStereo) ? 2 : 1;
  // Form 1 only when kTrackVariant is set and kTrackCommon is clear.
  const uint32_t variant =
      ((format & lumo::kTrackVariant) && !(format & lumo::kTrackCommon)) ? 1 : 0;
  std::vector<uint8_t> memory(audio_decoder_size(rate, channels, variant) + 16);
  // Moves forward to the next 16-byte boundary; the 16 extra bytes leave room for it. An address
  // ending in 8 moves by 8.
  void* aligned = memory.data() + ((16 - reinterpret_cast<uintptr_t>(memory.data()) % 16) % 16);
  AudioDecoder* d = audio_decoder_init(aligned, rate, channels, variant);

  std::vector<int16_t> pcm;
  for (uint32_t k = 0; k < cf.header.frame_count; ++k) {
    const uint8_t* pos = file.data() + t.frame_offset(k);
    const uint8_t* frame_end = pos + t.frame_size(k);
    // A frame is a run of packets, one per track, each after a 32-bit little-endian size; a size
    // past the frame end is cut to the frame end, and the walk stops when fewer than 4 bytes
    // remain.
    for (uint32_t i = 0; i < t.track_count && frame_end - pos >= 4; ++i) {
      const uint32_t size = lumo::load_le32(pos);
      const uint8_t* packet = pos + 4;
      const uint8_t* packet_end =
          size <= static_cast<size_t>(frame_end - packet) ? packet + size : frame_end;
      // One decoder serves every packet of the track, so its overlap carries across packets and
      // frames.
      if (i == track && size != 0) decode_packet(d, packet, packet_end, &pcm);
      pos = packet_end;
    }
  }
  return pcm;
}

TEST(AudioFixtures, MatchReferenceWithinTransformRounding) {
  const std::string dir = lumo::test::fixtures_dir();
  if (dir.empty()) GTEST_SKIP() << "no fixtures";
  const auto files = lumo::test::list_files(dir + "/audio", ".lm2");
  ASSERT_FALSE(files.empty());
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    const std::vector<int16_t> ours = decode_track0(lumo::test::read_file(path));
    const std::vector<int16_t> theirs =
        lumo::test::wav_samples(lumo::test::read_file(path.substr(0, path.size() - 4) + ".wav"));
    ASSERT_FALSE(theirs.empty());
    ASSERT_EQ(ours.size(), theirs.size());
    size_t off_by_one = 0, first_bad = ours.size();
    for (size_t i = 0; i < ours.size(); ++i) {
      const int diff = std::abs(ours[i] - theirs[i]);
      if (diff == 1) ++off_by_one;
      if (diff > 1 && first_bad == ours.size()) first_bad = i;
    }
    // Any sample off by more than 1 fails, and the first such sample is reported.
    EXPECT_EQ(first_bad, ours.size())
        << "sample " << first_bad << ": " << ours[first_bad] << " vs " << theirs[first_bad];
    // A few per ten thousand at most.
    EXPECT_LE(off_by_one * 10000, 5 * ours.size()) << off_by_one << " of " << ours.size();
    std::printf("%s: %zu samples, %zu differ by 1\n", path.c_str(), ours.size(), off_by_one);
  }
}

}  // namespace
