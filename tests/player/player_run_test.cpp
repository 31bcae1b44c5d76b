// The player program end to end on a private virtual X server: real key and
// mouse events through xdotool, the screen read back at known places, the
// exit code and the summary on stdout. Skipped without Xvfb or xdotool.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "player/picture_size.h"
#include "player/slider.h"
#include "support/test_support.h"
#include "xvfb_display.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Rgb {
  int r, g, b;
};

Display* g_display = nullptr;

bool start_display() {
  if (g_display) return true;
  if (std::system("command -v xdotool >/dev/null 2>&1") != 0) return false;
  if (!lumo::testing_display::start_private_display(24)) return false;
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  // Settings of the test run only; this connection keeps the server alive
  // (it ends with its last client).
  setenv("XDG_CONFIG_HOME", lumo::test::temp_path("config").c_str(), 1);
  g_display = XOpenDisplay(nullptr);
  return g_display != nullptr;
}

Rgb pixel(int x, int y) {
  XImage* image =
      XGetImage(g_display, DefaultRootWindow(g_display), x, y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return {-1, -1, -1};
  const unsigned long v = XGetPixel(image, 0, 0);
  const Rgb out{static_cast<int>((v >> 16) & 255), static_cast<int>((v >> 8) & 255),
                static_cast<int>(v & 255)};
  XDestroyImage(image);
  return out;
}

bool near(Rgb a, Rgb b, int tolerance = 24) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
         std::abs(a.b - b.b) <= tolerance;
}

// Polls until the condition holds; the bounds are generous because the
// machine may be busy, and a passing test returns at once.
bool eventually(const std::function<bool()>& condition, int timeout_ms = 10000) {
  const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (Clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return condition();
}

std::string run_output(const std::string& command) {
  std::string out;
  if (FILE* f = popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, f)) out += buffer;
    pclose(f);
  }
  return out;
}

// Bounded: "windowfocus --sync" would wait for ever on a window that never
// takes the focus.
void xdotool(const std::string& arguments) {
  ASSERT_EQ(std::system(("timeout 10 xdotool " + arguments + " >/dev/null 2>&1").c_str()), 0)
      << arguments;
}

// First window whose name matches, or "".
std::string find_window(const std::string& name, int timeout_ms = 10000) {
  std::string id;
  eventually(
      [&] {
        id = run_output("timeout 5 xdotool search --onlyvisible --name '" + name +
                        "' 2>/dev/null | head -1");
        while (!id.empty() && id.back() == '\n') id.pop_back();
        return !id.empty();
      },
      timeout_ms);
  return id;
}

// Place and size of an X window (by its number as xdotool prints it).
struct Geometry {
  int x = -1, y = -1, width = 0, height = 0;
  bool operator==(const Geometry&) const = default;
  std::string text() const {
    return std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(width) + "x" +
           std::to_string(height);
  }
};

Geometry geometry(const std::string& window) {
  const ::Window w = std::strtoul(window.c_str(), nullptr, 10);
  Geometry g;
  XWindowAttributes a;
  if (!XGetWindowAttributes(g_display, w, &a)) return g;
  ::Window child = 0;
  XTranslateCoordinates(g_display, w, DefaultRootWindow(g_display), 0, 0, &g.x, &g.y, &child);
  g.width = a.width;
  g.height = a.height;
  return g;
}

// Pixels of the screen's rectangle that are near the colour.
int count_near(int x0, int y0, int width, int height, Rgb colour, int tolerance) {
  XImage* image = XGetImage(g_display, DefaultRootWindow(g_display), x0, y0, unsigned(width),
                            unsigned(height), AllPlanes, ZPixmap);
  if (!image) return -1;
  int count = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const unsigned long v = XGetPixel(image, x, y);
      count +=
          near(Rgb{int((v >> 16) & 255), int((v >> 8) & 255), int(v & 255)}, colour, tolerance);
    }
  XDestroyImage(image);
  return count;
}

// A video from planes: `frame(n, y, u, v)` fills frame n (1-based).
using FrameFill = std::function<void(int n, std::vector<uint8_t>& y, std::vector<uint8_t>& u,
                                     std::vector<uint8_t>& v)>;

// Second generation, or first with `first_generation`.
std::string make_video(const std::string& name, int width, int height, int frames, const char* rate,
                       const FrameFill& fill, bool first_generation = false) {
  const std::string y4m = lumo::test::temp_path(name + ".y4m");
  const std::string out = lumo::test::temp_path(name + (first_generation ? ".lum" : ".lm2"));
  std::ofstream f(y4m, std::ios::binary);
  f << "YUV4MPEG2 W" << width << " H" << height << " F" << rate << " Ip A1:1 C420jpeg\n";
  for (int n = 1; n <= frames; ++n) {
    std::vector<uint8_t> y(size_t(width) * height), u(size_t(width / 2) * (height / 2)),
        v(u.size());
    fill(n, y, u, v);
    f << "FRAME\n";
    f.write(reinterpret_cast<const char*>(y.data()), std::streamsize(y.size()));
    f.write(reinterpret_cast<const char*>(u.data()), std::streamsize(u.size()));
    f.write(reinterpret_cast<const char*>(v.data()), std::streamsize(v.size()));
  }
  f.close();
  const std::string command = std::string(LUMOENC) + (first_generation ? " --gen 1 " : " ") + y4m +
                              " -o " + out + " --quality 95 >/dev/null 2>&1";
  return std::system(command.c_str()) == 0 ? out : "";
}

FrameFill solid(uint8_t y0, uint8_t u0, uint8_t v0) {
  return [=](int, std::vector<uint8_t>& y, std::vector<uint8_t>& u, std::vector<uint8_t>& v) {
    std::fill(y.begin(), y.end(), y0);
    std::fill(u.begin(), u.end(), u0);
    std::fill(v.begin(), v.end(), v0);
  };
}

const Rgb kRed{255, 0, 0}, kBlue{0, 0, 255}, kBlack{0, 0, 0};
FrameFill red() { return solid(81, 90, 240); }
FrameFill blue() { return solid(41, 240, 110); }

// Frame n is grey with luma 16 + 8n: the frame shown can be read back.
FrameFill numbered() {
  return [](int n, std::vector<uint8_t>& y, std::vector<uint8_t>& u, std::vector<uint8_t>& v) {
    std::fill(y.begin(), y.end(), static_cast<uint8_t>(16 + 8 * n));
    std::fill(u.begin(), u.end(), 128);
    std::fill(v.begin(), v.end(), 128);
  };
}
int frame_of(Rgb c) { return static_cast<int>(std::lround(c.g * 219.0 / 255.0 / 8.0)); }

// Numbered as above in the left half, noise in the right half: frames of
// some size, so that a file can be cut inside one.
FrameFill numbered_with_noise() {
  return [](int n, std::vector<uint8_t>& y, std::vector<uint8_t>& u, std::vector<uint8_t>& v) {
    numbered()(n, y, u, v);
    const size_t width = size_t(std::sqrt(double(y.size()) * 1.25) + 0.5);  // 5:4 pictures
    uint32_t seed = uint32_t(n) * 2654435761u;
    for (size_t i = 0; i < y.size(); ++i) {
      if (i % width < width / 2) continue;
      seed = seed * 1664525u + 1013904223u;
      y[i] = uint8_t(seed >> 24);
    }
  };
}

