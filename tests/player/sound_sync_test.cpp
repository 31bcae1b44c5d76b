// The player's sound end to end, on SDL's disk driver under a private X
// server: what the device plays is read through a named pipe, and the
// player's timing log gives when each picture was shown and when the device
// took each piece of sound. Checked: a click lands within one frame period of
// the flash it belongs to on every output, and every sample of every played
// track reaches the device, in order, exactly once.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"
#include "xvfb_display.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using lumo::test::end_of_sound;
using lumo::test::first_nonzero;
using lumo::test::kOffsetsChecked;
using lumo::test::temp_path;

constexpr int kFps = 30;
constexpr int kSeconds = 4;
constexpr uint32_t kRate = 48000;
constexpr double kFrameMs = 1000.0 / kFps;

bool start_display() {
  static bool ok = [] {
    if (!lumo::testing_display::start_private_display(24)) return false;
    setenv("XDG_CONFIG_HOME", temp_path("config").c_str(), 1);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    return true;
  }();
  return ok;
}

// Everything the device writes, collected from a named pipe: the disk driver
// opens its file anew for every device, which a pipe does not truncate.
class PlayedStream {
 public:
  PlayedStream() {
    path_ = temp_path("played.fifo");
    unlink(path_.c_str());
    ok_ = mkfifo(path_.c_str(), 0600) == 0;
    if (ok_) reader_ = std::thread([this] { read_all(); });
    setenv("SDL_DISKAUDIOFILE", path_.c_str(), 1);
  }
  ~PlayedStream() { finish(); }
  bool ok() const { return ok_; }
  // Ends the reader once every device has closed.
  std::vector<uint8_t> finish() {
    if (reader_.joinable()) {
      stop_.store(true);
      const int fd = open(path_.c_str(), O_WRONLY);  // wakes a reader waiting for a writer
      if (fd >= 0) close(fd);
      reader_.join();
    }
    return bytes_;
  }

 private:
  void read_all() {
    while (!stop_.load()) {
      const int fd = open(path_.c_str(), O_RDONLY);
      if (fd < 0) return;
      uint8_t buffer[65536];
      for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
        bytes_.insert(bytes_.end(), buffer, buffer + n);
      close(fd);
    }
  }
  std::string path_;
  bool ok_ = false;
  std::atomic<bool> stop_{false};
  std::thread reader_;
  std::vector<uint8_t> bytes_;
};

// The player's timing log.
struct TimingLog {
  struct Piece {
    uint64_t bytes;
    double ms;
  };
  std::vector<Piece> device;         // every device callback, in order
  std::map<uint32_t, double> shown;  // first time each frame was shown
  uint32_t engine_channels = 0;      // the multichannel device, when used

  static TimingLog read(const std::string& path) {
    TimingLog log;
    std::ifstream in(path);
    std::string what;
    uint64_t a, b;
    double ms;
    while (in >> what >> a >> b >> ms) {
      if (what == "device") log.device.push_back({a, ms});
      if (what == "shown" && !log.shown.count(static_cast<uint32_t>(a)))
        log.shown[static_cast<uint32_t>(a)] = ms;
      if (what == "engine") log.engine_channels = static_cast<uint32_t>(a);
    }
    return log;
  }
  // When the byte at `offset` of the played stream is played, on the
  // device's own clock at its nominal rate, read at the first piece it took
  // at or after `from_ms` (when the sound started). SDL's disk driver paces
  // itself with sleeps that a loaded machine stretches, so it falls behind
  // a sound card's clock with every period: read later (at the first
  // sound, after the lead-in's periods) it would lag by their stretches.
  double time_of(uint64_t offset, double from_ms, uint32_t bytes_per_second) const {
    uint64_t start = 0;
    for (const Piece& p : device) {
      if (p.ms >= from_ms) {
        return p.ms + (static_cast<double>(offset) - static_cast<double>(start)) * 1000.0 /
                          bytes_per_second;
      }
      start += p.bytes;
    }
    return -1;
  }
  // Bytes per second the device really took over the run.
  double pace() const {
    uint64_t bytes = 0;
    for (size_t k = 0; k + 1 < device.size(); ++k) bytes += device[k].bytes;
    return device.size() < 2
               ? 0
               : static_cast<double>(bytes) * 1000.0 / (device.back().ms - device.front().ms);
  }
};

