#include "player/sleep_rule.h"

#include <algorithm>

namespace lumo::player {

int32_t loop_turn_increment(const LoopState& state) {
  if (state.stepping) return 0;
  if (state.user_pause) return 5;
  if (state.has_focus || !state.pause_on_focus_loss) return 0;
  return 1;
}

int32_t sleep_for(int32_t balance) { return balance > 0 ? std::min(balance, kBalanceLimit) : 0; }

int32_t balance_after_sleep(int32_t balance, uint32_t slept_ms) {
  const int64_t left = int64_t{sleep_for(balance)} - slept_ms;
  return static_cast<int32_t>(std::max<int64_t>(left, -kBalanceLimit));
}

}  // namespace lumo::player
