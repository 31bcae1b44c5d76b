// Opening and closing: every error text, what a failed open leaves behind,
// the preload decision, track selection, memory images.
#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizer runtime's count of bytes the program holds.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif
#endif

#include <cstdio>
#include <cstring>

#include "fakes.h"

namespace lumo::test {
namespace {

constexpr uint32_t kReader = LUMO_OPEN_IO_PROVIDER;

ContainerLayout layout(uint32_t magic = make_magic('L', 'M', '2', 'h')) {
  ContainerLayout l;
  l.magic = magic;
  l.width = 64;
  l.height = 48;
  return l;
}

std::vector<FrameRecord> frames(int n) {
  std::vector<FrameRecord> f;
  for (int i = 0; i < n; ++i) f.push_back(video_frame(static_cast<uint8_t>(i + 1), i == 0));
  return f;
}

HLUMO open_file(const std::string& name, uint32_t flags = 0, LumoOpenRecord rec = {}) {
  rec.io_open = fake_reader_open;
  return lumo_open_with_record(name.c_str(), flags | kReader, &rec);
}

class OpenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_fakes();
    clear_fake_files();
    uninstall_output();
  }
  void TearDown() override { uninstall_output(); }
};

TEST_F(OpenTest, ClosingNullDoesNothing) { lumo_close(nullptr); }

struct ErrorCase {
  const char* what;
  void (*damage)(std::vector<uint8_t>&);
  uint32_t flags;
  const char* text;
};

