// The files dropped on the window: the system keeps their names in UTF-16;
// the player opens UTF-8 names.
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include "platform/win32/window_win32.h"

namespace lumo::platform {
namespace {

std::string utf8_of(const std::wstring& wide) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr,
                                    0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}

}  // namespace

std::vector<std::string> dropped_names(HDROP drop) {
  std::vector<std::string> names;
  const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    const UINT length = DragQueryFileW(drop, i, nullptr, 0);
    if (length == 0) continue;
    std::wstring wide(length + 1, L'\0');
    const UINT got = DragQueryFileW(drop, i, wide.data(), length + 1);
    wide.resize(got);
    std::string name = utf8_of(wide);
    if (!name.empty()) names.push_back(std::move(name));
  }
  return names;
}

}  // namespace lumo::platform
