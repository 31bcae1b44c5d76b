// The Windows player's string resource 16 and its registry settings, checked
// through the system's own calls: the loader reads the command line a bundle
// carries, and the settings land in the registry key the suite shares.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "player/bundle.h"
#include "player/embedded_command_line.h"
#include "player/saver_system.h"
#include "player/settings_store.h"
#include "player/version_check.h"

namespace {

using namespace lumo::player;

std::vector<uint8_t> read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// String 16 of an executable file, as the loader gives it.
std::string resource_string(const std::string& path) {
  HMODULE module = LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!module) return "<not loaded>";
  char text[600] = "";
  const int length = LoadStringA(module, 16, text, sizeof text);
  FreeLibrary(module);
  return std::string(text, length > 0 ? size_t(length) : 0);
}

TEST(WindowsResource, PlayerCarriesAnEmptyCommandLineOfFullLength) {
  const std::vector<uint8_t> image = read_file(LUMO_PLAYER_EXECUTABLE);
  ASSERT_FALSE(image.empty());
  EXPECT_TRUE(find_embedded_slot(image).has_value());
  EXPECT_EQ(read_embedded_slot(image).value_or("<none>"), "");
  EXPECT_EQ(resource_string(LUMO_PLAYER_EXECUTABLE), std::string(512, '~'));
}

TEST(WindowsResource, BundleNamesItsVideoInStringSixteen) {
  const std::vector<uint8_t> player = read_file(LUMO_PLAYER_EXECUTABLE);
  const std::vector<uint8_t> video = {'L', 'M', '2', 'i', 1, 2, 3, 4, 5, 6, 7, 8};
  const auto bundle = bundle_image(player, video);
  ASSERT_TRUE(bundle.has_value());
  ASSERT_EQ(bundle->size(), player.size() + video.size());
  // The video follows the player's image, whose length the patch kept.
  EXPECT_TRUE(std::equal(video.begin(), video.end(), bundle->begin() + long(player.size())));
  const std::string command = bundle_command(player.size());
  EXPECT_EQ(read_embedded_slot(*bundle).value_or("<none>"), command);

  char temp[MAX_PATH];
  GetTempPathA(sizeof temp, temp);
  const std::string path = std::string(temp) + "lumo_bundle_test.exe";
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bundle->data()), std::streamsize(bundle->size()));
  }
  const std::string loaded = resource_string(path);
  DeleteFileA(path.c_str());
  EXPECT_EQ(loaded, command + std::string(512 - command.size(), '~'));
}

class WindowsSettings : public ::testing::Test {
 protected:
  void SetUp() override { forget(); }
  void TearDown() override { forget(); }
  // Both stores: the registry key and the initialisation file's section.
  static void forget() {
    RegDeleteKeyExA(HKEY_CURRENT_USER, "Software\\Quillform\\Reelbox", KEY_WOW64_32KEY, 0);
    WriteProfileStringA("Reelbox", nullptr, nullptr);
  }
  static std::string registry_value(const char* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Quillform\\Reelbox", 0,
                      KEY_READ | KEY_WOW64_32KEY, &key) != ERROR_SUCCESS)
      return "<no key>";
    char raw[64] = "";
    DWORD size = sizeof raw - 1;
    const LONG result =
        RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(raw), &size);
    RegCloseKey(key);
    return result == ERROR_SUCCESS ? raw : "<no value>";
  }
};

TEST_F(WindowsSettings, RoundTripThroughTheSuitesRegistryKey) {
  ASSERT_EQ(lumo_write_setting("LumoQuickPlay", "/S /L2"), 1);
  char buffer[257] = "";
  EXPECT_EQ(lumo_read_setting("LumoQuickPlay", "none", buffer, sizeof buffer), 1);
  EXPECT_STREQ(buffer, "/S /L2");
  EXPECT_EQ(read_setting(settings_files(), "LumoQuickPlay").value_or("<none>"), "/S /L2");

  // Stored as a string with its zero in the 32-bit view of the user's key.
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Quillform\\Reelbox", 0,
                          KEY_READ | KEY_WOW64_32KEY, &key),
            ERROR_SUCCESS);
  char raw[64] = "";
  DWORD size = sizeof raw, type = 0;
  EXPECT_EQ(
      RegQueryValueExA(key, "LumoQuickPlay", nullptr, &type, reinterpret_cast<BYTE*>(raw), &size),
      ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(type, DWORD{REG_SZ});
  EXPECT_STREQ(raw, "/S /L2");
  EXPECT_EQ(size, 7u);
}