TEST_F(OpenTest, EachFailureLeavesItsOwnTextAndClosesTheFile) {
  const ErrorCase cases[] = {
      {"bad magic", [](std::vector<uint8_t>& b) { b[0] = 'X'; }, 0, "Not a Lumo file."},
      {"short header", [](std::vector<uint8_t>& b) { b.resize(20); }, 0, "Not a Lumo file."},
      {"no frames", [](std::vector<uint8_t>& b) { store_le32(b.data() + 8, 0); }, 0,
       "The file doesn't contain any compressed frames yet."},
      {"width", [](std::vector<uint8_t>& b) { store_le32(b.data() + 20, 32768); }, 0,
       "The file has a corrupt header."},
      {"gpu on LM2f", [](std::vector<uint8_t>& b) { b[3] = 'f'; }, LUMO_OPEN_GPU,
       "LumoGPU is only supported for Lumo 2.2 and later files."},
      {"truncated tables", [](std::vector<uint8_t>& b) { b.resize(50); }, 0,
       "Error reading Lumo header."},
      {"zero-length frame",
       [](std::vector<uint8_t>& b) { store_le32(b.data() + 44 + 4, load_le32(b.data() + 44)); }, 0,
       "This file has bad frame size data."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto bytes = make_file(layout(), frames(3));
    c.damage(bytes);
    fake_file("f").bytes = bytes;
    fake_file("f").opens = fake_file("f").closes = 0;
    EXPECT_EQ(open_file("f", c.flags), nullptr);
    EXPECT_STREQ(lumo_last_error(), c.text);
    EXPECT_EQ(fake_file("f").opens, 1u);
    EXPECT_EQ(fake_file("f").closes, 1u);
  }
}

TEST_F(OpenTest, ReaderOpenFailureKeepsTheReadersOwnText) {
  fake_file("f").fail_open = true;
  EXPECT_EQ(open_file("f"), nullptr);
  EXPECT_STREQ(lumo_last_error(), "Error opening file.");
  fake_file("f").open_error = "Disk on fire.";
  EXPECT_EQ(open_file("f"), nullptr);
  EXPECT_STREQ(lumo_last_error(), "Disk on fire.");
}

TEST_F(OpenTest, MemoryImageWhoseTablesLieOutsideItIsRefused) {
  ContainerLayout l = layout();
  for (int i = 0; i < 256; ++i) l.tracks.push_back(track(i));
  auto bytes = make_file(l, frames(1));
  // Claim a much shorter file: the tables no longer fit, although the
  // header's own size rule still holds.
  store_le32(bytes.data() + 4, 1100);
  store_le32(bytes.data() + 12, 16);
  EXPECT_EQ(lumo_open(reinterpret_cast<const char*>(bytes.data()), LUMO_OPEN_MEMORY), nullptr);
  EXPECT_STREQ(lumo_last_error(), "Error reading Lumo header.");
}

#if !defined(_WIN32)
// What the process holds: the bytes in use on the heap, and (not under a
// sanitizer, whose own mappings come and go) its address-space size, which
// also sees blocks taken as pages straight from the system.
struct Holdings {
  size_t heap = 0;
  uint64_t mapped = 0;
};

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
Holdings holdings() { return {__sanitizer_get_current_allocated_bytes(), 0}; }
#else
constexpr bool kSanitized = false;
Holdings holdings() {
  // The address space first: the C library keeps a block from its first
  // file open, which the heap figure must already include.
  FILE* f = std::fopen("/proc/self/statm", "r");
  unsigned long long pages = 0;
  if (f) {
    if (std::fscanf(f, "%llu", &pages) != 1) pages = 0;
    std::fclose(f);
  }
  const struct mallinfo2 mi = mallinfo2();
  Holdings h;
  h.heap = mi.uordblks + mi.hblkhd;
  h.mapped = pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  return h;
}
#endif

bool instance_list_empty() {
  lumo_lock(&global_locks().list);
  const bool empty = list_head() == nullptr;
  lumo_unlock(&global_locks().list);
  return empty;
}

// Nothing of an open is left: no heap block, no pages (the heap's own top may
// stay grown by less than the smallest block taken as pages), no handle in the
// instance list, the file closed as often as opened.
::testing::AssertionResult nothing_left(const Holdings& before, const FakeFile& file) {
  const Holdings after = holdings();
  if (after.heap != before.heap) {
    return ::testing::AssertionFailure()
           << "heap bytes in use " << before.heap << " -> " << after.heap;
  }
  if (after.mapped > before.mapped + 256 * 1024) {
    return ::testing::AssertionFailure()
           << "mapped bytes " << before.mapped << " -> " << after.mapped;
  }
  if (!instance_list_empty())
    return ::testing::AssertionFailure() << "a handle is still in the instance list";
  if (file.closes != file.opens) {
    return ::testing::AssertionFailure() << file.opens << " opens, " << file.closes << " closes";
  }
  return ::testing::AssertionSuccess();
}

// One failing open, its file built and damaged for a stage. A row with an
// address-space headroom runs in a child process whose address space ends
// that far beyond what it already uses, so that the stage's allocation fails.
struct StageFailure {
  const char* stage;
  void (*damage)(ContainerLayout&, std::vector<uint8_t>&);
  uint32_t flags;
  uint32_t io_size;  // 0: the peak data rate
  const char* text;
  uint64_t headroom;  // 0: no limit
};

void no_damage(ContainerLayout&, std::vector<uint8_t>&) {}

// A file claiming this many bytes: far more than the address-space limit.
constexpr uint32_t kClaimedSize = 1500000000;

const StageFailure kStageFailures[] = {
    {"reader open", no_damage, 0, 0, "Error opening file.", 0},
    {"header read", [](ContainerLayout&, std::vector<uint8_t>& b) { b.resize(20); }, 0, 0,
     "Not a Lumo file.", 0},
    {"bad header",
     [](ContainerLayout&, std::vector<uint8_t>& b) { store_le32(b.data() + 20, 32768); }, 0, 0,
     "The file has a corrupt header.", 0},
    {"gpu request", [](ContainerLayout&, std::vector<uint8_t>& b) { b[3] = 'f'; }, LUMO_OPEN_GPU, 0,
     "LumoGPU is only supported for Lumo 2.2 and later files.", 0},
    {"tables read", [](ContainerLayout&, std::vector<uint8_t>& b) { b.resize(50); }, 0, 0,
     "Error reading Lumo header.", 0},
    {"LM2i extension read",
     [](ContainerLayout& l, std::vector<uint8_t>& b) {
       l.magic = make_magic('L', 'M', '2', 'i');
       l.extension.assign(8, 1);
       b = make_file(l, frames(3));
       b.resize(kHeaderSize + 4);
     },
     0, 0, "Error reading Lumo header.", 0},
    {"index scan",
     [](ContainerLayout&, std::vector<uint8_t>& b) {
       store_le32(b.data() + 44 + 4, load_le32(b.data() + 44));
     },
     0, 0, "This file has bad frame size data.", 0},
    {"index scan, large tables in the handle",
     [](ContainerLayout& l, std::vector<uint8_t>& b) {
       l.index_count = 300000;
       b = make_file(l, frames(3));
       store_le32(b.data() + 44 + 8, load_le32(b.data() + 44 + 4));  // frames 2 and 3 collide
     },
     0, 0, "This file has bad frame size data.", 0},
    {"handle allocation",
     [](ContainerLayout& l, std::vector<uint8_t>& b) {
       l.index_count = 1000000;  // a 4 MB tables block inside the handle allocation
       b = make_file(l, frames(3));
     },
     0, 0, "Out of memory.", 1 << 20},
    {"planes",
     [](ContainerLayout& l, std::vector<uint8_t>& b) {
       l.width = l.height = 32767;
       b = make_file(l, frames(3));
     },
     0, 0, "Out of memory.", 64 << 20},
    {"preload",
     [](ContainerLayout&, std::vector<uint8_t>& b) { store_le32(b.data() + 4, kClaimedSize); }, 0,
     kClaimedSize, "Out of memory.", 64 << 20},
    {"read-ahead ring",
     [](ContainerLayout&, std::vector<uint8_t>& b) {
       store_le32(b.data() + 4, kClaimedSize);
       store_le32(b.data() + 12, kClaimedSize - 1000);  // the largest frame: the frame read buffer
     },
     0, 1, "Out of memory.", 64 << 20},
};

// The failing open of a row; whether it failed with the row's text and left
// nothing behind.
::testing::AssertionResult fails_and_leaves_nothing(const StageFailure& c, const Holdings& before) {
  LumoOpenRecord rec{};
  rec.io_buffer_size = c.io_size;
  HLUMO h = open_file("f", c.flags | (c.io_size ? LUMO_OPEN_IO_SIZE : 0), rec);
  if (h) {
    lumo_close(h);
    return ::testing::AssertionFailure() << "the open succeeded";
  }
  if (std::strcmp(lumo_last_error(), c.text) != 0) {
    return ::testing::AssertionFailure() << "failed with \"" << lumo_last_error() << "\"";
  }
  return nothing_left(before, fake_file("f"));
}

[[noreturn]] void fail_in_small_address_space(const StageFailure& c) {
  const Holdings before = holdings();
  rlimit lim;
  lim.rlim_cur = lim.rlim_max = static_cast<rlim_t>(before.mapped + c.headroom);
  setrlimit(RLIMIT_AS, &lim);
  const ::testing::AssertionResult r = fails_and_leaves_nothing(c, before);
  if (!r) std::fprintf(stderr, "%s\n", r.message());
  std::fflush(stderr);
  std::_Exit(r ? 0 : 1);
}

TEST_F(OpenTest, FailedOpenAfterTheHandleIsAllocatedFreesEverything) {
  // Once-per-process setup (global locks, services) is not the open's to free.
  fake_file("f").bytes = make_file(layout(), frames(3));
  lumo_close(open_file("f", LUMO_OPEN_NO_IO_THREAD));
  for (const auto& c : kStageFailures) {
    SCOPED_TRACE(c.stage);
    ContainerLayout l = layout();
    auto bytes = make_file(l, frames(3));
    c.damage(l, bytes);
    FakeFile& file = fake_file("f");
    file.bytes = bytes;
    file.opens = file.closes = 0;
    file.fail_open = std::strcmp(c.stage, "reader open") == 0;
    if (c.headroom == 0) {
      const Holdings before = holdings();
      EXPECT_TRUE(fails_and_leaves_nothing(c, before));
    } else if (!kSanitized) {
      EXPECT_EXIT(fail_in_small_address_space(c), ::testing::ExitedWithCode(0), "");
    }
  }
}

// A successful open and its close leave nothing either, with sound tracks
// that open, whose output refuses them, or that cannot play at all.
TEST_F(OpenTest, OpenAndCloseLeaveNothingBehind) {
  install_fake_output();
  fake_output().fail_rate = 11025;
  struct Case {
    const char* what;
    uint32_t flags;
    uint32_t io_size;
    std::vector<TrackEntry> tracks;
  };
  const Case cases[] = {
      {"read-ahead ring", LUMO_OPEN_NO_IO_THREAD, 1, {}},
      {"preload", 0, 0, {}},
      {"output refuses every track", LUMO_OPEN_NO_IO_THREAD, 1, {track(0, 11025)}},
      {"track too long to play", LUMO_OPEN_NO_IO_THREAD, 1, {track(0, 22050, 1u << 20)}},
  };
  fake_file("f").bytes = make_file(layout(), frames(3));
  lumo_close(open_file("f", LUMO_OPEN_NO_IO_THREAD));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ContainerLayout l = layout();
    l.tracks = c.tracks;
    FakeFile& file = fake_file("f");
    file.bytes = make_file(l, frames(3));
    file.opens = file.closes = 0;
    const Holdings before = holdings();
    LumoOpenRecord rec{};
    rec.io_buffer_size = c.io_size;
    HLUMO h = open_file("f", c.flags | (c.io_size ? LUMO_OPEN_IO_SIZE : 0), rec);
    ASSERT_NE(h, nullptr) << lumo_last_error();
    EXPECT_EQ(h->played_track_count, 0u);
    lumo_close(h);
    EXPECT_TRUE(nothing_left(before, fake_file("f")));
  }
}
#endif

