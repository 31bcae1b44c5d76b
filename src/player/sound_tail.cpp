// The end of a file that played to its end: its last picture stays up while
// the sound still held by the handle's rings and outputs plays out, so that
// no file loses the end of its soundtrack. Bounded by what the handle held
// when the file ended.
#include <algorithm>

#include "player/player_state.h"

namespace lumo::player {
namespace {

constexpr uint32_t kLongestTailMs = 3000;
constexpr uint32_t kSlackMs = 200;

}  // namespace

bool sound_tail_playing(Player& p) {
  if (!p.handle) return false;
  const uint32_t left = lumo_drain_sound(p.handle);
  const uint32_t now = lumo_milliseconds();
  if (!p.tail_draining) {
    p.tail_draining = true;
    p.tail_deadline = now + std::min(left, kLongestTailMs) + kSlackMs;
  }
  if (left == 0 || static_cast<int32_t>(now - p.tail_deadline) >= 0) {
    p.tail_draining = false;
    return false;
  }
  return true;
}

}  // namespace lumo::player
