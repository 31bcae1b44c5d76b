// 4:2:0 8-bit picture streams: the writer for rendered clips and the reader
// for the comparison with decoded pictures.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace lumoclip {

struct Frame420 {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> y, cb, cr;  // chroma planes are half size, rounded up

  uint32_t chroma_width() const { return (width + 1) / 2; }
  uint32_t chroma_height() const { return (height + 1) / 2; }
  void allocate(uint32_t w, uint32_t h);
};

class Y4mWriter {
 public:
  ~Y4mWriter();
  bool open(const std::string& path, uint32_t width, uint32_t height, uint32_t rate);
  bool write(const Frame420& frame);
  bool close();

 private:
  std::FILE* file_ = nullptr;
};

class Y4mInput {
 public:
  ~Y4mInput();
  bool open(const std::string& path, std::string* error);
  // False at the end of the stream (error empty) or on a damaged stream.
  bool read(Frame420* frame, std::string* error);
  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }

 private:
  std::FILE* file_ = nullptr;
  uint32_t width_ = 0, height_ = 0;
};

}  // namespace lumoclip
