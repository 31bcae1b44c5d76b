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

// The open's initial fill of a handle read on its caller's thread makes that
// handle the thread's current one meanwhile (so that the thread, which never
// reads for it, holds back its background reads for others), and then hands
// the saved current handle back: only while that handle is still in the
// instance list (it may have been closed on another thread), and only when
// the thread has not chosen another one meanwhile. Both under the list lock.
HandleState* io_current_lend(HandleState* h);
void io_current_return(HandleState* h, HandleState* saved);

// Fill level of a handle's ring in 128ths; 129 when it does not need filling
// (fully read, short read, closing or suspended).
uint32_t io_fill_level(HandleState* h);

}  // namespace lumo
