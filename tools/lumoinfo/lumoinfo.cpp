// lumoinfo: describes a Lumo file from its header, tables and index, without
// decoding anything.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "lumo/lumo_inspect.h"
#include "standard_options.h"

namespace {

// The file's description, tracks and index as the library reads them.
struct FileInfo {
  // The owned inspection handle, closed by the destructor when FileInfo goes out of scope.
  LumoFileInspection* file = nullptr;
  LumoFileDescription d{};
  std::vector<LumoTrackDescription> tracks;
  ~FileInfo() { lumo_inspect_file_close(file); }
  // Index entries are numbered from 1, as summarise and sound_lead_ms use them; e starts zeroed
  // before the library fills it.
  LumoIndexEntry frame(uint32_t n) const {
    LumoIndexEntry e{};
    lumo_inspect_file_frame(file, n, &e);
    return e;
  }
};

// Reads four bytes as a little-endian 32-bit value: the bytes 01 02 00 00 give 0x201 = 513.
uint32_t load_le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Any form other than the two known ones prints as 'none'.
const char* track_form(const LumoTrackDescription& t) {
  if (t.form == LUMO_TRACK_FORM_COMMON) return "common";
  if (t.form == LUMO_TRACK_FORM_VARIANT) return "variant";
  return "none";
}

// Builds a comma-separated list of the flags that apply to the file's generation and version, or
// 'none' when nothing applies. The slice entry shows only for second-generation h and i; its count
// comes from the code's low two bits (code 2 gives 4 slices), while the code is printed as stored.
// The scaling mode uses the low three bits, so every value names a table entry.
std::string flag_meanings(const LumoFileDescription& d) {
  std::vector<std::string> parts;
  const char v = static_cast<char>(d.version);
  if (d.generation == 2 && (v == 'h' || v == 'i')) {
    static const char* counts[] = {"2", "3", "4", "8"};
    parts.push_back(std::string("slice code ") + std::to_string(d.slice_code) + " (" +
                    counts[d.slice_code & 3] + " slices from 128 rows)");
  }
  if (d.full_range) parts.push_back("full-range colour");
  if (d.grey_scale) parts.push_back("grey-scale");
  if (d.alpha) parts.push_back("alpha plane");
  if (d.generation == 2 && v == 'i') {
    parts.push_back("extension block " + std::to_string(d.extension_size) + " bytes");
  }
  if (d.generation == 1) {
    static const char* modes[] = {"none",
                                  "height doubled",
                                  "height interlaced",
                                  "width doubled",
                                  "width and height doubled",
                                  "width and height interlaced",
                                  "height interlaced, same size",
                                  "unknown (7)"};
    parts.push_back(std::string("scaling mode ") + modes[d.scaling_mode & 7]);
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
std::vector<int64_t> sound_lead_ms(const std::string& path, const FileInfo& info) {
  const LumoFileDescription& d = info.d;
  std::vector<int64_t> out(d.audio_track_count, -1);
  if (d.audio_track_count == 0 || d.frame_count == 0) return out;
  // The first frame's record starts with one block per track: a 4-byte little-endian length, then
  // that many bytes of packet.
  const LumoIndexEntry first = info.frame(1);
  const uint64_t start = first.offset;
  const uint64_t size = first.size;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return out;
  std::vector<uint8_t> frame(size);
  const bool ok = std::fseek(f, static_cast<long>(start), SEEK_SET) == 0 &&
                  std::fread(frame.data(), 1, frame.size(), f) == frame.size();
  std::fclose(f);
  if (!ok) return out;
  uint64_t pos = 0;
  // Stops when fewer than 4 bytes remain or a length runs past the record; the remaining tracks
  // keep -1.
  for (uint32_t t = 0; t < d.audio_track_count && pos + 4 <= size; ++t) {
    const uint32_t length = load_le32(frame.data() + pos);
    pos += 4;
    if (length > size - pos) break;
    const LumoTrackDescription& track = info.tracks[t];
    const uint64_t rate = track.rate;
    const uint64_t frame_bytes = uint64_t{track.channels} * 2;  // decoded sound is 16-bit
    // Tracks with no rate, or a file with no frame rate, keep -1.
    if (rate != 0 && d.frame_rate != 0) {
      // The packet's first 4 bytes give its decoded size with the low 4 bits masked off; a packet
      // shorter than 4 bytes counts as carrying no sound.
      const uint64_t decoded = length >= 4 ? (load_le32(frame.data() + pos) & ~15u) : 0;
      // For example, 14112 decoded bytes of stereo at 44100 Hz are 3528 samples, or 80 ms; at 25/1
      // fps a frame lasts 40 ms, so the lead is 40 ms. A negative lead is clamped to 0.
      const int64_t carried_ms = static_cast<int64_t>(decoded / frame_bytes * 1000 / rate);
      const int64_t own_ms = static_cast<int64_t>(uint64_t{d.frame_rate_div} * 1000 / d.frame_rate);
      out[t] = std::max<int64_t>(0, carried_ms - own_ms);
    }
    pos += length;
  }
  return out;
}

// Figures derived by walking the index: the key-frame count, the largest frame in bytes and the
// average data rate.
struct Summary {
  std::string magic;
  uint32_t key_frames = 0;
  uint32_t largest = 0;
  uint64_t average_rate = 0;
};

Summary summarise(const FileInfo& info) {
  const LumoFileDescription& d = info.d;
  Summary s;
  s.magic.assign(d.magic, 4);
  uint32_t end = 0;
  // After the loop, end is where the last indexed record finishes.
  for (uint32_t n = 1; n <= d.frame_count; ++n) {
    const LumoIndexEntry e = info.frame(n);
    if (e.key_frame) s.key_frames++;
    if (e.size > s.largest) s.largest = e.size;
    end = e.offset + e.size;  // where the next record starts, as the index says
  }
  // Average bytes per second of playback over the whole file.
  const uint64_t total = static_cast<uint32_t>(end - info.frame(1).offset);
  // Bytes per frame times frames per second: 1,000,000 bytes over 250 frames at 25/1 give 1000000
  // * 25 / 250 = 100000 bytes/s.
  s.average_rate = total * d.frame_rate / (static_cast<uint64_t>(d.frame_count) * d.frame_rate_div);
  return s;
}

// The human-readable report; the sound lead line appears only for tracks whose lead could be read.
void print_text(const std::string& path, const FileInfo& info) {
  const LumoFileDescription& d = info.d;
  const Summary s = summarise(info);
  std::printf("magic: %s\n", s.magic.c_str());
  std::printf("generation: %u, version %c\n", d.generation, static_cast<char>(d.version));
  std::printf("size: %u x %u\n", d.width, d.height);
  std::printf("frames: %u\n", d.frame_count);
  std::printf("frame rate: %u/%u (%.3f fps)\n", d.frame_rate, d.frame_rate_div,
              static_cast<double>(d.frame_rate) / d.frame_rate_div);
  std::printf("video flags: 0x%08x (%s)\n", d.video_flags, flag_meanings(d).c_str());
  std::printf("audio tracks: %u\n", d.audio_track_count);
  const std::vector<int64_t> lead = sound_lead_ms(path, info);
  for (uint32_t t = 0; t < d.audio_track_count; ++t) {
    const LumoTrackDescription& track = info.tracks[t];
    std::printf("track %u: id %d, %u Hz, %u channel%s, %u bits, %s form, %s\n", t, track.id,
                track.rate, track.channels, track.channels == 2 ? "s" : "", track.bits,
                track_form(track), track.playable ? "playable" : "not playable");
    if (lead[t] >= 0)
      std::printf("track %u: sound stored %" PRId64 " ms ahead of the picture\n", t, lead[t]);
  }
  std::printf("key frames: %u\n", s.key_frames);
  std::printf("largest frame: %u bytes\n", s.largest);
  std::printf("peak data rate: %" PRIu64 " bytes/s from frame %u\n", d.peak_rate, d.peak_frame);
  std::printf("average data rate: %" PRIu64 " bytes/s\n", s.average_rate);
}

// Prints the same facts as one JSON object on one line; strings from the file go through
// json_escape, and a lead that could not be read appears as -1.
void print_json(const std::string& path, const FileInfo& info) {
  const LumoFileDescription& d = info.d;
  const Summary s = summarise(info);
  std::printf("{\"magic\":\"%s\",\"generation\":%u,\"version\":\"%c\",\"width\":%u,\"height\":%u,",
              json_escape(s.magic).c_str(), d.generation, static_cast<char>(d.version), d.width,
              d.height);
  std::printf("\"frame_count\":%u,\"frame_rate\":%u,\"frame_rate_div\":%u,\"fps\":%.6f,",
              d.frame_count, d.frame_rate, d.frame_rate_div,
              static_cast<double>(d.frame_rate) / d.frame_rate_div);
  std::printf("\"video_flags\":\"0x%08x\",\"video_flags_meaning\":\"%s\",\"audio_tracks\":[",
              d.video_flags, json_escape(flag_meanings(d)).c_str());
  const std::vector<int64_t> lead = sound_lead_ms(path, info);
  for (uint32_t t = 0; t < d.audio_track_count; ++t) {
    const LumoTrackDescription& track = info.tracks[t];
    std::printf(
        "%s{\"index\":%u,\"id\":%d,\"rate\":%u,\"channels\":%u,\"bits\":%u,\"form\":\"%s\","
        "\"playable\":%s,"
        "\"sound_lead_ms\":%" PRId64 "}",
        t ? "," : "", t, track.id, track.rate, track.channels, track.bits, track_form(track),
        track.playable ? "true" : "false", lead[t]);
  }
  std::printf("],\"key_frames\":%u,\"largest_frame\":%u,\"peak_data_rate\":%" PRIu64
              ",\"peak_frame\":%u,\"average_data_rate\":%" PRIu64 "}\n",
              s.key_frames, s.largest, d.peak_rate, d.peak_frame, s.average_rate);
}

// Reads the description and every track; false (with the library's error
// text) when the file cannot be read or is not a Lumo file.
bool read_info(const char* path, FileInfo* info) {
  // On failure the handle stays null and lumo_last_error holds the reason, which main prints.
  info->file = lumo_inspect_file_open(path);
  if (!info->file) return false;
  lumo_inspect_file_describe(info->file, &info->d);
  // tracks is sized from the description before any track is read, so tracks[t] exists for every t
  // below audio_track_count.
  info->tracks.resize(info->d.audio_track_count);
  for (uint32_t t = 0; t < info->d.audio_track_count; ++t)
    lumo_inspect_file_track(info->file, t, &info->tracks[t]);
  return true;
}

constexpr const char* kUsage = "usage: lumoinfo [--json] FILE";

}  // namespace

// Accepts one path and an optional --json in any order; a lone '-' counts as a path, not an
// option.
int main(int argc, char** argv) {
  // A non-negative result means a standard option was handled, and it is returned as the exit
  // code.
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
  // info's destructor closes the inspection when main returns, on success and on failure alike.
  FileInfo info;
  if (!read_info(path, &info)) {
    std::fprintf(stderr, "lumoinfo: %s\n", lumo_last_error());
    return 1;
  }
  if (json) {
    print_json(path, info);
  } else {
    print_text(path, info);
  }
  return 0;
}
