// The small settings shared with the maker's tool suite: string values in
// the section "Reelbox" of Quillform/Reelbox.ini, read from the user's
// configuration folder ($XDG_CONFIG_HOME, else ~/.config) and, when the user
// has none, from the system's ($XDG_CONFIG_DIRS, else /etc/xdg). Written to
// the user's file only. Every failure is silent.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace lumo::player {

constexpr const char* kSettingsSection = "Reelbox";
constexpr const char* kQuickPlayValue = "LumoQuickPlay";
constexpr const char* kLastVersionCheckValue = "LastVersionCheckDate";
// The player's sound level in percent and its mute ("1" or "0").
constexpr const char* kVolumeValue = "LumoVolume";
constexpr const char* kMutedValue = "LumoMuted";
// The maker's web site, without a trailing "/": the closing picture's link
// and the version page start with it.
constexpr const char* kWebSiteValue = "LumoWebSite";
constexpr const char* kDefaultWebSite = "https://www.quillform.com";

struct SettingsFiles {
  std::string user;    // read and written
  std::string system;  // read when the user's file lacks the value
};

// The files this process uses, from the environment.
SettingsFiles settings_files();

// One value of an INI file's section; nothing when the file, the section or
// the value is missing.
std::optional<std::string> read_ini_value(const std::string& path, const std::string& section,
                                          const std::string& name);
// Sets one value, keeping the rest of the file; creates folders and file.
bool write_ini_value(const std::string& path, const std::string& section, const std::string& name,
                     const std::string& value);

std::optional<std::string> read_setting(const SettingsFiles& files, const std::string& name);
bool write_setting(const SettingsFiles& files, const std::string& name, const std::string& value);

// The same with a caller's buffer: the stored value when one exists and fits
// (returns 1), else the default cut to the buffer (returns 0).
int lumo_read_setting(const char* value_name, const char* default_text, char* buffer, size_t size);
int lumo_write_setting(const char* value_name, const char* text);

// The maker's web site: the stored value, else kDefaultWebSite.
std::string web_site(const SettingsFiles& files);

}  // namespace lumo::player