// The C library's heap figures and address-space limits are POSIX ones.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__) && !defined(_WIN32)
// Runs in a child process whose address space is too small for the planes.
[[noreturn]] void open_with_little_memory(const std::vector<uint8_t>& bytes) {
  rlimit lim;
  lim.rlim_cur = lim.rlim_max = rlim_t{1} << 30;
  setrlimit(RLIMIT_AS, &lim);
  HLUMO h = lumo_open(reinterpret_cast<const char*>(bytes.data()), LUMO_OPEN_MEMORY);
  std::exit(h == nullptr && std::strcmp(lumo_last_error(), "Out of memory.") == 0 ? 0 : 1);
}

TEST_F(OpenTest, PlanesThatCannotBeAllocatedGiveOutOfMemory) {
  ContainerLayout l = layout();
  l.width = 32767;
  l.height = 32767;
  const auto bytes = make_file(l, frames(2));
  EXPECT_EXIT(open_with_little_memory(bytes), ::testing::ExitedWithCode(0), "");
}
#endif

TEST_F(OpenTest, PreloadsWhenTheReadAheadComesWithin128KOfTheFileSize) {
  // A last frame large enough that the 128 KiB margin lies inside the file.
  std::vector<FrameRecord> f = frames(4);
  f.push_back(video_frame(5, false, 300000));
  const auto big = make_file(layout(), f);
  fake_file("f").bytes = big;
  const uint32_t big_size = load_le32(big.data() + 4);
  struct Case {
    uint32_t io_size;
    bool preload;
  };
  for (const Case c : {Case{big_size - 131072, true}, Case{big_size - 131073, false}}) {
    SCOPED_TRACE(c.io_size);
    fake_file("f").closes = fake_file("f").opens = 0;
    LumoOpenRecord rec{};
    rec.io_buffer_size = c.io_size;
    HLUMO h = open_file("f", LUMO_OPEN_IO_SIZE, rec);
    ASSERT_NE(h, nullptr) << lumo_last_error();
    EXPECT_EQ((h->flags & 0x8002000u) == 0x8002000u, c.preload);
    EXPECT_EQ(fake_file("f").closes, c.preload ? 1u : 0u);
    // Either way the frames arrive.
    for (uint8_t k = 1; k <= 5; ++k) {
      fakes().video.clear();
      lumo_decode_frame(h);
      ASSERT_EQ(fakes().video.size(), 1u);
      EXPECT_EQ(fakes().video[0].marker, k);
      lumo_advance_frame(h);
    }
    lumo_close(h);
    EXPECT_EQ(fake_file("f").closes, 1u);
  }
}

