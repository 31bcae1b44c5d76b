// Without a sound device the player says so in one line on stderr, and
// nothing else: no reports of the sound libraries it goes through.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "xvfb_display.h"

// Last: its macros clash with the test framework's names.
#include <X11/Xlib.h>

namespace {

std::string text_of(const std::string& path) {
  const std::vector<uint8_t> bytes = lumo::test::read_file(path);
  return std::string(bytes.begin(), bytes.end());
}

TEST(QuietSound, NoDeviceIsOneLine) {
  const std::string dir = lumo::test::fixtures_dir();
  if (dir.empty()) GTEST_SKIP() << "no fixtures";
  if (!lumo::testing_display::start_private_display(24)) GTEST_SKIP() << "no Xvfb";
  // The server ends with its last client: this one keeps it for every run.
  Display* keep = XOpenDisplay(nullptr);
  ASSERT_NE(keep, nullptr);
  // An ALSA without any device, whatever this machine has.
  const std::string no_devices = lumo::test::temp_path("alsa_without_devices.conf");
  lumo::test::write_file(no_devices, {});
  const std::string video = dir + "/audio/s982_22050_mono_variant.lm2";
  const struct {
    const char* environment;
    const char* line;  // the whole of stderr: a prefix, or nothing when null
  } cases[] = {
      {"SDL_AUDIODRIVER=alsa ALSA_CONFIG_PATH=", "lumoplay: sound is off: "},
      {"SDL_AUDIODRIVER=no-such-driver", "lumoplay: sound is off: "},
      {"SDL_AUDIODRIVER=dummy", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.environment);
    std::string env = c.environment;
    if (env.back() == '=') env += no_devices;
    const std::string err = lumo::test::temp_path("quiet_sound.err");
    const std::string command = "env XDG_CONFIG_HOME=" + lumo::test::temp_path("config") + " " +
                                env + " " LUMOPLAY " " + video + " /X0 /Y0 >/dev/null 2>" + err;
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string text = text_of(err);
    if (!c.line) {
      EXPECT_EQ(text, "");
      continue;
    }
    EXPECT_EQ(text.rfind(c.line, 0), 0u) << text;
    EXPECT_EQ(text.find('\n'), text.size() - 1) << text;
  }
  XCloseDisplay(keep);
}

}  // namespace
