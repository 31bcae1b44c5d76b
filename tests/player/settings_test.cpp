// The settings file, the version-check dates and prompt, and the bundle.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "player/bundle.h"
#include "player/embedded_command_line.h"
#include "player/settings_store.h"
#include "player/version_check.h"
#include "support/test_support.h"

namespace lumo::player {
namespace {

// Reads the whole file into a string; a file that cannot be opened yields an empty string.
std::string file_text(const std::string& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The [Other] section holds the same key with "/X1", so reads and writes must stay inside the
// named section.
TEST(SettingsStore, KeepsOtherSectionsAndValues) {
  const std::string path = test::temp_path("settings_keep") + "/Quillform/Reelbox.ini";
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  {
    std::ofstream out(path);
    out << "[Other]\nLumoQuickPlay=/X1\n\n[Reelbox]\nKeep = this\nLumoQuickPlay=/L\n[Tail]\nA=1\n";
  }
  // Lookup is scoped to [Reelbox]; the /X1 in [Other] is never returned.
  EXPECT_EQ(read_ini_value(path, "Reelbox", "LumoQuickPlay"), "/L");
  // Blanks around '=' are trimmed on read, although the line is kept as written.
  EXPECT_EQ(read_ini_value(path, "Reelbox", "Keep"), "this");
  EXPECT_EQ(read_ini_value(path, "Reelbox", "Missing"), std::nullopt);
  ASSERT_TRUE(write_ini_value(path, "Reelbox", "LumoQuickPlay", "/S /Q"));
  ASSERT_TRUE(write_ini_value(path, "Reelbox", "LastVersionCheckDate", "2026-12-15"));
  ASSERT_TRUE(write_ini_value(path, "New", "X", "y"));
  // The replaced value stays in place. The new key goes at the end of [Reelbox], before [Tail].
  // The missing section [New] is appended after a blank line.
  EXPECT_EQ(file_text(path),
            "[Other]\nLumoQuickPlay=/X1\n\n[Reelbox]\nKeep = this\nLumoQuickPlay=/S /Q\n"
            "LastVersionCheckDate=2026-12-15\n[Tail]\nA=1\n\n[New]\nX=y\n");
  // A value holding a newline is refused, because it would become two lines of the file.
  EXPECT_FALSE(write_ini_value(path, "Reelbox", "Bad", "two\nlines"));
}

// The user file comes from XDG_CONFIG_HOME, and the system file from the first entry of
// XDG_CONFIG_DIRS only.
TEST(SettingsStore, UserFileFirstThenSystemFileThenDefault) {
  const std::string root = test::temp_path("settings_env");
  setenv("XDG_CONFIG_HOME", (root + "/user").c_str(), 1);
  setenv("XDG_CONFIG_DIRS", (root + "/system:" + root + "/ignored").c_str(), 1);
  const SettingsFiles files = settings_files();
  EXPECT_EQ(files.user, root + "/user/Quillform/Reelbox.ini");
  EXPECT_EQ(files.system, root + "/system/Quillform/Reelbox.ini");

  // Eight bytes hold seven characters plus the terminator, so "default-too-long" is cut to
  // "default". A return of 0 means the default was used, and 1 means a file held the value.
  char buffer[8];
  EXPECT_EQ(lumo_read_setting("LumoQuickPlay", "default-too-long", buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "default");  // cut to the buffer
  // With no user file yet, the value comes from the system file.
  ASSERT_TRUE(write_ini_value(files.system, "Reelbox", "LumoQuickPlay", "/P"));
  EXPECT_EQ(lumo_read_setting("LumoQuickPlay", "", buffer, sizeof buffer), 1);
  EXPECT_STREQ(buffer, "/P");
  // The written value is read back instead of the system "/P", so the user file is consulted
  // first.
  EXPECT_EQ(lumo_write_setting("LumoQuickPlay", "/F30"), 1);
  EXPECT_EQ(lumo_read_setting("LumoQuickPlay", "", buffer, sizeof buffer), 1);
  EXPECT_STREQ(buffer, "/F30");
  // "/S /Q /L3" is nine characters and needs ten bytes, more than the eight-byte buffer.
  EXPECT_EQ(lumo_write_setting("LumoQuickPlay", "/S /Q /L3"),
            1);  // does not fit: the default stays
  EXPECT_EQ(lumo_read_setting("LumoQuickPlay", "d", buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "d");

  EXPECT_EQ(web_site(files), kDefaultWebSite);
  ASSERT_TRUE(write_setting(files, kWebSiteValue, "https://example.org/"));
  // The site's trailing slash is not doubled before "scripts".
  EXPECT_EQ(version_page(files), "https://example.org/scripts/lumover.asp?ver=2.4c/1.994c");
  // Unset so that later tests do not read these folders.
  unsetenv("XDG_CONFIG_HOME");
  unsetenv("XDG_CONFIG_DIRS");
}

// two_months_before keeps the day even where the month lacks it (Jan 31 gives Nov 31) and carries
// the year back. week_before borrows across months and years: May 7 gives Apr 30, and Jan 2 gives
// Dec 25 of 2025.
TEST(VersionCheck, DateArithmetic) {
  EXPECT_EQ(date_text(two_months_before({2026, 1, 31})), "2025-11-31");
  EXPECT_EQ(date_text(two_months_before({2026, 2, 3})), "2025-12-03");
  EXPECT_EQ(date_text(two_months_before({2026, 3, 3})), "2026-01-03");
  EXPECT_EQ(date_text(week_before({2026, 5, 8})), "2026-05-01");
  EXPECT_EQ(date_text(week_before({2026, 5, 7})), "2026-04-30");
  EXPECT_EQ(date_text(week_before({2026, 1, 2})), "2025-12-25");
}

// Counts each callback. The ask callback uses the comma operator to count and then return
// `answer`.
struct Prompt {
  int asked = 0, opened = 0, exits = 0;
  bool answer = false;
  std::string url;
  VersionCheckActions actions() {
    return {[this] { return ++asked, answer; }, [this](const std::string& u) { ++opened, url = u; },
            [this] { ++exits; }};
  }
};

TEST(VersionCheck, AtMostOncePerWeekAndOnlyAfterTheStartDate) {
  const std::string root = test::temp_path("version_check");
  const SettingsFiles files{root + "/user.ini", root + "/system.ini"};
  Prompt prompt;
  // Two months after the reference date is not yet later than it.
  EXPECT_FALSE(version_check({2014, 5, 13}, files, prompt.actions()));
  EXPECT_EQ(prompt.asked, 0);
  // Nothing stored: asked once; No keeps playing, the date is stored.
  EXPECT_FALSE(version_check({2026, 12, 15}, files, prompt.actions()));
  EXPECT_EQ(prompt.asked, 1);
  EXPECT_EQ(read_setting(files, kLastVersionCheckValue), "2026-12-15");
  // A week before Dec 22 is Dec 15, which equals the stored date rather than preceding it, so
  // there is no prompt.
  EXPECT_FALSE(
      version_check({2026, 12, 22}, files, prompt.actions()));  // a week ago is not earlier
  EXPECT_EQ(prompt.asked, 1);
  // Yes: the page opens and the player must end.
  prompt.answer = true;
  // A week before Dec 23 is Dec 16, which is after Dec 15, so the user is asked. The Yes answer
  // opens the page, calls exit, and returns true.
  EXPECT_TRUE(version_check({2026, 12, 23}, files, prompt.actions()));
  EXPECT_EQ(prompt.asked, 2);
  EXPECT_EQ(prompt.opened, 1);
  EXPECT_EQ(prompt.exits, 1);
  EXPECT_EQ(prompt.url, std::string(kDefaultWebSite) + "/scripts/lumover.asp?ver=2.4c/1.994c");
  EXPECT_EQ(read_setting(files, kLastVersionCheckValue), "2026-12-23");
}

// suite_beside looks for a "reelbox" file in the player's folder and needs it to be executable.
TEST(VersionCheck, OnlyWithTheSuiteBesideThePlayer) {
  const std::filesystem::path dir = test::temp_path("suite");
  std::filesystem::create_directories(dir);
  const std::string player = (dir / "lumoplay").string();
  EXPECT_FALSE(suite_beside(player));
  // The temporary stream is flushed and closed at the end of the statement, before the next check.
  std::ofstream(dir / "reelbox") << "#!/bin/sh\n";
  EXPECT_FALSE(suite_beside(player));  // not executable
  std::filesystem::permissions(dir / "reelbox", std::filesystem::perms::owner_exec,
                               std::filesystem::perm_options::add);
  EXPECT_TRUE(suite_beside(player));
}

// bundle_image appends the video to the player's bytes and patches the player's embedded slot. The
// slot then holds a command naming the offset where the video starts.
TEST(Bundle, SlotNamesTheAppendedVideo) {
  const std::vector<uint8_t> player = test::read_file(LUMO_PLAYER_EXECUTABLE);
  ASSERT_FALSE(player.empty());
  const std::vector<uint8_t> video = {'L', 'M', '2', 'i', 1, 2, 3};
  const auto image = bundle_image(player, video);
  ASSERT_TRUE(image);
  ASSERT_EQ(image->size(), player.size() + video.size());
  EXPECT_EQ(read_embedded_slot(*image), bundle_command(player.size()));
  // The offset follows the colon, then looping and the -1 width and height switches.
  EXPECT_EQ(bundle_command(447488), ":447488 /L /w-1 /h-1");
  EXPECT_TRUE(std::equal(video.begin(), video.end(),
                         image->begin() + static_cast<std::ptrdiff_t>(player.size())));
  // Bytes without a slot give no image.
  EXPECT_FALSE(bundle_image(video, video));  // no slot to patch
}

}  // namespace
}  // namespace lumo::player