TEST_F(OpenTest, FramesReadIntoTheReadBufferKeepTheirOffsetModulo128) {
  std::vector<FrameRecord> f = frames(3);
  f[1].video.resize(46);                       // odd placement of frame 3
  f.push_back(video_frame(4, false, 140000));  // too large to preload with a tiny read-ahead
  fake_file("f").bytes = make_file(layout(), f);
  LumoOpenRecord rec{};
  rec.io_buffer_size = 1;  // far below the file size: no preload
  HLUMO h = open_file("f", LUMO_OPEN_IO_SIZE, rec);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(h->flags & LUMO_OPEN_PRELOAD, 0u);
  for (int k = 1; k <= 3; ++k) {
    lumo_decode_frame(h);
    const HandleState* s = state(h);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(s->frame.frame_data) % 128, s->frame.frame_offset % 128);
    lumo_advance_frame(h);
  }
  EXPECT_EQ(fakes().video.size(), 3u);
  EXPECT_EQ(fakes().video[2].marker, 3);
  lumo_close(h);
}

TEST_F(OpenTest, TrackSelectionSkipsUnknownAndRepeatedIdentifiers) {
  install_fake_output();
  ContainerLayout l = layout();
  l.tracks = {track(5), track(7), track(5), track(9)};
  const auto bytes = make_file(l, frames(2));
  const int32_t wanted[] = {7, 3, 7, 5};
  LumoOpenRecord rec{};
  rec.track_request_count = 4;
  rec.track_requests = wanted;
  HLUMO h = lumo_open_with_record(reinterpret_cast<const char*>(bytes.data()),
                                  LUMO_OPEN_MEMORY | LUMO_OPEN_TRACK_LIST, &rec);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(h->played_track_count, 2u);
  EXPECT_EQ(h->played_tracks[0], 1);
  EXPECT_EQ(h->played_tracks[1], 0);
  EXPECT_EQ(fake_output().opens, 2u);
  lumo_close(h);
  EXPECT_EQ(fake_output().closes, 2u);
}

