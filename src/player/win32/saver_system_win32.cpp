// Windows: the screen-saver-running notice, and the password check that the
// consumer Windows family leaves to each screen saver (on the NT family the
// system checks the password itself, after the saver has ended).
#include <windows.h>

#include "platform/win32/window_win32.h"
#include "player/saver_system.h"

namespace lumo::player {
namespace {

using VerifyPassword = BOOL(WINAPI*)(HWND);

bool g_password_passed = false;

bool consumer_windows() {
  OSVERSIONINFOA version{};
  version.dwOSVersionInfoSize = sizeof version;
  return GetVersionExA(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS;
}

// Whether the user's desktop settings ask for a password after the saver.
bool password_asked(HKEY desktop) {
  DWORD use = 0, size = sizeof use;
  return RegQueryValueExA(desktop, "ScreenSaveUsePassword", nullptr, nullptr,
                          reinterpret_cast<BYTE*>(&use), &size) == ERROR_SUCCESS &&
         size == sizeof use && use != 0;
}

// The control panel's own password dialog; a missing library or entry asks
// nothing.
bool password_given(HWND window) {
  HMODULE library = LoadLibraryA("PASSWORD.CPL");
  if (!library) return true;
  const auto verify = reinterpret_cast<VerifyPassword>(
      reinterpret_cast<void*>(GetProcAddress(library, "VerifyScreenSavePwd")));
  const bool given = !verify || verify(window) != 0;
  FreeLibrary(library);
  return given;
}

}  // namespace

void tell_saver_running(bool running) {
  BOOL previous = FALSE;
  SystemParametersInfoA(SPI_SETSCREENSAVERRUNNING, running ? TRUE : FALSE, &previous, 0);
}

bool lumo_check_saver_password(platform::Window* window) {
  if (g_password_passed) return true;
  if (consumer_windows()) {
    HKEY desktop = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, KEY_READ, &desktop) ==
        ERROR_SUCCESS) {
      const bool asked = password_asked(desktop);
      RegCloseKey(desktop);
      if (asked && !password_given(window ? window->hwnd : nullptr)) return false;
    }
  }
  g_password_passed = true;
  return true;
}

}  // namespace lumo::player
