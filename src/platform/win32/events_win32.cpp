// The window procedure of "LumoWin": messages become the player's events;
// the few answers the system needs at once (painting, erasing, cursor,
// system commands of a screen saver, window-move alignment) are given here.
#include <windows.h>

#include <deque>

#include "platform/quit_signal.h"
#include "platform/win32/window_win32.h"

namespace lumo::platform {
namespace {

constexpr UINT_PTR kModalTimer = 1;
constexpr UINT kModalTimerMs = 10;

std::deque<Event> g_queue;
EventHandler g_modal_handler = nullptr;
void* g_modal_context = nullptr;
bool g_in_modal_loop = false;
HWND g_timer_window = nullptr;

Window* window_of(HWND hwnd) {
  return reinterpret_cast<Window*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
}

Event make(EventType type, int32_t x = 0, int32_t y = 0) {
  Event e;
  e.type = type;
  e.x = x, e.y = y;
  return e;
}

Key key_of(WPARAM vk) {
  switch (vk) {
    case VK_END:
      return Key::kEnd;
    case VK_HOME:
      return Key::kHome;
    case VK_LEFT:
      return Key::kLeft;
    case VK_RIGHT:
      return Key::kRight;
    default:
      return Key::kOther;
  }
}

Event button(EventType type, Button which, LPARAM lparam) {
  Event e = make(type, static_cast<int16_t>(LOWORD(lparam)), static_cast<int16_t>(HIWORD(lparam)));
  e.button = which;
  return e;
}

// The picture's left edge lands on a multiple of 2 pixels on 32-bit
// screens, 8 on 24-bit screens and 4 otherwise, which keeps the rows of a
// picture written to the screen aligned.
void align_move(HWND hwnd, WINDOWPOS* pos) {
  if (pos->flags & SWP_NOMOVE) return;
  const uint32_t bits = screen_bits();
  const int32_t step = bits == 32 ? 2 : bits == 24 ? 8 : 4;
  RECT outer{};
  GetWindowRect(hwnd, &outer);
  POINT origin{0, 0};
  ClientToScreen(hwnd, &origin);
  const int32_t frame_left = origin.x - outer.left;
  int32_t left = pos->x + frame_left;
  left = (left + step - 1) / step * step;
  pos->x = left - frame_left;
}

void start_modal_timer(HWND hwnd) {
  g_in_modal_loop = true;
  g_timer_window = hwnd;
  SetTimer(hwnd, kModalTimer, kModalTimerMs, nullptr);
}

void leave_modal_loop() { g_in_modal_loop = false; }

bool take_queued(Event* event) {
  if (take_quit_signal()) {
    *event = make(EventType::kQuit);
    return true;
  }
  if (g_queue.empty()) return false;
  *event = g_queue.front();
  g_queue.pop_front();
  return true;
}

// Handles every waiting message; true when an event resulted.
bool pump(Event* event) {
  // The move timer runs only while the system's own loop does.
  if (g_timer_window && !g_in_modal_loop) {
    KillTimer(g_timer_window, kModalTimer);
    g_timer_window = nullptr;
  }
  if (take_queued(event)) return true;
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      *event = make(EventType::kQuit);
      return true;
    }
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
    if (take_queued(event)) return true;
  }
  return false;
}

}  // namespace

void push_event(const Event& event) {
  if (g_in_modal_loop && g_modal_handler) {
    g_modal_handler(event, g_modal_context);
    return;
  }
  g_queue.push_back(event);
}

