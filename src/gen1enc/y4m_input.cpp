/*
 * Parses a Y4M stream held in memory: it checks the magic, reads the header line's space-separated
 * tags for picture size, frame rate and colour space, then copies each FRAME's planar Y, Cb and Cr
 * bytes into a Y4mVideo. Unknown tags are ignored, and a bad W or H value becomes 0, which the
 * size check then rejects.
 */
#include "gen1enc/y4m_input.h"

#include <cstring>
#include <sstream>

namespace lumo::gen1enc {
namespace {

constexpr uint32_t kLargestSide = 32767;

bool parse_number(const std::string& s, uint32_t* out) {
  // At most 9 digits keeps v below 10^9, so the sum never overflows 32 bits.
  if (s.empty() || s.size() > 9) return false;
  uint32_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint32_t>(c - '0');
  }
  *out = v;
  return true;
}

}  // namespace

bool read_y4m(const std::vector<uint8_t>& bytes, Y4mVideo* out, std::string* error) {
  *out = Y4mVideo{};
  static const char kMagic[] = "YUV4MPEG2";
  const size_t magic_length = sizeof(kMagic) - 1;
  if (bytes.size() < magic_length || std::memcmp(bytes.data(), kMagic, magic_length) != 0) {
    *error = "Not a Y4M file.";
    return false;
  }
  size_t at = 0;
  while (at < bytes.size() && bytes[at] != '\n') ++at;
  if (at == bytes.size()) {
    *error = "The Y4M header has no end.";
    return false;
  }
  // The tokens start after the magic, so "YUV4MPEG2" itself is never parsed as a tag.
  std::istringstream header(std::string(bytes.begin() + static_cast<std::ptrdiff_t>(magic_length),
                                        bytes.begin() + static_cast<std::ptrdiff_t>(at)));
  ++at;
  std::string token;
  while (header >> token) {
    // A one-character token gives an empty value, which parse_number rejects.
    const std::string value = token.substr(1);
    switch (token[0]) {
      case 'W':
        if (!parse_number(value, &out->width)) out->width = 0;
        break;
      case 'H':
        if (!parse_number(value, &out->height)) out->height = 0;
        break;
      case 'F': {
        const size_t colon = value.find(':');
        uint32_t n = 0, d = 0;
        if (colon != std::string::npos && parse_number(value.substr(0, colon), &n) &&
            parse_number(value.substr(colon + 1), &d) && n != 0 && d != 0) {
          out->rate = n;
          out->rate_div = d;
        }
        break;
      }
      case 'C':
        // A header with no C tag passes and is read as 4:2:0.
        if (value != "420" && value != "420jpeg" && value != "420paldv" && value != "420mpeg2") {
          *error = "Only 8-bit 4:2:0 Y4M input is supported.";
          return false;
        }
        break;
      default:
        break;
    }
  }
  if (out->width == 0 || out->height == 0 || out->width > kLargestSide || out->height > kLargestSide) {
    *error = "The Y4M picture size is missing or too large.";
    return false;
  }
  const size_t luma = static_cast<size_t>(out->width) * out->height;
  // Chroma sides round up; for example, 5 x 3 gives 3 x 2 = 6 samples.
  const size_t chroma = static_cast<size_t>((out->width + 1) / 2) * ((out->height + 1) / 2);
  while (at + 5 <= bytes.size() && std::memcmp(bytes.data() + at, "FRAME", 5) == 0) {
    while (at < bytes.size() && bytes[at] != '\n') ++at;
    // The frame header's own parameters are skipped, and a frame cut short ends the loop.
    if (at == bytes.size() || bytes.size() - at - 1 < luma + 2 * chroma) break;
    ++at;
    Y4mFrame f;
    const uint8_t* p = bytes.data() + at;
    f.y.assign(p, p + luma);
    f.cb.assign(p + luma, p + luma + chroma);
    f.cr.assign(p + luma + chroma, p + luma + 2 * chroma);
    at += luma + 2 * chroma;
    out->frames.push_back(std::move(f));
  }
  return true;
}

}  // namespace lumo::gen1enc