// Changes to the player's environment: a name with a value sets it, a name
// with no value removes it.
struct EnvChange {
  std::string name;
  std::optional<std::string> value;
};

std::vector<std::string> environment_with(const std::vector<EnvChange>& changes) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    bool changed = false;
    for (const EnvChange& c : changes) changed = changed || c.name == name;
    if (!changed) env.push_back(entry);
  }
  for (const EnvChange& c : changes) {
    if (c.value) env.push_back(c.name + "=" + *c.value);
  }
  return env;
}

class PlayerRun {
 public:
  explicit PlayerRun(const std::vector<std::string>& args, const std::string& program = LUMOPLAY,
                     const std::vector<EnvChange>& env_changes = {}) {
    out_ = lumo::test::temp_path("player_stdout.txt");
    err_ = lumo::test::temp_path("player_stderr.txt");
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> env = environment_with(env_changes);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
      pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~PlayerRun() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  // Whether the program has ended; its exit code then in `code`.
  bool ended(int* code) {
    if (pid_ <= 0) return true;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
    pid_ = -1;
    code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (code) *code = code_;
    return true;
  }
  // Exit code, or -1 when it did not end in time.
  int wait(int timeout_ms = 15000) {
    int code = -1;
    return eventually([&] { return ended(&code); }, timeout_ms) ? code_ : -1;
  }
  void signal(int number) {
    if (pid_ > 0) kill(pid_, number);
  }
  // Processor time the program has used so far, in clock ticks.
  long cpu_ticks() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = stat.rfind(')');
    if (pid_ <= 0 || close == std::string::npos) return -1;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
      if (i == 14) utime = std::atol(field.c_str());
      if (i == 15) stime = std::atol(field.c_str());
    }
    return utime + stime;
  }
  std::string output() const { return read_file(out_); }
  std::string errors() const { return read_file(err_); }

 private:
  static std::string read_file(const std::string& name) {
    std::ifstream in(name);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  pid_t pid_ = -1;
  int code_ = -1;
  std::string out_, err_;
};

// The message box with this title, waited for up to `timeout_ms`; "" when
// none showed.
std::string find_box(const std::string& title, int timeout_ms = 15000) {
  return find_window(title, timeout_ms);
}

// Clicks the box's one button, centred at its bottom.
void click_box_button(const std::string& box) {
  const std::string geometry = run_output("timeout 5 xdotool getwindowgeometry --shell " + box);
  const auto value = [&](const std::string& key) {
    const size_t at = geometry.find(key + "=");
    return at == std::string::npos ? -1 : std::atoi(geometry.c_str() + at + key.size() + 1);
  };
  const int width = value("WIDTH"), height = value("HEIGHT");
  ASSERT_GT(width, 0) << geometry;
  ASSERT_GT(height, 20) << geometry;
  xdotool("mousemove --window " + box + " " + std::to_string(width / 2) + " " +
          std::to_string(height - 20) + " click 1");
}

void focus_and_key(const std::string& window, const std::string& keys) {
  xdotool("windowfocus --sync " + window + " key " + keys);
}

#define REQUIRE_DISPLAY() \
  if (!start_display()) GTEST_SKIP() << "no Xvfb or xdotool"

TEST(PlayerRun, PlaysQuitsWithEscapeAndPrintsTheSummary) {
  REQUIRE_DISPLAY();
  const std::string video = make_video("red_loop", 160, 128, 20, "25:1", red());
  ASSERT_FALSE(video.empty());
  PlayerRun run({video, "/L", "/S", "/X0", "/Y0"});
  const std::string window = find_window("Lumo Video Player");
  ASSERT_FALSE(window.empty());
  EXPECT_TRUE(eventually([] { return near(pixel(80, 40), kRed); })) << pixel(80, 40).r;
  EXPECT_TRUE(near(pixel(170, 40), kBlack));  // beside the window
  focus_and_key(window, "Escape");
  const std::string box = find_box("Lumo Playback Summary");
  ASSERT_FALSE(box.empty());
  focus_and_key(box, "Return");
  EXPECT_EQ(run.wait(), 0);
  const std::string out = run.output();
  EXPECT_EQ(out.rfind("Video: 160 x 128 at 25.0 frames/sec\nTotal frames: 20\n", 0), 0u) << out;
  EXPECT_NE(out.find("Frame rate played: 25.0 frames/sec\n"), std::string::npos);
  EXPECT_NE(out.find("Blitting style: DIB Section\nVideo mode: 1024 x 768 at 32 bits\n"),
            std::string::npos);
}

TEST(PlayerRun, EndsAfterTheClosingPicture) {
  REQUIRE_DISPLAY();
  const std::string video = make_video("red_short", 160, 128, 5, "25:1", red());
  ASSERT_FALSE(video.empty());
  const auto start = Clock::now();
  PlayerRun run({video, "/X0", "/Y0"});
  EXPECT_EQ(run.wait(15000), 0);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  EXPECT_GE(ms, 2250 + 150);  // five frames, then the closing picture for 2250 ms
}

// A file that ends by itself with /S: the summary box waits after the
// closing picture until Enter closes it.
TEST(PlayerRun, SummaryBoxAfterTheLastFrameClosesWithEnter) {
  REQUIRE_DISPLAY();
  const std::string video = make_video("blue_summary", 96, 64, 6, "25:1", blue());
  ASSERT_FALSE(video.empty());
  PlayerRun run({video, "/S", "/X0", "/Y0"});
  const std::string box = find_box("Lumo Playback Summary");
  ASSERT_FALSE(box.empty());
  // The box waits: the program is still there.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(run.ended(nullptr));
  const std::string out = run.output();
  EXPECT_EQ(
      out.rfind("Video: 96 x 64 at 25.0 frames/sec\nTotal frames: 6\n\nTotal frames played: 6\n",
                0),
      0u)
      << out;
  focus_and_key(box, "Return");
  EXPECT_EQ(run.wait(), 0);
  EXPECT_EQ(run.errors().find("Lumo Playback Summary"), std::string::npos) << run.errors();
}

// An error box: the text on stderr too, a click on its button closes it,
// and the exit code tells the failure.
TEST(PlayerRun, ErrorBoxForAMissingFileClosesWithAClick) {
  REQUIRE_DISPLAY();
  PlayerRun run({"no_such_video.lm2"});  // a name starting with '/' would be a switch
  const std::string box = find_box("Lumo Error");
  ASSERT_FALSE(box.empty());
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(run.ended(nullptr));
  click_box_button(box);
  EXPECT_EQ(run.wait(), 1);
  EXPECT_EQ(run.errors().rfind("Lumo Error: ", 0), 0u) << run.errors();
  EXPECT_EQ(run.output(), "");
}

