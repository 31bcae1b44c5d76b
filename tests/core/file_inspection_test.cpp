// The public description of a file for tools: header fields taken apart,
// tracks with what an open makes of them, the index 1-based, and the open's
// messages for files that cannot be described.
#include <gtest/gtest.h>

#include <string>

#include "fakes.h"
#include "lumo/lumo_inspect.h"
#include "support/test_support.h"

namespace lumo::test {
namespace {

// Writes the bytes to a temporary path and returns that path, so each case opens a real file by
// name.
std::string write_temp(const std::string& name, const std::vector<uint8_t>& bytes) {
  const std::string path = temp_path(name);
  write_file(path, bytes);
  return path;
}

TEST(FileInspection, DescribesTheHeaderTracksAndIndex) {
  ContainerLayout l;
  // From the magic LUMg the test expects generation 1 and version 'g'.
  l.magic = make_magic('L', 'U', 'M', 'g');
  l.width = 40;
  l.height = 24;
  l.frame_rate = 30000;
  l.frame_rate_div = 1001;
  // The grey-scale flag and scaling mode 3, packed above kVideoScalingShift, are expected back as
  // separate fields.
  l.video_flags = kVideoGreyScale | (3u << kVideoScalingShift);
  // track(7) gives a 22050 Hz 16-bit stereo common track. The variant track, lacking the stereo
  // and 16-bit bits, is expected back as mono 8-bit.
  l.tracks = {track(7), TrackEntry{4096, 11025 | kTrackVariant, -2},
              // Its ring would hold more than two seconds: no output for it.
              TrackEntry{1u << 20, 8000 | kTrackCommon, 3}};
  const std::vector<FrameRecord> frames = {video_frame(1, true, 100), video_frame(2, false, 40),
                                           video_frame(3, true, 70)};
  LumoFileInspection* f =
      lumo_inspect_file_open(write_temp("described.lum", make_file(l, frames)).c_str());
  ASSERT_NE(f, nullptr) << lumo_last_error();

  LumoFileDescription d;
  ASSERT_EQ(lumo_inspect_file_describe(f, &d), 1);
  EXPECT_EQ(std::string(d.magic, 4), "LUMg");
  EXPECT_EQ(d.generation, 1u);
  EXPECT_EQ(d.version, uint32_t{'g'});
  EXPECT_EQ(d.width, 40u);
  EXPECT_EQ(d.height, 24u);
  EXPECT_EQ(d.frame_count, 3u);
  EXPECT_EQ(d.frame_rate_div, 1001u);
  EXPECT_EQ(d.grey_scale, 1u);
  EXPECT_EQ(d.full_range + d.alpha + d.extension_size, 0u);
  EXPECT_EQ(d.scaling_mode, 3u);
  EXPECT_EQ(d.audio_track_count, 3u);
  // peak_frame is 1-based: frame 1 holds the largest video, at 100 bytes.
  EXPECT_EQ(d.peak_frame, 1u);

  const struct {
    int32_t id;
    uint32_t rate, channels, bits, form, playable;
  } want[] = {{7, 22050, 2, 16, LUMO_TRACK_FORM_COMMON, 1},
              {-2, 11025, 1, 8, LUMO_TRACK_FORM_VARIANT, 1},
              {3, 8000, 1, 8, LUMO_TRACK_FORM_COMMON, 0}};
  for (uint32_t t = 0; t < 3; ++t) {
    LumoTrackDescription got;
    ASSERT_EQ(lumo_inspect_file_track(f, t, &got), 1);
    EXPECT_EQ(got.id, want[t].id) << t;
    EXPECT_EQ(got.rate, want[t].rate) << t;
    EXPECT_EQ(got.channels, want[t].channels) << t;
    EXPECT_EQ(got.bits, want[t].bits) << t;
    EXPECT_EQ(got.form, want[t].form) << t;
    EXPECT_EQ(got.playable, want[t].playable) << t;
  }
  LumoTrackDescription none;
  // Track indexes are 0-based and must be below the track count, so index 3 fails.
  EXPECT_EQ(lumo_inspect_file_track(f, 3, &none), 0);

  LumoIndexEntry e[3];
  // Frame numbers run from 1 to frame_count.
  for (uint32_t n = 1; n <= 3; ++n) ASSERT_EQ(lumo_inspect_file_frame(f, n, &e[n - 1]), 1);
  EXPECT_EQ(e[0].key_frame + e[1].key_frame + e[2].key_frame, 2u);
  EXPECT_EQ(e[1].key_frame, 0u);
  // Entries lie back to back: each frame's offset plus its size equals the next frame's offset.
  for (uint32_t k = 0; k < 2; ++k) EXPECT_EQ(e[k].offset + e[k].size, e[k + 1].offset);
  // Sizes follow the video bytes, so frame 3's 70 bytes give a smaller entry than frame 1's 100.
  EXPECT_LT(e[2].size, e[0].size);
  // Frame 0 and frame 4 both fall outside the 1-based range, so both lookups fail.
  EXPECT_EQ(lumo_inspect_file_frame(f, 0, &e[0]), 0);
  EXPECT_EQ(lumo_inspect_file_frame(f, 4, &e[0]), 0);
  lumo_inspect_file_close(f);
  // Closing a null inspection is accepted.
  lumo_inspect_file_close(nullptr);
}

TEST(FileInspection, FilesThatCannotBeDescribedGiveTheOpensMessage) {
  ContainerLayout l;
  l.width = 16;
  l.height = 16;
  const std::vector<uint8_t> good = make_file(l, {video_frame(1, true), video_frame(2, false)});
  std::vector<uint8_t> bad_index = good;
  // Overwrites the second index word with the first, which the open reports as bad frame size
  // data.
  store_le32(bad_index.data() + kHeaderSize + 4, load_le32(bad_index.data() + kHeaderSize));
  std::vector<uint8_t> no_frames = good;
  // Zeroes the header word at offset 8, which the open reports as a file with no compressed frames
  // yet.
  store_le32(no_frames.data() + 8, 0);
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* message;
  } cases[] = {
      {"not_lumo.lm2", std::vector<uint8_t>(64, 'x'), "Not a Lumo file."},
      {"short.lm2", std::vector<uint8_t>(good.begin(), good.begin() + 20), "Not a Lumo file."},
      {"no_frames.lm2", no_frames, "The file doesn't contain any compressed frames yet."},
      {"cut_tables.lm2", std::vector<uint8_t>(good.begin(), good.begin() + kHeaderSize + 2),
       "Error reading Lumo header."},
      {"bad_index.lm2", bad_index, "This file has bad frame size data."},
  };
  for (const auto& c : cases) {
    // The message is cleared first, so each case's text can only come from its own failed open.
    lumo_set_error("");
    EXPECT_EQ(lumo_inspect_file_open(write_temp(c.name, c.bytes).c_str()), nullptr) << c.name;
    EXPECT_STREQ(lumo_last_error(), c.message) << c.name;
  }
  // A missing path fails at the open itself, with its own message.
  EXPECT_EQ(lumo_inspect_file_open(temp_path("missing.lm2").c_str()), nullptr);
  EXPECT_STREQ(lumo_last_error(), "Error opening file.");
  LumoFileDescription d;
  // Describing a null inspection returns 0.
  EXPECT_EQ(lumo_inspect_file_describe(nullptr, &d), 0);
}

}  // namespace
}  // namespace lumo::test
