// The main loop's sleep balance: each frame check that finds nothing to show
// (and each loop turn while paused or in the background) adds to it; a
// positive balance is slept off in one go and corrected by the time actually
// slept, so that the loop neither spins nor oversleeps.
#pragma once

#include <cstdint>

namespace lumo::player {

constexpr int32_t kBalanceLimit = 100;

struct LoopState {
  bool stepping = false;  // decoding towards a seek target
  bool user_pause = false;
  bool has_focus = true;
  bool pause_on_focus_loss = false;  // /J
};

// What one loop turn adds after the frame check.
int32_t loop_turn_increment(const LoopState& state);

// Milliseconds to sleep for a balance (0 when it is not positive).
int32_t sleep_for(int32_t balance);

// The balance after sleeping `slept_ms` for `balance`.
int32_t balance_after_sleep(int32_t balance, uint32_t slept_ms);

// Sleeps the calling thread.
void sleep_ms(uint32_t ms);

}  // namespace lumo::player