// The played stream as 16-bit stereo, whatever the output's format. The
// multichannel output plays float at its voice volume (32767/32768) with the
// track on the first two speakers.
std::vector<int16_t> as_stereo(const std::vector<uint8_t>& raw, int output, uint32_t channels) {
  std::vector<int16_t> out;
  if (output != 2) {
    out.resize(raw.size() / 2);
    std::memcpy(out.data(), raw.data(), out.size() * 2);
    return out;
  }
  if (channels < 2) return out;
  const size_t frames = raw.size() / (4 * channels);
  out.resize(frames * 2);
  for (size_t f = 0; f < frames; ++f) {
    for (uint32_t c = 0; c < 2; ++c) {
      float v;
      std::memcpy(&v, raw.data() + (f * channels + c) * 4, 4);
      out[f * 2 + c] = static_cast<int16_t>(std::lround(double{v} * 32768.0 * 32768.0 / 32767.0));
    }
  }
  return out;
}

struct PlayerResult {
  std::vector<uint8_t> raw;
  std::vector<int16_t> stereo;
  TimingLog log;
  int code = -1;
  std::string summary;  // with /S: the summary's text, the box ended by a signal
};

std::string file_text(const std::string& path) {
  const std::vector<uint8_t> bytes = lumo::test::read_file(path);
  return std::string(bytes.begin(), bytes.end());
}

PlayerResult run_player(const std::vector<std::string>& args, int output) {
  PlayerResult r;
  if (!start_display()) return r;
  PlayedStream stream;
  if (!stream.ok()) return r;
  const std::string log_path = temp_path("timing_z" + std::to_string(output) + ".log");
  setenv("LUMO_TIMING_LOG", log_path.c_str(), 1);
  std::vector<std::string> all{LUMOPLAY, "/Z" + std::to_string(output), "/X0", "/Y0"};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The summary box waits for a key: its text on stdout is enough.
  const bool summary = std::find(args.begin(), args.end(), "/S") != args.end();
  const std::string out_path = temp_path("summary_z" + std::to_string(output) + ".txt");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (summary) {
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
  }
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, LUMOPLAY, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned == 0) {
    const auto end = Clock::now() + std::chrono::seconds(60);
    int status = 0;
    bool signalled = false;
    while (waitpid(pid, &status, WNOHANG) != pid) {
      if (summary && !signalled && file_text(out_path).find("Video mode:") != std::string::npos) {
        kill(pid, SIGTERM);
        signalled = true;
      }
      if (Clock::now() > end) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (summary) r.summary = file_text(out_path);
  }
  unsetenv("LUMO_TIMING_LOG");
  r.raw = stream.finish();
  r.log = TimingLog::read(log_path);
  r.stereo = as_stereo(r.raw, output, r.log.engine_channels);
  return r;
}

// The clip: a dark picture that flashes white, and a click, at 0, 1, 2 and 3 s.
std::string make_clip(const std::string& name, const std::vector<std::string>& extra = {}) {
  const int w = 64, h = 48, frames = kFps * kSeconds;
  const bool first_generation = std::find(extra.begin(), extra.end(), "--gen") != extra.end();
  const std::string y4m = temp_path(name + ".y4m"), wav = temp_path(name + ".wav");
  const std::string out = temp_path(name + (first_generation ? ".lum" : ".lm2"));
  {
    std::ofstream f(y4m, std::ios::binary);
    f << "YUV4MPEG2 W" << w << " H" << h << " F" << kFps << ":1 Ip A1:1 C420jpeg\n";
    for (int n = 0; n < frames; ++n) {
      const std::vector<uint8_t> y(size_t(w) * h, n % kFps == 0 ? 235 : 16),
          c(size_t(w / 2) * (h / 2), 128);
      f << "FRAME\n";
      f.write(reinterpret_cast<const char*>(y.data()), std::streamsize(y.size()));
      f.write(reinterpret_cast<const char*>(c.data()), std::streamsize(c.size()));
      f.write(reinterpret_cast<const char*>(c.data()), std::streamsize(c.size()));
    }
  }
  {
    // A quiet hum (so that lost or doubled stretches show) and a loud click.
    const size_t count = size_t{kRate} * kSeconds;
    std::vector<int16_t> pcm(count * 2);
    for (size_t i = 0; i < count; ++i) {
      const double t = static_cast<double>(i) / kRate;
      double v = 600 * std::sin(2 * M_PI * (200 + 50 * t) * t);
      const size_t into = i % kRate;
      if (into < 96) v += 24000 * std::exp(-static_cast<double>(into) / 24) * (into % 2 ? -1 : 1);
      pcm[2 * i] = pcm[2 * i + 1] = static_cast<int16_t>(std::lround(v));
    }
    std::ofstream f(wav, std::ios::binary);
    auto le = [&](uint32_t v, int n) {
      for (int k = 0; k < n; ++k) f.put(static_cast<char>((v >> (8 * k)) & 255));
    };
    const uint32_t data = static_cast<uint32_t>(pcm.size() * 2);
    f << "RIFF";
    le(36 + data, 4);
    f << "WAVEfmt ";
    le(16, 4), le(1, 2), le(2, 2), le(kRate, 4), le(kRate * 4, 4), le(4, 2), le(16, 2);
    f << "data";
    le(data, 4);
    f.write(reinterpret_cast<const char*>(pcm.data()), std::streamsize(data));
  }
  std::string command = std::string(LUMOENC) + " " + y4m + " -o " + out + " --audio " + wav;
  for (const std::string& e : extra) command += " " + e;
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0 ? out : "";
}