// With the suite's program beside the player, the weekly question comes
// first; Escape answers No and the file plays.
TEST(PlayerRun, VersionQuestionAnsweredNoPlaysTheFile) {
  REQUIRE_DISPLAY();
  const std::string video = make_video("red_question", 160, 128, 20, "25:1", red());
  ASSERT_FALSE(video.empty());
  const std::string folder = lumo::test::temp_path("with_suite");
  ASSERT_EQ(std::system(("mkdir -p " + folder + " && cp " + LUMOPLAY + " " + folder +
                         "/lumoplay && printf '#!/bin/sh\\n' > " + folder +
                         "/reelbox && chmod +x " + folder + "/reelbox")
                            .c_str()),
            0);
  PlayerRun run({video, "/L", "/X0", "/Y0"}, folder + "/lumoplay");
  const std::string box = find_box("New version check");
  ASSERT_FALSE(box.empty());
  EXPECT_NE(run.errors().find("It's been a while"), std::string::npos) << run.errors();
  focus_and_key(box, "Escape");
  const std::string window = find_window("red_question");
  ASSERT_FALSE(window.empty());
  EXPECT_TRUE(eventually([] { return near(pixel(80, 40), kRed); }));
  focus_and_key(window, "Escape");
  EXPECT_EQ(run.wait(), 0);
}

TEST(PlayerRun, PauseStepOneMoreFrameAndSliderSeek) {
  REQUIRE_DISPLAY();
  constexpr int kFrames = 25;
  const std::string video = make_video("numbered", 160, 128, kFrames, "5:1", numbered());
  ASSERT_FALSE(video.empty());
  PlayerRun run({video, "/L", "/X0", "/Y0"});
  const std::string window = find_window("Lumo Video Player");
  ASSERT_FALSE(window.empty());
  auto shown = [] { return frame_of(pixel(80, 40)); };
  // The frame on screen once it has stayed for 700 ms (at 5 frames per
  // second playback would have moved on); -1 when it never settles.
  auto settled = [&] {
    int frame = shown();
    auto since = Clock::now();
    const auto end = since + std::chrono::seconds(10);
    while (Clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      const int now = shown();
      if (now != frame) {
        frame = now;
        since = Clock::now();
      } else if (Clock::now() - since >= std::chrono::milliseconds(700)) {
        return frame;
      }
    }
    return -1;
  };
  ASSERT_TRUE(eventually([&] { return shown() >= 2; }));

  focus_and_key(window, "space");  // the pause takes hold after a frame
  const int paused_at = settled();
  ASSERT_GE(paused_at, 1);

  focus_and_key(window, "Right");
  const int next = paused_at % kFrames + 1;
  EXPECT_TRUE(eventually([&] { return shown() == next; })) << paused_at << " -> " << shown();
  EXPECT_EQ(settled(), next);  // still paused

  // Enter while paused shows exactly one more frame.
  focus_and_key(window, "Return");
  const int after = next % kFrames + 1;
  EXPECT_TRUE(eventually([&] { return shown() == after; })) << next << " -> " << shown();
  EXPECT_EQ(settled(), after);

  // Left steps back, decoding from the key frame before it.
  focus_and_key(window, "Left");
  EXPECT_TRUE(eventually([&] { return shown() == next; })) << after << " -> " << shown();

  // The slider is drawn while paused: a click on its ends seeks.
  const uint32_t first = lumo::player::slider_hit(10, 125, 160, 128, kFrames);
  const uint32_t last = lumo::player::slider_hit(150, 125, 160, 128, kFrames);
  xdotool("mousemove 10 125 click 1");
  EXPECT_TRUE(eventually([&] { return shown() == static_cast<int>(first); })) << shown();
  xdotool("mousemove 150 125 click 1");
  EXPECT_TRUE(eventually([&] { return shown() == static_cast<int>(last); })) << shown();

  // Space again plays on.
  focus_and_key(window, "space");
  EXPECT_TRUE(eventually([&] { return shown() != static_cast<int>(last); }));
  focus_and_key(window, "Escape");
  EXPECT_EQ(run.wait(), 0);
}

TEST(PlayerRun, PeriodSkipsToTheNextFile) {
  REQUIRE_DISPLAY();
  const std::string a = make_video("red_long", 160, 128, 40, "5:1", red());
  const std::string b = make_video("blue_long", 160, 128, 40, "5:1", blue());
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());
  PlayerRun run({a, b, "/X0", "/Y0"});
  std::string window = find_window("red_long");
  ASSERT_FALSE(window.empty());
  ASSERT_TRUE(eventually([] { return near(pixel(80, 40), kRed); }));
  focus_and_key(window, "period");
  EXPECT_TRUE(eventually([] { return near(pixel(80, 40), kBlue); }));
  window = find_window("blue_long");
  ASSERT_FALSE(window.empty());
  focus_and_key(window, "Escape");
  EXPECT_EQ(run.wait(), 0);
}

TEST(PlayerRun, TwoFilesLoopedTwicePlayInTurn) {
  REQUIRE_DISPLAY();
  const std::string a = make_video("red_turn", 160, 128, 4, "8:1", red());
  const std::string b = make_video("blue_turn", 160, 128, 4, "8:1", blue());
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());
  PlayerRun run({a, b, "/L2", "/X0", "/Y0"});
  // The colours in the order they show, until the player ends.
  std::string seen;
  const bool ended = eventually(
      [&] {
        const Rgb c = pixel(80, 40);
        const char k = near(c, kRed) ? 'R' : near(c, kBlue) ? 'B' : 0;
        if (k && (seen.empty() || seen.back() != k)) seen += k;
        return run.ended(nullptr);
      },
      15000);
  EXPECT_TRUE(ended);
  EXPECT_EQ(seen, "RBRB");
  EXPECT_EQ(run.wait(), 0);
}

TEST(PlayerRun, BlackBackgroundFillsTheScreen) {
  REQUIRE_DISPLAY();
  const std::string video = make_video("red_screen", 160, 128, 20, "25:1", red());
  ASSERT_FALSE(video.empty());
  PlayerRun run({video, "/L", "/I2", "/R"});
  const std::string window = find_window("red_screen");
  ASSERT_FALSE(window.empty());
  // Centred: x (1024 - 160) / 2 = 432, y (768 - 128) / 2 = 320.
  EXPECT_TRUE(eventually([] { return near(pixel(512, 384), kRed); }));
  EXPECT_TRUE(near(pixel(433, 321), kRed));
  EXPECT_TRUE(near(pixel(590, 446), kRed));
  for (const auto& [x, y] :
       {std::pair{2, 2}, {1020, 760}, {430, 384}, {594, 384}, {512, 318}, {512, 449}}) {
    EXPECT_TRUE(near(pixel(x, y), kBlack, 8)) << x << "," << y;
  }
  focus_and_key(window, "Escape");
  EXPECT_EQ(run.wait(), 0);
}