TEST_F(WindowsSettings, ValueThatDoesNotFitOrIsMissingGivesNoRegistryAnswer) {
  ASSERT_EQ(lumo_write_setting("LastVersionCheckDate", "2026-12-16"), 1);
  char small[8] = "";
  EXPECT_EQ(lumo_read_setting("LastVersionCheckDate", "2014-03-13", small, sizeof small), 0);
  char buffer[16] = "";
  EXPECT_EQ(lumo_read_setting("NoSuchLumoValue", "2014-03-13", buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "2014-03-13");
}

TEST_F(WindowsSettings, VersionPromptAtMostWeeklyWithItsDateInTheRegistry) {
  int asked = 0, opened = 0, exits = 0;
  bool answer = false;
  std::string url;
  const VersionCheckActions actions{[&] { return ++asked, answer; },
                                    [&](const std::string& u) { ++opened, url = u; },
                                    [&] { ++exits; }};
  const SettingsFiles files = settings_files();
  // Nothing stored: asked; No plays on, and the date is stored.
  EXPECT_FALSE(version_check({2026, 12, 15}, files, actions));
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(registry_value("LastVersionCheckDate"), "2026-12-15");
  // Within the week nothing is asked; a week later it is.
  EXPECT_FALSE(version_check({2026, 12, 22}, files, actions));
  EXPECT_EQ(asked, 1);
  answer = true;
  EXPECT_TRUE(version_check({2027, 1, 2}, files, actions));  // a week before is 2026-12-25
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(exits, 1);
  EXPECT_EQ(registry_value("LastVersionCheckDate"), "2027-01-02");
  // A 64-bit player names no emulation layer in the address.
  EXPECT_FALSE(under_32_bit_emulation());
  EXPECT_EQ(url, web_site(files) + "/scripts/lumover.asp?ver=2.4c/1.994c");

  // The machine's date serves a user without one.
  forget();
  HKEY machine = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Quillform\\Reelbox", 0, nullptr, 0,
                            KEY_WRITE | KEY_WOW64_32KEY, nullptr, &machine, nullptr),
            ERROR_SUCCESS);
  const char date[] = "2030-01-01";
  RegSetValueExA(machine, "LastVersionCheckDate", 0, REG_SZ, reinterpret_cast<const BYTE*>(date),
                 sizeof date);
  RegCloseKey(machine);
  EXPECT_FALSE(version_check({2030, 1, 5}, files, actions));
  EXPECT_EQ(asked, 2);
  EXPECT_TRUE(version_check({2030, 1, 9}, files, actions));  // a week before is 2030-01-02
  EXPECT_EQ(asked, 3);
  RegDeleteKeyExA(HKEY_LOCAL_MACHINE, "Software\\Quillform\\Reelbox", KEY_WOW64_32KEY, 0);
}

// The NT family checks the password itself once the saver has ended: the
// saver's own check passes whatever the desktop settings ask.
TEST(WindowsScreenSaver, PasswordCheckPassesOnTheNtFamily) {
  OSVERSIONINFOA version{};
  version.dwOSVersionInfoSize = sizeof version;
  ASSERT_TRUE(GetVersionExA(&version));
  ASSERT_EQ(version.dwPlatformId, DWORD{VER_PLATFORM_WIN32_NT});
  HKEY desktop = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, nullptr, 0,
                            KEY_READ | KEY_WRITE, nullptr, &desktop, nullptr),
            ERROR_SUCCESS);
  DWORD previous = 0, size = sizeof previous;
  const bool had = RegQueryValueExA(desktop, "ScreenSaveUsePassword", nullptr, nullptr,
                                    reinterpret_cast<BYTE*>(&previous), &size) == ERROR_SUCCESS;
  const DWORD asked = 1;
  RegSetValueExA(desktop, "ScreenSaveUsePassword", 0, REG_DWORD,
                 reinterpret_cast<const BYTE*>(&asked), sizeof asked);
  EXPECT_TRUE(lumo_check_saver_password(nullptr));
  EXPECT_TRUE(lumo_check_saver_password(nullptr));
  if (had) {
    RegSetValueExA(desktop, "ScreenSaveUsePassword", 0, REG_DWORD,
                   reinterpret_cast<const BYTE*>(&previous), sizeof previous);
  } else {
    RegDeleteValueA(desktop, "ScreenSaveUsePassword");
  }
  RegCloseKey(desktop);
}

}  // namespace
