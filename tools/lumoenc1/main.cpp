// lumoenc1: encodes a Y4M sequence (and an optional Y4M alpha sequence) to a
// first-generation Lumo file.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gen1enc/gen1_encoder.h"
#include "gen1enc/y4m_input.h"

namespace {

// Prints the usage and returns 2, the exit code for every command-line error.
int usage() {
  std::fprintf(stderr,
               "usage: lumoenc1 INPUT.y4m -o OUT.lum [--version f|g|h|i] [--alpha ALPHA.y4m] [--quality 1..100]\n");
  return 2;
}

// Reads the whole file into memory; returns false only when the file cannot be opened.
bool read_file(const std::string& path, std::vector<uint8_t>* out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  out->assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return true;
}

// Loads and parses a Y4M file, printing the reason on failure; a file with no frames is rejected,
// which lets main index the last alpha frame safely.
bool load(const std::string& path, lumo::gen1enc::Y4mVideo* video) {
  std::vector<uint8_t> bytes;
  if (!read_file(path, &bytes)) {
    std::fprintf(stderr, "lumoenc1: cannot read %s\n", path.c_str());
    return false;
  }
  std::string error;
  if (!lumo::gen1enc::read_y4m(bytes, video, &error)) {
    std::fprintf(stderr, "lumoenc1: %s: %s\n", path.c_str(), error.c_str());
    return false;
  }
  if (video->frames.empty()) {
    std::fprintf(stderr, "lumoenc1: %s has no frames\n", path.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string input, output, alpha_path;
  lumo::gen1enc::EncoderSettings settings;
  for (int k = 1; k < argc; ++k) {
    const std::string a = argv[k];
    // An option given as the last argument has no value and falls through to the usage error,
    // since it starts with '-'.
    const bool has_value = k + 1 < argc;
    if (a == "-o" && has_value) {
      output = argv[++k];
    } else if (a == "--version" && has_value) {
      const std::string v = argv[++k];
      if (v.size() != 1 || v[0] < 'f' || v[0] > 'i') return usage();
      settings.version = v[0];
    } else if (a == "--alpha" && has_value) {
      alpha_path = argv[++k];
    } else if (a == "--quality" && has_value) {
      // atoi reads text that is not a number as 0, which the range check rejects.
      const int q = std::atoi(argv[++k]);
      if (q < 1 || q > 100) return usage();
      settings.quality = static_cast<uint32_t>(q);
    } else if (!a.empty() && a[0] != '-' && input.empty()) {
      input = a;
    } else {
      return usage();
    }
  }
  if (input.empty() || output.empty()) return usage();

  lumo::gen1enc::Y4mVideo video, alpha;
  if (!load(input, &video)) return 1;
  if (!alpha_path.empty()) {
    if (!load(alpha_path, &alpha)) return 1;
    if (alpha.width != video.width || alpha.height != video.height) {
      std::fprintf(stderr, "lumoenc1: the alpha sequence has another picture size\n");
      return 1;
    }
    settings.alpha = true;
  }
  settings.frame_rate = video.rate;
  settings.frame_rate_div = video.rate_div;

  lumo::gen1enc::Gen1Encoder encoder;
  if (!encoder.start(video.width, video.height, settings)) {
    std::fprintf(stderr, "lumoenc1: %s\n", encoder.error().c_str());
    return 1;
  }
  // The chroma pitch is half the width rounded up: 641 gives 321.
  const uint32_t cw = (video.width + 1) / 2;
  for (size_t k = 0; k < video.frames.size(); ++k) {
    const lumo::gen1enc::Y4mFrame& f = video.frames[k];
    lumo::gen1enc::Picture p;
    p.y = f.y.data();
    p.y_pitch = video.width;
    p.cb = f.cb.data();
    p.cb_pitch = cw;
    p.cr = f.cr.data();
    p.cr_pitch = cw;
    if (settings.alpha) {
      // A shorter alpha sequence keeps its last picture.
      const lumo::gen1enc::Y4mFrame& a = alpha.frames[k < alpha.frames.size() ? k : alpha.frames.size() - 1];
      // The index cannot go below zero because load rejects an empty alpha sequence; alpha frames
      // beyond the input's count are never read.
      p.alpha = a.y.data();
      p.alpha_pitch = video.width;
    }
    if (!encoder.add_frame(p)) {
      std::fprintf(stderr, "lumoenc1: %s\n", encoder.error().c_str());
      return 1;
    }
  }
  const std::vector<uint8_t> file = encoder.finish();
  std::ofstream out(output, std::ios::binary);
  if (!out || !out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()))) {
    std::fprintf(stderr, "lumoenc1: cannot write %s\n", output.c_str());
    return 1;
  }
  // Version and quality are reported as used, which is the encoder's defaults when they were not
  // given.
  std::printf("%s: %zu frames, %ux%u, version %c, quality %u, %zu bytes\n", output.c_str(), video.frames.size(),
              video.width, video.height, settings.version, settings.quality, file.size());
  return 0;
}
