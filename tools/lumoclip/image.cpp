/*
 * Reads an 8-bit binary PPM or PAM into an Image. token pulls header words, skipping whitespace
 * and '#' comments, and number accepts only plain decimals. read_image checks the magic, sample
 * depth and size, reads the whole raster with one fread and splits RGBA pixels into the rgb and
 * alpha vectors. Every failure returns false with a message in *error.
 */
#include "image.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace lumoclip {
namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Next whitespace-separated token of a netpbm header; '#' starts a comment.
std::string token(std::FILE* f) {
  std::string t;
  int c = std::fgetc(f);
  for (;;) {
    while (c == ' ' || c == '\t' || c == '\r' || c == '\n') c = std::fgetc(f);
    if (c != '#') break;
    while (c != EOF && c != '\n') c = std::fgetc(f);
  }
  // The whitespace that ends a token is read and dropped, so after MAXVAL or ENDHDR the file sits
  // on the first raster byte.
  while (c != EOF && c != ' ' && c != '\t' && c != '\r' && c != '\n') {
    t.push_back(static_cast<char>(c));
    // A word longer than 64 characters is cut at 65, which number then rejects.
    if (t.size() > 64) break;
    c = std::fgetc(f);
  }
  return t;
}

bool number(const std::string& t, uint32_t* out) {
  // Nine digits at most keep the value below 1,000,000,000, so stoul's result fits uint32_t.
  if (t.empty() || t.size() > 9 || t.find_first_not_of("0123456789") != std::string::npos)
    return false;
  *out = static_cast<uint32_t>(std::stoul(t));
  return true;
}

}  // namespace

bool read_image(const std::string& path, Image* out, std::string* error) {
  File f(std::fopen(path.c_str(), "rb"));
  if (!f) return *error = "cannot open " + path, false;
  const std::string magic = token(f.get());
  // A P6 file has no DEPTH and keeps 3; a PAM without MAXVAL keeps 0 and is rejected below.
  uint32_t w = 0, h = 0, maxval = 0, depth = 3;
  if (magic == "P6") {
    if (!number(token(f.get()), &w) || !number(token(f.get()), &h) ||
        !number(token(f.get()), &maxval))
      return *error = path + ": bad header", false;
  } else if (magic == "P7") {
    // The PAM header ends with ENDHDR and its own newline.
    std::string tupltype;
    for (std::string t = token(f.get()); t != "ENDHDR"; t = token(f.get())) {
      // An empty word means the file ended before ENDHDR.
      if (t.empty()) return *error = path + ": bad header", false;
      bool ok = true;
      if (t == "WIDTH")
        ok = number(token(f.get()), &w);
      else if (t == "HEIGHT")
        ok = number(token(f.get()), &h);
      else if (t == "DEPTH")
        ok = number(token(f.get()), &depth);
      else if (t == "MAXVAL")
        ok = number(token(f.get()), &maxval);
      else if (t == "TUPLTYPE")
        tupltype = token(f.get());
      if (!ok) return *error = path + ": bad header", false;
    }
    if (depth != 3 && depth != 4) return *error = path + ": only RGB and RGB_ALPHA are read", false;
  } else {
    return *error = path + ": not a binary PPM or PAM file", false;
  }
  if (maxval != 255) return *error = path + ": only 8-bit samples are read", false;
  if (w == 0 || h == 0 || w > 16384 || h > 16384)
    return *error = path + ": bad picture size", false;
  // The 16384 limit bounds the raster at 16384 * 16384 * 4 bytes.
  const size_t pixels = static_cast<size_t>(w) * h;
  std::vector<uint8_t> raw(pixels * depth);
  if (std::fread(raw.data(), 1, raw.size(), f.get()) != raw.size())
    return *error = path + ": file ends early", false;
  out->width = w;
  out->height = h;
  out->rgb.resize(pixels * 3);
  out->alpha.clear();
  if (depth == 3) {
    out->rgb = std::move(raw);
  } else {
    out->alpha.resize(pixels);
    // RGBA pixel i sits at raw[4i..4i+3]: three bytes go to rgb[3i..], the fourth to alpha[i].
    for (size_t i = 0; i < pixels; ++i) {
      std::memcpy(&out->rgb[i * 3], &raw[i * 4], 3);
      out->alpha[i] = raw[i * 4 + 3];
    }
  }
  return true;
}

}  // namespace lumoclip