TEST_F(OpenTest, TracksThatCannotPlayLeaveThePlayedList) {
  install_fake_output();
  fake_output().fail_rate = 11025;
  ContainerLayout l = layout();
  l.tracks = {track(1, 11025), track(2, 22050, 1u << 20), track(3, 22050, 65536)};
  l.tracks.push_back(TrackEntry{4096, 22050 | kTrack16Bit, 4});  // neither codec bit
  const auto bytes = make_file(l, frames(2));
  const int32_t wanted[] = {1, 2, 3, 4};
  LumoOpenRecord rec{};
  rec.track_request_count = 4;
  rec.track_requests = wanted;
  HLUMO h = lumo_open_with_record(reinterpret_cast<const char*>(bytes.data()),
                                  LUMO_OPEN_MEMORY | LUMO_OPEN_TRACK_LIST, &rec);
  ASSERT_NE(h, nullptr);
  // Output refused, longer than two seconds, codec unknown: only track 2 plays.
  ASSERT_EQ(h->played_track_count, 1u);
  EXPECT_EQ(h->played_tracks[0], 2);
  const SoundTrack& t = state(h)->sound.tracks[0];
  EXPECT_EQ(t.ring_size, 65536 * 5 / 4 + 16u);
  EXPECT_EQ(t.write_pos.load(), t.ring_start);
  EXPECT_EQ(t.lead_in, 750u * 22050 * 2 * 2 / 1000 & ~3u);
  EXPECT_EQ(t.drain_frame, 2 - 25 * 3 / 4);
  lumo_close(h);
}

TEST_F(OpenTest, WithoutAnOutputNoTrackPlaysAndTheSpeedStaysOne) {
  ContainerLayout l = layout();
  l.tracks = {track(0)};
  const auto bytes = make_file(l, frames(2));
  HLUMO h = lumo_open(reinterpret_cast<const char*>(bytes.data()), LUMO_OPEN_MEMORY);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->played_track_count, 0u);
  EXPECT_EQ(state(h)->sound.tracks[0].speed.load(), 65536u);
  lumo_close(h);
}

TEST_F(OpenTest, PendingSettingsAreConsumedByOneOpen) {
  install_fake_output();
  ContainerLayout l = layout();
  l.tracks = {track(0), track(4)};
  const auto bytes = make_file(l, frames(2));
  const int32_t wanted[] = {4};
  lumo_set_sound_tracks(1, wanted);
  lumo_set_frame_rate(50, 2);
  HLUMO h = lumo_open(reinterpret_cast<const char*>(bytes.data()),
                      LUMO_OPEN_MEMORY | LUMO_OPEN_TRACK_LIST | LUMO_OPEN_RATE_OVERRIDE);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->frame_rate, 50u);
  EXPECT_EQ(h->frame_rate_div, 2u);
  ASSERT_EQ(h->played_track_count, 1u);
  EXPECT_EQ(h->played_tracks[0], 1);
  lumo_close(h);
  h = lumo_open(reinterpret_cast<const char*>(bytes.data()),
                LUMO_OPEN_MEMORY | LUMO_OPEN_TRACK_LIST | LUMO_OPEN_RATE_OVERRIDE);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->frame_rate, 25u);
  ASSERT_EQ(h->played_track_count, 1u);
  EXPECT_EQ(h->played_tracks[0], 0);
  lumo_close(h);
}