TEST(PlayerRun, BundledCopyPlaysItsVideoFullScreen) {
  REQUIRE_DISPLAY();
  const std::string video = make_video("blue_bundle", 160, 128, 10, "25:1", blue());
  ASSERT_FALSE(video.empty());
  const std::string bundled = lumo::test::temp_path("bundled_player");
  PlayerRun make({"--bundle", video, "-o", bundled});
  ASSERT_EQ(make.wait(), 0);
  PlayerRun run({}, bundled);
  const std::string window = find_window("Lumo Video Player");
  ASSERT_FALSE(window.empty());
  // 160 x 128 fitted to 1024 x 768: 960 x 768, all of the screen's height.
  EXPECT_TRUE(eventually([] { return near(pixel(512, 384), kBlue); }));
  EXPECT_TRUE(near(pixel(512, 2), kBlue));
  EXPECT_TRUE(near(pixel(40, 384), kBlue));
  // In the full-screen state: the window covers the screen, and leaving the
  // state gives the window of the picture's size.
  EXPECT_TRUE(eventually([&] {
    return geometry(window) == Geometry{0, 0, 1024, 768};
  })) << geometry(window).text();
  focus_and_key(window, "f");
  EXPECT_TRUE(eventually([&] {
    return geometry(window) == Geometry{32, 0, 960, 768};
  })) << geometry(window).text();
  focus_and_key(window, "Escape");
  EXPECT_EQ(run.wait(), 0);
}

}  // namespace

namespace {

// A bundled copy of the player named as a screen saver.
std::string make_saver(const std::string& name, const std::string& video) {
  const std::string program = lumo::test::temp_path(name + ".scr");
  PlayerRun make({"--bundle", video, "-o", program});
  return make.wait() == 0 ? program : "";
}

// The player's window inside the given one: at 0,0 with its size, black
// around the picture fitted to it, and still running (a preview plays until
// it is closed).
TEST(PlayerRun, ScreenSaverPreviewDrawsInsideTheGivenWindow) {
  REQUIRE_DISPLAY();
  const std::string video = make_video("red_preview", 160, 128, 10, "25:1", red());
  ASSERT_FALSE(video.empty());
  const std::string saver = make_saver("preview", video);
  ASSERT_FALSE(saver.empty());
  // White, so that only the player's black can cover its corners.
  const int screen = DefaultScreen(g_display);
  const ::Window parent =
      XCreateSimpleWindow(g_display, DefaultRootWindow(g_display), 600, 100, 200, 150, 0,
                          BlackPixel(g_display, screen), WhitePixel(g_display, screen));
  XMapWindow(g_display, parent);
  XSync(g_display, False);
  const Rgb kWhite{255, 255, 255};
  ASSERT_TRUE(eventually([&] { return near(pixel(601, 101), kWhite); }));

  {  // the player ends before its parent
    PlayerRun run({"/p", std::to_string(parent)}, saver);
    // 160 x 128 fitted to 200 x 150: 187 x 150, centred.
    EXPECT_TRUE(eventually([] { return near(pixel(700, 175), kRed); })) << run.errors();
    EXPECT_TRUE(near(pixel(700, 101), kRed));
    EXPECT_TRUE(near(pixel(601, 101), kBlack, 8));
    EXPECT_TRUE(near(pixel(798, 248), kBlack, 8));
    ::Window root = 0, up = 0, *children = nullptr;
    unsigned count = 0;
    ASSERT_TRUE(XQueryTree(g_display, parent, &root, &up, &children, &count));
    const ::Window child = count == 1 ? children[0] : 0;
    if (children) XFree(children);
    ASSERT_NE(child, 0u) << count;
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(g_display, child, &attributes));
    EXPECT_EQ(attributes.x, 0);
    EXPECT_EQ(attributes.y, 0);
    EXPECT_EQ(attributes.width, 200);
    EXPECT_EQ(attributes.height, 150);
    EXPECT_FALSE(run.ended(nullptr));
  }
  XDestroyWindow(g_display, parent);
  XSync(g_display, False);
}

// Outside a preview the given window owns the player's.
TEST(PlayerRun, OwnerWindowHoldsThePlayersWindow) {
  REQUIRE_DISPLAY();
  const std::string video = make_video("red_owned", 96, 64, 20, "25:1", red());
  ASSERT_FALSE(video.empty());
  const ::Window owner =
      XCreateSimpleWindow(g_display, DefaultRootWindow(g_display), 0, 0, 50, 50, 0, 0, 0);
  XSync(g_display, False);
  PlayerRun run({video, "/L", "/#" + std::to_string(owner)});
  const std::string window = find_window("red_owned");
  ASSERT_FALSE(window.empty());
  ::Window held_by = 0;
  EXPECT_TRUE(XGetTransientForHint(g_display, std::stoul(window), &held_by));
  EXPECT_EQ(held_by, owner);
  focus_and_key(window, "Escape");
  EXPECT_EQ(run.wait(), 0);
  XDestroyWindow(g_display, owner);
  XSync(g_display, False);
}

// A window number that names no window fails as any window creation does.
TEST(PlayerRun, ScreenSaverPreviewOfAMissingWindowFails) {
  REQUIRE_DISPLAY();
  const std::string video = make_video("red_no_parent", 32, 32, 2, "25:1", red());
  ASSERT_FALSE(video.empty());
  const std::string saver = make_saver("no_parent", video);
  ASSERT_FALSE(saver.empty());
  const ::Window gone =
      XCreateSimpleWindow(g_display, DefaultRootWindow(g_display), 0, 0, 10, 10, 0, 0, 0);
  XDestroyWindow(g_display, gone);
  XSync(g_display, False);
  PlayerRun run({"/p", std::to_string(gone)}, saver);
  const std::string box = find_box("^Windows$");
  ASSERT_FALSE(box.empty());
  click_box_button(box);
  EXPECT_EQ(run.wait(), 1);
  EXPECT_NE(run.errors().find("Error creating window."), std::string::npos) << run.errors();
}

}  // namespace

namespace {

std::string copy_cut(const std::string& from, const std::string& name, double keep) {
  const std::vector<uint8_t> bytes = lumo::test::read_file(from);
  const std::string to = lumo::test::temp_path(name);
  lumo::test::write_file(
      to, std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(bytes.size() * keep)));
  return to;
}

// Numbered frames on screen: the frame once it has stayed for 700 ms (at 5
// frames per second playback would have moved on); -1 when it never settles.
int settled_frame(int x, int y) {
  int frame = frame_of(pixel(x, y));
  auto since = Clock::now();
  const auto end = since + std::chrono::seconds(10);
  while (Clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const int now = frame_of(pixel(x, y));
    if (now != frame) {
      frame = now;
      since = Clock::now();
    } else if (Clock::now() - since >= std::chrono::milliseconds(700)) {
      return frame;
    }
  }
  return -1;
}

// Whether playback moves on: `count` different frames show one after the other.
bool keeps_playing(int x, int y, int count) {
  int last = frame_of(pixel(x, y)), changes = 0;
  return eventually([&] {
    const int now = frame_of(pixel(x, y));
    if (now != last) {
      last = now;
      ++changes;
    }
    return changes >= count;
  });
}

