/*
 * Keeps the main loop's sleep balance: a turn's increment, a sleep capped at kBalanceLimit, and a
 * correction by the time actually slept.
 */
#include "player/sleep_rule.h"

#include <algorithm>
#include <chrono>
#include <thread>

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
  // Example: a balance of 250 sleeps 100 ms; after 130 ms slept it becomes -30, and never drops
  // below -100.
  return static_cast<int32_t>(std::max<int64_t>(left, -kBalanceLimit));
}

void sleep_ms(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace lumo::player
