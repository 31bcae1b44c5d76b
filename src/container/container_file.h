// Reads and checks the header, extension block, tables and index of a Lumo file
// without a playback handle: for tools and tests that inspect a file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "container/container.h"

namespace lumo {

struct ContainerFile {
  Header header{};
  std::vector<uint8_t> extension;
  std::vector<uint8_t> tables_block;
  Tables tables{};
  IndexScan scan{};
};

// Returns an empty string on success, else the error text an open would give.
std::string read_container_file(const std::string& path, uint64_t start_offset, ContainerFile* out);
std::string read_container_memory(const uint8_t* data, size_t size, ContainerFile* out);

}  // namespace lumo
