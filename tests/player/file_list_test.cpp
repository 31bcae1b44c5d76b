/*
 * Tests how a command's file list is split into names and how each name is resolved into the path
 * to open, a second path to try, a start offset and open flags, and the window title built from a
 * path. resolve_file_name takes the program's own path as its second argument; the ":digits" form
 * opens that path at the given offset.
 */
#include "player/file_list.h"

#include <gtest/gtest.h>

#include "player/player_settings.h"

namespace lumo::player {
namespace {

// Blanks and tabs separate names; quotes group a name and are dropped, "" is an empty name, an
// unclosed quote runs to the end, and two quoted names side by side stay two names.
TEST(FileList, SplitsOnBlanksAndKeepsQuotedNamesWhole) {
  EXPECT_EQ(split_file_list("a.lm2  \"my films/b c.lum\"\td \"\" \"open"),
            (std::vector<std::string>{"a.lm2", "my films/b c.lum", "d", "", "open"}));
  EXPECT_EQ(split_file_list("\"x\"\"y\""), (std::vector<std::string>{"x", "y"}));
  EXPECT_TRUE(split_file_list("   ").empty());
}

// One expected resolution; `fallback` is "" when there is no second path to try.
struct FormCase {
  const char* name;
  FileForm form;
  const char* path;
  const char* fallback;
  uint64_t offset;
};

TEST(FileList, FourNameForms) {
  // After "|" ".lum" is added only when the name has no extension; a name without one tries ".lm2"
  // first, then ".lum"; a dot in a folder name is no extension.
  const FormCase table[] = {
      {":447488", FileForm::kOwnExecutable, "/opt/lumoplay", "", 447488},
      {"movie|4096", FileForm::kEnclosed, "movie.lum", "", 4096},
      {"pack.bin|0", FileForm::kEnclosed, "pack.bin", "", 0},
      {"/media/v1.2/pack|77", FileForm::kEnclosed, "/media/v1.2/pack.lum", "", 77},
      {"clip.lm2", FileForm::kWithExtension, "clip.lm2", "", 0},
      {"/home/me/my.films/clip", FileForm::kWithoutExtension, "/home/me/my.films/clip.lm2",
       "/home/me/my.films/clip.lum", 0},
      {"C:\\v.old\\clip", FileForm::kWithoutExtension, "C:\\v.old\\clip.lm2", "C:\\v.old\\clip.lum",
       0},
      {"d:clip.x", FileForm::kWithExtension, "d:clip.x", "", 0},
      // Not an offset form: the text after ":" or "|" is not all digits.
      {":12x", FileForm::kWithoutExtension, ":12x.lm2", ":12x.lum", 0},
      {"a|b", FileForm::kWithoutExtension, "a|b.lm2", "a|b.lum", 0},
  };
  for (const FormCase& c : table) {
    SCOPED_TRACE(c.name);
    const FileTarget t = resolve_file_name(c.name, "/opt/lumoplay");
    EXPECT_EQ(t.form, c.form);
    EXPECT_EQ(t.path, c.path);
    EXPECT_EQ(t.fallback_path, c.fallback);
    EXPECT_EQ(t.start_offset, c.offset);
    // Only the two offset forms open with kOpenStartOffset; every other form has no flags.
    const bool offset_form = c.form == FileForm::kOwnExecutable || c.form == FileForm::kEnclosed;
    EXPECT_EQ(t.open_flags, offset_form ? kOpenStartOffset : 0u);
  }
}

TEST(FileList, HugeOffsetSaturates) {
  // Digits beyond 64 bits clamp to UINT64_MAX instead of wrapping.
  EXPECT_EQ(resolve_file_name(":99999999999999999999999", "x").start_offset, UINT64_MAX);
}

// The title is the text after the last '/', '\\' or ':', followed by the player's name.
TEST(FileList, WindowTitleIsLastPathComponent) {
  EXPECT_EQ(window_title("/home/me/My Films.2024/clip.lm2"), "clip.lm2 - Lumo Video Player");
  EXPECT_EQ(window_title("C:\\videos\\a.lum"), "a.lum - Lumo Video Player");
  EXPECT_EQ(window_title("d:b.lum"), "b.lum - Lumo Video Player");
  EXPECT_EQ(window_title("plain.lm2"), "plain.lm2 - Lumo Video Player");
}

}  // namespace
}  // namespace lumo::player
