// The IO thread "Lumo IO", shared by every handle read from disk: it reads
// the frames the decoding threads ask for when their bytes are not buffered,
// and between those keeps the read-ahead rings filled, serving the emptiest
// ring by a hysteresis rule. Each handle that uses it holds one use.
#pragma once

#include <cstdint>

namespace lumo {

struct HandleState;

// Starts the thread, or adds a user when it runs; 1 on success.
int lumo_start_io_thread();
// Ends the thread (no matter how many users remain).
void lumo_stop_io_thread();
// Drops one user; stops the thread when none is left and `stop_when_idle`.
// The caller holds the global IO lock (as the close does).
void lumo_release_io_thread(bool stop_when_idle);
// One more pass of the thread's loop, if it runs.
void lumo_wake_io_thread();

bool io_thread_running();
uint32_t io_thread_users();

// Fill level of a handle's ring in 128ths; 129 when it does not need filling
// (fully read, short read, closing or suspended).
uint32_t io_fill_level(HandleState* h);

}  // namespace lumo
