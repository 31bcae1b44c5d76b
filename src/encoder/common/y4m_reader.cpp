/*
 * Reads YUV4MPEG2 picture streams: open reads the header line and parse_y4m_header fills in size,
 * frame rate and range, after which each read takes one FRAME line and the three raw planes that
 * follow it. Read clears error first, so false with an empty error means the stream ended cleanly
 * between records.
 */
#include "encoder/common/y4m_reader.h"

#include <cstdlib>
#include <sstream>

namespace lumo::enc {

namespace {

// A line up to its newline; false at the end of the file, also for a last
// line without one (a header or FRAME record cut there is no whole record).
bool read_line(std::FILE* f, std::string* line, size_t limit) {
  line->clear();
  for (;;) {
    const int c = std::fgetc(f);
    if (c == EOF) return false;
    if (c == '\n') return true;
    // A line longer than limit also gives false, with the text so far kept in line; read then
    // reports a cut frame.
    if (line->size() >= limit) return false;
    line->push_back(static_cast<char>(c));
  }
}

bool parse_ratio(const std::string& s, uint32_t* num, uint32_t* den) {
  const size_t colon = s.find(':');
  if (colon == std::string::npos) return false;
  char* end = nullptr;
  // Text after either number is ignored, so 30000:1001 gives 30000 and 1001; a zero on either side
  // is refused.
  const unsigned long n = std::strtoul(s.c_str(), &end, 10);
  const unsigned long d = std::strtoul(s.c_str() + colon + 1, &end, 10);
  if (n == 0 || d == 0 || n > 0xFFFFFFFFul || d > 0xFFFFFFFFul) return false;
  *num = static_cast<uint32_t>(n);
  *den = static_cast<uint32_t>(d);
  return true;
}

// A picture side: digits only, so that a damaged header is not half read.
bool parse_side(const std::string& s, uint32_t* out) {
  // Nine digits at most keep v below 10^9, within uint32_t.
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

bool parse_y4m_header(const std::string& line, uint32_t* width, uint32_t* height, uint32_t* rate,
                      uint32_t* rate_div, bool* full_range, std::string* error) {
  std::istringstream in(line);
  std::string tag;
  in >> tag;
  if (tag != "YUV4MPEG2") {
    *error = "Not a YUV4MPEG2 picture stream.";
    return false;
  }
  *width = *height = 0;
  *rate = 25;
  *rate_div = 1;
  *full_range = false;
  std::string chroma = "420";
  // Each token is a key letter and its value; unknown keys are skipped, and a repeated key keeps
  // its last value.
  while (in >> tag) {
    const char key = tag[0];
    const std::string value = tag.substr(1);
    switch (key) {
      case 'W':
        // A bad W or H does not fail here: the zero left behind is refused by the size check
        // below.
        if (!parse_side(value, width)) *width = 0;
        break;
      case 'H':
        if (!parse_side(value, height)) *height = 0;
        break;
      case 'F':
        if (!parse_ratio(value, rate, rate_div)) {
          *error = "The picture stream has a bad frame rate: " + value + ".";
          return false;
        }
        break;
      case 'C':
        chroma = value;
        break;
      case 'I':
        if (value != "p" && value != "?") {
          *error = "Interlaced picture streams are not supported (I" + value + ").";
          return false;
        }
        break;
      case 'X':
        if (value == "COLORRANGE=FULL") *full_range = true;
        break;
      default:
        break;
    }
  }
  if (chroma != "420" && chroma != "420jpeg" && chroma != "420mpeg2" && chroma != "420paldv") {
    *error = "Only 4:2:0 8-bit picture streams are supported; this one is C" + chroma + ".";
    return false;
  }
  if (*width == 0 || *height == 0 || *width >= 32768 || *height >= 32768) {
    *error = "The picture stream has a bad picture size.";
    return false;
  }
  return true;
}

Y4mReader::~Y4mReader() {
  if (file_) std::fclose(file_);
}

bool Y4mReader::open(const std::string& path, std::string* error) {
  file_ = std::fopen(path.c_str(), "rb");
  if (!file_) {
    *error = "Cannot open " + path + ".";
    return false;
  }
  std::string line;
  // A header line longer than 4096 bytes, or one without a newline, is refused.
  if (!read_line(file_, &line, 4096)) {
    *error = "Not a YUV4MPEG2 picture stream.";
    return false;
  }
  // On failure the file stays open; the destructor closes it.
  return parse_y4m_header(line, &width_, &height_, &rate_, &rate_div_, &full_range_, error);
}

bool Y4mReader::read(Picture* out, std::string* error) {
  error->clear();
  std::string line;
  // Without an open file, read returns false with no error.
  if (!file_) return false;
  if (!read_line(file_, &line, 4096)) {
    if (!line.empty()) *error = "The picture stream ends inside a frame.";
    return false;
  }
  // Only the first five characters are checked, so any parameters after FRAME are ignored.
  if (line.compare(0, 5, "FRAME") != 0) {
    *error = "The picture stream has a damaged FRAME record.";
    return false;
  }
  // allocate sizes the planes from the header and fills them with defaults, which the reads below
  // overwrite.
  out->allocate(width_, height_, false);
  // The stream stores Y, then the blue-difference plane, then the
  // red-difference plane; ours holds red-difference second.
  const bool ok = std::fread(out->y.data(), 1, out->y.size(), file_) == out->y.size() &&
                  std::fread(out->v.data(), 1, out->v.size(), file_) == out->v.size() &&
                  std::fread(out->u.data(), 1, out->u.size(), file_) == out->u.size();
  if (!ok) {
    *error = "The picture stream ends inside a frame.";
    return false;
  }
  return true;
}

}  // namespace lumo::enc
