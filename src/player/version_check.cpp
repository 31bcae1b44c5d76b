/*
 * Decides whether to offer the new-version prompt. Today's date and two dates derived from it
 * become zero-padded text, compared as strings with the reference date and the last check kept in
 * the settings. On a Yes, the version page opens through the caller's actions.
 */
#include "player/version_check.h"

#include <cstdio>
#include <ctime>
#include <filesystem>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "player/help_text.h"

namespace lumo::player {

std::string date_text(const Date& date) {
  char text[48];
  std::snprintf(text, sizeof text, "%04i-%02i-%02i", date.year, date.month, date.day);
  return text;
}

Date two_months_before(const Date& date) {
  // January and February go back to November and December of the previous year; the day is kept as
  // is.
  if (date.month <= 2) return {date.year - 1, date.month + 10, date.day};
  return {date.year, date.month - 2, date.day};
}

Date week_before(const Date& date) {
  if (date.day > 7) return {date.year, date.month, date.day - 7};
  // Days 1 to 7 borrow 30 days from the previous month: day 3 becomes day 26.
  if (date.month == 1) return {date.year - 1, 12, date.day + 23};
  return {date.year, date.month - 1, date.day + 23};
}

Date local_date() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  // tm_year counts from 1900 and tm_mon from 0.
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

bool suite_beside(const std::string& own_executable) {
  std::error_code ec;
#ifdef _WIN32
  const std::filesystem::path suite =
      std::filesystem::path(own_executable).parent_path() / "reelbox.exe";
  return std::filesystem::is_regular_file(suite, ec);
#else
  const std::filesystem::path suite =
      std::filesystem::path(own_executable).parent_path() / "reelbox";
  // Off Windows the file must also be executable; the error_code overloads report a failure as
  // false instead of throwing.
  return std::filesystem::is_regular_file(suite, ec) && access(suite.c_str(), X_OK) == 0;
#endif
}

bool under_32_bit_emulation() {
#ifdef _WIN32
  BOOL emulated = FALSE;
  return IsWow64Process(GetCurrentProcess(), &emulated) && emulated;
#else
  return false;
#endif
}

std::string version_page(const SettingsFiles& files) {
  // A 32-bit build on 64-bit Windows asks for the 64-bit player.
  return web_site(files) + "/scripts/lumover.asp?" + (under_32_bit_emulation() ? "win64&" : "") +
         "ver=" + kVersion;
}

bool version_check(const Date& today, const SettingsFiles& files,
                   const VersionCheckActions& actions) {
  // No prompt until two months have passed since the reference date.
  if (date_text(two_months_before(today)) <= std::string(kVersionReferenceDate)) return false;
  const std::string week_ago = date_text(week_before(today));
  std::string last = read_setting(files, kLastVersionCheckValue).value_or(kVersionReferenceDate);
  if (last.size() > 15) last.resize(15);
  if (!(last < week_ago)) return false;
  const std::string now = date_text(today);
  // Stored before asking, so a No, or no ask action at all, also waits another week.
  write_setting(files, kLastVersionCheckValue, now);
  if (!actions.ask || !actions.ask()) return false;
  if (actions.open) actions.open(version_page(files));
  write_setting(files, kLastVersionCheckValue, now);
  if (actions.before_exit) actions.before_exit();
  return true;
}

}  // namespace lumo::player
