// Checks of the Windows player's window layer that need a display, run under
// Wine by player_under_wine.sh:
//
//   win32_probe events          the window procedure turns the system's key,
//                               wheel, double-click, character and drop
//                               messages into the player's events
//   win32_probe preview SAVER   SAVER /p HWND draws inside a window of this
//                               process and ends when that window goes
//   win32_probe saver-running   prints whether the system was told that a
//                               screen saver runs (1 or 0)
//   win32_probe cursor-test     prints what the presentation buffer's cursor
//                               test finds: "software" or "hardware"
//
// Exit status 0 when every check held; each failure is printed.
#include <windows.h>
// After windows.h, which they need.
#include <shellapi.h>
#include <shlobj.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/win32/present_internal_win32.h"
#include "platform/win32/window_win32.h"

namespace {

using lumo::platform::Event;
using lumo::platform::EventType;
using lumo::platform::Key;

int g_failures = 0;

void check(bool ok, const std::string& what) {
  if (ok) return;
  std::printf("FAILED: %s\n", what.c_str());
  ++g_failures;
}

// Every event the messages sent so far produced.
std::vector<Event> drain() {
  std::vector<Event> events;
  Event e;
  while (lumo::platform::poll_event(&e)) events.push_back(e);
  return events;
}

// An HDROP as the shell makes it: the names in UTF-16, each ended by a
// zero, the list by one more.
HDROP make_drop(const std::vector<std::wstring>& names) {
  size_t chars = 1;
  for (const std::wstring& n : names) chars += n.size() + 1;
  HGLOBAL memory = GlobalAlloc(GHND, sizeof(DROPFILES) + chars * sizeof(wchar_t));
  auto* header = static_cast<DROPFILES*>(GlobalLock(memory));
  header->pFiles = sizeof(DROPFILES);
  header->fWide = TRUE;
  auto* text = reinterpret_cast<wchar_t*>(header + 1);
  for (const std::wstring& n : names) {
    std::memcpy(text, n.c_str(), (n.size() + 1) * sizeof(wchar_t));
    text += n.size() + 1;
  }
  GlobalUnlock(memory);
  return static_cast<HDROP>(memory);
}

LPARAM screen_point(HWND hwnd, int x, int y) {
  POINT p{x, y};
  ClientToScreen(hwnd, &p);
  return MAKELPARAM(p.x, p.y);
}

int events() {
  if (!lumo::platform::platform_init()) {
    std::printf("FAILED: no window class\n");
    return 1;
  }
  lumo::platform::WindowOptions options;
  options.client_width = 200, options.client_height = 100;
  lumo::platform::Window* window = lumo::platform::window_create(options);
  if (!window) {
    std::printf("FAILED: no window\n");
    return 1;
  }
  HWND hwnd = window->hwnd;
  drain();

  struct KeyCase {
    WPARAM vk;
    Key key;
  };
  const KeyCase keys[] = {
      {VK_PRIOR, Key::kPageUp}, {VK_NEXT, Key::kPageDown}, {VK_F11, Key::kF11},
      {'F', Key::kF},           {VK_END, Key::kEnd},       {VK_HOME, Key::kHome},
      {VK_LEFT, Key::kLeft},    {VK_RIGHT, Key::kRight},   {'G', Key::kOther}};
  for (const KeyCase& k : keys) {
    SendMessageA(hwnd, WM_KEYDOWN, k.vk, 1);
    const std::vector<Event> got = drain();
    check(got.size() == 1 && got[0].type == EventType::kKeyDown && got[0].key == k.key,
          "key " + std::to_string(k.vk));
  }

  // Characters: Enter, Escape and printable ASCII pass; others do not.
  const char passed[] = {'\r', '\x1b', ' ', '.', 'm', 'M', '9', '0', '~'};
  for (char c : passed) {
    SendMessageA(hwnd, WM_CHAR, static_cast<WPARAM>(static_cast<unsigned char>(c)), 1);
    const std::vector<Event> got = drain();
    check(got.size() == 1 && got[0].type == EventType::kChar && got[0].character == c,
          "character " + std::to_string(int(c)));
  }
  SendMessageA(hwnd, WM_CHAR, 0x08, 1);  // backspace
  SendMessageA(hwnd, WM_CHAR, 0xE9, 1);  // beyond ASCII
  check(drain().empty(), "backspace and non-ASCII characters make no event");

  // The wheel: whole steps with their sign, Control, the pointer in client
  // coordinates; fractions of a step add up.
  struct WheelCase {
    int delta;
    WORD keys;
    int steps;  // 0: no event
    bool ctrl;
  };
  const WheelCase wheels[] = {
      {WHEEL_DELTA, 0, 1, false},         {-2 * WHEEL_DELTA, 0, -2, false},
      {WHEEL_DELTA, MK_CONTROL, 1, true}, {-WHEEL_DELTA, MK_CONTROL | MK_SHIFT, -1, true},
      {WHEEL_DELTA / 2, 0, 0, false},     {WHEEL_DELTA / 2, 0, 1, false},
      {-WHEEL_DELTA / 3, 0, 0, false},    {WHEEL_DELTA / 3, 0, 0, false}};
  for (const WheelCase& w : wheels) {
    SendMessageA(hwnd, WM_MOUSEWHEEL, MAKEWPARAM(w.keys, static_cast<WORD>(w.delta)),
                 screen_point(hwnd, 30, 40));
    const std::vector<Event> got = drain();
    const std::string what = "wheel " + std::to_string(w.delta) + " keys " + std::to_string(w.keys);
    if (w.steps == 0) {
      check(got.empty(), what + ": no event");
      continue;
    }
    check(got.size() == 1 && got[0].type == EventType::kWheel && got[0].wheel == w.steps &&
              got[0].ctrl == w.ctrl && got[0].x == 30 && got[0].y == 40,
          what);
  }

  // A double-click: down, up, the second down as the double-click message, up.
  SendMessageA(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 20));
  SendMessageA(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(10, 20));
  SendMessageA(hwnd, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(10, 20));
  SendMessageA(hwnd, WM_RBUTTONDBLCLK, MK_RBUTTON, MAKELPARAM(11, 21));
  std::vector<Event> got = drain();
  check(got.size() == 4 && got[0].type == EventType::kButtonDown && got[0].clicks == 1 &&
            got[1].type == EventType::kButtonUp && got[2].type == EventType::kButtonDown &&
            got[2].clicks == 2 && got[2].x == 10 && got[2].y == 20 &&
            got[2].button == lumo::platform::Button::kLeft &&
            got[3].type == EventType::kButtonDown && got[3].clicks == 2 &&
            got[3].button == lumo::platform::Button::kRight,
        "double-clicks come as a second button-down with two clicks");