// A file cut short: the error box, the file named on stderr, and after it
// the list goes on; the exit code tells. (The reader's read-ahead meets the
// cut long before playback does, so how many frames show first is the
// reader's affair.)
TEST(PlayerRun, TruncatedFileEndsWithTheErrorBoxAndTheListGoesOn) {
  REQUIRE_DISPLAY();
  const std::string whole = make_video("numbered_cut", 160, 128, 10, "25:1", numbered_with_noise());
  const std::string next = make_video("blue_after_cut", 160, 128, 5, "25:1", blue());
  ASSERT_FALSE(whole.empty());
  ASSERT_FALSE(next.empty());
  const std::string cut = copy_cut(whole, "cut_short.lm2", 0.7);
  PlayerRun run({cut, next, "/X0", "/Y0"});
  const std::string box = find_box("Lumo Error");
  ASSERT_FALSE(box.empty()) << run.errors();
  EXPECT_NE(run.errors().find("Lumo Error: " + cut + ": "), std::string::npos) << run.errors();
  click_box_button(box);
  EXPECT_TRUE(eventually([] { return near(pixel(80, 40), kBlue); }));
  EXPECT_EQ(run.wait(), 1);
}

// A file whose first frame is already beyond its end: no picture (no green
// of undecoded planes), the error box, then the end.
TEST(PlayerRun, FileCutBeforeItsFirstFrameEndsWithTheErrorBox) {
  REQUIRE_DISPLAY();
  const std::string whole = make_video("noise_half", 160, 128, 3, "25:1", numbered_with_noise());
  ASSERT_FALSE(whole.empty());
  const std::string cut = copy_cut(whole, "cut_in_frame_one.lm2", 0.2);
  PlayerRun run({cut, "/X0", "/Y0"});
  const std::string box = find_box("Lumo Error");
  ASSERT_FALSE(box.empty()) << run.errors();
  const Rgb shown = pixel(40, 30);
  EXPECT_TRUE(near(shown, kBlack, 8)) << shown.r << "/" << shown.g << "/" << shown.b;
  click_box_button(box);
  EXPECT_EQ(run.wait(), 1);
  EXPECT_NE(run.errors().find(cut), std::string::npos) << run.errors();
}

// Damaged frame data decodes to a damaged picture; playback goes on to the
// end as usual.
TEST(PlayerRun, DamagedFramesPlayToTheEnd) {
  REQUIRE_DISPLAY();
  const std::string whole = make_video("red_damaged", 160, 128, 12, "25:1", red());
  ASSERT_FALSE(whole.empty());
  std::vector<uint8_t> bytes = lumo::test::read_file(whole);
  for (size_t i = bytes.size() / 2; i < bytes.size(); i += 7) bytes[i] ^= 0x5A;
  const std::string damaged = lumo::test::temp_path("damaged.lm2");
  lumo::test::write_file(damaged, bytes);
  PlayerRun run({damaged, "/X0", "/Y0"});
  EXPECT_EQ(run.wait(), 0);
  EXPECT_EQ(run.errors().find("Lumo Error"), std::string::npos) << run.errors();
}

// SDL's stand-in drivers show nothing: without a display the window cannot
// be created.
TEST(PlayerRun, NoDisplayMeansNoWindow) {
  REQUIRE_DISPLAY();
  const std::string video = make_video("red_nowhere", 32, 32, 2, "25:1", red());
  ASSERT_FALSE(video.empty());
  PlayerRun run({video}, LUMOPLAY,
                {{"DISPLAY", {}}, {"WAYLAND_DISPLAY", {}}, {"SDL_VIDEODRIVER", {}}});
  EXPECT_EQ(run.wait(), 1);
  EXPECT_NE(run.errors().find("Error creating window."), std::string::npos) << run.errors();
}

