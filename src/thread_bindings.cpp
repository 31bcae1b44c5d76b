// Puts the library's own IO thread and asynchronous-decode close hook into the
// playback core's service table before main runs. Like the decoder bindings
// it is compiled into each consumer of the whole library, so the core's own
// tests keep their stand-in services.
#include "core/thread_services.h"

namespace {

const bool g_thread_services_installed = (lumo::install_thread_services(), true);

}  // namespace
