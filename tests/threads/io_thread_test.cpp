// The shared IO thread with the built-in reader on real files: which thread
// reads a selected frame, several handles served at once, a handle closed
// while the thread reads for it, and the rule that picks whom to fill.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "container/container_writer.h"
#include "core/handle.h"
#include "core/io_switch_rule.h"
#include "core/io_thread.h"
#include "core/services.h"
#include "core/thread_services.h"
#include "io/file_reader.h"
#include "support/test_support.h"
#include "threads/async_workers.h"

namespace lumo::test {
namespace {

TEST(IoSwitchRule, KeepsOrSwitchesByTheThreeThresholds) {
  struct Case {
    uint32_t current, other;
    bool keeps;
  };
  const Case cases[] = {
      {110, 20, false}, {110, 30, true},                     // above 102: leave for one below 25
      {125, 60, false}, {125, 70, true},  {121, 60, true},   // above 121: leave for one below 64
      {50, 11, false},  {0, 11, false},   {129, 11, false},  // below 12 wins whatever the current
      {50, 12, true},   {102, 24, true},  {103, 24, false},
      {129, 100, true}, {129, 129, true},  // nobody needs filling
  };
  for (const auto& c : cases) {
    EXPECT_EQ(io_keeps_current(c.current, c.other), c.keeps) << c.current << " vs " << c.other;
  }
  EXPECT_EQ(fill_level_of(0, 0), kFillNotApplicable);  // nothing left to read
  EXPECT_EQ(fill_level_of(3000, 3000), 128u);
  EXPECT_EQ(fill_level_of(3000, 5000), 128u);
  EXPECT_EQ(fill_level_of(3000, 1000), 42u);
  EXPECT_EQ(fill_level_of(0xFFFFFFFFu, 0xFFFFFFFEu), 127u);  // no overflow on large rings
}

constexpr uint32_t kFrames = 60;
constexpr uint32_t kFrameBytes = 10000;

uint8_t frame_byte(uint32_t frame, uint32_t i) { return static_cast<uint8_t>(frame * 7 + i * 13); }

// A file too large to preload with the smallest read-ahead ring.
std::string make_test_file(const std::string& name, uint32_t count = kFrames,
                           uint32_t bytes = kFrameBytes) {
  ContainerLayout layout;
  layout.width = 16;
  layout.height = 16;
  std::vector<FrameRecord> frames(count);
  for (uint32_t k = 0; k < count; ++k) {
    frames[k].video.resize(bytes);
    for (uint32_t i = 0; i < bytes; ++i) frames[k].video[i] = frame_byte(k + 1, i);
    frames[k].key_frame = k == 0;
  }
  const std::string path = temp_path(name);
  write_file(path, write_container(layout, frames));
  return path;
}

// Which thread delivered the bytes of each frame read.
std::mutex g_reads_mutex;
std::vector<std::pair<const void*, std::thread::id>> g_reads;
void record_read(const void* buffer, uint32_t) {
  std::lock_guard<std::mutex> lock(g_reads_mutex);
  g_reads.emplace_back(buffer, std::this_thread::get_id());
}
std::thread::id reader_of_last_read() {
  std::lock_guard<std::mutex> lock(g_reads_mutex);
  return g_reads.empty() ? std::thread::id{} : g_reads.back().second;
}

int recording_reader_open(IoProvider* io, const char* name, uint32_t flags) {
  const int ok = file_reader_open(io, name, flags);
  io->on_data = record_read;
  return ok;
}

uint32_t ring_bytes(HandleState* s) {
  return std::atomic_ref<uint32_t>(s->io.provider.buffered).load();
}

// Waits for the current frame's bytes without starting or ending a frame.
void bring_in(HLUMO h) { lumo_decode_slices(h, 0); }

template <typename F>
bool eventually(F done) {
  for (int i = 0; i < 5000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return done();
}

class IoThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    install_thread_services();
    g_reads.clear();
  }
  void TearDown() override {
    EXPECT_FALSE(io_thread_running());
    set_core_services(CoreServices{});
  }
  static HLUMO open(const std::string& path, uint32_t sim_speed = 0) {
    LumoOpenRecord rec{};
    rec.rate_override = 0xFFFFFFFFu;
    rec.io_buffer_size = 1;  // the reader's smallest ring
    rec.sim_read_speed = sim_speed;
    rec.io_open = recording_reader_open;
    uint32_t flags = LUMO_OPEN_IO_SIZE | LUMO_OPEN_IO_PROVIDER;
    if (sim_speed) flags |= LUMO_OPEN_SIMULATE_SPEED;
    return lumo_open_with_record(path.c_str(), flags, &rec);
  }
  // The current frame's bytes are the file's.
  static bool frame_is_right(HLUMO h, uint32_t bytes = kFrameBytes) {
    const HandleState* s = state_of(h);
    if (!s->frame.frame_data || s->frame.frame_size != bytes || h->read_error) return false;
    for (uint32_t i = 0; i < bytes; ++i) {
      if (s->frame.frame_data[i] != frame_byte(h->frame_num, i)) return false;
    }
    return true;
  }
};

TEST_F(IoThreadTest, BufferedFramesAreReadOnTheCallerThreadOthersByTheIoThread) {
  const std::string path = make_test_file("window.lm2");
  HLUMO h = open(path);
  ASSERT_NE(h, nullptr) << lumo_last_error();
  HandleState* s = state_of(h);
  ASSERT_TRUE(s->io.io_thread_serves);
  EXPECT_TRUE(io_thread_running());

  // Frame 1 lies before any window: its read is left pending for the thread.
  ASSERT_TRUE(eventually([&] { return s->io.frame_io_pending.load() == 0; }));
  ASSERT_TRUE(frame_is_right(h));
  EXPECT_NE(reader_of_last_read(), std::this_thread::get_id());
  bring_in(h);

  // Once read-ahead has filled the ring, the next frame lies in the window.
  ASSERT_TRUE(eventually([&] { return ring_bytes(s) >= 2 * kFrameBytes; }));
  lumo_advance_frame(h);
  EXPECT_EQ(s->io.frame_io_pending.load(), 0u) << "read at once";
  EXPECT_EQ(reader_of_last_read(), std::this_thread::get_id());
  EXPECT_TRUE(frame_is_right(h));
  bring_in(h);

  // Going back to frame 1 puts it before the window start: pending. Holding
  // the handle's priority lock keeps the thread from serving it meanwhile.
  lumo_lock(&s->priority_io_lock);
  lumo_select_frame(h, 1);
  EXPECT_EQ(s->io.frame_io_pending.load(), 1u);
  lumo_unlock(&s->priority_io_lock);
  ASSERT_TRUE(eventually([&] { return s->io.frame_io_pending.load() == 0; }));
  EXPECT_NE(reader_of_last_read(), std::this_thread::get_id());
  EXPECT_TRUE(frame_is_right(h));
  lumo_close(h);
}

TEST_F(IoThreadTest, SeveralHandlesShareTheThreadAndEachGetsItsOwnFrames) {
  const std::string path = make_test_file("shared.lm2");
  HLUMO handles[3] = {};
  for (auto& h : handles) {
    h = open(path);
    ASSERT_NE(h, nullptr) << lumo_last_error();
    ASSERT_TRUE(state_of(h)->io.io_thread_serves);
  }
  EXPECT_EQ(io_thread_users(), 3u);
  // Interleaved playback: every handle steps through the whole file twice.
  for (uint32_t step = 0; step < 2 * kFrames; ++step) {
    for (HLUMO h : handles) {
      bring_in(h);
      ASSERT_EQ(h->read_error, 0u);
      ASSERT_TRUE(frame_is_right(h)) << "frame " << h->frame_num;
      lumo_advance_frame(h);
    }
  }
  lumo_close(handles[0]);
  lumo_close(handles[1]);
  EXPECT_EQ(io_thread_users(), 1u);
  EXPECT_TRUE(io_thread_running());
  lumo_close(handles[2]);
  EXPECT_EQ(io_thread_users(), 0u);
}

TEST_F(IoThreadTest, AHandleClosedWhileTheThreadReadsForItGoesCleanly) {
  const std::string path = make_test_file("closing.lm2");
  for (int round = 0; round < 4; ++round) {
    // Slow reads: every 128 KB block takes about 60 ms of simulated disk time.
    HLUMO slow = open(path, 2000000);
    HLUMO other = open(path);
    ASSERT_NE(slow, nullptr);
    ASSERT_NE(other, nullptr);
    HandleState* s = state_of(slow);
    ASSERT_TRUE(eventually([&] { return ring_bytes(s) > 0; }));
    lumo_close(slow);  // waits for the read in progress, then goes
    EXPECT_NE(g_io_current.load(), s);
    for (uint32_t k = 0; k < kFrames; ++k) {
      bring_in(other);
      ASSERT_TRUE(frame_is_right(other)) << "frame " << other->frame_num;
      lumo_advance_frame(other);
    }
    lumo_close(other);
  }
}

// The reader's statistics counters grow on the IO thread while this thread
// ends frames and reads them (run under the thread sanitizer: every access on
// both sides must be atomic). Slow simulated reads keep the thread reading
// during most of the frame ends; a pause per frame stands in for decoding, so
// that it fills the ring ahead as well as serving frames.
TEST_F(IoThreadTest, ReaderFiguresStaySaneWhileTheIoThreadReadsDuringFrameEnds) {
  const std::string path = make_test_file("figures.lm2");
  const auto file_bytes = static_cast<uint32_t>(read_file(path).size());
  const uint32_t started = lumo_milliseconds();
  HLUMO h = open(path, 8000000);
  ASSERT_NE(h, nullptr) << lumo_last_error();
  ASSERT_TRUE(state_of(h)->io.io_thread_serves);
  ASSERT_TRUE(eventually([&] { return ring_bytes(state_of(h)) > 0; }));
  for (uint32_t k = 0; k < kFrames; ++k) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(lumo_decode_frame(h), 1u) << "frame " << k + 1;
    ASSERT_TRUE(frame_is_right(h)) << "frame " << h->frame_num;
    RealtimeStats rt{};
    lumo_get_realtime(h, &rt);
    // Span figures are differences of snapshots: a snapshot that ran
    // backwards would wrap to a huge figure.
    const uint32_t elapsed = lumo_milliseconds() - started;
    EXPECT_LE(rt.reading_ms, elapsed);
    EXPECT_LE(rt.idle_reading_ms, elapsed);
    EXPECT_LE(rt.background_reading_ms, elapsed);
    // The fill target can trail a block read (and the bytes read ahead past
    // a loop's end), so the ring's size, not the target, bounds what it holds.
    EXPECT_LE(rt.read_buffer_used, state_of(h)->io.provider.ring_size);
    lumo_advance_frame(h);
  }
  PlaybackSummary sum{};
  lumo_get_summary(h, &sum);
  EXPECT_EQ(sum.frames_played, kFrames);
  EXPECT_GT(sum.highest_input_memory, 0u);
  EXPECT_LE(sum.highest_input_memory, sum.input_memory);
  // The device figures restart at the first frame end; the ring is far
  // smaller than the file, so reads went on after it, each byte once.
  const uint32_t device_bytes =
      std::atomic_ref<uint32_t>(state_of(h)->io.provider.bytes_read_total).load();
  EXPECT_GT(device_bytes, 0u);
  EXPECT_LE(device_bytes, file_bytes);
  lumo_close(h);
}

