/*
 * Turns SDL's event queue into the player's Event records. poll_event and wait_event first hand
 * out anything waiting: a quit signal, or the character that follows an Enter or Escape key press.
 * Only then do they take SDL events, one by one, skipping those that translate rejects. The state
 * shared by the functions is the single pending slot and g_ctrl. g_ctrl is updated from key
 * presses, key releases and focus loss, and it is read for wheel events. A key press is returned
 * first, and its character comes on the next call.
 */
#include <SDL.h>

#include "platform/platform.h"
#include "platform/quit_signal.h"

namespace lumo::platform {

namespace {

// One SDL key press can make two events (the key, then its character); the
// second waits here.
Event g_pending;
// Every poll and wait checks this slot before SDL's queue, so at most one character waits at a
// time.
bool g_has_pending = false;

// Whether a Control key is held, as of the event being translated (SDL's
// own state is that of the newest event taken from the system).
bool g_ctrl = false;

// Keys the player does not tell apart still give a kKeyDown event, with kOther.
Key key_of(SDL_Keycode code) {
  switch (code) {
    case SDLK_END:
      return Key::kEnd;
    case SDLK_HOME:
      return Key::kHome;
    case SDLK_LEFT:
      return Key::kLeft;
    case SDLK_RIGHT:
      return Key::kRight;
    case SDLK_f:
      return Key::kF;
    case SDLK_F11:
      return Key::kF11;
    case SDLK_PAGEUP:
      return Key::kPageUp;
    case SDLK_PAGEDOWN:
      return Key::kPageDown;
    default:
      return Key::kOther;
  }
}

// Translates one SDL event; false for events the player has no use for.
bool translate(const SDL_Event& e, Event* out) {
  *out = Event{};
  switch (e.type) {
    case SDL_QUIT:
      out->type = EventType::kQuit;
      return true;
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          out->type = EventType::kFocusGained;
          return true;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          g_ctrl = false;  // its release goes elsewhere
          out->type = EventType::kFocusLost;
          return true;
        case SDL_WINDOWEVENT_EXPOSED:
          out->type = EventType::kExpose;
          return true;
        case SDL_WINDOWEVENT_MINIMIZED:
          out->type = EventType::kMinimised;
          return true;
        case SDL_WINDOWEVENT_RESTORED:
          out->type = EventType::kRestored;
          return true;
        case SDL_WINDOWEVENT_MOVED:
          out->type = EventType::kMoved;
          // For a move, data1 and data2 are the new position; for a size change (below), they are
          // the new width and height.
          out->x = e.window.data1, out->y = e.window.data2;
          return true;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          out->type = EventType::kResized;
          out->x = e.window.data1, out->y = e.window.data2;
          return true;
        default:
          return false;
      }
    case SDL_KEYUP:
      // Control stays held only while the modifier state shows it and the released key is not
      // itself a Control key. For example, releasing Left Ctrl clears it even if its modifier bit
      // is still set. Releases give no event.
      g_ctrl = (e.key.keysym.mod & KMOD_CTRL) != 0 && e.key.keysym.sym != SDLK_LCTRL &&
               e.key.keysym.sym != SDLK_RCTRL;
      return false;
    case SDL_KEYDOWN: {
      // The key check counts a Control key as held the moment it is pressed, whether or not the
      // modifier state includes it yet.
      g_ctrl = (e.key.keysym.mod & KMOD_CTRL) != 0 || e.key.keysym.sym == SDLK_LCTRL ||
               e.key.keysym.sym == SDLK_RCTRL;
      out->type = EventType::kKeyDown;
      out->key = key_of(e.key.keysym.sym);
      // Enter and Escape come as no text input: they become characters here.
      char c = 0;
      if (e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER) c = '\r';
      if (e.key.keysym.sym == SDLK_ESCAPE) c = '\x1b';
      // The key event is returned now, and the character follows on the next poll or wait.
      if (c) {
        g_pending = Event{};
        g_pending.type = EventType::kChar;
        g_pending.character = c;
        g_has_pending = true;
      }
      return true;
    }
    case SDL_TEXTINPUT:
      // One printable ASCII character; the player has no use for the rest.
      if (e.text.text[0] >= ' ' && e.text.text[0] <= '~' && e.text.text[1] == 0) {
        out->type = EventType::kChar;
        out->character = e.text.text[0];
        return true;
      }
      return false;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      // Other buttons, such as the side buttons, give no event.
      if (e.button.button == SDL_BUTTON_LEFT)
        out->button = Button::kLeft;
      else if (e.button.button == SDL_BUTTON_RIGHT)
        out->button = Button::kRight;
      else if (e.button.button == SDL_BUTTON_MIDDLE)
        out->button = Button::kMiddle;
      else
        return false;
      out->type = e.type == SDL_MOUSEBUTTONDOWN ? EventType::kButtonDown : EventType::kButtonUp;
      out->x = e.button.x, out->y = e.button.y;
      // SDL counts the clicks: 2 on the second click of a double-click.
      out->clicks = e.button.clicks;
      return true;
    case SDL_MOUSEWHEEL: {
      // With a flipped direction, SDL's sign is reversed so that away from the user stays
      // positive: y = 1 while flipped gives -1.
      const int32_t steps = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
      // A purely horizontal scroll has y = 0.
      if (steps == 0) return false;  // sideways
      out->type = EventType::kWheel;
      out->wheel = steps;
      out->ctrl = g_ctrl;
      int x = 0, y = 0;
      // A wheel event is placed at the mouse position as SDL knows it when the event is
      // translated.
      SDL_GetMouseState(&x, &y);
      out->x = x, out->y = y;
      return true;
    }
    case SDL_DROPFILE:
      out->type = EventType::kDropFile;
      // SDL hands over the file name; it is copied into the event and then freed with SDL_free.
      if (e.drop.file) {
        out->text = e.drop.file;
        SDL_free(e.drop.file);
      }
      return true;
    case SDL_DROPCOMPLETE:
      out->type = EventType::kDropDone;
      return true;
    case SDL_DROPTEXT:
      // Dropped text is not used, but its string is still SDL's to free.
      SDL_free(e.drop.file);
      return false;
    case SDL_MOUSEMOTION:
      out->type = EventType::kMouseMove;
      out->x = e.motion.x, out->y = e.motion.y;
      return true;
    default:
      return false;
  }
}

bool take_pending(Event* event) {
  // A quit signal goes before a waiting character; that character stays in the slot for a later
  // call.
  if (take_quit_signal()) {
    *event = Event{};
    event->type = EventType::kQuit;
    return true;
  }
  if (!g_has_pending) return false;
  *event = g_pending;
  g_has_pending = false;
  return true;
}

}  // namespace

