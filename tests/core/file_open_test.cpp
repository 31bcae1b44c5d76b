// Opening real files through the built-in reader: by name, inside an
// enclosing file, from a descriptor, preloaded or read ahead.
#include <gtest/gtest.h>

#ifdef LUMO_HAVE_FILE_READER
#include "fakes.h"
#include "support/os_file.h"
#include "support/test_support.h"

namespace lumo::test {
namespace {

size_t open_descriptors() { return os_open_handle_count(); }

class FileOpenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_fakes();
    ContainerLayout l;
    l.width = 32;
    l.height = 32;
    std::vector<FrameRecord> f;
    for (int i = 1; i <= 6; ++i)
      f.push_back(video_frame(static_cast<uint8_t>(i), i == 1, i == 4 ? 600000 : 40));
    file = make_file(l, f);
  }
  void expect_all_frames(HLUMO h) {
    ASSERT_NE(h, nullptr) << lumo_last_error();
    for (int k = 1; k <= 6; ++k) {
      EXPECT_EQ(lumo_decode_frame(h), 1u);
      lumo_advance_frame(h);
    }
    ASSERT_EQ(fakes().video.size(), 6u);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(fakes().video[k].marker, k + 1);
    EXPECT_EQ(h->read_error, 0u);
    lumo_close(h);
  }
  std::vector<uint8_t> file;
};

TEST_F(FileOpenTest, ByNameReadAheadOrPreloaded) {
  const std::string path = temp_path("plain.lm2");
  write_file(path, file);
  lumo_set_io_size(1);  // far below the file size: frames come through the read-ahead ring
  HLUMO h = lumo_open(path.c_str(), LUMO_OPEN_IO_SIZE);
  ASSERT_NE(h, nullptr) << lumo_last_error();
  EXPECT_EQ(h->flags & LUMO_OPEN_PRELOAD, 0u);
  expect_all_frames(h);

  reset_fakes();
  h = lumo_open(path.c_str(), 0);  // the peak data rate covers this small file
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->flags & 0x8002000u, 0x8002000u);
  expect_all_frames(h);
}

TEST_F(FileOpenTest, InsideAnEnclosingFile) {
  std::vector<uint8_t> outer(1000 + file.size(), 0xCC);
  std::copy(file.begin(), file.end(), outer.begin() + 1000);
  const std::string path = temp_path("outer.bin");
  write_file(path, outer);
  lumo_set_file_offset(1000);
  lumo_set_io_size(1);
  expect_all_frames(lumo_open(path.c_str(), LUMO_OPEN_START_OFFSET | LUMO_OPEN_IO_SIZE));

  // A descriptor already positioned at the embedded file needs no offset.
  reset_fakes();
  const intptr_t fd = os_open_read(path);
  ASSERT_NE(fd, -1);
  ASSERT_TRUE(os_seek(fd, 1000));
  expect_all_frames(lumo_open(reinterpret_cast<const char*>(fd), LUMO_OPEN_FILE_HANDLE));
  EXPECT_TRUE(os_is_open(fd));  // the caller's descriptor stays open
  os_close(fd);
}

TEST_F(FileOpenTest, FailuresLeaveNoFileOpen) {
  const size_t before = open_descriptors();
  EXPECT_EQ(lumo_open(temp_path("missing.lm2").c_str(), 0), nullptr);
  EXPECT_STREQ(lumo_last_error(), "Error opening file.");

  std::vector<uint8_t> bad = file;
  store_le32(bad.data() + kHeaderSize + 8, load_le32(bad.data() + kHeaderSize + 4));
  const std::string path = temp_path("bad.lm2");
  write_file(path, bad);
  EXPECT_EQ(lumo_open(path.c_str(), 0), nullptr);
  EXPECT_STREQ(lumo_last_error(), "This file has bad frame size data.");

  std::vector<uint8_t> cut(file.begin(), file.begin() + 60);
  write_file(path, cut);
  EXPECT_EQ(lumo_open(path.c_str(), 0), nullptr);
  EXPECT_STREQ(lumo_last_error(), "Error reading Lumo header.");
  EXPECT_EQ(open_descriptors(), before);
}

TEST_F(FileOpenTest, TruncatedFileStopsDecodingWithAReadError) {
  const std::string path = temp_path("short.lm2");
  write_file(path, std::vector<uint8_t>(file.begin(), file.end() - 100));
  lumo_set_io_size(1);
  HLUMO h = lumo_open(path.c_str(), LUMO_OPEN_IO_SIZE);
  ASSERT_NE(h, nullptr);
  uint32_t decoded = 0;
  for (int k = 1; k <= 6 && !h->read_error; ++k) {
    decoded += lumo_decode_frame(h);
    lumo_advance_frame(h);
  }
  // Reading stops for good at the first short read (the read-ahead may meet
  // the end before the frame that lies past it is due).
  EXPECT_EQ(h->read_error, 1u);
  EXPECT_GE(decoded, 1u);
  EXPECT_LT(decoded, 6u);
  EXPECT_EQ(lumo_frame_due(h), 0u);
  lumo_close(h);
}

}  // namespace
}  // namespace lumo::test
#endif
