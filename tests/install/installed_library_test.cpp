// The library as installed: `cmake --install` into a scratch prefix, then the
// example program built against it with nothing but pkg-config, playing a
// fixture's sound through SDL's disk driver and dumping its planes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>

#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using lumo::test::fixtures_dir;
using lumo::test::read_file;
using lumo::test::temp_path;

int run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

std::string output_of(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[4096];
    while (const size_t n = std::fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
    pclose(p);
  }
  return out;
}

class InstalledLibrary : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    prefix_ = temp_path("prefix");
    fs::remove_all(prefix_);
    installed_ = run("cmake --install " LUMO_BUILD_DIR " --prefix " + prefix_) == 0;
    if (!installed_) return;
    // The example sees the installed tree only: its pkg-config files, headers and libraries.
    std::string pc_dirs;
    for (const auto& e : fs::recursive_directory_iterator(prefix_)) {
      if (e.path().filename() == "liblumo.so") lib_dirs_ = e.path().parent_path().string();
      if (e.path().filename() != "pkgconfig") continue;
      if (!pc_dirs.empty()) pc_dirs += ':';
      pc_dirs += e.path().string();
    }
    example_ = temp_path("play_and_dump");
    const std::string flags =
        "$(PKG_CONFIG_PATH=" + pc_dirs + " pkg-config --cflags --libs lumo-sdl)";
    built_ =
        run("cc -std=c99 -Wall -Werror " LUMO_EXAMPLE_SOURCE " " + flags + " -o " + example_) == 0;
  }
  // Plays `file`; returns what the device played.
  static bool play(const std::string& file, const std::string& planes,
                   std::vector<uint8_t>* played) {
    const std::string raw = temp_path("played.raw");
    fs::remove(raw);
    const std::string env =
        "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=" + raw + " LD_LIBRARY_PATH=" + lib_dirs_;
    if (run(env + " " + example_ + " " + file + " " + planes) != 0) return false;
    *played = read_file(raw);
    return true;
  }
  static inline std::string prefix_, example_, lib_dirs_;
  static inline bool installed_ = false, built_ = false;
};

TEST_F(InstalledLibrary, HoldsTheLibrariesHeadersAndPackageFiles) {
  ASSERT_TRUE(installed_);
  int found = 0;
  for (const auto& e : fs::recursive_directory_iterator(prefix_)) {
    const std::string name = e.path().filename().string();
    for (const char* want : {"liblumo.a", "liblumo.so.0", "liblumo-sdl.so.0", "lumo.h",
                             "lumo_inspect.h", "lumo_sound.h", "lumo_sdl_sound.h", "lumo_version.h",
                             "lumo.pc", "lumo-sdl.pc", "LumoConfig.cmake", "LumoTargets.cmake"}) {
      found += name == want;
    }
  }
  EXPECT_EQ(found, 12);
}

// Only the C functions are visible (and, in a version node of their own, the
// few the SDL outputs' library links to): the C++ inside must never meet a
// program's own symbols.
TEST_F(InstalledLibrary, SharedLibrariesExportTheirCFunctionsOnly) {
  ASSERT_TRUE(installed_);
  for (const auto& [library, prefix] :
       {std::pair{"liblumo.so", "lumo_"}, std::pair{"liblumo-sdl.so", "lumo_sdl_"}}) {
    std::istringstream lines(output_of("nm -D --defined-only " + lib_dirs_ + "/" + library));
    std::string line;
    int functions = 0;
    while (std::getline(lines, line)) {
      // "ADDRESS TYPE NAME[@VERSION]"; the version nodes themselves are absolute (A).
      std::istringstream fields(line);
      std::string address, type, name;
      fields >> address >> type >> name;
      if (type == "A") continue;
      // The SDL outputs' private links into the library are versioned apart.
      if (name.ends_with("@@LUMO_PRIVATE")) continue;
      EXPECT_EQ(name.rfind(prefix, 0), 0u) << library << " exports " << name;
      functions += type == "T";
    }
    EXPECT_GT(functions, 0) << library;
  }
}

// The tools build on the public headers alone: what lumo_inspect.h declares
// for them is exported in the C API's version node.
TEST_F(InstalledLibrary, SharedLibraryExportsTheInspectionCalls) {
  ASSERT_TRUE(installed_);
  const std::string exported = output_of("nm -D --defined-only " + lib_dirs_ + "/liblumo.so");
  for (const char* name : {"lumo_inspect_planes", "lumo_inspect_frame", "lumo_inspect_file_open",
                           "lumo_inspect_file_close", "lumo_inspect_file_describe",
                           "lumo_inspect_file_track", "lumo_inspect_file_frame"}) {
    EXPECT_NE(exported.find(std::string(" T ") + name + "@@LUMO_0\n"), std::string::npos) << name;
  }
}

TEST_F(InstalledLibrary, ExamplePlaysTheSoundAndDecodesThePlanesOfTheFixtures) {
  const std::string dir = fixtures_dir();
  if (dir.empty()) GTEST_SKIP() << "no fixtures";
  ASSERT_TRUE(installed_ && built_) << "the example did not build against " << prefix_;

  // The pictures, byte for byte.
  std::vector<uint8_t> played;
  const std::string planes = temp_path("planes");
  ASSERT_TRUE(play(dir + "/gen2/s903_100x70_i1_a1_mixed.lm2", planes, &played));
  EXPECT_EQ(read_file(planes), read_file(dir + "/gen2/s903_100x70_i1_a1_mixed.planes"));

  // The whole track reached the device, in order, within the decoder's rounding.
  ASSERT_TRUE(play(dir + "/audio/s981_44100_stereo_common.lm2", planes, &played));
  const std::vector<int16_t> want =
      lumo::test::wav_samples(read_file(dir + "/audio/s981_44100_stereo_common.wav"));
  std::vector<int16_t> got(played.size() / 2);
  std::memcpy(got.data(), played.data(), got.size() * 2);
  const size_t w0 = lumo::test::first_nonzero(want, 0), w1 = lumo::test::end_of_sound(want);
  const size_t g0 = lumo::test::first_nonzero(got, 0);
  ASSERT_LT(w0, w1);
  ASSERT_EQ(g0 % 2, w0 % 2) << "left and right swapped";
  size_t k = 0;
  while (w0 + k < w1 && g0 + k < got.size() && std::abs(got[g0 + k] - want[w0 + k]) <= 1) ++k;
  EXPECT_EQ(k, w1 - w0) << "the played sound differs or stops " << (w1 - w0 - k) / 2
                        << " sample frames early";
}

}  // namespace
