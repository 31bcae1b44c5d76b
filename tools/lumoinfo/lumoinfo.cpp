// lumoinfo: describes a Lumo file from its header, tables and index, without
// decoding anything.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "container/container_file.h"
#include "standard_options.h"

namespace {

using lumo::ContainerFile;

const char* track_form(uint32_t format) {
  if (format & lumo::kTrackCommon) return "common";
  if (format & lumo::kTrackVariant) return "variant";
  return "none";
}

// A track plays when its codec bits allow it and its sound buffer holds at
// most two seconds of its sound.
bool track_can_play(uint32_t format, uint32_t max_decoded) {
  if (!lumo::track_playable(format)) return false;
  const uint64_t buffer = ((static_cast<uint64_t>(max_decoded) * 5 / 4) + 255) & ~uint64_t{255};
  const uint64_t channels = (format & lumo::kTrackStereo) ? 2 : 1;
  const uint64_t bits = (format & lumo::kTrack16Bit) ? 16 : 8;
  const uint64_t two_seconds = channels * bits * (format & lumo::kTrackRateMask) / 4;
  return buffer <= two_seconds;
}

std::string flag_meanings(const lumo::Header& h) {
  std::vector<std::string> parts;
  const auto gen = lumo::magic_generation(h.magic);
  const uint32_t f = h.video_flags;
  const char v = lumo::magic_version(h.magic);
  if (gen == lumo::Generation::kSecond && (v == 'h' || v == 'i')) {
    static const char* counts[] = {"2", "3", "4", "8"};
    parts.push_back(std::string("slice code ") + std::to_string(f & 3) + " (" + counts[f & 3] +
                    " slices from 128 rows)");
  }
  if (f & lumo::kVideoFullRange) parts.push_back("full-range colour");
  if (f & lumo::kVideoGreyScale) parts.push_back("grey-scale");
  if (f & lumo::kVideoAlpha) parts.push_back("alpha plane");
  if (gen == lumo::Generation::kSecond && v == 'i') {
    parts.push_back("extension block " + std::to_string(lumo::extension_block_size(h)) + " bytes");
  }
  if (gen == lumo::Generation::kFirst) {
    static const char* modes[] = {"none",
                                  "height doubled",
                                  "height interlaced",
                                  "width doubled",
                                  "width and height doubled",
                                  "width and height interlaced",
                                  "height interlaced, same size",
                                  "unknown (7)"};
    parts.push_back(std::string("scaling mode ") + modes[(f >> lumo::kVideoScalingShift) & 7]);
  }
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) out += (i ? ", " : "") + parts[i];
  return out.empty() ? "none" : out;
}

std::string json_escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += c;
    }
  }
  return out;
}

// How far ahead of its picture each track's sound is stored, in ms: the
// first frame's packet decodes to the sound due while that frame is shown
// plus whatever the file stores ahead. -1 when the first frame cannot be read.
std::vector<int64_t> sound_lead_ms(const std::string& path, const ContainerFile& cf) {
  const lumo::Header& h = cf.header;
  std::vector<int64_t> out(h.audio_track_count, -1);
  if (h.audio_track_count == 0 || h.frame_count == 0) return out;
  const uint64_t start = cf.tables.frame_offset(0);
  const uint64_t size = cf.tables.frame_size(0);
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return out;
  std::vector<uint8_t> frame(size);
  const bool ok = std::fseek(f, static_cast<long>(start), SEEK_SET) == 0 &&
                  std::fread(frame.data(), 1, frame.size(), f) == frame.size();
  std::fclose(f);
  if (!ok) return out;
  uint64_t pos = 0;
  for (uint32_t t = 0; t < h.audio_track_count && pos + 4 <= size; ++t) {
    const uint32_t length = lumo::load_le32(frame.data() + pos);
    pos += 4;
    if (length > size - pos) break;
    const uint32_t format = cf.tables.track_format(t);
    const uint64_t rate = format & lumo::kTrackRateMask;
    const uint64_t frame_bytes =
        ((format & lumo::kTrackStereo) ? 2 : 1) * 2;  // decoded sound is 16-bit
    if (rate != 0 && h.frame_rate != 0) {
      const uint64_t decoded = length >= 4 ? (lumo::load_le32(frame.data() + pos) & ~15u) : 0;
      const int64_t carried_ms = static_cast<int64_t>(decoded / frame_bytes * 1000 / rate);
      const int64_t own_ms = static_cast<int64_t>(uint64_t{h.frame_rate_div} * 1000 / h.frame_rate);
      out[t] = std::max<int64_t>(0, carried_ms - own_ms);
    }
    pos += length;
  }
  return out;
}

struct Summary {
  std::string magic;
  int generation;
  char version;
  uint32_t key_frames = 0;
  uint32_t largest = 0;
  uint64_t average_rate = 0;
};

Summary summarise(const ContainerFile& cf) {
  const lumo::Header& h = cf.header;
  Summary s;
  uint8_t m[4];
  lumo::store_le32(m, h.magic);
  s.magic.assign(reinterpret_cast<const char*>(m), 4);
  s.generation = lumo::magic_generation(h.magic) == lumo::Generation::kFirst ? 1 : 2;
  s.version = lumo::magic_version(h.magic);
  for (uint32_t k = 0; k < h.frame_count; ++k) {
    if (cf.tables.is_key_frame(k)) s.key_frames++;
    if (cf.tables.frame_size(k) > s.largest) s.largest = cf.tables.frame_size(k);
  }
  // Average bytes per second of playback over the whole file.
  const uint64_t total = cf.tables.frame_offset(h.frame_count) - cf.tables.frame_offset(0);
  s.average_rate = total * h.frame_rate / (static_cast<uint64_t>(h.frame_count) * h.frame_rate_div);
  return s;
}

