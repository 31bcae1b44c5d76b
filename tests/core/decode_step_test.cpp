// The decode step: splitting a frame into track packets and video payload,
// slice ranges and decode flags, and frames that lie outside the file.
#include <gtest/gtest.h>

#include "fakes.h"

namespace lumo::test {
namespace {

// Drives the decode step against fake decoders and fake sound output, checking what the fakes
// recorded and the handle's state. Each test builds a container image in memory, opens it through
// an open record with a track list, then calls lumo_decode_frame or lumo_decode_slices and
// inspects the fakes' video calls, the count of decoded sound blocks, and the played tracks'
// rings. SetUp resets the fakes and installs fake output before any handle exists, and TearDown
// closes the handle before uninstalling that output.
class DecodeStepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_fakes();
    install_fake_output();
  }
  void TearDown() override {
    if (h) lumo_close(h);
    uninstall_output();
  }
  // The image stays a member because the handle is opened on image.data() with LUMO_OPEN_MEMORY
  // and reads it in place; the overlong-packet test edits the bytes after opening and sees the
  // effect. The track requests are read during the open call.
  void open_image(const ContainerLayout& l, const std::vector<FrameRecord>& f, uint32_t flags = 0,
                  std::vector<int32_t> tracks = {0}) {
    image = make_file(l, f);
    LumoOpenRecord rec{};
    rec.track_request_count = static_cast<uint32_t>(tracks.size());
    rec.track_requests = tracks.data();
    h = lumo_open_with_record(reinterpret_cast<const char*>(image.data()),
                              LUMO_OPEN_MEMORY | LUMO_OPEN_TRACK_LIST | flags, &rec);
    ASSERT_NE(h, nullptr) << lumo_last_error();
  }
  // Indexes played tracks in request order: with requests {2, 0}, played(0) is file track 2 and
  // played(1) is file track 0.
  const SoundTrack& played(uint32_t j) const { return state(h)->sound.tracks[j]; }
  static uint32_t filled(const SoundTrack& t) {
    // Ring occupancy as write minus read, wrapped by the ring size when the writer is behind: ring
    // 8192, write 100, read 8000 gives -7900 + 8192 = 292.
    const int64_t d = t.write_pos.load() - t.read_pos.load();
    return static_cast<uint32_t>(d < 0 ? d + t.ring_size : d);
  }

  std::vector<uint8_t> image;
  HLUMO h = nullptr;
};

// 64 x 48 picture with tracks numbered 0 to tracks - 1; the magic keeps ContainerLayout's default.
ContainerLayout gen2_layout(size_t tracks) {
  ContainerLayout l;
  l.width = 64;
  l.height = 48;
  for (size_t i = 0; i < tracks; ++i) l.tracks.push_back(track(static_cast<int32_t>(i)));
  return l;
}

TEST_F(DecodeStepTest, PacketsGoToTheirPlayedTracksAndTheRestIsVideo) {
  FrameRecord f = video_frame(0x77, true, 32);
  f.packets = {sound_packet(3850, 200), sound_packet(4000, 10), sound_packet(15, 50)};
  open_image(gen2_layout(3), {f, f}, 0, {2, 0});
  ASSERT_EQ(h->played_track_count, 2u);  // tracks 2 and 0, in request order

  EXPECT_EQ(lumo_decode_frame(h), 1u);
  ASSERT_EQ(fakes().video.size(), 1u);
  EXPECT_EQ(fakes().video[0].marker, 0x77);
  EXPECT_EQ(fakes().video[0].payload_size, 32u);
  // The selector packs the slice count into bits 4 and up and the first slice into the low four
  // bits, the same encoding the slice-range tests pass in.
  EXPECT_EQ(fakes().video[0].selector, 0x40u);  // slices 0..3
  // Track 0 yields 3840 bytes (rounded down to 16) in two blocks; track 1 is
  // not played; track 2's packet announces fewer than 16 bytes.
  EXPECT_EQ(fakes().blocks_decoded, 2u);
  // 3850 bytes rounded down to 16 gives 3840, which is the two 1920-byte blocks counted above.
  // Byte 1920 is therefore the first byte of the second block.
  EXPECT_EQ(filled(played(1)), 3840u);
  EXPECT_EQ(filled(played(0)), 0u);
  EXPECT_EQ(played(1).ring_start[1920], audio_byte(1, 0));
  EXPECT_EQ(h->frame_change, fakes().video_result);
  EXPECT_EQ(h->last_frame_num, 1u);
}

