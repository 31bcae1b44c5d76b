// The player as installed for the desktop: `cmake --install` into a scratch
// prefix puts the program, its menu entry, its file types and its icons
// where the desktop looks, and the desktop's own checkers accept them.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using lumo::test::read_file;
using lumo::test::temp_path;

// The exit code; the command's output goes to `log`.
int run(const std::string& command, const std::string& log) {
  // The shell runs the whole command with its redirection, so `log` is overwritten on each call. A
  // command that did not exit normally gives -1, which never equals an exit code.
  const int status = std::system((command + " >" + log + " 2>&1").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// `command -v` succeeds only when the shell can find the program; its output is thrown away.
bool have(const char* program) {
  return run(std::string("command -v ") + program, "/dev/null") == 0;
}

std::string text_of(const std::string& path) {
  const std::vector<uint8_t> bytes = read_file(path);
  return std::string(bytes.begin(), bytes.end());
}

// The most significant byte comes first, as PNG stores its sizes; bytes 00 00 01 00 give 256. The
// caller must ensure that at + 3 is inside `b`.
uint32_t big_endian32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}

class InstalledDesktopFiles : public testing::Test {
 protected:
  // Runs once for the whole suite. The prefix is emptied first so that files left from an earlier
  // run cannot satisfy the checks.
  static void SetUpTestSuite() {
    prefix_ = temp_path("desktop_prefix");
    fs::remove_all(prefix_);
    // LUMO_BUILD_DIR joins the literal before it at compile time; only the prefix is appended at
    // run time.
    installed_ = run("cmake --install " LUMO_BUILD_DIR " --prefix " + prefix_,
                     temp_path("desktop_install.log")) == 0;
    share_ = prefix_ + "/share";
  }
  // When the install failed, each test stops here and shows the install log.
  void SetUp() override { ASSERT_TRUE(installed_) << text_of(temp_path("desktop_install.log")); }
  static inline std::string prefix_, share_;
  static inline bool installed_ = false;
};

TEST_F(InstalledDesktopFiles, ProgramMenuEntryAndTypesAreInPlace) {
  EXPECT_TRUE(fs::is_regular_file(prefix_ + "/bin/lumoplay"));
  const std::string entry = text_of(share_ + "/applications/lumoplay.desktop");
  // Each expected line includes its newline, so the value has to run to the end of a line in the
  // entry.
  for (const char* line : {"Name=LumoPlay\n", "Exec=lumoplay %F\n", "Icon=lumoplay\n",
                           "Categories=AudioVideo;Video;Player;\n",
                           "MimeType=application/x-lumo;application/x-lumo2;\n"}) {
    EXPECT_NE(entry.find(line), std::string::npos) << line;
  }
  EXPECT_TRUE(fs::is_regular_file(share_ + "/mime/packages/lumoplay.xml"));
}

TEST_F(InstalledDesktopFiles, DesktopCheckersAcceptThem) {
  ASSERT_TRUE(have("desktop-file-validate"))
      << "desktop-file-utils is not installed (scripts/bootstrap --player)";
  ASSERT_TRUE(have("xmllint")) << "libxml2-utils is not installed (scripts/bootstrap --player)";
  const std::string log = temp_path("desktop_check.log");
  // desktop-file-validate prints its hints as well as its errors: a clean file prints nothing.
  EXPECT_EQ(run("desktop-file-validate " + share_ + "/applications/lumoplay.desktop", log), 0)
      << text_of(log);
  EXPECT_EQ(text_of(log), "");
  EXPECT_EQ(run("xmllint --noout " + share_ + "/mime/packages/lumoplay.xml", log), 0)
      << text_of(log);
  EXPECT_EQ(text_of(log), "");
  // The desktop's own database builder, where installed, takes both types.
  if (have("update-mime-database")) {
    // (It notes on stderr a folder outside the desktop's search path.)
    EXPECT_EQ(run("XDG_DATA_DIRS=" + share_ + " update-mime-database " + share_ + "/mime", log), 0)
        << text_of(log);
    EXPECT_EQ(text_of(log), "");
    EXPECT_TRUE(fs::is_regular_file(share_ + "/mime/application/x-lumo.xml"));
    EXPECT_TRUE(fs::is_regular_file(share_ + "/mime/application/x-lumo2.xml"));
    // A desktop's file manager, where installed, knows the files by their
    // first bytes alone.
    const std::string dir = lumo::test::fixtures_dir();
    // The test ends here without failing when gio or the fixtures are absent.
    if (!have("gio") || dir.empty()) return;
    for (const auto& [fixture, type] :
         {std::pair{"/gen1/s951_64x48_i_a0.lum", "application/x-lumo"},
          std::pair{"/gen2/s903_100x70_i1_a1_mixed.lm2", "application/x-lumo2"}}) {
      // Each fixture in turn overwrites the same extensionless copy.
      const std::string bare = temp_path("no_extension");
      fs::copy_file(dir + fixture, bare, fs::copy_options::overwrite_existing);
      EXPECT_EQ(run("XDG_DATA_DIRS=" + share_ + " gio info -a standard::content-type " + bare, log),
                0);
      EXPECT_NE(text_of(log).find(std::string("standard::content-type: ") + type + "\n"),
                std::string::npos)
          << fixture << ": " << text_of(log);
    }
  }
}

// Every fixture's first four bytes are a magic of the type its extension names.
TEST_F(InstalledDesktopFiles, MagicMatchesTheFilesOfEachType) {
  const std::string dir = lumo::test::fixtures_dir();
  if (dir.empty()) GTEST_SKIP() << "no fixtures";
  const std::string types = text_of(share_ + "/mime/packages/lumoplay.xml");
  // Magics found after this declaration count as x-lumo2, so the check relies on x-lumo being
  // declared first in the XML.
  const size_t second = types.find("type=\"application/x-lumo2\"");
  ASSERT_NE(second, std::string::npos);
  int checked = 0;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    const std::string ext = e.path().extension().string();
    if (ext != ".lum" && ext != ".lm2") continue;
    const std::vector<uint8_t> head = read_file(e.path().string());
    ASSERT_GE(head.size(), 4u) << e.path();
    // The first four bytes are taken as raw characters and searched for as a complete value
    // attribute.
    const std::string match = "value=\"" + std::string(head.begin(), head.begin() + 4) + "\"";
    const size_t at = types.find(match);
    ASSERT_NE(at, std::string::npos) << e.path() << " starts with " << match;
    // `at > second` is true exactly when the magic sits in the x-lumo2 section; it must agree with
    // the extension.
    EXPECT_EQ(at > second, ext == ".lm2")
        << e.path() << ": " << match << " is under the other type";
    ++checked;
  }
  // Fails when no .lum or .lm2 file was found, instead of passing with nothing checked.
  EXPECT_GT(checked, 0);
}

