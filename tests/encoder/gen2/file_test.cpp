// A whole file from the writer: container fields, key flags, one sound
// packet per frame that decodes to the source, and pictures that decode.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

#include "audio/audio_decoder.h"
#include "container/container.h"
#include "container/container_file.h"
#include "encoder/gen2/gen2_frame_decoder.h"
#include "encoder/gen2/lm2_writer.h"
#include "encoder/audio/sound_schedule.h"
#include "test_pictures.h"

namespace lumo::enc::gen2 {
namespace {

TEST(Lm2File, FramesPacketsAndFlagsReadBack) {
  Sound tone;
  tone.rate = 22050;
  tone.channels = 1;
  for (int i = 0; i < 22050; ++i)
    tone.samples.push_back(
        static_cast<int16_t>(8000 * std::sin(2 * std::numbers::pi * 330.0 * i / 22050.0)));
  FileSettings fs;
  fs.video.width = 96;
  fs.video.height = 64;
  fs.video.keyint = 4;
  fs.video.version = 'i';
  fs.frame_rate = 30000;
  fs.frame_rate_div = 1001;
  fs.sounds = {&tone};
  Gen2FrameDecoder follow('i', 0, 96, 64);
  Lm2Writer writer(fs, &follow);
  const uint32_t frames = 10;
  for (uint32_t f = 0; f < frames; ++f) writer.add(test::scene(96, 64, f, 0, 0));
  const std::vector<uint8_t> file = writer.finish();

  ContainerFile cf;
  ASSERT_EQ(read_container_memory(file.data(), file.size(), &cf), "");
  EXPECT_EQ(cf.header.magic, make_magic('L', 'M', '2', 'i'));
  EXPECT_EQ(cf.header.frame_count, frames);
  EXPECT_EQ(cf.header.frame_rate, 30000u);
  EXPECT_EQ(cf.header.audio_track_count, 1u);
  EXPECT_EQ(cf.tables.track_format(0), 22050u | 1u << 30 | 1u << 31);
  EXPECT_EQ(cf.tables.track_id(0), 0);  // players ask for track id 0 by default
  // The sound buffer word leaves room for the lead-in: a second of sound, not one frame's.
  EXPECT_EQ(cf.tables.track_max_decoded(0), 22050u * 2);

  std::vector<uint8_t> memory(lumo::audio::audio_decoder_size(22050, 1, 0) + 16);
  auto* dec = lumo::audio::audio_decoder_init(
      reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(memory.data()) + 15) & ~uintptr_t{15}),
      22050, 1, 0);
  const uint32_t block = lumo::audio::audio_block_bytes(dec),
                 overlap = lumo::audio::audio_overlap_bytes(dec);
  std::vector<int16_t> pcm, work(block);
  std::vector<float> coeffs(block);
  Gen2FrameDecoder check('i', 0, 96, 64);
  for (uint32_t k = 0; k < frames; ++k) {
    EXPECT_EQ(cf.tables.is_key_frame(k), k % 4 == 0) << k;
    const uint8_t* p = file.data() + cf.tables.frame_offset(k);
    const uint8_t* end = file.data() + cf.tables.frame_offset(k + 1);
    const uint32_t len = load_le32(p);
    // Sound is stored ahead of the pictures: the first frame carries the
    // lead (here all of the third of a second the file lasts), the rest none.
    const uint32_t want = k == 0 ? (frames * 22050 * 1001 / 30000) & ~7u : 0;
    uint32_t remaining = len >= 4 ? load_le32(p + 4) : 0;
    EXPECT_EQ(remaining / 2, want) << k;
    const uint8_t* a = p + 8;
    while (len >= 4 && a < p + 4 + len && remaining) {
      const uint32_t used =
          lumo::audio::audio_decode_block(dec, a, p + 4 + len, work.data(), coeffs.data());
      const uint32_t take = std::min(block - overlap, remaining);
      pcm.insert(pcm.end(), work.begin(), work.begin() + take / 2);
      remaining -= take;
      a += used;
    }
    EXPECT_EQ(remaining, 0u);
    const std::vector<uint8_t> video(p + 4 + len, end);
    DecodedPlanes d;
    ASSERT_TRUE(check.decode(video, cf.tables.is_key_frame(k), &d));
    check.commit();
    EXPECT_GE(test::luma_psnr(test::scene(96, 64, k, 0, 0), d.plane[0], d.pitch[0]), 36.0) << k;
  }
  double s = 0, e = 0;
  for (size_t i = 0; i < pcm.size(); ++i) {
    s += double(tone.samples[i]) * tone.samples[i];
    e += (double(tone.samples[i]) - pcm[i]) * (double(tone.samples[i]) - pcm[i]);
  }
  EXPECT_GE(10 * std::log10(s / e), 30.0);
}

// Which sample frames each video frame carries: the first frame the lead and
// its own share, each later frame the share due the lead after it, the
// frames of the last stretch none; the track ends where the pictures do.
TEST(SoundSchedule, StoresSoundTheLeadAheadOfItsPicture) {
  struct Row {
    uint64_t rate, fps, div, frames;
    uint32_t lead_ms;
  };
  for (const Row r :
       {Row{48000, 30, 1, 120, 750}, Row{44100, 30000, 1001, 300, 750}, Row{22050, 25, 1, 10, 750},
        Row{8000, 1, 1, 5, 750}, Row{44100, 25, 1, 50, 0}}) {
    SCOPED_TRACE(r.rate * 1000 + r.frames);
    audio::SoundSchedule plan{r.rate, r.fps, r.div, r.frames, r.lead_ms};
    uint64_t total = 0;
    for (uint64_t f = 0; f < r.frames; ++f) {
      EXPECT_EQ(plan.count(f) % 8, 0u);
      total += plan.count(f);
    }
    EXPECT_EQ(total, plan.due(r.frames));  // as long as the pictures, as without a lead
    EXPECT_EQ(plan.count(0), std::min(plan.due(1) + plan.lead(), plan.due(r.frames)));
    EXPECT_LE(plan.count(0), r.rate * 3 / 2);  // a buffer players accept
    const uint64_t lead_frames = plan.lead() * r.fps / (r.rate * r.div);
    for (uint64_t f = 1; f + lead_frames + 1 < r.frames; ++f) {
      EXPECT_EQ(plan.count(f), plan.due(f + 1) - plan.due(f)) << f;  // the share due the lead later
    }
    if (r.lead_ms == 750 && r.fps >= 2 * r.div && r.frames * r.div * 1000 / r.fps > 1000) {
      EXPECT_EQ(plan.lead(), r.rate * 3 / 4 & ~uint64_t{7});
      EXPECT_EQ(plan.count(r.frames - 1), 0u);  // the last frames carry no new sound
    }
  }
}

}  // namespace
}  // namespace lumo::enc::gen2