  // Dropped files: one event per name, in UTF-8, then the end of the drop.
  const std::vector<std::wstring> names = {L"C:\\videos\\clip.lm2",
                                           L"C:\\vid\u00e9os\\\u00e9t\u00e9 \u2603.lum"};
  SendMessageA(hwnd, WM_DROPFILES, reinterpret_cast<WPARAM>(make_drop(names)), 0);
  got = drain();
  check(got.size() == 3 && got[0].type == EventType::kDropFile &&
            got[0].text == "C:\\videos\\clip.lm2" && got[1].type == EventType::kDropFile &&
            got[1].text == "C:\\vid\xc3\xa9os\\\xc3\xa9t\xc3\xa9 \xe2\x98\x83.lum" &&
            got[2].type == EventType::kDropDone,
        "a drop of two files gives both names in UTF-8, then its end");
  check((GetWindowLongPtrA(hwnd, GWL_EXSTYLE) & WS_EX_ACCEPTFILES) != 0,
        "the window accepts dropped files");

  lumo::platform::window_destroy(window);
  std::printf("events: %d failed\n", g_failures);
  return g_failures == 0 ? 0 : 1;
}

// Handles this thread's messages for up to `ms` milliseconds or until the
// process ends; true when it ended.
bool pump_for(HANDLE process, DWORD ms) {
  const DWORD start = GetTickCount();
  for (;;) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    const DWORD spent = GetTickCount() - start;
    if (spent >= ms) return WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
    if (MsgWaitForMultipleObjects(1, &process, FALSE, ms - spent, QS_ALLINPUT) == WAIT_OBJECT_0)
      return true;
  }
}

