// Linux: the session's own locker asks for the password after a screen
// saver, and the system needs no notice of the run.
#include "player/saver_system.h"

namespace lumo::player {

void tell_saver_running(bool) {}

bool lumo_check_saver_password(platform::Window*) { return true; }

}  // namespace lumo::player
