// The weekly prompt to look for a newer version, shown only when the suite's
// main program "reelbox" sits beside the player.
#pragma once

#include <functional>
#include <string>

#include "player/settings_store.h"

namespace lumo::player {

struct Date {
  int year = 0, month = 0, day = 0;
};

constexpr const char* kVersionReferenceDate = "2014-03-13";
constexpr const char* kVersionCheckTitle = "New version check...";
constexpr const char* kVersionCheckText =
    "It's been a while since you checked for a more recent Lumo version.\n\nWould you like to "
    "check for a newer "
    "version of Lumo on the Internet?\n\nIf you choose to check for a new version, Lumo will close "
    "to allow the "
    "update to install.";

std::string date_text(const Date& date);
// Same day number two months earlier (not corrected to a real date: the
// texts are only compared).
Date two_months_before(const Date& date);
// Seven days earlier, counting every month as 30 days long.
Date week_before(const Date& date);
Date local_date();

// Whether a "reelbox" executable is in the folder of `own_executable`.
bool suite_beside(const std::string& own_executable);

struct VersionCheckActions {
  std::function<bool()> ask;                     // Yes/No; true for Yes
  std::function<void(const std::string&)> open;  // the version page
  std::function<void()> before_exit;             // pause and destroy the window
};

// True when the user chose to look for a new version: the player must exit.
bool version_check(const Date& today, const SettingsFiles& files,
                   const VersionCheckActions& actions);

// Whether the process is a 32-bit one on 64-bit Windows.
bool under_32_bit_emulation();

// The version page's address.
std::string version_page(const SettingsFiles& files);

}  // namespace lumo::player
