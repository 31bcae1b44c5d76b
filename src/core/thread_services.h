// Puts the IO thread and the asynchronous decode close hook into the playback
// core's service table, keeping whatever other layers installed there.
#pragma once

namespace lumo {

void install_thread_services();

}  // namespace lumo