// The saver started with /p and this process's window: it must draw into
// that window as a child filling its client area, and end with it.
int preview(const char* saver) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  wc.lpszClassName = "ProbePreviewParent";
  RegisterClassA(&wc);
  HWND parent = CreateWindowExA(0, wc.lpszClassName, "Probe preview parent",
                                WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN, 100, 100, 320,
                                240, nullptr, nullptr, wc.hInstance, nullptr);
  if (!parent) {
    std::printf("FAILED: no parent window\n");
    return 1;
  }
  std::string command =
      std::string("\"") + saver + "\" /p " + std::to_string(reinterpret_cast<uintptr_t>(parent));
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                      &pi)) {
    std::printf("FAILED: cannot start %s\n", command.c_str());
    return 1;
  }
  // Wait for the child, keeping this window's messages flowing.
  HWND child = nullptr;
  for (int waited = 0; waited < 1000; ++waited) {
    if (pump_for(pi.hProcess, 20)) break;
    child = FindWindowExA(parent, nullptr, "LumoWin", nullptr);
    if (child && IsWindowVisible(child)) break;
  }
  check(child != nullptr, "the saver made no LumoWin window inside the given window");
  if (child) {
    RECT parent_client{}, child_rect{};
    GetClientRect(parent, &parent_client);
    GetWindowRect(child, &child_rect);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&child_rect), 2);
    check((GetWindowLongA(child, GWL_STYLE) & WS_CHILD) != 0, "the preview is a child window");
    check(child_rect.left == 0 && child_rect.top == 0 && child_rect.right == parent_client.right &&
              child_rect.bottom == parent_client.bottom,
          "the preview fills the parent's client area: " + std::to_string(child_rect.right) + "x" +
              std::to_string(child_rect.bottom) + " in " + std::to_string(parent_client.right) +
              "x" + std::to_string(parent_client.bottom));
    std::printf("preview: child %ldx%ld at %ld,%ld\n", child_rect.right - child_rect.left,
                child_rect.bottom - child_rect.top, child_rect.left, child_rect.top);
    // Playback starts after half a second: let a few frames come. (What
    // the preview draws does not reach the screen under Wine 8: the picture
    // of a child window of another process is not composed into its
    // parent's, so it is not looked at here.)
    pump_for(pi.hProcess, 2000);
  }
  // The saver's window goes with its parent: the saver ends. Its thread
  // talks to this one while its window is destroyed, so messages flow here.
  DestroyWindow(parent);
  DWORD code = 259;
  if (pump_for(pi.hProcess, 15000)) GetExitCodeProcess(pi.hProcess, &code);
  check(code == 0,
        "the saver did not end with exit code 0 after its window went: " + std::to_string(code));
  if (code == 259) TerminateProcess(pi.hProcess, 1);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  std::printf("preview: %d failed\n", g_failures);
  return g_failures == 0 ? 0 : 1;
}

int saver_running() {
  BOOL running = FALSE;
  if (!SystemParametersInfoA(SPI_GETSCREENSAVERRUNNING, 0, &running, 0)) {
    std::printf("unknown\n");
    return 1;
  }
  std::printf("%d\n", running ? 1 : 0);
  return 0;
}

// The primary surface's cursor test with the pointer over a window.
int cursor_test() {
  if (!lumo::platform::platform_init()) return 1;
  lumo::platform::WindowOptions options;
  options.x = 0, options.y = 0, options.style = 2;
  options.client_width = 200, options.client_height = 200;
  options.hidden = false;
  lumo::platform::Window* window = lumo::platform::window_create(options);
  if (!window || !lumo::directdraw_open(window->hwnd, false)) {
    std::printf("FAILED: no DirectDraw\n");
    return 1;
  }
  SetCursorPos(100, 100);
  // The display count of the cursor, read by a call and its undoing.
  const auto cursor_count = [] {
    ShowCursor(TRUE);
    return ShowCursor(FALSE);
  };
  const int count_before = cursor_count();
  const bool software =
      lumo::software_cursor_test(lumo::directdraw().primary, lumo::display().bytes_per_pixel);
  check(cursor_count() == count_before, "the cursor test leaves the cursor's count as it was");
  // Cached: the same answer at once for the same cursor and primary.
  check(lumo::software_cursor_test(lumo::directdraw().primary, lumo::display().bytes_per_pixel) ==
            software,
        "the cursor test answers the same again");
  check(FindWindowA("MouseTypeWind", nullptr) == nullptr, "the test's window is gone");
  std::printf("cursor test: %s cursor\n", software ? "software" : "hardware");
  lumo::directdraw_close();
  lumo::platform::window_destroy(window);
  return g_failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "events") == 0) return events();
  if (argc >= 3 && std::strcmp(argv[1], "preview") == 0) return preview(argv[2]);
  if (argc >= 2 && std::strcmp(argv[1], "saver-running") == 0) return saver_running();
  if (argc >= 2 && std::strcmp(argv[1], "cursor-test") == 0) return cursor_test();
  std::fprintf(stderr, "usage: win32_probe events | preview SAVER | saver-running | cursor-test\n");
  return 2;
}
