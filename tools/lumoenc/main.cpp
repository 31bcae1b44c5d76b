// lumoenc: writes second-generation Lumo files from picture streams and
// sound files, or a procedural demo.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "demo.h"
#include "standard_options.h"
#include "gen1_file.h"
#include "encoder/gen2/gen2_frame_decoder.h"
#include "encoder/gen2/lm2_writer.h"
#include "encoder/common/wav_reader.h"
#include "encoder/common/y4m_reader.h"

namespace {

using namespace lumo::enc;
using namespace lumo::enc::gen2;
using lumo::enc::audio::AudioForm;

// Printed by usage_error and by the standard options. In the second form the first positional
// argument is the output, and the third form hands over to the first-generation writer.
const char kUsage[] =
    "usage: lumoenc INPUT.y4m -o OUT.lm2 [--audio IN.wav]... [--quality 1..100] [--keyint N]\n"
    "               [--version g|h|i] [--slices-code 0..3] [--mode int|float] [--alpha ALPHA.y4m]\n"
    "               [--audio-form common|variant]\n"
    "       lumoenc --demo OUT.lm2 [--seconds S] [--size WxH] [same options]\n"
    "       lumoenc --gen 1 INPUT.y4m -o OUT.lum [--version f|g|h|i] [--audio IN.wav]...\n"
    "               [--alpha ALPHA.y4m] [--quality 1..100] [--keyint N]\n";

// The parsed command line. version starts at 'h' for second-generation output; version_given lets
// parse switch the first-generation default to 'i' only when --version was not given.
struct Options {
  std::string input, output, alpha;
  std::vector<std::string> audio;
  bool demo = false;
  double seconds = 5;
  uint32_t width = 640, height = 360;
  int quality = 75;
  uint32_t keyint = 50;
  char version = 'h';
  uint32_t slices_code = 0;
  bool float_mode = false;
  AudioForm form = AudioForm::kCommon;
  int gen = 2;
  bool version_given = false;
};

// Prints the message and returns false so parse can return it; run adds ', 1' to turn it into an
// exit code.
bool fail(const std::string& message) {
  std::fprintf(stderr, "lumoenc: %s\n", message.c_str());
  return false;
}

// Accepts only a whole decimal number within lo..hi: an empty string, trailing characters such as
// '5x', or an out-of-range value all fail. strtol skips leading spaces.
bool parse_number(const char* s, long lo, long hi, long* out) {
  char* end = nullptr;
  const long v = std::strtol(s, &end, 10);
  if (!*s || *end || v < lo || v > hi) return false;
  *out = v;
  return true;
}

bool parse(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Takes the next argument as the option's value and consumes it; at the end of the list it
    // reports the missing value and fails.
    auto value = [&](const char** out) {
      if (i + 1 >= argc) return fail(a + " needs a value.");
      *out = argv[++i];
      return true;
    };
    const char* v = nullptr;
    long n = 0;
    if (a == "-o") {
      if (!value(&v)) return false;
      o->output = v;
    } else if (a == "--demo") {
      o->demo = true;
    } else if (a == "--audio") {
      if (!value(&v)) return false;
      o->audio.push_back(v);
    } else if (a == "--alpha") {
      if (!value(&v)) return false;
      o->alpha = v;
    } else if (a == "--quality") {
      // A missing value prints both the missing-value message and the range message.
      if (!value(&v) || !parse_number(v, 1, 100, &n)) return fail("--quality takes 1 to 100.");
      o->quality = static_cast<int>(n);
    } else if (a == "--keyint") {
      if (!value(&v) || !parse_number(v, 1, 100000, &n))
        return fail("--keyint takes a positive number.");
      o->keyint = static_cast<uint32_t>(n);
    } else if (a == "--gen") {
      if (!value(&v) || !parse_number(v, 1, 2, &n)) return fail("--gen takes 1 or 2.");
      o->gen = static_cast<int>(n);
    } else if (a == "--version") {
      // Any of f, g, h or i is accepted here; the generation check after the loop rejects f for
      // second-generation files.
      if (!value(&v) || std::strlen(v) != 1 || !std::strchr("fghi", v[0]))
        return fail("--version takes f, g, h or i.");
      o->version = v[0];
      o->version_given = true;
    } else if (a == "--slices-code") {
      if (!value(&v) || !parse_number(v, 0, 3, &n)) return fail("--slices-code takes 0 to 3.");
      o->slices_code = static_cast<uint32_t>(n);
    } else if (a == "--mode") {
      if (!value(&v)) return false;
      if (std::strcmp(v, "int") == 0) {
        o->float_mode = false;
      } else if (std::strcmp(v, "float") == 0) {
        o->float_mode = true;
      } else {
        return fail("--mode takes int or float.");
      }
    } else if (a == "--audio-form") {
      if (!value(&v)) return false;
      if (std::strcmp(v, "common") == 0) {
        o->form = AudioForm::kCommon;
      } else if (std::strcmp(v, "variant") == 0) {
        o->form = AudioForm::kVariant;
      } else {
        return fail("--audio-form takes common or variant.");
      }
    } else if (a == "--seconds") {
      if (!value(&v)) return false;
      // strtod has no end check here: text that is not a number reads as 0 and fails the range
      // test, and trailing text after a number is ignored.
      o->seconds = std::strtod(v, nullptr);
      if (!(o->seconds > 0 && o->seconds <= 3600))
        return fail("--seconds takes a duration up to 3600.");
    } else if (a == "--size") {
      if (!value(&v)) return false;
      unsigned w = 0, h = 0;
      // Requires WxH with both sides in 16..8192, for example 1280x720.
      if (std::sscanf(v, "%ux%u", &w, &h) != 2 || w < 16 || h < 16 || w > 8192 || h > 8192)
        return fail("--size takes WxH between 16x16 and 8192x8192.");
      o->width = w;
      o->height = h;
    } else if (!a.empty() && a[0] == '-') {
      return fail("unknown option " + a + ".");
    } else if (o->demo && o->output.empty()) {
      o->output = a;
    } else if (o->input.empty() && !o->demo) {
      o->input = a;
    } else {
      return fail("unexpected argument " + a + ".");
    }
  }
  // A missing output or input returns false without a message, and main then prints the usage.
  if (o->output.empty() || (!o->demo && o->input.empty())) return false;
  if (o->gen == 1 && o->demo) return fail("--demo writes second-generation files only.");
  if (o->gen == 2 && o->version == 'f')
    return fail("second-generation files take --version g, h or i.");
  // First-generation output defaults to version 'i' unless --version was given; second-generation
  // output keeps 'h'.
  if (o->gen == 1 && !o->version_given) o->version = 'i';
  return true;
}

