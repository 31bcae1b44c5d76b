// Speakers of the multichannel output for each played track.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/speaker_assignment.h"

namespace lumo::player {
namespace {

// Speaker index of each non-zero level per track, as "speaker:channel".
std::vector<std::string> routes(const std::vector<uint32_t>& channels) {
  std::vector<std::string> out;
  for (const SpeakerLevels& s : assign_speakers(channels)) {
    std::string r;
    EXPECT_EQ(s.levels.size(), size_t{s.speakers} * 2);
    if (s.levels.size() != size_t{s.speakers} * 2) continue;
    for (uint32_t k = 0; k < s.speakers * 2; ++k) {
      if (s.levels[k] == 1.0f)
        r += std::to_string(k / 2) + ":" + std::to_string(k % 2 + 1) + " ";
      else
        EXPECT_EQ(s.levels[k], 0.0f);
    }
    out.push_back(r);
  }
  return out;
}

TEST(SpeakerAssignment, TracksTakeConsecutiveSpeakers) {
  using V = std::vector<std::string>;
  EXPECT_EQ(routes({2, 1, 2}), (V{"0:1 1:2 ", "2:1 ", "3:1 4:2 "}));
  EXPECT_EQ(routes({1}), (V{"0:1 1:1 "}));  // a lone mono track fills both speakers
  EXPECT_EQ(routes({1, 1}), (V{"0:1 ", "1:1 "}));
  EXPECT_EQ(routes({2, 2, 1, 2, 1}),
            (V{"0:1 1:2 ", "2:1 3:2 ", "4:1 ", "5:1 6:2 ", "7:1 8:1 "}));  // 5th and last
  EXPECT_EQ(routes({1, 1, 1, 1, 1, 1}), (V{"0:1 ", "1:1 ", "2:1 ", "3:1 ", "4:1 ", "5:1 "}));
}

}  // namespace
}  // namespace lumo::player
