// Damaged files: whatever the header, tables, index and frame bytes say, an
// open either fails with a text or gives a handle that decodes, steps and
// seeks without reading outside the image.
#include <gtest/gtest.h>

#include <random>

#include "fakes.h"

namespace lumo::test {
namespace {

TEST(DamagedInput, RandomDamageNeverReadsOutsideTheImage) {
  reset_fakes();
  install_fake_output();
  ContainerLayout l;
  l.width = 40;
  l.height = 40;
  l.tracks = {track(0), track(1, 11025, 2048)};
  std::vector<FrameRecord> frames;
  for (int i = 0; i < 12; ++i) {
    FrameRecord f = video_frame(static_cast<uint8_t>(i), i % 4 == 0, 24 + 2 * i);
    f.packets = {sound_packet(1920, 100), sound_packet(400, 20)};
    frames.push_back(f);
  }
  const auto original = make_file(l, frames);
  const int32_t tracks[] = {0, 1};
  LumoOpenRecord rec{};
  rec.track_request_count = 2;
  rec.track_requests = tracks;

  std::mt19937 rng(1234);
  int opened = 0;
  for (int round = 0; round < 3000; ++round) {
    auto image = original;
    const int flips = 1 + static_cast<int>(rng() % 6);
    for (int i = 0; i < flips; ++i) {
      // Mostly the description (header, tables, index), sometimes frame bytes.
      const size_t limit = rng() % 4 ? 44 + 24 + 4 * 13 : image.size();
      const size_t at = rng() % limit;
      if (at >= 4 && at < 8) continue;  // the image length is the caller's promise
      image[at] = static_cast<uint8_t>(rng());
    }
    HLUMO h = lumo_open_with_record(
        reinterpret_cast<const char*>(image.data()),
        LUMO_OPEN_MEMORY | LUMO_OPEN_TRACK_LIST | (rng() % 2 ? LUMO_OPEN_GPU : 0), &rec);
    if (!h) {
      ASSERT_NE(lumo_last_error()[0], '\0');
      continue;
    }
    ++opened;
    for (int k = 0; k < 20; ++k) {
      lumo_decode_frame(h);
      lumo_frame_due(h);
      lumo_should_skip(h, 0);
      lumo_advance_frame(h);
    }
    lumo_seek_frame(h, 1 + rng() % 14);
    lumo_decode_frame(h);
    lumo_seek_frame(h, 1);
    lumo_close(h);
  }
  EXPECT_GT(opened, 100);  // the damage must not only hit the header checks
  uninstall_output();
}

}  // namespace
}  // namespace lumo::test
