// How an open and a close use the shared IO and mixing threads when those
// layers are installed, and how the handle gets by without them.
#include <gtest/gtest.h>

#include "core/services.h"
#include "fakes.h"

namespace lumo::test {
namespace {

// Records every service call: start and wake counts, the stop argument of each release, and, in
// io_ok and sound_ok, what the start hooks report.
struct Calls {
  int io_start = 0, sound_start = 0, io_wake = 0, sound_wake = 0;
  std::vector<bool> io_release, sound_release;
  bool io_ok = true, sound_ok = true;
};
// The hooks are lambdas that capture nothing, so they reach the record only through this global.
Calls g_calls;

CoreServices recording_services() {
  CoreServices s{};
  // Counts the call, then reports 1 or 0 according to io_ok; the sound hook works the same way.
  s.io_thread_start = [] { return ++g_calls.io_start, g_calls.io_ok ? 1 : 0; };
  s.io_thread_release = [](bool stop) { g_calls.io_release.push_back(stop); };
  s.io_thread_wake = [] { ++g_calls.io_wake; };
  s.sound_thread_start = [] { return ++g_calls.sound_start, g_calls.sound_ok ? 1 : 0; };
  s.sound_thread_release = [](bool stop) { g_calls.sound_release.push_back(stop); };
  s.sound_thread_wake = [] { ++g_calls.sound_wake; };
  return s;
}

class ServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_fakes();
    clear_fake_files();
    install_fake_output();
    g_calls = Calls{};
    set_core_services(recording_services());
    ContainerLayout l;
    l.width = 16;
    l.height = 16;
    l.tracks = {track(0)};
    // The second frame is 200000 bytes, so with a one-byte read-ahead the file is not preloaded.
    std::vector<FrameRecord> f = {video_frame(1, true), video_frame(2, false, 200000)};
    fake_file("f").bytes = make_file(l, f);
  }
  void TearDown() override {
    // Clears the hooks so that later tests run without them.
    set_core_services(CoreServices{});
    uninstall_output();
  }
  HLUMO open(uint32_t flags) {
    LumoOpenRecord rec{};
    rec.io_open = fake_reader_open;
    rec.io_buffer_size = 1;  // read ahead, no preload
    rec.track_request_count = 1;
    // Static so that the pointer stays valid for the whole open.
    static const int32_t id = 0;
    rec.track_requests = &id;
    return lumo_open_with_record("f", flags | LUMO_OPEN_IO_PROVIDER | LUMO_OPEN_IO_SIZE, &rec);
  }
};

// Each release is called once, with stop true exactly when LUMO_OPEN_KEEP_THREADS was not asked
// for.
TEST_F(ServicesTest, ServedHandlesJoinTheListAndReleaseTheThreadsOnClose) {
  for (const bool keep : {false, true}) {
    SCOPED_TRACE(keep);
    g_calls = Calls{};
    fake_file("f").frame_reads = 0;
    HLUMO h = open(keep ? LUMO_OPEN_KEEP_THREADS : 0);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(g_calls.io_start, 1);
    EXPECT_EQ(g_calls.sound_start, 1);
    // A started IO thread leaves LUMO_OPEN_NO_IO_THREAD cleared.
    EXPECT_EQ(h->flags & LUMO_OPEN_NO_IO_THREAD, 0u);
    EXPECT_TRUE(state(h)->in_list);
    EXPECT_EQ(g_calls.sound_wake, 1);
    // With an IO thread the open leaves the filling to it.
    EXPECT_EQ(fake_file("f").frame_reads, 0u);
    EXPECT_EQ(lumo_decode_frame(h), 1u);  // the frame read waits on this thread
    lumo_close(h);
    EXPECT_EQ(g_calls.io_release, std::vector<bool>{!keep});
    EXPECT_EQ(g_calls.sound_release, std::vector<bool>{!keep});
  }
}

// When both start hooks report 0, the handle sets LUMO_OPEN_NO_IO_THREAD, marks the track
// kTrackNotServed and stays out of the list. It still decodes, and its close releases nothing
// because nothing was started.
TEST_F(ServicesTest, ThreadsThatCannotStartLeaveReadingAndMixingToTheCaller) {
  g_calls.io_ok = g_calls.sound_ok = false;
  HLUMO h = open(0);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->flags & LUMO_OPEN_NO_IO_THREAD, static_cast<uint32_t>(LUMO_OPEN_NO_IO_THREAD));
  EXPECT_EQ(state(h)->sound.tracks[0].kind, kTrackNotServed);
  EXPECT_FALSE(state(h)->in_list);
  EXPECT_EQ(lumo_decode_frame(h), 1u);
  lumo_close(h);
  EXPECT_TRUE(g_calls.io_release.empty());
  EXPECT_TRUE(g_calls.sound_release.empty());
}

}  // namespace
}  // namespace lumo::test