void print_text(const std::string& path, const ContainerFile& cf) {
  const lumo::Header& h = cf.header;
  const Summary s = summarise(cf);
  std::printf("magic: %s\n", s.magic.c_str());
  std::printf("generation: %d, version %c\n", s.generation, s.version);
  std::printf("size: %u x %u\n", h.width, h.height);
  std::printf("frames: %u\n", h.frame_count);
  std::printf("frame rate: %u/%u (%.3f fps)\n", h.frame_rate, h.frame_rate_div,
              static_cast<double>(h.frame_rate) / h.frame_rate_div);
  std::printf("video flags: 0x%08x (%s)\n", h.video_flags, flag_meanings(h).c_str());
  std::printf("audio tracks: %u\n", h.audio_track_count);
  const std::vector<int64_t> lead = sound_lead_ms(path, cf);
  for (uint32_t t = 0; t < h.audio_track_count; ++t) {
    const uint32_t f = cf.tables.track_format(t);
    std::printf("track %u: id %d, %u Hz, %u channel%s, %u bits, %s form, %s\n", t,
                cf.tables.track_id(t), f & lumo::kTrackRateMask, (f & lumo::kTrackStereo) ? 2u : 1u,
                (f & lumo::kTrackStereo) ? "s" : "", (f & lumo::kTrack16Bit) ? 16u : 8u,
                track_form(f),
                track_can_play(f, cf.tables.track_max_decoded(t)) ? "playable" : "not playable");
    if (lead[t] >= 0)
      std::printf("track %u: sound stored %" PRId64 " ms ahead of the picture\n", t, lead[t]);
  }
  std::printf("key frames: %u\n", s.key_frames);
  std::printf("largest frame: %u bytes\n", s.largest);
  std::printf("peak data rate: %" PRIu64 " bytes/s from frame %u\n", cf.scan.peak_rate,
              cf.scan.peak_frame + 1);
  std::printf("average data rate: %" PRIu64 " bytes/s\n", s.average_rate);
}

void print_json(const std::string& path, const ContainerFile& cf) {
  const lumo::Header& h = cf.header;
  const Summary s = summarise(cf);
  std::printf("{\"magic\":\"%s\",\"generation\":%d,\"version\":\"%c\",\"width\":%u,\"height\":%u,",
              json_escape(s.magic).c_str(), s.generation, s.version, h.width, h.height);
  std::printf("\"frame_count\":%u,\"frame_rate\":%u,\"frame_rate_div\":%u,\"fps\":%.6f,",
              h.frame_count, h.frame_rate, h.frame_rate_div,
              static_cast<double>(h.frame_rate) / h.frame_rate_div);
  std::printf("\"video_flags\":\"0x%08x\",\"video_flags_meaning\":\"%s\",\"audio_tracks\":[",
              h.video_flags, json_escape(flag_meanings(h)).c_str());
  const std::vector<int64_t> lead = sound_lead_ms(path, cf);
  for (uint32_t t = 0; t < h.audio_track_count; ++t) {
    const uint32_t f = cf.tables.track_format(t);
    std::printf(
        "%s{\"index\":%u,\"id\":%d,\"rate\":%u,\"channels\":%u,\"bits\":%u,\"form\":\"%s\","
        "\"playable\":%s,"
        "\"sound_lead_ms\":%" PRId64 "}",
        t ? "," : "", t, cf.tables.track_id(t), f & lumo::kTrackRateMask,
        (f & lumo::kTrackStereo) ? 2u : 1u, (f & lumo::kTrack16Bit) ? 16u : 8u, track_form(f),
        track_can_play(f, cf.tables.track_max_decoded(t)) ? "true" : "false", lead[t]);
  }
  std::printf("],\"key_frames\":%u,\"largest_frame\":%u,\"peak_data_rate\":%" PRIu64
              ",\"peak_frame\":%u,\"average_data_rate\":%" PRIu64 "}\n",
              s.key_frames, s.largest, cf.scan.peak_rate, cf.scan.peak_frame + 1, s.average_rate);
}

constexpr const char* kUsage = "usage: lumoinfo [--json] FILE";

}  // namespace

int main(int argc, char** argv) {
  const int answered = lumo::tools::answer_standard_options("lumoinfo", kUsage, argc, argv);
  if (answered >= 0) return answered;
  bool json = false;
  const char* path = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--json") == 0) {
      json = true;
    } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
      std::fprintf(stderr, "lumoinfo: unknown option %s\n", argv[i]);
      return lumo::tools::usage_error(kUsage);
    } else if (!path) {
      path = argv[i];
    } else {
      return lumo::tools::usage_error(kUsage);
    }
  }
  if (!path) return lumo::tools::usage_error(kUsage);
  ContainerFile cf;
  const std::string err = lumo::read_container_file(path, 0, &cf);
  if (!err.empty()) {
    std::fprintf(stderr, "lumoinfo: %s\n", err.c_str());
    return 1;
  }
  if (json) {
    print_json(path, cf);
  } else {
    print_text(path, cf);
  }
  return 0;
}
