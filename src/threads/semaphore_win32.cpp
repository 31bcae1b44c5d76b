/*
 * Wraps a system semaphore created with count 0. A null handle from a failed creation makes every
 * operation fail or do nothing.
 */
#include <windows.h>

#include "threads/semaphore.h"

namespace lumo {

Semaphore::Semaphore(uint32_t maximum)
    : handle_(CreateSemaphoreA(
          nullptr, 0, static_cast<LONG>(maximum > 0x7FFFFFFFu ? 0x7FFFFFFFu : maximum), nullptr)) {}

Semaphore::~Semaphore() {
  if (handle_) CloseHandle(static_cast<HANDLE>(handle_));
}

void Semaphore::reset() {
  if (!handle_) return;
  // Each zero-timeout wait takes one unit, until none is left.
  while (WaitForSingleObject(static_cast<HANDLE>(handle_), 0) == WAIT_OBJECT_0) {
  }
}

bool Semaphore::release() {
  // Fails, leaving the count, when it is at its maximum.
  return handle_ && ReleaseSemaphore(static_cast<HANDLE>(handle_), 1, nullptr) != 0;
}

bool Semaphore::wait(uint32_t ms) {
  if (!handle_) return false;
  const DWORD limit = ms == kWaitForever ? INFINITE : static_cast<DWORD>(ms);
  return WaitForSingleObject(static_cast<HANDLE>(handle_), limit) == WAIT_OBJECT_0;
}

}  // namespace lumo
