// Ctrl+C and Ctrl+Break in the console ask the player to end.
#include <windows.h>

#include <atomic>

#include "platform/quit_signal.h"

namespace lumo::platform {
namespace {

std::atomic<bool> g_signalled{false};
std::atomic<bool> g_reported{false};

BOOL WINAPI on_console_event(DWORD type) {
  if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT && type != CTRL_CLOSE_EVENT) return FALSE;
  // A second one finds the system's handling again.
  if (g_signalled.exchange(true)) return FALSE;
  return TRUE;
}

}  // namespace

void install_quit_signals() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  SetConsoleCtrlHandler(on_console_event, TRUE);
}

bool quit_signalled() { return g_signalled.load(); }

bool take_quit_signal() {
  if (!g_signalled.load() || g_reported.exchange(true)) return false;
  return true;
}

}  // namespace lumo::platform