TEST_F(OpenTest, MemoryImageDescribesTheFile) {
  struct Case {
    uint32_t magic;
    uint32_t video_flags;
    uint32_t caller_flags;
    uint32_t width, height, flags_set;
  };
  const Case cases[] = {
      {make_magic('L', 'M', '2', 'h'), 0x100013, LUMO_OPEN_ALPHA, 64, 48, 0x100013},
      {make_magic('L', 'M', '2', 'h'), 0x10, LUMO_OPEN_ALPHA, 64, 48,
       0x10},  // alpha only when the file has it
      {make_magic('L', 'U', 'M', 'g'), 4u << 28, 0, 128, 96, 0x18000 | (4u << 28)},
      {make_magic('L', 'U', 'M', 'h'), 3u << 28, 0x70000000, 64, 48,
       0x8000},  // caller forces no scaling
      {make_magic('L', 'U', 'M', 'i'), 1u << 28, 3u << 28, 128, 48, 3u << 28},
  };
  for (const auto& c : cases) {
    ContainerLayout l = layout(c.magic);
    l.video_flags = c.video_flags;
    const auto bytes = make_file(l, frames(3));
    HLUMO h =
        lumo_open(reinterpret_cast<const char*>(bytes.data()), LUMO_OPEN_MEMORY | c.caller_flags);
    ASSERT_NE(h, nullptr) << lumo_last_error();
    EXPECT_EQ(h->width, c.width);
    EXPECT_EQ(h->height, c.height);
    EXPECT_EQ(h->flags & ~static_cast<uint32_t>(LUMO_OPEN_MEMORY | LUMO_OPEN_NO_IO_THREAD),
              c.flags_set);
    EXPECT_EQ(h->frame_num, 1u);
    EXPECT_EQ(h->frame_count, 3u);
    FrameBuffers fb;
    ASSERT_TRUE(lumo_get_frame_buffers_info(h, &fb));
    EXPECT_EQ(fb.planes[0][LUMO_PLANE_ALPHA].allocated, (c.flags_set & 0x100000) ? 1u : 0u);
    lumo_close(h);
  }
}

TEST_F(OpenTest, HandleIsAlignedAndItsPlanesAreZeroed) {
  const auto bytes = make_file(layout(), frames(1));
  HLUMO h = lumo_open(reinterpret_cast<const char*>(bytes.data()), LUMO_OPEN_MEMORY);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(h) % 256, 0u);
  const FrameBuffers* fb = state(h)->decode.fb;
  ASSERT_NE(fb, nullptr);
  EXPECT_EQ(fb->set_count, 1u);  // one-frame file
  EXPECT_EQ(fb->planes[0][0].buffer[0], 0);
  lumo_close(h);
}

#if !defined(_WIN32)
// Resident bytes of this process.
uint64_t resident_bytes() {
  FILE* f = std::fopen("/proc/self/statm", "r");
  unsigned long long pages = 0, resident = 0;
  if (f) {
    if (std::fscanf(f, "%llu %llu", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

TEST_F(OpenTest, AHugeClaimedPictureCommitsNothingUntilDecoded) {
  // A file of a few hundred bytes claiming 32767 x 32767 with alpha: gigabytes
  // of planes that must cost nothing while nothing is decoded into them.
  for (const uint32_t magic : {make_magic('L', 'M', '2', 'h'), make_magic('L', 'U', 'M', 'i')}) {
    ContainerLayout l = layout(magic);
    l.width = 32767;
    l.height = 32767;
    l.video_flags = kVideoAlpha;
    const auto bytes = make_file(l, frames(2));
    ASSERT_LT(bytes.size(), 400u);
    const uint64_t before = resident_bytes();
    HLUMO h =
        lumo_open(reinterpret_cast<const char*>(bytes.data()), LUMO_OPEN_MEMORY | LUMO_OPEN_ALPHA);
    ASSERT_NE(h, nullptr) << lumo_last_error();
    const uint64_t grown = resident_bytes() - before;
    const FrameBuffers* fb = state(h)->decode.fb;
    ASSERT_NE(fb, nullptr);
    EXPECT_GT(state(h)->stats.bytes_allocated, uint64_t{3} << 30);
    EXPECT_LT(grown, uint64_t{64} << 20) << std::hex << magic;
    // Zero where read, writable to the last byte.
    const LumoPlane& alpha = fb->planes[1][LUMO_PLANE_ALPHA];
    ASSERT_NE(alpha.buffer, nullptr);
    uint8_t* last = alpha.buffer + size_t{alpha.pitch} * fb->y_height - 1;
    EXPECT_EQ(*last, 0);
    *last = 1;
    EXPECT_EQ(fb->planes[0][LUMO_PLANE_Y].buffer[0], 0);
    lumo_close(h);
  }
}
#endif

}  // namespace
}  // namespace lumo::test
