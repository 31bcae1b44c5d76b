/*
 * Reads and writes single string values in INI files, and finds the user and system files from the
 * environment. Both read_ini_value and write_ini_value split the file with read_lines and follow
 * the current section with section_of. The writer replaces a matching key line, or inserts after
 * the section's last non-blank line, or appends a new section, then writes a temporary file and
 * renames it over the path. read_setting tries the user file, then the system file.
 * lumo_read_setting and lumo_write_setting wrap these for C-style buffers.
 */
#include "player/settings_store.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#else
#include <process.h>
#define getpid _getpid
#endif

namespace lumo::player {
namespace {

constexpr const char* kRelativePath = "/Quillform/Reelbox.ini";

std::string trim(const std::string& text) {
  // Only spaces, tabs and carriage returns are stripped, so CRLF files read like LF ones; an
  // all-blank line gives an empty string.
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  const size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// "[name]" gives name; anything else nothing.
std::optional<std::string> section_of(const std::string& line) {
  const std::string t = trim(line);
  // Example: "  [ Reelbox ] " gives "Reelbox"; "[]" passes with an empty name.
  if (t.size() < 2 || t.front() != '[' || t.back() != ']') return std::nullopt;
  return trim(t.substr(1, t.size() - 2));
}

std::vector<std::string> read_lines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  // A missing or unreadable file gives no lines, so the reader finds nothing and the writer starts
  // from an empty file.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace

#ifndef _WIN32
SettingsFiles settings_files() {
  SettingsFiles files;
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  // With neither variable set, user stays empty, and the empty-path checks then make reads find
  // nothing and writes fail.
  if (config && *config) {
    files.user = std::string(config) + kRelativePath;
  } else if (home && *home) {
    files.user = std::string(home) + "/.config" + kRelativePath;
  }
  std::string dirs = std::getenv("XDG_CONFIG_DIRS") ? std::getenv("XDG_CONFIG_DIRS") : "";
  if (dirs.empty()) dirs = "/etc/xdg";
  // Only the first entry is used: "/opt/xdg:/etc/xdg" gives "/opt/xdg/Quillform/Reelbox.ini"; with
  // no ':' the whole string is kept.
  files.system = dirs.substr(0, dirs.find(':')) + kRelativePath;
  return files;
}

#endif

std::optional<std::string> read_ini_value(const std::string& path, const std::string& section,
                                          const std::string& name) {
  if (path.empty()) return std::nullopt;
  bool inside = false;
  for (const std::string& line : read_lines(path)) {
    if (const auto s = section_of(line)) {
      // Every header resets inside, so a key matches only between its own header and the next; the
      // first match wins.
      inside = *s == section;
      continue;
    }
    // The key is the trimmed text before the first '=' and the value is the rest, trimmed: "a =
    // b=c" gives "b=c" for name "a".
    const size_t eq = line.find('=');
    if (inside && eq != std::string::npos && trim(line.substr(0, eq)) == name)
      return trim(line.substr(eq + 1));
  }
  return std::nullopt;
}

bool write_ini_value(const std::string& path, const std::string& section, const std::string& name,
                     const std::string& value) {
  // A newline in the value would become a second line of the file, so such a value is refused.
  if (path.empty() || value.find('\n') != std::string::npos) return false;
  std::vector<std::string> lines = read_lines(path);
  const std::string entry = name + "=" + value;
  bool inside = false, done = false;
  size_t section_end = std::string::npos;  // line after the section's last line
  for (size_t i = 0; i < lines.size() && !done; ++i) {
    if (const auto s = section_of(lines[i])) {
      inside = *s == section;
      if (inside) section_end = i + 1;
      continue;
    }
    if (!inside) continue;
    const size_t eq = lines[i].find('=');
    if (eq != std::string::npos && trim(lines[i].substr(0, eq)) == name) {
      lines[i] = entry;
      done = true;
    } else if (!trim(lines[i]).empty()) {
      // Trailing blank lines are skipped: with "[Reelbox]", "a=1", "", "[Other]", a new "b" goes
      // in at index 2, before the blank line.
      section_end = i + 1;
    }
  }
  if (!done) {
    if (section_end == std::string::npos) {
      // A blank line separates the new section from non-blank text before it.
      if (!lines.empty() && !trim(lines.back()).empty()) lines.emplace_back();
      lines.push_back("[" + section + "]");
      lines.push_back(entry);
    } else {
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(section_end), entry);
    }
  }
  std::error_code ec;
  // Errors are ignored here; if the folder is still missing, opening the temporary fails and false
  // is returned.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  // Written beside and renamed over, so that a reader never sees half a file.
  const std::string temporary = path + ".tmp" + std::to_string(getpid());
  {
    // The process id in the name keeps two processes from sharing one temporary.
    std::ofstream out(temporary, std::ios::trunc);
    for (const std::string& line : lines) out << line << '\n';
    // Flushing first makes a failed write show in the stream state before the rename.
    out.flush();
    if (!out) {
      std::filesystem::remove(temporary, ec);
      return false;
    }
  }
  std::filesystem::rename(temporary, path, ec);
  if (ec) std::filesystem::remove(temporary, ec);
  return !ec;
}

// Windows keeps them in the registry (settings_store_win32.cpp).
#ifndef _WIN32
std::optional<std::string> read_setting(const SettingsFiles& files, const std::string& name) {
  // A value present but empty in the user file still hides the system file's value.
  if (auto v = read_ini_value(files.user, kSettingsSection, name)) return v;
  return read_ini_value(files.system, kSettingsSection, name);
}

bool write_setting(const SettingsFiles& files, const std::string& name, const std::string& value) {
  return write_ini_value(files.user, kSettingsSection, name, value);
}

int lumo_read_setting(const char* value_name, const char* default_text, char* buffer, size_t size) {
  // The buffer is left untouched in this case.
  if (!buffer || size == 0) return 0;
  const auto fill = [&](const std::string& text) {
    // Copies at most size-1 bytes and always terminates: size 4 with "abcdef" gives "abc".
    const size_t n = std::min(text.size(), size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
  };
  // The default goes in first, so the buffer holds it on every 0 return.
  fill(default_text ? default_text : "");
  const auto value = read_setting(settings_files(), value_name ? value_name : "");
  // A value that would not fit leaves the default: size 4 with value "abcd" returns 0.
  if (!value || value->size() >= size) return 0;
  fill(*value);
  return 1;
}

int lumo_write_setting(const char* value_name, const char* text) {
  if (!value_name || !text) return 0;
  return write_setting(settings_files(), value_name, text) ? 1 : 0;
}

#endif

std::string web_site(const SettingsFiles& files) {
  std::string site = read_setting(files, kWebSiteValue).value_or(kDefaultWebSite);
  while (!site.empty() && site.back() == '/') site.pop_back();
  return site.empty() ? kDefaultWebSite : site;
}

}  // namespace lumo::player
