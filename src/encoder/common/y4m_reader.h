// Reader of uncompressed 4:2:0 8-bit picture streams (the "YUV4MPEG2" text
// header followed by FRAME records). Other chroma layouts or depths are
// refused with a message that names what was found.
#pragma once

#include <cstdio>
#include <string>

#include "encoder/common/picture.h"

namespace lumo::enc {

class Y4mReader {
 public:
  Y4mReader() = default;
  ~Y4mReader();
  Y4mReader(const Y4mReader&) = delete;
  Y4mReader& operator=(const Y4mReader&) = delete;

  // Opens the file and reads its header; false with `error` set on failure.
  bool open(const std::string& path, std::string* error);
  // Reads the next picture; false at the end of the stream or on a cut
  // record (`error` then says which).
  bool read(Picture* out, std::string* error);

  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }
  uint32_t rate() const { return rate_; }
  uint32_t rate_div() const { return rate_div_; }
  bool full_range() const { return full_range_; }

 private:
  std::FILE* file_ = nullptr;
  uint32_t width_ = 0, height_ = 0, rate_ = 25, rate_div_ = 1;
  bool full_range_ = false;
};

// Parses a header line (without its newline); used by open and by tests.
bool parse_y4m_header(const std::string& line, uint32_t* width, uint32_t* height, uint32_t* rate,
                      uint32_t* rate_div, bool* full_range, std::string* error);

}  // namespace lumo::enc