std::vector<int16_t> decoded_track(const std::string& file) {
  const std::string wav = temp_path("decoded.wav");
  const std::string command =
      std::string(LUMODUMP) + " " + file + " --wav " + wav + " >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return {};
  return lumo::test::wav_samples(lumo::test::read_file(wav));
}

// The stream holds each track whole, in order, separated only by silence,
// and nothing after the last. Returns the samples matched per track.
std::vector<size_t> expect_tracks(const std::vector<int16_t>& got,
                                  const std::vector<std::vector<int16_t>>& tracks) {
  std::vector<size_t> matched;
  size_t at = 0;
  for (size_t n = 0; n < tracks.size(); ++n) {
    const std::vector<int16_t>& want = tracks[n];
    const size_t w0 = first_nonzero(want, 0);
    const size_t w1 = end_of_sound(want);
    at = first_nonzero(got, at);
    if (at >= got.size()) {
      ADD_FAILURE() << "track " << n << " never played";
      break;
    }
    EXPECT_EQ(at % 2, w0 % 2) << "left and right swapped in track " << n;
    size_t k = 0;
    while (k < w1 - w0 && at + k < got.size() && std::abs(got[at + k] - want[w0 + k]) <= 1) ++k;
    EXPECT_EQ(k, w1 - w0) << "track " << n << " differs or stops " << (w1 - w0 - k) / 2
                          << " sample frames before its end";
    matched.push_back(k / 2);
    at += k;
  }
  size_t after = 0;
  for (size_t k = at; k < got.size(); ++k) after += got[k] != 0;
  EXPECT_EQ(after, 0u) << "sound after the last track";
  return matched;
}

// Stream positions (sample frames) of the clicks: the loudest sample of each
// stretch that rises above half the loudest click.
std::vector<size_t> clicks(const std::vector<int16_t>& stereo) {
  int peak = 0;
  for (int16_t v : stereo) peak = std::max(peak, std::abs(int{v}));
  std::vector<size_t> out;
  const size_t frames = stereo.size() / 2;
  for (size_t f = 0; f < frames; ++f) {
    if (std::abs(int{stereo[2 * f]}) < peak / 2) continue;
    size_t best = f;
    for (size_t g = f; g < std::min(frames, f + kRate / 100); ++g) {
      if (std::abs(int{stereo[2 * g]}) > std::abs(int{stereo[2 * best]})) best = g;
    }
    out.push_back(best);
    f += kRate / 2;
  }
  return out;
}

struct Offsets {
  double median = 0, worst = 0;
};

