/*
 * Finds a KERNEL32 export by name; null when the module or export is missing.
 */
#include "threads/kernel32_lookup.h"

#include <windows.h>

namespace lumo {

void* kernel32_function(const char* name) {
  HMODULE kernel32 = GetModuleHandleA("KERNEL32");
  if (!kernel32) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(kernel32, name));
}

}  // namespace lumo