TEST_F(DecodeStepTest, EmptyPacketsPutThePayloadFourBytesPerTrackIn) {
  FrameRecord f = video_frame(0x42, true, 16);
  // Three empty packets still stand before the video payload, which must come through whole at 16
  // bytes with no sound decoded.
  f.packets = {{}, {}, {}};
  open_image(gen2_layout(3), {f});
  lumo_decode_frame(h);
  ASSERT_EQ(fakes().video.size(), 1u);
  EXPECT_EQ(fakes().video[0].marker, 0x42);
  EXPECT_EQ(fakes().video[0].payload_size, 16u);
  EXPECT_EQ(fakes().blocks_decoded, 0u);
}

TEST_F(DecodeStepTest, PacketRunningPastTheFrameEndStopsSoundAndVideo) {
  FrameRecord f = video_frame(0x42, true, 16);
  f.packets = {sound_packet(1920, 20)};
  open_image(gen2_layout(1), {f});
  // Make the packet claim more bytes than the frame holds.
  const uint32_t first = state(h)->file.first_frame_offset;
  store_le32(image.data() + first, 1000);
  lumo_decode_frame(h);
  EXPECT_TRUE(fakes().video.empty());
  EXPECT_EQ(fakes().blocks_decoded, 0u);
  // With the frame rejected, frame_change keeps its reset value of 0.
  EXPECT_EQ(h->frame_change, 0u);
}

TEST_F(DecodeStepTest, OnlyTheRangeReachingTheLastSliceDecodesSound) {
  FrameRecord f = video_frame(0x11, true, 32);
  f.packets = {sound_packet(1920, 100)};
  open_image(gen2_layout(1), {f, f});
  // One slice from slice 0, starting the frame: no sound yet, because sound waits for the range
  // that ends the frame.
  EXPECT_EQ(lumo_decode_slices(h, LUMO_SLICE_FRAME_START | (1u << 4) | 0u), 1u);
  EXPECT_EQ(fakes().blocks_decoded, 0u);
  // Three slices from slice 1 reach slice 3 and carry FRAME_END. Sound decodes here, and the seam
  // filter runs once for the whole frame.
  EXPECT_EQ(lumo_decode_slices(h, (3u << 4) | 1u | LUMO_SLICE_FRAME_END), 1u);
  EXPECT_EQ(fakes().blocks_decoded, 1u);
  ASSERT_EQ(fakes().video.size(), 2u);
  EXPECT_EQ(fakes().video[0].selector, 0x10u);
  EXPECT_EQ(fakes().video[1].selector, 0x31u);
  EXPECT_EQ(fakes().seam_filters, 1u);
  EXPECT_EQ(h->frame_change, fakes().video_result + 1);  // the larger of the two ranges
  EXPECT_EQ(h->last_frame_num, 1u);
}

TEST_F(DecodeStepTest, AFrameIsDecodedOnce) {
  open_image(gen2_layout(0), {video_frame(1, true), video_frame(2, false)});
  EXPECT_EQ(lumo_decode_frame(h), 1u);
  // A second call for the same frame returns 0 and makes no further video call.
  EXPECT_EQ(lumo_decode_frame(h), 0u);
  EXPECT_EQ(fakes().video.size(), 1u);
  // Double buffering: the decoded picture becomes current.
  EXPECT_EQ(state(h)->decode.fb->current_set, 1u);
  lumo_advance_frame(h);
  EXPECT_EQ(lumo_decode_frame(h), 1u);
  EXPECT_EQ(state(h)->decode.fb->current_set, 0u);
}

TEST_F(DecodeStepTest, ReaderSeesTheDecoderBusyWhileEveryRangeDecodes) {
  // Background reads during decoding must not count as idle reading.
  for (const uint32_t magic : {make_magic('L', 'M', '2', 'h'), make_magic('L', 'U', 'M', 'i')}) {
    reset_fakes();
    ContainerLayout l = gen2_layout(0);
    l.magic = magic;
    open_image(l, {video_frame(1, true), video_frame(2, false)});
    // Points the fake at the reader's provider so each video call records decoder_busy as it was
    // during that call.
    fakes().watch_busy = &state(h)->io.provider;
    ASSERT_EQ(lumo_decode_slices(h, 0 | (1u << 4) | LUMO_SLICE_FRAME_START), 1u);
    // Fifteen slices from slice 1 end the frame; afterwards decoder_busy must be back to 0.
    ASSERT_EQ(lumo_decode_slices(h, 1 | (15u << 4) | LUMO_SLICE_FRAME_END), 1u);
    ASSERT_FALSE(fakes().video.empty());
    for (const VideoCall& c : fakes().video) EXPECT_NE(c.decoder_busy, 0u) << std::hex << magic;
    EXPECT_EQ(state(h)->io.provider.decoder_busy, 0u);
    lumo_close(h);
    h = nullptr;
  }
}