// fclose runs even when fwrite was short, so the file is closed either way, and either failure
// gives the same message.
bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return fail("cannot write " + path + ".");
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok ? true : fail("cannot write " + path + ".");
}

// Builds FileSettings from the options and the input streams and loads every sound up front. It
// then feeds pictures one at a time to Lm2Writer, summing each frame's luma PSNR and key flag, and
// writes the finished file. Returns the exit code.
int run(const Options& o) {
  FileSettings fs;
  fs.video.quality = o.quality;
  fs.video.keyint = o.keyint;
  fs.video.version = o.version;
  fs.video.slices_code = o.slices_code;
  fs.video.float_mode = o.float_mode;
  fs.audio_form = o.form;
  std::vector<std::unique_ptr<Sound>> sounds;
  std::unique_ptr<Y4mReader> input, alpha;
  std::string error;
  uint32_t frame_total = 0;
  if (o.demo) {
    fs.video.width = o.width;
    fs.video.height = o.height;
    fs.frame_rate = 25;
    // 25 frames per second for the duration, at least one: 0.01 s rounds to 0 and becomes 1, and
    // 2.5 s gives lround(62.5) = 63.
    frame_total = static_cast<uint32_t>(std::lround(o.seconds * 25));
    if (frame_total == 0) frame_total = 1;
    // The demo melody is the first track, and any --audio files follow it.
    sounds.push_back(std::make_unique<Sound>(demo::melody(o.seconds)));
  } else {
    input = std::make_unique<Y4mReader>();
    // The comma operator discards fail's false and makes the expression return 1.
    if (!input->open(o.input, &error)) return fail(error), 1;
    fs.video.width = input->width();
    fs.video.height = input->height();
    fs.frame_rate = input->rate();
    fs.frame_rate_div = input->rate_div();
    fs.full_range = input->full_range();
    if (!o.alpha.empty()) {
      alpha = std::make_unique<Y4mReader>();
      if (!alpha->open(o.alpha, &error)) return fail(error), 1;
      if (alpha->width() != input->width() || alpha->height() != input->height())
        return fail("the alpha stream must have the picture size of the input."), 1;
      fs.video.alpha = true;
    }
  }
  for (const std::string& path : o.audio) {
    auto s = std::make_unique<Sound>();
    if (!read_wav_file(path, s.get(), &error)) return fail(path + ": " + error), 1;
    sounds.push_back(std::move(s));
  }
  // fs.sounds borrows the pointers; sounds owns them and lives until run returns, past finish.
  for (const auto& s : sounds) fs.sounds.push_back(s.get());

  // Bits 0 and 1 carry the slice code, and bit 20 is set when an alpha plane is written; the same
  // version, flags and size go to the frame decoder that the writer receives.
  const uint32_t flags = (o.slices_code & 3) | (fs.video.alpha ? 1u << 20 : 0u);
  Gen2FrameDecoder follow(o.version, flags, fs.video.width, fs.video.height);
  Lm2Writer writer(fs, &follow);
  double psnr_sum = 0;
  uint32_t keys = 0;
  // The loop ends when the demo reaches frame_total or the input stream ends; an input read
  // failure ends run with 1.
  for (uint32_t f = 0;; ++f) {
    Picture pic;
    if (o.demo) {
      if (f >= frame_total) break;
      // Frame f is drawn at f / 25 seconds, matching the 25 fps frame rate.
      pic = demo::frame(fs.video.width, fs.video.height, f, f / 25.0);
    } else {
      if (!input->read(&pic, &error)) {
        if (!error.empty()) return fail(error), 1;
        break;
      }
      if (alpha) {
        Picture a;
        if (!alpha->read(&a, &error))
          return fail(error.empty() ? "the alpha stream ends early." : error), 1;
        // Only the alpha stream's luma plane becomes the alpha plane; its chroma is dropped.
        pic.a = std::move(a.y);
      }
    }
    writer.add(pic);
    // last_stats is read right after add, because it describes the newest frame.
    const FrameStats& st = writer.video().last_stats();
    psnr_sum += st.luma_psnr;
    keys += st.key;
  }
  // Checked before finish, so an empty input writes no file; this also keeps the average below
  // from dividing by zero.
  if (writer.frame_count() == 0) return fail("the input holds no pictures."), 1;
  const std::vector<uint8_t> file = writer.finish();
  if (!write_file(o.output, file)) return 1;
  std::printf("%s: %zu frames (%u key), %ux%u, %zu bytes, luma PSNR %.2f dB on average\n",
              o.output.c_str(), writer.frame_count(), keys, fs.video.width, fs.video.height,
              file.size(), psnr_sum / static_cast<double>(writer.frame_count()));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // "--version" with a letter behind it is the file version to write.
  const int answered = lumo::tools::answer_standard_options("lumoenc", kUsage, argc, argv, true);
  // A non-negative result means a standard option was answered, and it is the exit code.
  if (answered >= 0) return answered;
  Options o;
  if (!parse(argc, argv, &o)) return lumo::tools::usage_error(kUsage);
  // The first-generation path takes over only the options it uses; slices code, mode, demo, size
  // and seconds do not reach it.
  if (o.gen == 1) {
    lumoenc::Gen1Options g;
    g.input = o.input;
    g.output = o.output;
    g.alpha = o.alpha;
    g.audio = o.audio;
    g.version = o.version;
    g.quality = o.quality;
    g.keyint = o.keyint;
    g.form = o.form;
    return lumoenc::encode_gen1_file(g);
  }
  return run(o);
}
