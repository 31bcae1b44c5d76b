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
#include "player/settings_store.h"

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
  void TearDown() override {
    RegDeleteKeyExA(HKEY_CURRENT_USER, "Software\\Quillform\\Reelbox", KEY_WOW64_32KEY, 0);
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

}  // namespace