TEST_F(DecodeStepTest, FirstGenerationRangesChoosePlanes) {
  // Bits of the decode_flags the fake records. The alpha bit is also passed at open and set in the
  // layout's video flags.
  constexpr uint32_t kLuma = 0x200, kChroma = 0x20000, kAlpha = 0x100000, kOld = 0x8000;
  struct Case {
    char version;
    uint32_t first, count;
    bool decodes;
    uint32_t skip_bits;  // of kLuma | kChroma
    bool alpha;
  };
  const Case cases[] = {
      {'i', 0, 1, true, kChroma, false},  // luma only
      {'i', 1, 1, true, kLuma, true},     // chroma and alpha
      {'i', 0, 2, true, 0, true},        {'i', 0, 0, false, 0, false},
      {'h', 0, 1, false, 0, false},  // no luma length word: nothing before slice 2
      {'h', 1, 1, true, 0, true},    // ...and everything in the range that ends there
      {'h', 0, 2, true, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.version << " " << c.first << "+" << c.count);
    reset_fakes();
    ContainerLayout l = gen2_layout(0);
    l.magic = make_magic('L', 'U', 'M', c.version);
    l.video_flags = kAlpha;
    // open_image overwrites both h and image, so the previous handle is closed first.
    if (h) lumo_close(h);
    open_image(l, {video_frame(9, true)}, kAlpha);
    lumo_decode_slices(h, LUMO_SLICE_FRAME_START | (c.count << 4) | c.first);
    ASSERT_EQ(fakes().video.size(), c.decodes ? 1u : 0u);
    if (!c.decodes) continue;
    const uint32_t df = fakes().video[0].decode_flags;
    EXPECT_EQ(df & (kLuma | kChroma), c.skip_bits);
    EXPECT_EQ((df & kAlpha) != 0, c.alpha);
    EXPECT_EQ((df & kOld) != 0, c.version == 'h');
  }
}

TEST_F(DecodeStepTest, FrameOutsideTheImageIsAReadError) {
  open_image(gen2_layout(0), {video_frame(1, true), video_frame(2, false), video_frame(3, false)});
  // The index claims the last frame runs past the end of the image.
  const uint32_t index = kHeaderSize;
  store_le32(image.data() + index + 12, load_le32(image.data() + index + 12) + 64);
  // Reopened so that the edited index is read at open time.
  lumo_close(h);
  h = lumo_open(reinterpret_cast<const char*>(image.data()), LUMO_OPEN_MEMORY);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(lumo_decode_frame(h), 1u);
  lumo_advance_frame(h);
  lumo_decode_frame(h);
  lumo_advance_frame(h);
  // The read error appears on advancing to the third frame, so only two video calls were made.
  EXPECT_EQ(h->read_error, 1u);
  EXPECT_EQ(lumo_decode_frame(h), 0u);
  EXPECT_EQ(fakes().video.size(), 2u);
  EXPECT_EQ(lumo_frame_due(h), 0u);  // never wait on a broken file
}

TEST_F(DecodeStepTest, FrameLargerThanTheReadBufferIsAReadError) {
  clear_fake_files();
  // Large enough that a tiny read-ahead does not preload it.
  auto bytes = make_file(gen2_layout(0), {video_frame(1, true, 64), video_frame(2, false, 140000)});
  store_le32(bytes.data() + 12, 100);  // largest frame size understated
  fake_file("f").bytes = bytes;
  LumoOpenRecord rec{};
  rec.io_open = fake_reader_open;
  // A one-byte buffer request keeps the read-ahead too small to preload the 140000-byte frame, as
  // the next assertion checks.
  rec.io_buffer_size = 1;
  h = lumo_open_with_record("f", LUMO_OPEN_IO_PROVIDER | LUMO_OPEN_IO_SIZE, &rec);
  ASSERT_NE(h, nullptr) << lumo_last_error();
  ASSERT_EQ(h->flags & LUMO_OPEN_PRELOAD, 0u);
  EXPECT_EQ(lumo_decode_frame(h), 1u);
  lumo_advance_frame(h);
  EXPECT_EQ(h->read_error, 1u);
  EXPECT_EQ(lumo_decode_frame(h), 0u);
}

}  // namespace
}  // namespace lumo::test