// How far after its flash each click reached the device.
Offsets click_offsets(const PlayerResult& r, int output) {
  const std::vector<size_t> at = clicks(r.stereo);
  EXPECT_EQ(at.size(), static_cast<size_t>(kSeconds)) << "clicks heard";
  const uint32_t frame_bytes = output == 2 ? 4 * r.log.engine_channels : 4;
  std::vector<double> offsets;
  for (size_t k = 0; k < at.size() && k < static_cast<size_t>(kSeconds); ++k) {
    const uint32_t flash = static_cast<uint32_t>(k * kFps + 1);
    if (!r.log.shown.count(flash) || !r.log.shown.count(1)) {
      ADD_FAILURE() << "frame " << flash << " was never shown";
      continue;
    }
    // The sound starts once frame 1 has been shown.
    const double heard = r.log.time_of(at[k] * frame_bytes, r.log.shown.at(1), kRate * frame_bytes);
    const double offset = heard - r.log.shown.at(flash);
    if (kOffsetsChecked) {
      EXPECT_LE(std::abs(offset), kFrameMs)
          << "click " << k << " is " << offset << " ms from its flash";
    }
    offsets.push_back(offset);
  }
  Offsets o;
  if (offsets.empty()) return o;
  std::vector<double> sorted = offsets;
  std::sort(sorted.begin(), sorted.end());
  o.median = sorted[sorted.size() / 2];
  for (double v : offsets) o.worst = std::max(o.worst, std::abs(v));
  return o;
}

class SoundEndToEnd : public testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    if (!start_display()) GTEST_SKIP() << "no Xvfb";
  }
};

// A file of our encoder: every click within one frame period of its flash,
// and the whole track played, once, before the closing picture.
TEST_P(SoundEndToEnd, ClicksLandOnTheirFlashesAndTheTrackPlaysWhole) {
  const std::string clip = make_clip("sync_clip");
  ASSERT_FALSE(clip.empty());
  const std::vector<int16_t> track = decoded_track(clip);
  ASSERT_GT(track.size(), size_t{kRate} * 2 * (kSeconds - 1));
  const PlayerResult r = run_player({clip}, GetParam());
  ASSERT_EQ(r.code, 0);
  ASSERT_FALSE(r.log.device.empty()) << "no timing log";
  const Offsets o = click_offsets(r, GetParam());
  const std::vector<size_t> played = expect_tracks(r.stereo, {track});
  const double pace = r.log.pace() / (GetParam() == 2 ? 4 * r.log.engine_channels : 4);
  RecordProperty("device_sample_frames_per_second", static_cast<int>(std::lround(pace)));
  RecordProperty("median_offset_ms", static_cast<int>(std::lround(o.median)));
  RecordProperty("worst_offset_ms", static_cast<int>(std::lround(o.worst)));
  RecordProperty("samples_played", static_cast<int>(played.empty() ? 0 : played[0]));
  RecordProperty("samples_in_track", static_cast<int>(track.size() / 2));
  std::printf(
      "/Z%d: offset median %.1f ms, worst %.1f ms; %zu of %zu sample frames played; device pace "
      "%.0f/s\n",
      GetParam(), o.median, o.worst, played.empty() ? size_t{0} : played[0], track.size() / 2,
      pace);
}

// A shared fixture, whose sound is stored with its pictures: played to its
// last sample too.
TEST_P(SoundEndToEnd, FixtureSoundStoredWithThePicturePlaysToItsLastSample) {
  const std::string dir = lumo::test::fixtures_dir();
  if (dir.empty()) GTEST_SKIP() << "no fixtures";
  const std::string file = dir + "/audio/s981_44100_stereo_common.lm2";
  const std::vector<int16_t> track =
      lumo::test::wav_samples(lumo::test::read_file(dir + "/audio/s981_44100_stereo_common.wav"));
  ASSERT_FALSE(track.empty());
  const PlayerResult r = run_player({file}, GetParam());
  ASSERT_EQ(r.code, 0);
  if (GetParam() == 2) {
    // The multichannel device resamples a 44100 Hz track to its own rate:
    // there the check is that the last of the sound was played at all.
    const size_t end = end_of_sound(r.stereo);
    ASSERT_GT(end, 0u);
    const double played_ms =
        static_cast<double>(end - first_nonzero(r.stereo, 0)) / 2 * 1000 / kRate;
    const double track_ms =
        static_cast<double>(end_of_sound(track) - first_nonzero(track, 0)) / 2 * 1000 / 44100;
    EXPECT_NEAR(played_ms, track_ms, 5.0);
    return;
  }
  const std::vector<size_t> played = expect_tracks(r.stereo, {track});
  std::printf("/Z%d fixture: %zu of %zu sample frames played\n", GetParam(),
              played.empty() ? size_t{0} : played[0], track.size() / 2);
}