LRESULT CALLBACK window_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  Window* window = window_of(hwnd);
  if (!window) return DefWindowProcA(hwnd, message, wparam, lparam);
  switch (message) {
    case WM_SETFOCUS:
      push_event(make(EventType::kFocusGained));
      return 0;
    case WM_KILLFOCUS:
      push_event(make(EventType::kFocusLost));
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      push_event(make(EventType::kExpose));
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;  // nothing is erased: the picture and the borders are painted
    case WM_ACTIVATEAPP:
      if (!wparam && window->screen_saver) push_event(make(EventType::kFocusLost));
      break;
    case WM_WINDOWPOSCHANGING:
      if (!window->child) align_move(hwnd, reinterpret_cast<WINDOWPOS*>(lparam));
      break;
    case WM_MOVE: {
      POINT origin{0, 0};
      ClientToScreen(hwnd, &origin);
      push_event(make(EventType::kMoved, origin.x, origin.y));
      return 0;
    }
    case WM_SIZE:
      if (wparam == SIZE_MINIMIZED) {
        push_event(make(EventType::kMinimised));
      } else {
        if (wparam == SIZE_RESTORED || wparam == SIZE_MAXIMIZED)
          push_event(make(EventType::kRestored));
        push_event(make(EventType::kResized, LOWORD(lparam), HIWORD(lparam)));
      }
      return 0;
    case WM_KEYDOWN: {
      Event e = make(EventType::kKeyDown);
      e.key = key_of(wparam);
      push_event(e);
      return 0;
    }
    case WM_CHAR: {
      const char c = static_cast<char>(wparam);
      if (c == '\r' || c == ' ' || c == '\x1b' || c == '.') {
        Event e = make(EventType::kChar);
        e.character = c;
        push_event(e);
      }
      return 0;
    }
    case WM_LBUTTONDOWN:
      push_event(button(EventType::kButtonDown, Button::kLeft, lparam));
      return 0;
    case WM_RBUTTONDOWN:
      push_event(button(EventType::kButtonDown, Button::kRight, lparam));
      return 0;
    case WM_MBUTTONDOWN:
      push_event(button(EventType::kButtonDown, Button::kMiddle, lparam));
      return 0;
    case WM_LBUTTONUP:
      push_event(button(EventType::kButtonUp, Button::kLeft, lparam));
      return 0;
    case WM_MOUSEMOVE:
      push_event(make(EventType::kMouseMove, static_cast<int16_t>(LOWORD(lparam)),
                      static_cast<int16_t>(HIWORD(lparam))));
      return 0;
    case WM_SETCURSOR:
      if (cursor_hidden() && LOWORD(lparam) == HTCLIENT) {
        SetCursor(nullptr);
        return TRUE;
      }
      break;
    case WM_SYSCOMMAND:
      if (window->screen_saver) {
        switch (wparam & 0xFFF0) {
          case SC_NEXTWINDOW:
          case SC_PREVWINDOW:
          case SC_CLOSE:
          case SC_SCREENSAVE:
            return 0;
          default:
            break;
        }
      }
      break;
    case WM_POWERBROADCAST:
      if (wparam == PBT_APMSUSPEND && window->screen_saver) push_event(make(EventType::kFocusLost));
      break;
    case WM_TIMER:
      push_event(make(EventType::kTimer));
      return 0;
    case WM_ENTERMENULOOP:
    case WM_ENTERSIZEMOVE:
      start_modal_timer(hwnd);
      break;
    case WM_EXITMENULOOP:
    case WM_EXITSIZEMOVE:
      leave_modal_loop();
      break;
    case WM_CLOSE:
      // The player ends its run and takes the window down itself.
      push_event(make(EventType::kQuit));
      return 0;
    default:
      break;
  }
  return DefWindowProcA(hwnd, message, wparam, lparam);
}

bool poll_event(Event* event) { return pump(event); }

bool wait_event(Event* event, int32_t timeout_ms) {
  const DWORD start = GetTickCount();
  for (;;) {
    if (pump(event)) return true;
    const int32_t left = timeout_ms - static_cast<int32_t>(GetTickCount() - start);
    if (left < 0) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(left), QS_ALLINPUT);
  }
}

void post_quit() { g_queue.push_back(make(EventType::kQuit)); }

void set_modal_event_handler(EventHandler handler, void* context) {
  g_modal_handler = handler;
  g_modal_context = context;
}

}  // namespace lumo::platform
