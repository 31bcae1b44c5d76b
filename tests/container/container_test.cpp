/*
 * Exercises the container layer at three levels. Header validation is driven by a table of small
 * edits to a header that passes; each edit expects either acceptance or one of three messages,
 * which pins the order in which the rules fire. Index scanning is fed hand-built offset tables to
 * check the busiest-second rate, its first frame, the key-frame summary and the rejection of empty
 * frames. Files produced by write_container are read back from memory to check tracks, the
 * extension block, frame sizes, even offsets and the errors for truncated or damaged input.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "container/container.h"
#include "container/container_file.h"
#include "container/container_writer.h"

namespace {

using lumo::Header;
using lumo::make_magic;

// This header passes every rule. Its size of 100000 leaves room for the tables of 10 entries and 1
// track, so a case fails only through the fields it edits.
Header good_header() {
  Header h{};
  h.magic = make_magic('L', 'M', '2', 'h');
  h.size = 100000;
  h.frame_count = 10;
  h.largest_frame_size = 5000;
  h.index_count = 10;
  h.width = 320;
  h.height = 240;
  h.frame_rate = 25;
  h.frame_rate_div = 1;
  h.video_flags = 0;
  h.audio_track_count = 1;
  return h;
}

const char* kNotLumo = "Not a Lumo file.";
const char* kNoFrames = "The file doesn't contain any compressed frames yet.";
const char* kCorrupt = "The file has a corrupt header.";

struct HeaderCase {
  const char* name;
  void (*edit)(Header&);
  const char* expected;  // null: accepted
};

const HeaderCase kHeaderCases[] = {
    {"good", [](Header&) {}, nullptr},
    {"every accepted magic", [](Header& h) { h.magic = make_magic('L', 'U', 'M', 'f'); }, nullptr},
    {"LM2i", [](Header& h) { h.magic = make_magic('L', 'M', '2', 'i'); }, nullptr},
    {"version e", [](Header& h) { h.magic = make_magic('L', 'M', '2', 'e'); }, kNotLumo},
    {"version j", [](Header& h) { h.magic = make_magic('L', 'U', 'M', 'j'); }, kNotLumo},
    {"other stem", [](Header& h) { h.magic = make_magic('L', 'M', '3', 'h'); }, kNotLumo},
    // The magic is checked first, then the frame count, then everything else.
    {"bad magic and no frames",
     [](Header& h) {
       h.magic = 0;
       h.frame_count = 0;
     },
     kNotLumo},
    {"no frames and corrupt",
     [](Header& h) {
       h.frame_count = 0;
       h.width = 40000;
     },
     kNoFrames},
    {"index_count 1000000",
     [](Header& h) {
       // Size is raised so that the (1 + 1) × 1000000 × 4 = 8000000 bytes of tables fit, and only
       // the entry limit decides.
       h.index_count = 1000000;
       h.size = 0xF0000000u;
     },
     nullptr},
    {"index_count 1000001",
     [](Header& h) {
       h.index_count = 1000001;
       h.size = 0xF0000000u;
     },
     kCorrupt},
    {"index below frame count", [](Header& h) { h.index_count = 9; }, kCorrupt},
    {"largest frame = size", [](Header& h) { h.largest_frame_size = h.size; }, nullptr},
    {"largest frame > size", [](Header& h) { h.largest_frame_size = h.size + 1; }, kCorrupt},
    {"256 tracks",
     [](Header& h) {
       // With 256 tracks the tables take 257 × 10 × 4 = 10280 bytes, exactly the size given. The
       // largest frame is cut to 1 so that it stays within the size.
       h.audio_track_count = 256;
       h.size = 257 * 10 * 4;
       h.largest_frame_size = 1;
     },
     nullptr},
    {"257 tracks",
     [](Header& h) {
       // The tables still fit (258 × 10 × 4), so the rejection comes from the track count alone.
       h.audio_track_count = 257;
       h.size = 258 * 10 * 4;
       h.largest_frame_size = 1;
     },
     kCorrupt},
    {"tables just fit",
     [](Header& h) {
       // One track and 10 entries need (1 + 1) × 10 × 4 = 80 bytes, so 80 is the smallest accepted
       // size and 79 fails.
       h.size = 2 * 10 * 4;
       h.largest_frame_size = 1;
     },
     nullptr},
    {"tables do not fit",
     [](Header& h) {
       h.size = 2 * 10 * 4 - 1;
       h.largest_frame_size = 1;
     },
     kCorrupt},
    {"width 32767", [](Header& h) { h.width = 32767; }, nullptr},
    {"width 32768", [](Header& h) { h.width = 32768; }, kCorrupt},
    {"height 32768", [](Header& h) { h.height = 32768; }, kCorrupt},
    {"rate 0", [](Header& h) { h.frame_rate = 0; }, kCorrupt},
    {"divisor 0", [](Header& h) { h.frame_rate_div = 0; }, kCorrupt},
    {"largest tables fit",
     [](Header& h) {
       // The largest accepted tables, 257 × 1000000 × 4 = 1028000000 bytes, still fit in a 32-bit
       // size.
       h.audio_track_count = 256;
       h.index_count = 1000000;
       h.frame_count = 1000000;
       h.size = 257u * 1000000u * 4u;
     },
     nullptr},
    {"largest tables one byte short",
     [](Header& h) {
       h.audio_track_count = 256;
       h.index_count = 1000000;
       h.frame_count = 1000000;
       h.size = 257u * 1000000u * 4u - 1;
     },
     kCorrupt},
};

TEST(HeaderValidation, RulesInOrderWithTheirMessages) {
  for (const auto& c : kHeaderCases) {
    Header h = good_header();
    c.edit(h);
    // The second argument says whether the header bytes were read; with false, the same header is
    // reported as not a Lumo file.
    const char* got = lumo::validate_header(h, true);
    if (c.expected) {
      ASSERT_NE(got, nullptr) << c.name;
      EXPECT_STREQ(got, c.expected) << c.name;
    } else {
      EXPECT_EQ(got, nullptr) << c.name << ": " << got;
    }
  }
}

TEST(HeaderValidation, ReadFailureIsNotALumoFile) {
  EXPECT_STREQ(lumo::validate_header(good_header(), false), kNotLumo);
}

TEST(HeaderValidation, ParsesLittleEndianFields) {
  uint8_t raw[44];
  // Byte i holds i + 1, so each field shows its offset. The magic is bytes 1 to 4, and the track
  // count, at offset 40, is bytes 41 to 44.
  for (int i = 0; i < 44; ++i) raw[i] = static_cast<uint8_t>(i + 1);
  Header h{};
  lumo::parse_header(raw, &h);
  EXPECT_EQ(h.magic, 0x04030201u);
  EXPECT_EQ(h.audio_track_count, 0x2C2B2A29u);
}

TEST(ExtensionBlock, OnlyLm2iHasOne) {
  Header h = good_header();
  // The top byte of the video flags is 3 here. Only the LM2i magic turns that into a 16-byte
  // block; the same flags give none under LM2h or LUMi.
  h.video_flags = 3u << 24;
  h.magic = make_magic('L', 'M', '2', 'i');
  EXPECT_EQ(lumo::extension_block_size(h), 16u);
  h.magic = make_magic('L', 'M', '2', 'h');
  EXPECT_EQ(lumo::extension_block_size(h), 0u);
  h.magic = make_magic('L', 'U', 'M', 'i');
  EXPECT_EQ(lumo::extension_block_size(h), 0u);
}

// Index of `sizes` frame lengths starting at `first`, key bits from `keys`.
std::vector<uint8_t> index_bytes(uint32_t first, const std::vector<uint32_t>& sizes,
                                 const std::vector<bool>& keys = {}) {
  // There is one more entry than frames. Entry k is the start of frame k, with bit 0 as its key
  // flag, and the last entry closes the final frame. For first 1000 and sizes 10, 10, the entries
  // are 1000, 1010 and 1020.
  std::vector<uint8_t> out(4 * (sizes.size() + 1));
  uint32_t off = first;
  for (size_t k = 0; k <= sizes.size(); ++k) {
    const bool key = k < keys.size() && keys[k];
    lumo::store_le32(out.data() + 4 * k, off | (key ? 1u : 0u));
    if (k < sizes.size()) off += sizes[k];
  }
  return out;
}

lumo::Tables tables_over(const std::vector<uint8_t>& index, uint32_t count) {
  lumo::Tables t{};
  t.index = index.data();
  t.index_count = count;
  return t;
}

TEST(IndexScan, PeakIsTheBusiestSecondAndItsFirstFrame) {
  // 2 frames per second: windows of two frames.
  const std::vector<uint32_t> sizes = {10, 10, 50, 40, 10, 80, 10, 10};
  auto idx = index_bytes(1000, sizes);
  lumo::IndexScan s{};
  ASSERT_TRUE(lumo::scan_index(tables_over(idx, 8), 8, 2, 1, &s));
  EXPECT_EQ(s.peak_rate, 90u);  // frames 2+3 = 90 first, frames 4+5 = 90 later does not replace
  EXPECT_EQ(s.peak_frame, 2u);
  EXPECT_FALSE(s.all_key_frames);
}

TEST(IndexScan, RoundedRateAndAverageRule) {
  // 29.97 fps rounds to 30 > 5 frames: the average rule, in 64 bits.
  const std::vector<uint32_t> sizes = {1000000000u, 1000000000u, 1000000000u, 1, 1};
  auto idx = index_bytes(0, sizes);
  lumo::IndexScan s{};
  ASSERT_TRUE(lumo::scan_index(tables_over(idx, 5), 5, 30000, 1001, &s));
  // The frames total 3000000002 bytes. Multiplied by the rounded rate of 30 this gives
  // 90000000060, well past 32 bits, before the division by the 5 frames.
  EXPECT_EQ(s.peak_rate, 3000000002ull * 30 / 5);
  EXPECT_EQ(s.peak_frame, 0u);
  EXPECT_EQ(lumo::rounded_frame_rate(30000, 1001), 30u);
  EXPECT_EQ(lumo::rounded_frame_rate(1, 3), 1u);  // at least 1
}

TEST(IndexScan, ZeroLengthFrameFailsAnywhere) {
  for (size_t at = 0; at < 6; ++at) {
    std::vector<uint32_t> sizes(6, 100);
    // Two equal neighbouring entries mark the empty frame, whether it comes first, in the middle
    // or last.
    sizes[at] = 0;
    auto idx = index_bytes(500, sizes);
    lumo::IndexScan s{};
    EXPECT_FALSE(lumo::scan_index(tables_over(idx, 6), 6, 2, 1, &s)) << "at " << at;
  }
}

TEST(IndexScan, KeyFlagsAndTheLastEntry) {
  auto idx = index_bytes(100, {10, 10, 10}, {true, true, true, false});
  lumo::IndexScan s{};
  ASSERT_TRUE(lumo::scan_index(tables_over(idx, 3), 3, 25, 1, &s));
  EXPECT_TRUE(s.all_key_frames);
  // The closing entry's bit 0 is not a key flag.
  auto idx2 = index_bytes(100, {10, 10, 10}, {true, true, true, true});
  ASSERT_TRUE(lumo::scan_index(tables_over(idx2, 3), 3, 25, 1, &s));
  EXPECT_TRUE(s.all_key_frames);
  // A key bit makes the entry larger; the ordering test uses whole entries.
  auto idx3 = index_bytes(100, {10, 10, 10}, {false, true, false});
  // The entries here are 100, 111, 120 and 130, still rising, so the scan succeeds and only the
  // key summary changes.
  ASSERT_TRUE(lumo::scan_index(tables_over(idx3, 3), 3, 25, 1, &s));
  EXPECT_FALSE(s.all_key_frames);
}

TEST(ContainerFile, WrittenFilesReadBackWithTracksAndExtension) {
  lumo::ContainerLayout layout;
  layout.magic = make_magic('L', 'M', '2', 'i');
  layout.width = 64;
  layout.height = 48;
  layout.extension.assign(16, 0xAB);
  // Each track entry lists a decoded-size limit, its flags combined with a rate, and an id. The
  // checks below read back the ids 7 and 3 and the limit 500.
  layout.tracks = {{1000, lumo::kTrackCommon | lumo::kTrack16Bit | 44100, 7},
                   {500, lumo::kTrackVariant | 22050, 3}};
  std::vector<lumo::FrameRecord> frames(4);
  for (size_t i = 0; i < frames.size(); ++i) {
    frames[i].video.assign(20 + i, static_cast<uint8_t>(i));
    frames[i].packets = {{1, 2, 3, 4}, {}};
    frames[i].key_frame = i == 0;
  }
  const auto file = lumo::write_container(layout, frames);
  lumo::ContainerFile cf;
  ASSERT_EQ(lumo::read_container_memory(file.data(), file.size(), &cf), "");
  EXPECT_EQ(cf.header.video_flags >> 24, 3u);
  EXPECT_EQ(cf.extension.size(), 16u);
  EXPECT_EQ(cf.tables.track_id(0), 7);
  EXPECT_EQ(cf.tables.track_id(1), 3);
  EXPECT_EQ(cf.tables.track_max_decoded(1), 500u);
  // The header's size counts every byte of the file after the first 8.
  EXPECT_EQ(cf.header.size + 8, file.size());
  EXPECT_EQ(cf.tables.entry(4), file.size());
  // Frame 2 holds two packets, each behind a 4-byte length (4 data bytes, then none), plus 22
  // video bytes: 4 + 4 + 4 + 22 = 34. That total is even, so no padding is added.
  EXPECT_EQ(cf.tables.frame_size(2), 4u + 4u + 4u + 22u);
  EXPECT_TRUE(cf.tables.is_key_frame(0));
  EXPECT_FALSE(cf.tables.is_key_frame(1));
  EXPECT_EQ(lumo::load_le32(file.data() + cf.tables.frame_offset(0)), 4u);  // first packet length
}

TEST(ContainerFile, OddRecordsArePaddedSoEveryFrameStartsEven) {
  lumo::ContainerLayout layout;
  layout.width = 16;
  layout.height = 16;
  layout.tracks = {{100, lumo::kTrackCommon | 8000, 0}};
  std::vector<lumo::FrameRecord> frames(3);
  for (auto& f : frames) {
    f.packets = {{1, 2, 3}};  // 4 + 3 bytes: odd
    f.video = {9, 9};
    f.key_frame = false;
  }
  const auto file = lumo::write_container(layout, frames);
  lumo::ContainerFile cf;
  ASSERT_EQ(lumo::read_container_memory(file.data(), file.size(), &cf), "");
  // Each record is 4 + 3 packet bytes plus 2 video bytes, 9 in all. One pad byte makes every frame
  // 10 bytes long and every offset even.
  for (uint32_t k = 0; k <= 3; ++k) EXPECT_EQ(cf.tables.entry(k) & 1u, 0u) << k;
  for (uint32_t k = 0; k < 3; ++k) {
    EXPECT_FALSE(cf.tables.is_key_frame(k));
    EXPECT_EQ(cf.tables.frame_size(k), 10u);
  }
}

TEST(ContainerFile, TruncatedTablesAreAReadError) {
  lumo::ContainerLayout layout;
  layout.width = 16;
  layout.height = 16;
  std::vector<lumo::FrameRecord> frames(3);
  for (auto& f : frames) f.video = {1, 2, 3};
  auto file = lumo::write_container(layout, frames);
  lumo::ContainerFile cf;
  // Fifty bytes cover the 44-byte header but not the tables behind it. Twenty bytes fail the
  // header read itself, so that case reports not a Lumo file.
  EXPECT_EQ(lumo::read_container_memory(file.data(), 50, &cf), "Error reading Lumo header.");
  EXPECT_EQ(lumo::read_container_memory(file.data(), 20, &cf), "Not a Lumo file.");
  // The test takes the index to start right after the 44-byte header. Copying the entry at byte 48
  // over the one at byte 52 makes two neighbouring entries equal, which leaves a frame of zero
  // length.
  lumo::store_le32(file.data() + 44 + 8, lumo::load_le32(file.data() + 44 + 4));  // frame 2 empty
  EXPECT_EQ(lumo::read_container_memory(file.data(), file.size(), &cf),
            "This file has bad frame size data.");
}

}  // namespace
