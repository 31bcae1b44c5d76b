/*
 * Reads the service table, replaces only the IO-thread and async-close entries, and writes the
 * table back.
 */
#include "core/thread_services.h"

#include "core/async_decode.h"
#include "core/services.h"
#include "core/io_thread.h"

namespace lumo {

void install_thread_services() {
  CoreServices s = core_services();
  s.io_thread_start = lumo_start_io_thread;
  s.io_thread_release = lumo_release_io_thread;
  s.io_thread_wake = lumo_wake_io_thread;
  s.async_close = async_close_hook;
  set_core_services(s);
}

}  // namespace lumo
