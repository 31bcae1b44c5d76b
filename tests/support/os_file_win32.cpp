/*
 * Windows versions of the test handle helpers. A HANDLE travels as intptr_t, and
 * INVALID_HANDLE_VALUE is turned into -1 so that callers test for failure the same way as on
 * POSIX.
 */
#include <windows.h>

#include "support/os_file.h"

namespace lumo::test {

intptr_t os_open_read(const std::string& path) {
  HANDLE h =
      CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  return h == INVALID_HANDLE_VALUE ? -1 : reinterpret_cast<intptr_t>(h);
}

bool os_seek(intptr_t file, int64_t position) {
  LARGE_INTEGER to;
  to.QuadPart = position;
  // Moves relative to the file start and reports only whether the call succeeded, not where the
  // position ended up.
  return SetFilePointerEx(reinterpret_cast<HANDLE>(file), to, nullptr, FILE_BEGIN) != 0;
}

bool os_is_open(intptr_t file) {
  DWORD flags = 0;
  return GetHandleInformation(reinterpret_cast<HANDLE>(file), &flags) != 0;
}

void os_close(intptr_t file) { CloseHandle(reinterpret_cast<HANDLE>(file)); }

size_t os_open_handle_count() {
  DWORD n = 0;
  // Counts every kernel handle the process owns, not only files. The count stays 0 if the call
  // fails.
  GetProcessHandleCount(GetCurrentProcess(), &n);
  return n;
}

}  // namespace lumo::test