bool poll_event(Event* event) {
  if (take_pending(event)) return true;
  SDL_Event e;
  // Events that translate rejects are consumed and skipped until a useful one comes or the queue
  // is empty.
  while (SDL_PollEvent(&e)) {
    if (translate(e, event)) return true;
  }
  return false;
}

bool wait_event(Event* event, int32_t timeout_ms) {
  if (take_pending(event)) return true;
  const Uint32 start = SDL_GetTicks();
  SDL_Event e;
  for (;;) {
    // The time left is counted from the start, so skipped events do not lengthen the wait. For
    // example, a 100 ms timeout with 40 ms spent on ignored events waits at most 60 ms more. The
    // unsigned subtraction keeps working when the tick counter wraps.
    const int32_t left = timeout_ms - int32_t(SDL_GetTicks() - start);
    if (left < 0 || !SDL_WaitEventTimeout(&e, left)) return false;
    if (translate(e, event)) return true;
  }
}

// SDL's own loops return to the caller: nothing is delivered from inside them.
void set_modal_event_handler(EventHandler, void*) {}

void post_quit() {
  SDL_Event e{};
  e.type = SDL_QUIT;
  // The pushed SDL_QUIT comes back through translate as a kQuit event on a later poll or wait.
  SDL_PushEvent(&e);
}

}  // namespace lumo::platform
