// Ctrl+C and SIGTERM ask the player to end: the message loop sees a quit
// event once, and every message box closes at once or is not shown (its
// text is on the terminal already).
#pragma once

namespace lumo::platform {

// Installs the handlers (once; before SDL starts, so that SDL keeps out).
void install_quit_signals();

// Whether a quit signal has arrived.
bool quit_signalled();

// True once, for the first look after the signal arrived.
bool take_quit_signal();

}  // namespace lumo::platform
