// What the system learns of a screen-saver run, and the password it may ask
// before the run ends.
#pragma once

#include "platform/platform.h"

namespace lumo::player {

// Tells the system whether a screen saver is running (while it is, the
// system keeps its own task-switching keys from the user). Where the system
// has no such notice, nothing happens.
void tell_saver_running(bool running);

// True when the screen saver may stop: the user gave the password, or the
// system asks none of the screen saver. Once true, always true.
bool lumo_check_saver_password(platform::Window* window);

}  // namespace lumo::player
