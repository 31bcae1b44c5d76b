// lumoclip: makes test clips from photographs and measures encoded files.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "image.h"
#include "measure.h"
#include "render.h"
#include "standard_options.h"
#include "y4m.h"

namespace {

using namespace lumoclip;

// Printed to stdout for help and to stderr for every usage error.
const char kUsage[] =
    "usage: lumoclip render PHOTO.ppm|pam OUT.y4m --size WxH --frames N --motion pan|zoom\n"
    "                       [--noise SIGMA] [--alpha-out ALPHA.y4m]\n"
    "       lumoclip psnr SOURCE.y4m FILE.lm2 [--alpha ALPHA.y4m]\n"
    "       lumoclip speed FILE.lm2 [--threads 1|2] [--runs N]\n";

int usage() { return lumo::tools::usage_error(kUsage); }

// Accepts only a whole decimal in 1..max: "" fails on !*s, "12x" on *end, and "0" or anything
// above max on the range test.
bool positive(const char* s, uint32_t max, uint32_t* out) {
  char* end = nullptr;
  const unsigned long v = std::strtoul(s, &end, 10);
  if (!*s || *end || v == 0 || v > max) return false;
  *out = static_cast<uint32_t>(v);
  return true;
}

int render_clip(int argc, char** argv) {
  if (argc < 4) return usage();
  const std::string photo_path = argv[2], out_path = argv[3];
  std::string alpha_path;
  uint32_t width = 0, height = 0, frames = 0;
  double noise = 0;
  Motion motion = Motion::kPan;
  // Every option takes the following argument as its value, so i steps by two; an option at the
  // end without a value is a usage error.
  for (int i = 4; i < argc; ++i) {
    const std::string a = argv[i];
    if (i + 1 >= argc) return usage();
    const char* v = argv[++i];
    if (a == "--size") {
      // Width and height are each limited to 2..8192.
      if (std::sscanf(v, "%ux%u", &width, &height) != 2 || width < 2 || height < 2 ||
          width > 8192 || height > 8192)
        return usage();
    } else if (a == "--frames") {
      if (!positive(v, 100000, &frames)) return usage();
    } else if (a == "--motion") {
      if (std::strcmp(v, "pan") == 0) {
        motion = Motion::kPan;
      } else if (std::strcmp(v, "zoom") == 0) {
        motion = Motion::kZoom;
      } else {
        return usage();
      }
    } else if (a == "--noise") {
      noise = std::strtod(v, nullptr);
      // The test is negated so that a NaN, which fails every comparison, is rejected too.
      if (!(noise >= 0 && noise <= 64)) return usage();
    } else if (a == "--alpha-out") {
      alpha_path = v;
    } else {
      return usage();
    }
  }
  // --size and --frames are required; --motion defaults to pan and --noise to 0.
  if (width == 0 || frames == 0) return usage();
  Image photo;
  std::string error;
  if (!read_image(photo_path, &photo, &error))
    return std::fprintf(stderr, "lumoclip: %s\n", error.c_str()), 1;
  // Checked before any output is opened, so no output is started for a photo without alpha.
  if (!alpha_path.empty() && photo.alpha.empty())
    return std::fprintf(stderr, "lumoclip: %s has no alpha channel\n", photo_path.c_str()), 1;
  Y4mWriter out, alpha_out;
  // Both outputs are written at 25 frames per second.
  if (!out.open(out_path, width, height, 25))
    return std::fprintf(stderr, "lumoclip: cannot write %s\n", out_path.c_str()), 1;
  if (!alpha_path.empty() && !alpha_out.open(alpha_path, width, height, 25))
    return std::fprintf(stderr, "lumoclip: cannot write %s\n", alpha_path.c_str()), 1;
  Frame420 frame, alpha;
  frame.allocate(width, height);
  alpha.allocate(width, height);
  for (uint32_t f = 0; f < frames; ++f) {
    // One crop per frame serves both renders, so the alpha clip follows the same camera path as
    // the colour clip; the alpha render gets no noise.
    const Crop crop = camera(motion, photo, width, height, f, frames);
    render(photo, crop, noise, f, false, &frame);
    if (!out.write(frame))
      return std::fprintf(stderr, "lumoclip: cannot write %s\n", out_path.c_str()), 1;
    if (!alpha_path.empty()) {
      render(photo, crop, 0, f, true, &alpha);
      if (!alpha_out.write(alpha))
        return std::fprintf(stderr, "lumoclip: cannot write %s\n", alpha_path.c_str()), 1;
    }
  }
  if (!out.close() || (!alpha_path.empty() && !alpha_out.close()))
    return std::fprintf(stderr, "lumoclip: cannot finish the output\n"), 1;
  return 0;
}

int psnr_command(int argc, char** argv) {
  // Takes exactly SOURCE and FILE, or those followed by "--alpha ALPHA"; the empty path passed
  // otherwise tells measure_psnr to compare the colour planes.
  if (argc != 4 && !(argc == 6 && std::strcmp(argv[4], "--alpha") == 0)) return usage();
  return measure_psnr(argv[2], argv[3], argc == 6 ? argv[5] : "");
}

int speed_command(int argc, char** argv) {
  if (argc < 3) return usage();
  // Options come in pairs after FILE: threads is 1 or 2 and runs is 1..1000, with defaults of 1
  // and 3.
  uint32_t threads = 1, runs = 3;
  for (int i = 3; i < argc; i += 2) {
    if (i + 1 >= argc) return usage();
    if (std::strcmp(argv[i], "--threads") == 0) {
      if (!positive(argv[i + 1], 2, &threads)) return usage();
    } else if (std::strcmp(argv[i], "--runs") == 0) {
      if (!positive(argv[i + 1], 1000, &runs)) return usage();
    } else {
      return usage();
    }
  }
  return measure_speed(argv[2], threads, runs);
}

}  // namespace

int main(int argc, char** argv) {
  // The standard options are answered first, over all of argv, so "lumoclip render --help" prints
  // the usage even though render itself would reject --help.
  const int answered = lumo::tools::answer_standard_options("lumoclip", kUsage, argc, argv);
  if (answered >= 0) return answered;
  if (argc < 2) return usage();
  const std::string command = argv[1];
  if (command == "render") return render_clip(argc, argv);
  if (command == "psnr") return psnr_command(argc, argv);
  if (command == "speed") return speed_command(argc, argv);
  return usage();
}
