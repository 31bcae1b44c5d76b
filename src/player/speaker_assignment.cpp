/*
 * Gives each played track its own run of output speakers: assign_speakers builds a level matrix
 * for each track, and apply_speakers reads the tracks' channel counts and hands those matrices to
 * the handle.
 */
#include "player/speaker_assignment.h"

#include "lumo/lumo_sound.h"

namespace lumo::player {

std::vector<SpeakerLevels> assign_speakers(const std::vector<uint32_t>& channels) {
  std::vector<SpeakerLevels> out;
  uint32_t next = 0;
  for (size_t i = 0; i < channels.size(); ++i) {
    const bool stereo = channels[i] >= 2;
    const size_t position = i + 1;
    const bool wide_mono =
        !stereo && i + 1 == channels.size() && (position == 1 || position == 5 || position == 7);
    SpeakerLevels s;
    const uint32_t taken = stereo || wide_mono ? 2 : 1;
    s.speakers = next + taken;
    // The matrix has rows for every speaker from 0, left at zero for earlier tracks'. Example:
    // channels {2,1} gives track 1 three rows, with 1 at row 2, source 0.
    s.levels.assign(size_t{s.speakers} * 2, 0.0f);
    for (uint32_t k = 0; k < taken; ++k) {
      const uint32_t source = stereo ? k : 0;
      // A mono track feeds its single source channel to each of its speakers.
      s.levels[size_t{next + k} * 2 + source] = 1.0f;
    }
    next += taken;
    out.push_back(std::move(s));
  }
  return out;
}

void apply_speakers(HLUMO h) {
  // A handle with a zero speaker count is left unchanged.
  if (!h || lumo_sound_speakers(h) == 0) return;
  std::vector<uint32_t> channels;
  for (uint32_t i = 0; i < h->played_track_count; ++i) {
    uint32_t n = 0;
    lumo_track_format(h, i, nullptr, nullptr, &n);
    channels.push_back(n);
  }
  const std::vector<SpeakerLevels> levels = assign_speakers(channels);
  for (uint32_t i = 0; i < levels.size(); ++i) {
    lumo_set_track_speakers(h, i, levels[i].levels.data(), levels[i].speakers, 0);
  }
}

}  // namespace lumo::player