// Ctrl+C or SIGTERM ends the player at once, also while a box waits; the
// box's text is on the terminal already.
TEST(PlayerRun, QuitSignalEndsThePlayerAlsoUnderABox) {
  REQUIRE_DISPLAY();
  const std::string video = make_video("blue_signal", 96, 64, 4, "25:1", blue());
  ASSERT_FALSE(video.empty());
  struct Case {
    std::vector<std::string> args;
    const char* box;  // waited for before the signal; null: the signal comes during playback
    int signal, code;
    const char* output;  // null: nothing on stdout
  };
  const Case cases[] = {
      {{"--help"}, "Lumo Video Player Help", SIGINT, 1, "SYNTAX: LumoPlay"},
      {{video, "/S", "/X0", "/Y0"},
       "Lumo Playback Summary",
       SIGTERM,
       0,
       "Total frames played: 4\n"},
      // No summary was taken yet: the window ends as if closed.
      {{video, "/S", "/L", "/X0", "/Y0"}, nullptr, SIGTERM, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    PlayerRun run(c.args);
    if (c.box) {
      ASSERT_FALSE(find_box(c.box).empty());
    } else {
      ASSERT_FALSE(find_window("blue_signal").empty());
      ASSERT_TRUE(eventually([] { return near(pixel(40, 30), kBlue); }));
    }
    run.signal(c.signal);
    EXPECT_EQ(run.wait(5000), c.code);
    if (c.output) {
      EXPECT_NE(run.output().find(c.output), std::string::npos) << run.output();
    } else {
      EXPECT_EQ(run.output(), "");
    }
  }
}

// An absolute path that names nothing is a file that cannot be opened, not
// a switch: the error box, with the path on stderr.
TEST(PlayerRun, MistypedAbsolutePathIsNamedInTheError) {
  REQUIRE_DISPLAY();
  const std::string missing = "/tmp/lumo-nowhere/holiday.lm2";
  PlayerRun run({missing});
  const std::string box = find_box("Lumo Error");
  ASSERT_FALSE(box.empty()) << run.output() << run.errors();
  click_box_button(box);
  EXPECT_EQ(run.wait(), 1);
  EXPECT_EQ(run.errors().rfind("Lumo Error: " + missing + ": ", 0), 0u) << run.errors();
  EXPECT_EQ(run.output(), "");
}

// Names the command text once could not carry: a double quote inside, and a
// real file without an extension.
TEST(PlayerRun, OddFileNamesPlay) {
  REQUIRE_DISPLAY();
  const std::string video = make_video("blue_names", 96, 64, 3, "25:1", blue());
  ASSERT_FALSE(video.empty());
  const std::string quoted = lumo::test::temp_path("say \"hi\".lm2");
  const std::string bare = lumo::test::temp_path("no_extension");
  lumo::test::write_file(quoted, lumo::test::read_file(video));
  lumo::test::write_file(bare, lumo::test::read_file(video));
  PlayerRun run({quoted, bare, "/X0", "/Y0"});
  EXPECT_EQ(run.wait(), 0) << run.errors();
  EXPECT_EQ(run.errors(), "");
}

TEST(PlayerRun, BundleRefusesAFileThatIsNoVideo) {
  const std::string text = lumo::test::temp_path("not_a_video.lm2");
  lumo::test::write_file(text, std::vector<uint8_t>(200, 'x'));
  const std::string out = lumo::test::temp_path("refused_bundle");
  std::remove(out.c_str());
  PlayerRun make({"--bundle", text, "-o", out});
  EXPECT_EQ(make.wait(), 1);
  EXPECT_NE(make.errors().find(text + ": Not a Lumo file."), std::string::npos) << make.errors();
  EXPECT_FALSE(std::ifstream(out).good());
}

// A one-frame file looped for ever has nothing to decode again: the player
// sleeps between its turns instead of spinning.
TEST(PlayerRun, LoopedOneFrameFileSleeps) {
  REQUIRE_DISPLAY();
  const std::string video = make_video("red_still", 96, 64, 1, "25:1", red());
  ASSERT_FALSE(video.empty());
  PlayerRun run({video, "/L", "/X0", "/Y0"});
  const std::string window = find_window("red_still");
  ASSERT_FALSE(window.empty());
  ASSERT_TRUE(eventually([] { return near(pixel(40, 30), kRed); }));
  const long before = run.cpu_ticks();
  const auto start = Clock::now();
  std::this_thread::sleep_for(
      std::chrono::seconds(1));  // a span to measure over, not a wait for an event
  const long used = run.cpu_ticks() - before;
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  // Spinning takes a whole processor: about sysconf(_SC_CLK_TCK) ticks a second.
  EXPECT_LT(used, long(0.3 * seconds * sysconf(_SC_CLK_TCK))) << used;
  focus_and_key(window, "Escape");
  EXPECT_EQ(run.wait(), 0);
}

// With /J the picture stands still while another window has the focus.
TEST(PlayerRun, FocusLossPausesWithJ) {
  REQUIRE_DISPLAY();
  const std::string video = make_video("numbered_focus", 160, 128, 25, "5:1", numbered());
  ASSERT_FALSE(video.empty());
  PlayerRun run({video, "/L", "/J", "/X0", "/Y0"});
  const std::string window = find_window("numbered_focus");
  ASSERT_FALSE(window.empty());
  xdotool("windowfocus --sync " + window);
  ASSERT_TRUE(keeps_playing(80, 40, 2));
  const ::Window other =
      XCreateSimpleWindow(g_display, DefaultRootWindow(g_display), 600, 400, 100, 100, 0, 0, 0);
  XMapWindow(g_display, other);
  XSync(g_display, False);
  xdotool("windowfocus --sync " + std::to_string(other));
  EXPECT_GE(settled_frame(80, 40), 1);
  xdotool("windowfocus --sync " + window);
  EXPECT_TRUE(keeps_playing(80, 40, 2));
  focus_and_key(window, "Escape");
  EXPECT_EQ(run.wait(), 0);
  XDestroyWindow(g_display, other);
  XSync(g_display, False);
}

// /Q: the statistics line in yellow above the picture, which moves down.
TEST(PlayerRun, StatisticsLineAboveThePicture) {
  REQUIRE_DISPLAY();
  const std::string video = make_video("red_statistics", 160, 128, 20, "25:1", red());
  ASSERT_FALSE(video.empty());
  PlayerRun run({video, "/L", "/Q", "/X0", "/Y0"});
  const std::string window = find_window("red_statistics");
  ASSERT_FALSE(window.empty());
  const auto yellow_in_top_line = [] {
    XImage* image =
        XGetImage(g_display, DefaultRootWindow(g_display), 0, 0, 600, 12, AllPlanes, ZPixmap);
    if (!image) return false;
    bool found = false;
    for (int y = 0; y < 12 && !found; ++y)
      for (int x = 0; x < 600 && !found; ++x) {
        const unsigned long v = XGetPixel(image, x, y);
        found = near(Rgb{int((v >> 16) & 255), int((v >> 8) & 255), int(v & 255)}, Rgb{255, 255, 0},
                     40);
      }
    XDestroyImage(image);
    return found;
  };
  EXPECT_TRUE(eventually(yellow_in_top_line));
  // The window is at least as wide as the sample line, the picture centred
  // in it below the line.
  int line_width = 0, line_height = 0;
  ASSERT_TRUE(
      lumo::platform::text_line_size(lumo::player::kStatisticsSample, &line_width, &line_height));
  const int picture_x = ((line_width + 8 - 160) / 2) & ~3;
  EXPECT_TRUE(eventually([&] { return near(pixel(picture_x + 80, line_height + 64), kRed); }));
  EXPECT_TRUE(near(pixel(picture_x + 80, line_height + 130), kBlack, 8));
  focus_and_key(window, "Escape");
  EXPECT_EQ(run.wait(), 0);
}

// /U6: neither Escape nor "." ends the file; playback goes on.
TEST(PlayerRun, DisabledControlsIgnoreTheirKeys) {
  REQUIRE_DISPLAY();
  const std::string video = make_video("numbered_locked", 160, 128, 25, "5:1", numbered());
  ASSERT_FALSE(video.empty());
  PlayerRun run({video, "/L", "/U6", "/X0", "/Y0"});
  const std::string window = find_window("numbered_locked");
  ASSERT_FALSE(window.empty());
  ASSERT_TRUE(keeps_playing(80, 40, 1));
  focus_and_key(window, "Escape period");
  EXPECT_TRUE(keeps_playing(80, 40, 3));
  EXPECT_FALSE(run.ended(nullptr));
  run.signal(SIGTERM);
  EXPECT_EQ(run.wait(), 0);
}

// A resized window shows the picture as large as fits, centred, with black
// beside it.
TEST(PlayerRun, ResizedWindowKeepsThePicturesShape) {
  REQUIRE_DISPLAY();
  const std::string video = make_video("red_resize", 160, 128, 20, "25:1", red());
  ASSERT_FALSE(video.empty());
  PlayerRun run({video, "/L", "/X0", "/Y0"});
  const std::string window = find_window("red_resize");
  ASSERT_FALSE(window.empty());
  ASSERT_TRUE(eventually([] { return near(pixel(80, 40), kRed); }));
  xdotool("windowsize " + window + " 400 200");
  // 160 x 128 in 400 x 200: 250 x 200 at x 75.
  EXPECT_TRUE(eventually([] {
    return near(pixel(200, 190), kRed) && near(pixel(80, 100), kRed) &&
           near(pixel(320, 100), kRed) && near(pixel(70, 100), kBlack, 8) &&
           near(pixel(330, 100), kBlack, 8);
  })) << pixel(70, 100).r
      << " " << pixel(330, 100).r;
  focus_and_key(window, "Escape");
  EXPECT_EQ(run.wait(), 0);
}

// A click on the closing picture starts the browser and the player does not
// wait for it.
TEST(PlayerRun, ClosingPictureClickDoesNotWaitForTheBrowser) {
  REQUIRE_DISPLAY();
  const std::string video = make_video("red_link", 320, 288, 3, "25:1", red());
  ASSERT_FALSE(video.empty());
  const std::string bin = lumo::test::temp_path("slow_browser");
  const std::string seen = lumo::test::temp_path("slow_browser_seen");
  std::remove(seen.c_str());
  ASSERT_EQ(std::system(("mkdir -p " + bin + " && printf '#!/bin/sh\\necho \"$1\" > " + seen +
                         "\\nsleep 30\\n' > " + bin + "/xdg-open && chmod +x " + bin + "/xdg-open")
                            .c_str()),
            0);
  const char* path = std::getenv("PATH");
  PlayerRun run({video, "/X0", "/Y0"}, LUMOPLAY,
                {{"PATH", bin + ":" + (path ? path : "/usr/bin:/bin")}});
  ASSERT_TRUE(eventually([] { return near(pixel(160, 144), kRed); }));
  // The closing picture replaces the video in the window's middle.
  ASSERT_TRUE(eventually([] { return !near(pixel(160, 144), kRed); }));
  xdotool("mousemove 160 144 click 1");
  EXPECT_TRUE(eventually([&] { return std::ifstream(seen).good(); }));
  EXPECT_EQ(run.wait(8000), 0);
  std::ifstream in(seen);
  std::string url;
  std::getline(in, url);
  EXPECT_NE(url.find("from=lumoplay64"), std::string::npos) << url;
}

// /D with a mode the display has: the window takes the screen in that mode
// and the picture sits in its middle, black around it.
TEST(PlayerRun, DisplayModeShowsThePictureCentred) {
  REQUIRE_DISPLAY();
  const std::string video = make_video("red_mode", 160, 128, 20, "25:1", red());
  ASSERT_FALSE(video.empty());
  PlayerRun run({video, "/L", "/D11"});  // 1024 x 768, the private display's own mode
  const std::string window = find_window("red_mode");
  ASSERT_FALSE(window.empty());
  // Centred: x (1024 - 160) / 2 = 432, y (768 - 128) / 2 = 320.
  EXPECT_TRUE(eventually([] { return near(pixel(512, 384), kRed); }));
  EXPECT_TRUE(near(pixel(433, 321), kRed));
  EXPECT_TRUE(near(pixel(590, 446), kRed));
  for (const auto& [x, y] : {std::pair{2, 2}, {1020, 760}, {430, 384}, {594, 384}}) {
    EXPECT_TRUE(near(pixel(x, y), kBlack, 8)) << x << "," << y;
  }
  focus_and_key(window, "Escape");
  // Back in the desktop mode, the closing picture shows in a window of its
  // own size, centred: top-left 400, 258.
  EXPECT_TRUE(
      eventually([] { return !near(pixel(512, 270), kBlack, 8) && !near(pixel(512, 270), kRed); }));
  EXPECT_EQ(run.wait(), 0);
}

// An interlaced scaling mode copies every other row: the slider drawn over
// the picture must not stay behind in the others once it hides.
TEST(PlayerRun, InterlacedModeLeavesNoSliderBehind) {
  REQUIRE_DISPLAY();
  const std::string video =
      make_video("numbered_interlaced", 160, 128, 25, "5:1", numbered(), true);
  ASSERT_FALSE(video.empty());
  PlayerRun run({video, "/L", "/A2", "/X0", "/Y0"});  // shown 160 x 256
  const std::string window = find_window("numbered_interlaced");
  ASSERT_FALSE(window.empty());
  ASSERT_TRUE(keeps_playing(80, 40, 1));
  const auto white_in_slider_rows = [] {
    XImage* image =
        XGetImage(g_display, DefaultRootWindow(g_display), 0, 240, 160, 16, AllPlanes, ZPixmap);
    if (!image) return true;
    bool found = false;
    for (int y = 0; y < 16 && !found; ++y)
      for (int x = 0; x < 160 && !found; ++x) {
        const unsigned long v = XGetPixel(image, x, y);
        found = near(Rgb{int((v >> 16) & 255), int((v >> 8) & 255), int(v & 255)},
                     Rgb{255, 255, 255}, 8);
      }
    XDestroyImage(image);
    return found;
  };
  // Moving the mouse shows the slider while frames, and the thumb, move on.
  for (int i = 0; i < 16 && !HasFatalFailure(); ++i)
    xdotool("mousemove " + std::to_string(20 + 7 * i) + " 100 sleep 0.1");
  EXPECT_TRUE(white_in_slider_rows());
  // A second after the last move it hides, without a trace.
  EXPECT_TRUE(eventually([&] { return !white_in_slider_rows(); }, 5000));
  focus_and_key(window, "Escape");
  EXPECT_EQ(run.wait(), 0);
}

// The planar styles show the closing picture in the middle like the others.
TEST(PlayerRun, PlanarStylesCentreTheClosingPicture) {
  REQUIRE_DISPLAY();
  const std::string video = make_video("red_planar", 320, 288, 3, "25:1", red());
  ASSERT_FALSE(video.empty());
  for (const char* style : {"/B3", "/B6"}) {
    SCOPED_TRACE(style);
    PlayerRun run({video, style, "/X0", "/Y0"});
    ASSERT_TRUE(eventually([] { return near(pixel(160, 144), kRed); }));
    // The 224 x 252 picture centred on the screen: top-left 400, 258.
    EXPECT_TRUE(eventually(
        [] { return !near(pixel(512, 270), kBlack, 8) && !near(pixel(512, 270), kRed); }));
    // The window left the corner (the server repaints what it uncovered).
    EXPECT_TRUE(eventually([] { return near(pixel(4, 4), kBlack, 8); }, 2000));
    EXPECT_EQ(run.wait(), 0);
  }
}

// /C hides the pointer over the player's own window only: over a message
// box it shows.
TEST(PlayerRun, HiddenPointerShowsOverTheErrorBox) {
  REQUIRE_DISPLAY();
  PlayerRun run({"no_such_video_either.lm2", "/C"});
  const std::string box = find_box("Lumo Error");
  ASSERT_FALSE(box.empty());
  xdotool("mousemove --window " + box + " 20 20 sleep 0.1 mousemove --window " + box + " 30 30");
  const auto pointer_visible = [] {
    XFixesCursorImage* image = XFixesGetCursorImage(g_display);
    if (!image) return false;
    bool opaque = false;
    for (int i = 0; i < image->width * image->height && !opaque; ++i)
      opaque = (image->pixels[i] >> 24) != 0;
    XFree(image);
    return opaque;
  };
  EXPECT_TRUE(eventually(pointer_visible, 3000));
  click_box_button(box);
  EXPECT_EQ(run.wait(), 1);
}

// F, F11 and a double-click switch the full-screen state on and off; the
// picture fills the screen's height, centred, and comes back to its window.
// The next file stays in the state, and leaves it for a window of its size.
TEST(PlayerRun, FullScreenWithKeysAndADoubleClick) {
  REQUIRE_DISPLAY();
  const std::string video = make_video("red_full", 160, 128, 30, "1:1", red());
  const std::string next = make_video("blue_full", 96, 64, 20, "25:1", blue());
  ASSERT_FALSE(video.empty());
  ASSERT_FALSE(next.empty());
  PlayerRun run({video, next, "/L", "/X40", "/Y32"});
  const std::string window = find_window("red_full");
  ASSERT_FALSE(window.empty());
  const Geometry windowed{40, 32, 160, 128}, screen{0, 0, 1024, 768};
  ASSERT_TRUE(eventually([&] { return geometry(window) == windowed; })) << geometry(window).text();
  const auto full_screen_picture = [] {
    // 960 x 768 from x = 32.
    return near(pixel(40, 384), kRed) && near(pixel(983, 700), kRed) &&
           near(pixel(28, 384), kBlack, 8) && near(pixel(996, 384), kBlack, 8);
  };
  const auto windowed_picture = [] {
    return near(pixel(45, 37), kRed) && near(pixel(195, 155), kRed) &&
           near(pixel(205, 100), kBlack, 8);
  };
  for (const char* key : {"f", "F11"}) {
    SCOPED_TRACE(key);
    focus_and_key(window, key);
    EXPECT_TRUE(eventually([&] { return geometry(window) == screen; })) << geometry(window).text();
    EXPECT_TRUE(eventually(full_screen_picture));
    focus_and_key(window, key);
    EXPECT_TRUE(eventually([&] { return geometry(window) == windowed; }))
        << geometry(window).text();
    EXPECT_TRUE(eventually(windowed_picture));
  }
  xdotool("mousemove 120 90 click --repeat 2 --delay 60 1");
  EXPECT_TRUE(eventually([&] { return geometry(window) == screen; })) << geometry(window).text();
  EXPECT_TRUE(eventually(full_screen_picture));
  xdotool("mousemove 500 300 click --repeat 2 --delay 60 1");
  EXPECT_TRUE(eventually([&] { return geometry(window) == windowed; })) << geometry(window).text();

  focus_and_key(window, "f period");
  // 96 x 64 fitted to the screen: 1024 x 682 from y = 43.
  EXPECT_TRUE(
      eventually([] { return near(pixel(512, 50), kBlue) && near(pixel(512, 36), kBlack, 8); }));
  EXPECT_EQ(geometry(window), screen) << geometry(window).text();
  focus_and_key(window, "f");
  EXPECT_TRUE(eventually([&] {
    return geometry(window) == Geometry{40, 32, 96, 64};
  })) << geometry(window).text();
  focus_and_key(window, "Escape");
  EXPECT_EQ(run.wait(), 0);
}

// m, 9, 0 and Ctrl with the wheel set the sound level; it is shown over the
// picture for a moment, and remembered for the next run.
TEST(PlayerRun, VolumeKeysAreShownAndRemembered) {
  REQUIRE_DISPLAY();
  const std::string video = make_video("red_volume", 160, 128, 20, "25:1", red());
  ASSERT_FALSE(video.empty());
  const std::string config = lumo::test::temp_path("volume_config");
  ASSERT_EQ(std::system(("rm -rf " + config).c_str()), 0);
  const std::vector<EnvChange> env{{"XDG_CONFIG_HOME", config}};
  const std::string ini = config + "/Quillform/Reelbox.ini";
  const auto stored = [&](const std::string& level, const std::string& muted) {
    std::ifstream in(ini);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text.find("LumoVolume=" + level + "\n") != std::string::npos &&
           text.find("LumoMuted=" + muted + "\n") != std::string::npos;
  };
  // White text at the top of the red picture.
  const auto notice_shown = [] { return count_near(0, 0, 160, 30, Rgb{255, 255, 255}, 60) > 10; };
  {
    PlayerRun run({video, "/L", "/X0", "/Y0"}, LUMOPLAY, env);
    const std::string window = find_window("red_volume");
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(eventually([] { return near(pixel(80, 64), kRed); }));
    EXPECT_FALSE(notice_shown());
    focus_and_key(window, "9");
    EXPECT_TRUE(eventually([&] { return stored("95", "0"); }));
    EXPECT_TRUE(eventually(notice_shown));
    EXPECT_TRUE(eventually([&] { return !notice_shown(); }, 5000));  // for a moment only
    focus_and_key(window, "9 9 0");
    EXPECT_TRUE(eventually([&] { return stored("90", "0"); }));
    focus_and_key(window, "m");
    EXPECT_TRUE(eventually([&] { return stored("90", "1"); }));
    xdotool("mousemove 80 64 keydown ctrl click 4 keyup ctrl");
    EXPECT_TRUE(eventually([&] { return stored("95", "0"); }));
    focus_and_key(window, "Escape");
    EXPECT_EQ(run.wait(), 0);
  }
  PlayerRun again({video, "/L", "/X0", "/Y0"}, LUMOPLAY, env);
  const std::string window = find_window("red_volume");
  ASSERT_FALSE(window.empty());
  focus_and_key(window, "9");  // from the remembered 95
  EXPECT_TRUE(eventually([&] { return stored("90", "0"); }));
  focus_and_key(window, "Escape");
  EXPECT_EQ(again.wait(), 0);
}

// Page Down, Page Up and the wheel jump five seconds through the key frames
// (here the first frame is the only one); above the slider the position and
// the time under the pointer.
TEST(PlayerRun, JumpsOfFiveSecondsAndTheSlidersTimes) {
  REQUIRE_DISPLAY();
  constexpr int kFrames = 27;  // at 4 frames per second: 5 s are 20 frames
  const std::string video = make_video("numbered_jump", 160, 128, kFrames, "4:1", numbered());
  ASSERT_FALSE(video.empty());
  PlayerRun run({video, "/L", "/X0", "/Y0"});
  const std::string window = find_window("numbered_jump");
  ASSERT_FALSE(window.empty());
  auto shown = [] { return frame_of(pixel(80, 40)); };
  // The frame on screen once it has stayed for 700 ms; -1 when it never does.
  auto settled = [&] {
    int frame = shown();
    auto since = Clock::now();
    const auto end = since + std::chrono::seconds(10);
    while (Clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      const int now = shown();
      if (now != frame) {
        frame = now;
        since = Clock::now();
      } else if (Clock::now() - since >= std::chrono::milliseconds(700)) {
        return frame;
      }
    }
    return -1;
  };
  ASSERT_TRUE(eventually([&] { return shown() >= 1; }));
  focus_and_key(window, "space");
  const int paused_at = settled();
  ASSERT_GE(paused_at, 1);
  ASSERT_LE(paused_at, kFrames);

  // Paused, the slider shows with the position above its left end; the
  // pointer on the slider adds the time there.
  const auto white = [](int x0, int width) {
    return count_near(x0, 96, width, 19, Rgb{255, 255, 255}, 40);
  };
  EXPECT_TRUE(eventually([&] { return white(4, 90) > 20; })) << white(4, 90);
  EXPECT_EQ(white(108, 40), 0);
  xdotool("mousemove 128 124");
  EXPECT_TRUE(eventually([&] { return white(108, 40) > 10; })) << white(108, 40);

  focus_and_key(window, "Next");
  const int ahead = std::min(paused_at + 20, kFrames);
  EXPECT_TRUE(eventually([&] { return shown() == ahead; })) << paused_at << " -> " << shown();
  EXPECT_EQ(settled(), ahead);  // still paused
  focus_and_key(window, "Prior");
  EXPECT_TRUE(eventually([&] { return shown() == 1; })) << ahead << " -> " << shown();
  xdotool("mousemove 80 60 click 4");  // wheel up: ahead
  EXPECT_TRUE(eventually([&] { return shown() == 21; })) << shown();
  xdotool("click 5");
  EXPECT_TRUE(eventually([&] { return shown() == 1; })) << shown();

  // A jump while playing plays on after it.
  focus_and_key(window, "space");
  ASSERT_TRUE(keeps_playing(80, 40, 1));
  focus_and_key(window, "Next");
  EXPECT_TRUE(keeps_playing(80, 40, 3));
  focus_and_key(window, "Escape");
  EXPECT_EQ(run.wait(), 0);
}

}  // namespace