TEST_F(InstalledDesktopFiles, IconsAtEverySizeAndScalable) {
  const std::string apps = share_ + "/icons/hicolor";
  EXPECT_NE(text_of(apps + "/scalable/apps/lumoplay.svg").find("<svg"), std::string::npos);
  ASSERT_TRUE(have("xmllint"));
  EXPECT_EQ(run("xmllint --noout " + apps + "/scalable/apps/lumoplay.svg", "/dev/null"), 0);
  for (const uint32_t size : {16u, 32u, 48u, 64u, 128u, 256u}) {
    SCOPED_TRACE(size);
    const std::string name = std::to_string(size) + "x" + std::to_string(size);
    const std::vector<uint8_t> png = read_file(apps + "/" + name + "/apps/lumoplay.png");
    // 33 bytes are an 8-byte signature, a 4-byte length, the 4-byte "IHDR" type, its 13 data bytes
    // and a 4-byte CRC. Width sits at offset 16 and height at offset 20.
    ASSERT_GE(png.size(), 33u);
    // Byte 0 of the signature is not ASCII, so only bytes 1 to 3 are compared.
    EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");
    EXPECT_EQ(std::string(png.begin() + 12, png.begin() + 16), "IHDR");
    EXPECT_EQ(big_endian32(png, 16), size);
    EXPECT_EQ(big_endian32(png, 20), size);
  }
}

}  // namespace