// Holds an open's initial fill at its first block until the test lets it go,
// so that the test acts inside the fill whatever the machine's load.
struct FillGate {
  std::mutex m;
  std::condition_variable cv;
  bool entered = false, released = false;
  int32_t (*read)(IoProvider*) = nullptr;
};
FillGate g_gate;

int32_t gated_background_read(IoProvider* io) {
  {
    std::unique_lock<std::mutex> lock(g_gate.m);
    if (!g_gate.entered) {
      g_gate.entered = true;
      g_gate.cv.notify_all();
      g_gate.cv.wait_for(lock, std::chrono::seconds(20), [] { return g_gate.released; });
    }
  }
  return g_gate.read(io);
}

int gated_reader_open(IoProvider* io, const char* name, uint32_t flags) {
  const int ok = file_reader_open(io, name, flags);
  g_gate.read = io->background_read;
  io->background_read = gated_background_read;
  return ok;
}

// A handle read on its caller's thread fills its ring during the open with
// the thread's current handle pointing at it. A handle closed on another
// thread meanwhile must not become current again afterwards: the thread
// would read it after it was freed.
TEST_F(IoThreadTest, AHandleClosedDuringAnotherOpensFillIsNeverMadeCurrentAgain) {
  const std::string path = make_test_file("fill.lm2");
  HLUMO gone = open(path);
  ASSERT_NE(gone, nullptr) << lumo_last_error();
  HandleState* g = state_of(gone);
  // With its ring full the thread idles with this handle current; as the
  // only handle it serves, nothing else can become current meanwhile.
  ASSERT_TRUE(eventually([&] { return io_fill_level(g) >= 128; }));
  lumo_lock(&global_locks().list);
  g_io_current.store(g);
  lumo_unlock(&global_locks().list);

  HLUMO filling = nullptr;
  std::thread opener([&] {
    LumoOpenRecord rec{};
    rec.rate_override = 0xFFFFFFFFu;
    rec.io_buffer_size = 1;
    rec.io_open = gated_reader_open;
    filling = lumo_open_with_record(
        path.c_str(), LUMO_OPEN_IO_SIZE | LUMO_OPEN_IO_PROVIDER | LUMO_OPEN_NO_IO_THREAD, &rec);
  });
  bool fill_entered;
  {
    std::unique_lock<std::mutex> lock(g_gate.m);
    fill_entered =
        g_gate.cv.wait_for(lock, std::chrono::seconds(20), [] { return g_gate.entered; });
  }
  lumo_close(gone);
  {
    std::lock_guard<std::mutex> lock(g_gate.m);
    g_gate.released = true;
    g_gate.cv.notify_all();
  }
  opener.join();
  EXPECT_TRUE(fill_entered);
  ASSERT_NE(filling, nullptr) << lumo_last_error();

  lumo_lock(&global_locks().list);
  HandleState* current = g_io_current.load();
  bool open_handle = current == nullptr;
  for (HandleState* l = list_head(); l && !open_handle; l = l->next) open_handle = l == current;
  lumo_unlock(&global_locks().list);
  EXPECT_TRUE(open_handle) << "current handle " << current << ", closed " << g;

  // A handle opened afterwards is served as usual.
  HLUMO keep = open(path);
  ASSERT_NE(keep, nullptr) << lumo_last_error();
  for (uint32_t k = 0; k < 8; ++k) {
    bring_in(keep);
    ASSERT_TRUE(frame_is_right(keep)) << "frame " << keep->frame_num;
    lumo_advance_frame(keep);
  }
  lumo_close(filling);
  lumo_close(keep);
}

