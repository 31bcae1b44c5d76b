/*
 * Reads and writes YUV4MPEG2 streams of 8-bit 4:2:0 pictures. Y4mWriter::open writes the one-line
 * stream header. Each write() then emits a FRAME line followed by the Y, Cb and Cr planes exactly
 * as stored in Frame420. Y4mInput::open checks the header and takes the size from its W and H
 * tags. Repeated read() calls then refill the given Frame420 through allocate() and read its three
 * planes.
 */
#include "y4m.h"

#include <sstream>

namespace lumoclip {
namespace {

bool read_line(std::FILE* f, std::string* line) {
  line->clear();
  for (int c = std::fgetc(f); c != '\n'; c = std::fgetc(f)) {
    // A line longer than 4096 bytes counts as unreadable, like one cut off by the end of the file;
    // the newline itself is not stored.
    if (c == EOF || line->size() > 4096) return false;
    line->push_back(static_cast<char>(c));
  }
  return true;
}

}  // namespace

// Luma starts at 16 and chroma at 128 (studio black); chroma sizes round up, so a 5x3 picture gets
// 3x2 chroma planes.
void Frame420::allocate(uint32_t w, uint32_t h) {
  width = w;
  height = h;
  y.assign(static_cast<size_t>(w) * h, 16);
  cb.assign(static_cast<size_t>(chroma_width()) * chroma_height(), 128);
  cr.assign(cb.size(), 128);
}

Y4mWriter::~Y4mWriter() {
  if (file_) std::fclose(file_);
}

bool Y4mWriter::open(const std::string& path, uint32_t width, uint32_t height, uint32_t rate) {
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_) return false;
  // Only size and rate vary; the C420jpeg colour tag passes the check in Y4mInput::open.
  return std::fprintf(file_, "YUV4MPEG2 W%u H%u F%u:1 Ip A1:1 C420jpeg\n", width, height, rate) > 0;
}

bool Y4mWriter::write(const Frame420& frame) {
  bool ok = std::fputs("FRAME\n", file_) >= 0;
  ok = ok && std::fwrite(frame.y.data(), 1, frame.y.size(), file_) == frame.y.size();
  ok = ok && std::fwrite(frame.cb.data(), 1, frame.cb.size(), file_) == frame.cb.size();
  ok = ok && std::fwrite(frame.cr.data(), 1, frame.cr.size(), file_) == frame.cr.size();
  return ok;
}

bool Y4mWriter::close() {
  const bool ok = std::fclose(file_) == 0;
  file_ = nullptr;
  return ok;
}

Y4mInput::~Y4mInput() {
  if (file_) std::fclose(file_);
}

bool Y4mInput::open(const std::string& path, std::string* error) {
  file_ = std::fopen(path.c_str(), "rb");
  if (!file_) return *error = "cannot open " + path, false;
  std::string line;
  if (!read_line(file_, &line)) return *error = path + ": bad header", false;
  std::istringstream in(line);
  std::string tag;
  in >> tag;
  if (tag != "YUV4MPEG2") return *error = path + ": not a YUV4MPEG2 stream", false;
  while (in >> tag) {
    if (tag[0] == 'W') width_ = static_cast<uint32_t>(std::strtoul(tag.c_str() + 1, nullptr, 10));
    if (tag[0] == 'H') height_ = static_cast<uint32_t>(std::strtoul(tag.c_str() + 1, nullptr, 10));
    // Any colour tag starting with C420 passes; tags other than W, H and C are skipped.
    if (tag[0] == 'C' && tag.compare(0, 4, "C420") != 0)
      return *error = path + ": only 4:2:0 is read", false;
  }
  if (width_ == 0 || height_ == 0 || width_ > 16384 || height_ > 16384)
    return *error = path + ": bad size", false;
  return true;
}

bool Y4mInput::read(Frame420* frame, std::string* error) {
  error->clear();
  std::string line;
  if (!read_line(file_, &line)) return false;
  // Only the first five characters are compared, so parameters after FRAME are allowed.
  if (line.compare(0, 5, "FRAME") != 0) return *error = "bad frame marker", false;
  frame->allocate(width_, height_);
  bool ok = std::fread(frame->y.data(), 1, frame->y.size(), file_) == frame->y.size();
  ok = ok && std::fread(frame->cb.data(), 1, frame->cb.size(), file_) == frame->cb.size();
  ok = ok && std::fread(frame->cr.data(), 1, frame->cr.size(), file_) == frame->cr.size();
  if (!ok) *error = "the stream ends inside a frame";
  return ok;
}

}  // namespace lumoclip
