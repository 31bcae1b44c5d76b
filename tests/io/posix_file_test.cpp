// The reader on real files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "fake_disk.h"
#include "io/file_reader.h"
#include "../support/os_file.h"
#include "../support/test_support.h"

namespace lumo::test {
namespace {

// Reads a whole Lumo file of `size` bytes the way playback does.
std::vector<uint8_t> read_through(IoProvider& io, uint32_t size) {
  // Replaced with a function that always returns 1, so any locking the reader does succeeds at
  // once in this single-threaded read.
  io.try_lock = [](IoProvider*) { return 1; };
  std::vector<uint8_t> all(size);
  EXPECT_EQ(io.read_header(&io, 0, all.data(), 44), 44u);
  // The ring is sized as the reader asks, then background reads fill it until one returns 0 or
  // less.
  std::vector<uint8_t> ring(io.buffer_size(&io, 0));
  io.set_buffer(&io, ring.data(), static_cast<uint32_t>(ring.size()), size);
  while (io.background_read(&io) > 0) {
  }
  uint32_t at = 44;
  // The rest of the file is read in chunks of at most 50000 bytes, with a background read after
  // each to refill the ring. The 699957 bytes after the 44-byte header take 14 chunks, the last of
  // them 49957 bytes.
  while (at < size) {
    const uint32_t n = std::min<uint32_t>(size - at, 50000);
    EXPECT_EQ(io.read_frame(&io, 1, LUMO_IO_CONTINUE, all.data() + at, n), n);
    at += n;
    io.background_read(&io);
  }
  // No request during a full read may come back short.
  EXPECT_EQ(io.short_read, 0u);
  return all;
}

class IoPosixFile : public ::testing::Test {
 protected:
  static constexpr uint32_t kLumoSize = 700001;
  static constexpr uint32_t kStart = 12345;
  void SetUp() override {
    // The enclosing file has 100 bytes beyond the Lumo data, so reading must stop at kLumoSize and
    // not at the end of the file. The plain file holds only the slice.
    enclosing = patterned_bytes(kStart + kLumoSize + 100);
    path = temp_path("reader_enclosing.bin");
    write_file(path, enclosing);
    lumo.assign(enclosing.begin() + kStart, enclosing.begin() + kStart + kLumoSize);
    plain_path = temp_path("reader_plain.lm2");
    write_file(plain_path, lumo);
  }
  std::vector<uint8_t> enclosing, lumo;
  std::string path, plain_path;
};

TEST_F(IoPosixFile, ByName) {
  IoProvider io{};
  ASSERT_EQ(file_reader_open(&io, plain_path.c_str(), 0), 1);
  EXPECT_EQ(io.base_offset, 0);
  EXPECT_EQ(read_through(io, kLumoSize), lumo);
  io.close(&io);
}

TEST_F(IoPosixFile, AtAnOffsetInsideAnEnclosingFile) {
  IoProvider io{};
  io.base_offset = kStart;
  // base_offset is set before the open, and kIoOpenStartOffset makes the reader keep it.
  ASSERT_EQ(file_reader_open(&io, path.c_str(), kIoOpenStartOffset), 1);
  EXPECT_EQ(read_through(io, kLumoSize), lumo);
  // A seek back reads from the enclosing file at start + offset.
  std::vector<uint8_t> frame(1000);
  // Position 100 counts from the start of the Lumo data, not of the enclosing file.
  EXPECT_EQ(io.read_frame(&io, 1, 100, frame.data(), 1000), 1000u);
  EXPECT_TRUE(std::equal(frame.begin(), frame.end(), lumo.begin() + 100));
  io.close(&io);
}

TEST_F(IoPosixFile, AlreadyOpenDescriptorStartsAtItsPosition) {
  const intptr_t fd = os_open_read(path);
  ASSERT_NE(fd, -1);
  ASSERT_TRUE(os_seek(fd, kStart));
  IoProvider io{};
  // The descriptor travels in the name pointer. Without kIoOpenStartOffset, base_offset is taken
  // from the descriptor's current position.
  ASSERT_EQ(file_reader_open(&io, reinterpret_cast<const char*>(fd), kIoOpenCallerFile), 1);
  EXPECT_EQ(io.base_offset, kStart);
  EXPECT_EQ(io.caller_file, 1u);
  EXPECT_EQ(read_through(io, kLumoSize), lumo);
  io.close(&io);
  EXPECT_TRUE(os_is_open(fd)) << "the caller's descriptor stays open";
  os_close(fd);
}

TEST_F(IoPosixFile, DescriptorWithStartOffsetUsesTheGivenOffset) {
  const intptr_t fd = os_open_read(path);
  ASSERT_NE(fd, -1);
  IoProvider io{};
  io.base_offset = kStart;
  // The descriptor still sits at 0, but kIoOpenStartOffset makes the preset kStart win.
  ASSERT_EQ(file_reader_open(&io, reinterpret_cast<const char*>(fd),
                             kIoOpenCallerFile | kIoOpenStartOffset),
            1);
  EXPECT_EQ(io.base_offset, kStart);
  EXPECT_EQ(read_through(io, kLumoSize), lumo);
  io.close(&io);
  os_close(fd);
}

TEST_F(IoPosixFile, MissingFileFailsToOpen) {
  IoProvider io{};
  EXPECT_EQ(file_reader_open(&io, temp_path("no_such_file.lm2").c_str(), 0), 0);
  // A failed open leaves read_frame null.
  EXPECT_EQ(io.read_frame, nullptr);
}

TEST_F(IoPosixFile, AnyUtf8NameOpens) {
  // Names outside the system's 8-bit code page: the reader takes UTF-8.
  const std::u8string name = u8"\u00dcbersicht \u65e5\u672c \u0416.lm2";
  const std::filesystem::path dir = std::filesystem::path(temp_path("names"));
  std::filesystem::create_directories(dir);
  const std::filesystem::path file = dir / name;
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(lumo.data()),
              static_cast<std::streamsize>(lumo.size()));
  }
  const std::u8string utf8 = file.u8string();
  IoProvider io{};
  ASSERT_EQ(file_reader_open(&io, reinterpret_cast<const char*>(utf8.c_str()), 0), 1);
  EXPECT_EQ(read_through(io, kLumoSize), lumo);
  io.close(&io);
}

TEST_F(IoPosixFile, ShortFileSetsShortRead) {
  IoProvider io{};
  ASSERT_EQ(file_reader_open(&io, plain_path.c_str(), 0), 1);
  std::vector<uint8_t> buf(2000);
  // Only 500 bytes remain from this position, so 500 come back and short_read is set.
  EXPECT_EQ(io.read_frame(&io, 1, kLumoSize - 500, buf.data(), 2000), 500u);
  EXPECT_EQ(io.short_read, 1u);
  io.close(&io);
}

}  // namespace
}  // namespace lumo::test
