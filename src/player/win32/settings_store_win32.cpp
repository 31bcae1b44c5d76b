// The settings on Windows: each value in the user's initialisation file,
// section "Reelbox", and in the registry key Software\Quillform\Reelbox of
// the 32-bit view (the current user's, else the machine's), which wins when
// it holds the value.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "player/settings_store.h"

namespace lumo::player {
namespace {

constexpr const char* kKeyFormat = "Software\\Quillform\\%s";
constexpr REGSAM kView = KEY_WOW64_32KEY;

std::string key_name() {
  char name[128];
  std::snprintf(name, sizeof name, kKeyFormat, kSettingsSection);
  return name;
}

HKEY open_key_for_reading() {
  const std::string name = key_name();
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, name.c_str(), 0, KEY_READ | kView, &key) == ERROR_SUCCESS)
    return key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, name.c_str(), 0, KEY_READ | kView, &key) == ERROR_SUCCESS)
    return key;
  return nullptr;
}

}  // namespace

// Windows has no settings files of the player's own: the system's
// initialisation file and the registry hold them.
SettingsFiles settings_files() { return {}; }

int lumo_read_setting(const char* value_name, const char* default_text, char* buffer, size_t size) {
  if (!buffer || size == 0 || !value_name) return 0;
  GetProfileStringA(kSettingsSection, value_name, default_text ? default_text : "", buffer,
                    static_cast<DWORD>(size));
  HKEY key = open_key_for_reading();
  if (!key) return 0;
  DWORD type = 0, bytes = 0;
  if (RegQueryValueExA(key, value_name, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS ||
      bytes > size) {
    RegCloseKey(key);
    return 0;
  }
  std::vector<char> value(bytes + 1, '\0');
  DWORD read = bytes;
  const bool ok = RegQueryValueExA(key, value_name, nullptr, &type,
                                   reinterpret_cast<BYTE*>(value.data()), &read) == ERROR_SUCCESS &&
                  read <= size;
  RegCloseKey(key);
  if (!ok) return 0;
  // A value stored without its terminating zero still ends inside the buffer.
  const size_t length = std::min<size_t>(strnlen(value.data(), read), size - 1);
  std::memcpy(buffer, value.data(), length);
  buffer[length] = 0;
  return 1;
}

int lumo_write_setting(const char* value_name, const char* text) {
  if (!value_name || !text) return 0;
  WriteProfileStringA(kSettingsSection, value_name, text);
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, key_name().c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_WRITE | kView, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return 0;
  const LONG result =
      RegSetValueExA(key, value_name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                     static_cast<DWORD>(std::strlen(text) + 1));
  RegCloseKey(key);
  return result == ERROR_SUCCESS;
}

std::optional<std::string> read_setting(const SettingsFiles&, const std::string& name) {
  char buffer[1024];
  // Absent when neither the registry nor the initialisation file holds it.
  static const char kAbsent[] = "\x01";
  lumo_read_setting(name.c_str(), kAbsent, buffer, sizeof buffer);
  if (std::strcmp(buffer, kAbsent) == 0) return std::nullopt;
  return std::string(buffer);
}

bool write_setting(const SettingsFiles&, const std::string& name, const std::string& value) {
  return lumo_write_setting(name.c_str(), value.c_str()) != 0;
}

}  // namespace lumo::player
