/*
 * Reads and writes RIFF WAVE sound: parse_wav walks the chunks of a file held in memory, taking
 * rate and channel count from the format chunk and the interleaved samples from the first data
 * chunk after it; read_wav_file loads a file and hands it to parse_wav, and wav_bytes writes the
 * plain 44-byte-header form back.
 */
#include "encoder/common/wav_reader.h"

#include <cstdio>
#include <cstring>

namespace lumo::enc {

namespace {

uint32_t le32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

void put32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}
void put_tag(std::vector<uint8_t>& v, const char* tag) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(tag[i]));
}
void put16(std::vector<uint8_t>& v, uint16_t x) {
  v.push_back(static_cast<uint8_t>(x));
  v.push_back(static_cast<uint8_t>(x >> 8));
}

}  // namespace

bool parse_wav(const std::vector<uint8_t>& b, Sound* out, std::string* error) {
  if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 ||
      std::memcmp(b.data() + 8, "WAVE", 4) != 0) {
    *error = "Not a WAVE sound file.";
    return false;
  }
  bool have_fmt = false;
  size_t pos = 12;
  // Each chunk is an 8-byte header (tag, little-endian size) and a body; a size past the end is
  // cut to the bytes left, so the last chunk ends the walk instead of reading beyond the buffer.
  while (pos + 8 <= b.size()) {
    const uint32_t size = le32(b.data() + pos + 4);
    const size_t body = pos + 8;
    const size_t avail = b.size() - body;
    const size_t len = size > avail ? avail : size;
    if (std::memcmp(b.data() + pos, "fmt ", 4) == 0) {
      // A format chunk too short for its fixed fields ends the walk as a failure.
      if (len < 16) break;
      uint16_t format = le16(b.data() + body);
      const uint16_t channels = le16(b.data() + body + 2);
      const uint32_t rate = le32(b.data() + body + 4);
      const uint16_t bits = le16(b.data() + body + 14);
      // The extensible form carries the real format code in the first two bytes of its sub-format.
      if (format == 0xFFFE && len >= 26)
        format = le16(b.data() + body + 24);  // extensible: sub-format
      if (format != 1 || bits != 16 || channels < 1 || channels > 2 || rate == 0 || rate > 65535) {
        *error = "Only 16-bit PCM sound with one or two channels at up to 65535 Hz is supported.";
        return false;
      }
      out->rate = rate;
      out->channels = channels;
      have_fmt = true;
    } else if (std::memcmp(b.data() + pos, "data", 4) == 0) {
      // Data ahead of any format chunk cannot be read, since the channel count is still unknown.
      if (!have_fmt) break;
      // Whole sample frames only: 10 bytes of stereo are 5 samples, cut to 2 frames, that is 4
      // samples.
      const size_t count = len / 2 / out->channels * out->channels;
      out->samples.resize(count);
      for (size_t i = 0; i < count; ++i)
        out->samples[i] = static_cast<int16_t>(le16(b.data() + body + 2 * i));
      // Chunks after the first data chunk are never read.
      return true;
    }
    // A body of odd length is followed by one pad byte.
    pos = body + len + (len & 1);
  }
  *error = have_fmt ? "The WAVE file has no sound data." : "The WAVE file has no format chunk.";
  return false;
}

bool read_wav_file(const std::string& path, Sound* out, std::string* error) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    *error = "Cannot open " + path + ".";
    return false;
  }
  std::vector<uint8_t> bytes;
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
  std::fclose(f);
  return parse_wav(bytes, out, error);
}

std::vector<uint8_t> wav_bytes(const Sound& s) {
  std::vector<uint8_t> v;
  const uint32_t data = static_cast<uint32_t>(s.samples.size() * 2);
  v.reserve(44 + data);
  put_tag(v, "RIFF");
  // The RIFF size counts everything after its own field: 4 bytes of WAVE, 24 of format chunk, 8 of
  // data header, then the samples.
  put32(v, 36 + data);
  put_tag(v, "WAVE");
  put_tag(v, "fmt ");
  put32(v, 16);
  put16(v, 1);
  put16(v, static_cast<uint16_t>(s.channels));
  put32(v, s.rate);
  // Byte rate and block align: stereo at 44100 Hz gives 176400 and 4.
  put32(v, s.rate * s.channels * 2);
  put16(v, static_cast<uint16_t>(s.channels * 2));
  put16(v, 16);
  put_tag(v, "data");
  put32(v, data);
  for (int16_t x : s.samples) put16(v, static_cast<uint16_t>(x));
  return v;
}

}  // namespace lumo::enc