// A handle read on its caller's thread (no IO thread) whose frames are
// decoded on an asynchronous worker: the worker reads the pending frame while
// the caller, told to wait by lumo_frame_due, reads ahead. The handle's IO
// lock must keep the two apart, so that every frame gets its own bytes.
TEST_F(IoThreadTest, CallerThreadReadAheadAndAWorkersFrameReadTakeTurns) {
  constexpr uint32_t kCount = 100, kBytes = 150000;
  const std::string path = make_test_file("caller_reads.lm2", kCount, kBytes);
  ASSERT_EQ(lumo_start_async_thread(0), 1) << lumo_last_error();
  LumoOpenRecord rec{};
  rec.rate_override = 0xFFFFFFFFu;
  rec.io_buffer_size = 1;         // the reader's smallest ring
  rec.sim_read_speed = 20000000;  // 20 MB/s
  const uint32_t flags = LUMO_OPEN_NO_IO_THREAD | LUMO_OPEN_IO_SIZE | LUMO_OPEN_NO_INITIAL_FILL |
                         LUMO_OPEN_SIMULATE_SPEED;
  HLUMO h = lumo_open_with_record(path.c_str(), flags, &rec);
  ASSERT_NE(h, nullptr) << lumo_last_error();
  ASSERT_EQ(state_of(h)->frame.preload, nullptr);
  lumo_pause(h, 1);  // every lumo_frame_due answers "wait" and reads ahead
  uint32_t wrong = 0, first_wrong = 0, on_worker = 0;
  for (uint32_t n = 1; n < kCount; ++n) {
    if (lumo_decode_frame_async(h)) {
      ++on_worker;
      for (int k = 0; k < 4; ++k) lumo_frame_due(h);
      lumo_wait_async(h);
    } else {
      lumo_decode_frame(h);
    }
    if (!frame_is_right(h, kBytes)) {
      if (!wrong) first_wrong = h->frame_num;
      ++wrong;
    }
    lumo_advance_frame(h);
  }
  lumo_close(h);
  lumo_stop_async_thread(0);
  EXPECT_GT(on_worker, 0u);
  EXPECT_EQ(wrong, 0u) << "first at frame " << first_wrong;
}

TEST_F(IoThreadTest, KeepThreadsFlagLeavesTheThreadRunningUntilStopped) {
  const std::string path = make_test_file("keep.lm2");
  LumoOpenRecord rec{};
  rec.io_buffer_size = 1;
  HLUMO h = lumo_open_with_record(path.c_str(), LUMO_OPEN_IO_SIZE | LUMO_OPEN_KEEP_THREADS, &rec);
  ASSERT_NE(h, nullptr);
  lumo_close(h);
  EXPECT_TRUE(io_thread_running());
  EXPECT_EQ(io_thread_users(), 0u);
  lumo_stop_io_thread();
}

}  // namespace
}  // namespace lumo::test
