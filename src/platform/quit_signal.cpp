#include "platform/quit_signal.h"

#include <SDL.h>
#include <signal.h>

#include <initializer_list>

namespace lumo::platform {

namespace {

volatile sig_atomic_t g_signalled = 0;
volatile sig_atomic_t g_reported = 0;

void on_quit_signal(int) { g_signalled = 1; }

}  // namespace

void install_quit_signals() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  // SDL would turn the signals into its quit event, which a message box
  // cannot tell from closing a window and which waits in the queue while a
  // box runs. Ours is a flag every waiting loop looks at.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  struct sigaction action {};
  action.sa_handler = on_quit_signal;
  sigemptyset(&action.sa_mask);
  // A second signal finds the default action again and ends the process,
  // should the orderly end ever get stuck.
  action.sa_flags = SA_RESETHAND;
  for (const int number : {SIGINT, SIGTERM}) {
    struct sigaction old {};
    if (sigaction(number, nullptr, &old) != 0 || old.sa_handler == SIG_IGN)
      continue;  // nohup and the like
    sigaction(number, &action, nullptr);
  }
}

bool quit_signalled() { return g_signalled != 0; }

bool take_quit_signal() {
  if (!g_signalled || g_reported) return false;
  g_reported = 1;
  return true;
}

}  // namespace lumo::platform
