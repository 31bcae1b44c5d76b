/*
 * Reads a container through one ByteSource interface, so files and memory images share the same
 * steps. read_from first parses and validates the header. Only then does it size and read the
 * extension and tables, wrap them as views, and scan the index. It returns the first error text,
 * or an empty string.
 */
#include "container/container_file.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace lumo {
namespace {

// Source of bytes for the shared reading steps: a file or a memory image.
struct ByteSource {
  virtual ~ByteSource() = default;
  virtual bool read_at(uint64_t offset, uint8_t* dst, uint64_t n) = 0;
};

struct FileSource : ByteSource {
  std::FILE* f = nullptr;
  uint64_t base = 0;
  ~FileSource() override {
    if (f) std::fclose(f);
  }
  // Offsets count from base, so a container that starts part-way into a file reads as if it began
  // at zero.
  bool read_at(uint64_t offset, uint8_t* dst, uint64_t n) override {
    if (fseeko(f, static_cast<off_t>(base + offset), SEEK_SET) != 0) return false;
    return std::fread(dst, 1, n, f) == n;
  }
};

struct MemorySource : ByteSource {
  const uint8_t* data = nullptr;
  size_t size = 0;
  bool read_at(uint64_t offset, uint8_t* dst, uint64_t n) override {
    // Comparing n against size - offset avoids overflowing offset + n.
    if (offset > size || n > size - offset) return false;
    std::memcpy(dst, data + offset, n);
    return true;
  }
};

std::string read_from(ByteSource& src, ContainerFile* out) {
  // Zeroed so that a short read still parses defined values, and validate_header then reports the
  // failed read.
  uint8_t raw[kHeaderSize] = {};
  const bool read_ok = src.read_at(0, raw, kHeaderSize);
  parse_header(raw, &out->header);
  if (const char* err = validate_header(out->header, read_ok)) return err;
  const Header& h = out->header;
  const uint32_t ext = extension_block_size(h);
  out->extension.assign(ext, 0);
  // This allocation follows validation, which bounds the index and track counts, keeping the block
  // to a few megabytes.
  out->tables_block.assign(tables_size(h), 0);
  if ((ext && !src.read_at(kHeaderSize, out->extension.data(), ext)) ||
      !src.read_at(kHeaderSize + ext, out->tables_block.data(), out->tables_block.size())) {
    return "Error reading Lumo header.";
  }
  // The views point into out->tables_block, so they stay valid only while that vector is not
  // reallocated.
  out->tables = make_tables(h, out->tables_block.data());
  if (!scan_index(out->tables, h.frame_count, h.frame_rate, h.frame_rate_div, &out->scan)) {
    return "This file has bad frame size data.";
  }
  return {};
}

}  // namespace

std::string read_container_file(const std::string& path, uint64_t start_offset,
                                ContainerFile* out) {
  FileSource src;
  src.f = std::fopen(path.c_str(), "rb");
  if (!src.f) return "Error opening file.";
  src.base = start_offset;
  return read_from(src, out);
}

std::string read_container_memory(const uint8_t* data, size_t size, ContainerFile* out) {
  MemorySource src;
  src.data = data;
  src.size = size;
  return read_from(src, out);
}

}  // namespace lumo
