// lumomake: writes a synthetic Lumo file with random frame records. Every bit
// pattern is a valid stream, so such files exercise the whole player and
// decoders before real content exists.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "container/container_writer.h"
#include "standard_options.h"

namespace {

constexpr const char* kUsage =
    "usage: lumomake OUT [--gen 1|2] [--version f|g|h|i] [--size WxH] [--frames N]\n"
    "                [--rate N/D] [--tracks N] [--seed N] [--keyint N] [--alpha]\n"
    "       lumomake --help | --version\n";

// Each rejected argument returns through here, so main exits with whatever usage_error returns for
// kUsage.
int usage() { return lumo::tools::usage_error(kUsage); }

}  // namespace

int main(int argc, char** argv) {
  // "--version" with a letter behind it is the file version to write.
  const int answered = lumo::tools::answer_standard_options("lumomake", kUsage, argc, argv, true);
  // A non-negative result means a standard option such as --help was handled and is the exit code;
  // a negative one lets parsing go on.
  if (answered >= 0) return answered;
  std::string out;
  int gen = 2;
  char version = 'h';
  uint32_t width = 320, height = 240, frames = 50, rate = 25, rate_div = 1, tracks = 0, keyint = 10;
  uint32_t seed = 1;
  bool alpha = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Consumes the following argument; when a flag comes last it yields null, the branch fails,
    // and the flag ends in the usage error.
    auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    const char* v = nullptr;
    if (a == "--gen" && (v = next())) {
      gen = std::atoi(v);
    } else if (a == "--version" && (v = next())) {
      // Only the first letter counts, so "hx" reads as 'h'; the range check below rejects other
      // letters.
      version = v[0];
    } else if (a == "--size" && (v = next())) {
      if (std::sscanf(v, "%ux%u", &width, &height) != 2) return usage();
    } else if (a == "--frames" && (v = next())) {
      // Unparsable text gives 0 here, which the frames check below rejects.
      frames = static_cast<uint32_t>(std::strtoul(v, nullptr, 10));
    } else if (a == "--rate" && (v = next())) {
      // A bare "30" fills only rate and keeps rate_div at 1; "30000/1001" fills both.
      if (std::sscanf(v, "%u/%u", &rate, &rate_div) < 1) return usage();
    } else if (a == "--tracks" && (v = next())) {
      tracks = static_cast<uint32_t>(std::strtoul(v, nullptr, 10));
    } else if (a == "--seed" && (v = next())) {
      seed = static_cast<uint32_t>(std::strtoul(v, nullptr, 10));
    } else if (a == "--keyint" && (v = next())) {
      keyint = static_cast<uint32_t>(std::strtoul(v, nullptr, 10));
    } else if (a == "--alpha") {
      alpha = true;
    } else if (a[0] != '-' && out.empty()) {
      out = a;
    } else {
      return usage();
    }
  }
  // Keeping width and height below 32768 keeps width * height below 2^30, so the video size below
  // cannot overflow.
  if (out.empty() || (gen != 1 && gen != 2) || version < 'f' || version > 'i' || frames == 0 ||
      tracks > 256 || rate == 0 || rate_div == 0 || width >= 32768 || height >= 32768) {
    return usage();
  }
  lumo::ContainerLayout layout;
  layout.magic = gen == 1 ? lumo::make_magic('L', 'U', 'M', version)
                          : lumo::make_magic('L', 'M', '2', version);
  layout.width = width;
  layout.height = height;
  layout.frame_rate = rate;
  layout.frame_rate_div = rate_div;
  layout.video_flags = alpha ? lumo::kVideoAlpha : 0;
  // Only generation 2 at version 'i' gets a four-byte zeroed extension.
  if (gen == 2 && version == 'i') layout.extension.assign(4, 0);
  for (uint32_t t = 0; t < tracks; ++t) {
    layout.tracks.push_back({4096,
                             lumo::kTrackCommon | lumo::kTrackStereo | lumo::kTrack16Bit | 44100,
                             static_cast<int32_t>(t)});
  }
  std::mt19937 rng(seed);
  std::vector<lumo::FrameRecord> records(frames);
  // For 320x240 this is 16 + 76800 / 16 = 4816 bytes per frame.
  const uint32_t video_bytes = 16 + width * height / 16;
  for (uint32_t k = 0; k < frames; ++k) {
    auto& r = records[k];
    // keyint 0 makes every frame a key frame; keyint 10 marks frames 0, 10, 20 and so on.
    r.key_frame = keyint == 0 || k % keyint == 0;
    r.video.resize(video_bytes);
    // Each byte is the low eight bits of a generator draw, so the same seed reproduces the same
    // file.
    for (auto& b : r.video) b = static_cast<uint8_t>(rng());
    // Every frame carries one empty packet per track.
    for (uint32_t t = 0; t < tracks; ++t) r.packets.emplace_back();  // no sound yet
  }
  const auto bytes = lumo::write_container(layout, records);
  std::FILE* f = std::fopen(out.c_str(), "wb");
  if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
    std::fprintf(stderr, "lumomake: cannot write %s\n", out.c_str());
    return 1;
  }
  return 0;
}