// The summary counts the playback from the first picture to the end of the
// last frame's period: neither the start (the window, frame 1 waiting to be
// shown) nor the sound still playing out after the last frame. A file that
// plays on time reads its own frame rate.
TEST(SoundSummary, FrameRateObtainedIsTheFilesOwn) {
  if (!start_display()) GTEST_SKIP() << "no Xvfb";
  const std::string clip = make_clip("summary_clip");
  ASSERT_FALSE(clip.empty());
  const PlayerResult r = run_player({clip, "/S"}, 0);
  ASSERT_EQ(r.code, 0);
  const std::string key = "Frame rate obtained: ";
  const size_t at = r.summary.find(key);
  ASSERT_NE(at, std::string::npos) << r.summary;
  const double obtained = std::strtod(r.summary.c_str() + at + key.size(), nullptr);
  // Two frames' time in 120 allows for a late end on a loaded machine; the
  // sound left over after the last frame alone is more.
  EXPECT_GE(obtained, kFps * (1 - 2.0 / (kFps * kSeconds))) << r.summary;
  EXPECT_LE(obtained, kFps) << r.summary;
}

// The volume the player remembered reaches each output: half the level plays
// the track at half its amplitude.
TEST_P(SoundEndToEnd, RememberedVolumeScalesTheSound) {
  const std::string dir = lumo::test::fixtures_dir();
  if (dir.empty()) GTEST_SKIP() << "no fixtures";
  if (!start_display()) GTEST_SKIP() << "no Xvfb";
  const std::string file = dir + "/audio/s981_44100_stereo_common.lm2";
  const std::vector<int16_t> track =
      lumo::test::wav_samples(lumo::test::read_file(dir + "/audio/s981_44100_stereo_common.wav"));
  ASSERT_FALSE(track.empty());
  const std::string folder = temp_path("config") + "/Quillform";
  ASSERT_EQ(std::system(("mkdir -p '" + folder + "'").c_str()), 0);
  const std::string ini = folder + "/Reelbox.ini";
  std::ofstream(ini) << "[Reelbox]\nLumoVolume=50\nLumoMuted=0\n";
  const PlayerResult r = run_player({file}, GetParam());
  std::remove(ini.c_str());
  ASSERT_EQ(r.code, 0);
  const auto peak = [](const std::vector<int16_t>& v) {
    int top = 0;
    for (int16_t s : v) top = std::max(top, std::abs(int{s}));
    return top;
  };
  ASSERT_GT(peak(track), 1000);
  EXPECT_NEAR(double(peak(r.stereo)) / peak(track), 0.5, 0.05) << peak(r.stereo);
}

INSTANTIATE_TEST_SUITE_P(Outputs, SoundEndToEnd, testing::Values(0, 1, 2),
                         [](const testing::TestParamInfo<int>& i) {
                           return std::string("Z").append(std::to_string(i.param));
                         });

// Between the files of a list and across loops nothing is lost either.
struct ListCase {
  const char* name;
  bool two_files;
  int output;
};

class SoundAcrossFiles : public testing::TestWithParam<ListCase> {
 protected:
  void SetUp() override {
    if (!start_display()) GTEST_SKIP() << "no Xvfb";
  }
};

TEST_P(SoundAcrossFiles, EveryPassPlaysItsWholeTrack) {
  const ListCase c = GetParam();
  const std::string a = make_clip("list_a");
  const std::string b = make_clip("list_b", {"--gen", "1"});
  ASSERT_FALSE(a.empty());
  std::vector<std::string> args;
  std::vector<std::vector<int16_t>> tracks;
  if (c.two_files) {
    ASSERT_FALSE(b.empty());
    args = {a, b};
    tracks = {decoded_track(a), decoded_track(b)};
  } else {
    args = {a, "/L2"};
    tracks = {decoded_track(a), decoded_track(a)};
  }
  const PlayerResult r = run_player(args, c.output);
  ASSERT_EQ(r.code, 0);
  const std::vector<size_t> played = expect_tracks(r.stereo, tracks);
  for (size_t k = 0; k < played.size(); ++k) {
    std::printf("%s: track %zu: %zu of %zu sample frames played\n", c.name, k, played[k],
                tracks[k].size() / 2);
  }
}

INSTANTIATE_TEST_SUITE_P(
    ListAndLoops, SoundAcrossFiles,
    testing::Values(ListCase{"two_files_z0", true, 0}, ListCase{"loop2_z0", false, 0},
                    ListCase{"two_files_z1", true, 1}, ListCase{"loop2_z2", false, 2}),
    [](const testing::TestParamInfo<ListCase>& i) { return std::string(i.param.name); });

}  // namespace
