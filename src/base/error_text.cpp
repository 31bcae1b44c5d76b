#include "lumo/lumo_base.h"

#include <cstring>
#include <mutex>

namespace {
// One process-wide text; the mutex lets any thread read a consistent copy
// while another thread sets it.
std::mutex g_error_mutex;
char g_error_text[256];
thread_local char t_error_copy[256];
}  // namespace

extern "C" void lumo_set_error(const char* text) {
  std::lock_guard<std::mutex> lock(g_error_mutex);
  if (!text) text = "";
  size_t n = std::strlen(text);
  if (n > 255) n = 255;
  std::memcpy(g_error_text, text, n);
  g_error_text[n] = '\0';
}

extern "C" const char* lumo_last_error(void) {
  // Hand out a per-thread snapshot so the caller never sees a half-written text.
  std::lock_guard<std::mutex> lock(g_error_mutex);
  std::memcpy(t_error_copy, g_error_text, sizeof t_error_copy);
  return t_error_copy;
}
