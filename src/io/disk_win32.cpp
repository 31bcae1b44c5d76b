#include <windows.h>

#include <vector>

#include "io/disk.h"

namespace lumo {
namespace {

// UTF-16 for the wide file functions, so that any name opens: UTF-8 first;
// a name that is not valid UTF-8 is taken in the ANSI code page.
bool wide_name(const char* name, std::vector<wchar_t>* out) {
  for (UINT code_page : {static_cast<UINT>(CP_UTF8), static_cast<UINT>(CP_ACP)}) {
    const DWORD strict = code_page == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0;
    const int n = MultiByteToWideChar(code_page, strict, name, -1, nullptr, 0);
    if (n <= 0) continue;
    out->assign(static_cast<size_t>(n), L'\0');
    if (MultiByteToWideChar(code_page, strict, name, -1, out->data(), n) == n) return true;
  }
  return false;
}

intptr_t win32_open(const char* name) {
  std::vector<wchar_t> wide;
  if (!name || !wide_name(name, &wide)) return -1;
  HANDLE h = CreateFileW(wide.data(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  // A file another program still writes opens only when we share writing too.
  if (h == INVALID_HANDLE_VALUE) {
    h = CreateFileW(wide.data(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  }
  return h == INVALID_HANDLE_VALUE ? -1 : reinterpret_cast<intptr_t>(h);
}

HANDLE handle_of(intptr_t file) { return reinterpret_cast<HANDLE>(file); }

void win32_close(intptr_t file) { CloseHandle(handle_of(file)); }

int64_t win32_tell(intptr_t file) {
  LARGE_INTEGER zero{}, at{};
  if (!SetFilePointerEx(handle_of(file), zero, &at, FILE_CURRENT)) return -1;
  return at.QuadPart;
}

uint32_t win32_read_at(intptr_t file, int64_t position, void* buffer, uint32_t bytes) {
  if (position < 0) return 0;
  uint32_t done = 0;
  // A positioned read: the offset travels with the request. Only a 0 or an
  // error ends the request early.
  while (done < bytes) {
    const uint64_t at = static_cast<uint64_t>(position) + done;
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(at);
    where.OffsetHigh = static_cast<DWORD>(at >> 32);
    DWORD got = 0;
    if (!ReadFile(handle_of(file), static_cast<char*>(buffer) + done, bytes - done, &got, &where) ||
        got == 0)
      break;
    done += got;
  }
  return done;
}

constexpr DiskOps kWin32Disk{win32_open, win32_close, win32_tell, win32_read_at};

}  // namespace

const DiskOps& system_disk() { return kWin32Disk; }

}  // namespace lumo
