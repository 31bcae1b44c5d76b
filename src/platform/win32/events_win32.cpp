// The window procedure of "LumoWin": messages become the player's events;
// the few answers the system needs at once (painting, erasing, cursor,
// system commands of a screen saver, window-move alignment) are given here.
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <deque>
#include <string>
#include <utility>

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
    case 'F':
      return Key::kF;
    case VK_F11:
      return Key::kF11;
    case VK_PRIOR:
      return Key::kPageUp;
    case VK_NEXT:
      return Key::kPageDown;
    default:
      return Key::kOther;
  }
}

Event button(EventType type, Button which, LPARAM lparam, int32_t clicks = 1) {
  Event e = make(type, static_cast<int16_t>(LOWORD(lparam)), static_cast<int16_t>(HIWORD(lparam)));
  e.button = which;
  e.clicks = clicks;
  return e;
}

// Fine-grained wheels report fractions of a step: they add up until a whole
// step is reached.
void wheel(Window* window, HWND hwnd, WPARAM wparam, LPARAM lparam) {
  window->wheel_rest += GET_WHEEL_DELTA_WPARAM(wparam);
  const int32_t steps = window->wheel_rest / WHEEL_DELTA;
  if (steps == 0) return;
  window->wheel_rest -= steps * WHEEL_DELTA;
  // The message gives the pointer on the screen.
  POINT at{static_cast<int16_t>(LOWORD(lparam)), static_cast<int16_t>(HIWORD(lparam))};
  ScreenToClient(hwnd, &at);
  Event e = make(EventType::kWheel, at.x, at.y);
  e.wheel = steps;
  e.ctrl = (GET_KEYSTATE_WPARAM(wparam) & MK_CONTROL) != 0;
  push_event(e);
}

void files_dropped(HDROP drop) {
  for (std::string& name : dropped_names(drop)) {
    Event e = make(EventType::kDropFile);
    e.text = std::move(name);
    push_event(e);
  }
  DragFinish(drop);
  push_event(make(EventType::kDropDone));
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
      window->wheel_rest = 0;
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
      // Enter, Escape and printable ASCII; the player has no use for the rest.
      const char c = static_cast<char>(wparam);
      if (c == '\r' || c == '\x1b' || (wparam >= ' ' && wparam <= '~')) {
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
    // With CS_DBLCLKS the second press of a double-click comes as these.
    case WM_LBUTTONDBLCLK:
      push_event(button(EventType::kButtonDown, Button::kLeft, lparam, 2));
      return 0;
    case WM_RBUTTONDBLCLK:
      push_event(button(EventType::kButtonDown, Button::kRight, lparam, 2));
      return 0;
    case WM_MBUTTONDBLCLK:
      push_event(button(EventType::kButtonDown, Button::kMiddle, lparam, 2));
      return 0;
    case WM_MOUSEWHEEL:
      wheel(window, hwnd, wparam, lparam);
      return 0;
    case WM_DROPFILES:
      files_dropped(reinterpret_cast<HDROP>(wparam));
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
    case WM_DESTROY:
      // Only the system gets here (the player's own destruction detaches the
      // record first): a preview's parent went away, and the run ends.
      push_event(make(EventType::kQuit));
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
