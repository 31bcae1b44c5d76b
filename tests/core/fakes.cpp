/*
 * Implements the recording decoders, file reader, sound output and clock that the playback core
 * calls in the tests, all kept in file-scope globals that each test resets through reset_fakes,
 * clear_fake_files and install_fake_output. builtin_decoder_ops hands the core a table of the
 * decoder functions. Each decoder function appends a VideoCall or AudioCall to g_fakes and returns
 * a configured result. The reader functions serve bytes from a FakeFile found by name in g_files
 * and count each kind of call, while the output open records switch and pause calls into g_output.
 * The video and audio decode calls append under g_fakes_mutex because ranges of one frame may
 * decode on several threads.
 */
#include "fakes.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "core/clock.h"
#include "core/decoder_ops.h"
#include "core/sound_system.h"

namespace lumo {
namespace test {
namespace {

// Shared by every decoder function and by fakes(); reset_fakes replaces it wholesale, so counters
// and recorded calls start from zero in each test.
FakeDecoders g_fakes;
std::mutex g_fakes_mutex;  // ranges of one frame may run on several threads
std::map<std::string, FakeFile> g_files;
FakeOutput g_output;

// Only the configured slice count and seam record size are reported; the rest of the table is
// value-initialised first, so nothing carries over from an earlier call.
void fake_slice_table(char, uint32_t, uint32_t, uint32_t, gen2::SliceTable* out) {
  *out = gen2::SliceTable{};
  out->slice_count = g_fakes.slice_count;
  out->seam_record_size = g_fakes.seam_record_size;
}

// Copies the watched reader's decoder_busy into the call just appended, so callers must hold
// g_fakes_mutex and must already have pushed a VideoCall. The acquire load through atomic_ref
// reads a flag the core may change on another thread.
void record_busy() {
  if (g_fakes.watch_busy) {
    g_fakes.video.back().decoder_busy =
        std::atomic_ref<const uint32_t>(g_fakes.watch_busy->decoder_busy)
            .load(std::memory_order_acquire);
  }
}

uint32_t fake_expand(FrameBuffers*, const uint8_t* payload, uint32_t, uint32_t key,
                     const uint8_t* end, const gen2::SliceTable* table, uint32_t selector, uint8_t*,
                     void*) {
  // Like the decoder, a range claims its slices and leaves those another
  // thread took; a range that gets none decodes nothing.
  uint32_t count = 0;
  // The selector packs the first slice in the low four bits and the slice count in bits 4 to 7;
  // for example, 0x23 asks for slices 3 and 4.
  const uint32_t first = selector & 15;
  while (count < ((selector >> 4) & 15) && gen2::claim_slice(table, first + count)) ++count;
  // Claiming stops at the first slice that is already taken, so count is the run of slices won
  // starting at first. When none is won, nothing is recorded and 0 is returned.
  if (count == 0) return 0;
  // Rewrites the selector to the slices actually claimed, so the recorded call shows real
  // coverage; for example, asking for 0x23 with slice 4 already taken records 0x13.
  selector = (count << 4) | first;
  std::lock_guard<std::mutex> lock(g_fakes_mutex);
  g_fakes.video.push_back({selector, 0, static_cast<uint32_t>(end - payload), payload[0], key});
  record_busy();
  // The result grows with the first slice, so a test can tell which range produced the largest
  // value; with video_result 5 and first slice 6 it returns 11.
  return g_fakes.video_result + (selector & 15);
}

void fake_filter(FrameBuffers*, const gen2::SliceTable*, uint32_t, uint32_t, uint8_t*) {
  g_fakes.seam_filters++;
}
void fake_install(uint32_t) {}

size_t fake_gen1_size(uint32_t) { return 64; }
gen1::Gen1DecoderState* fake_gen1_init(void* memory, uint32_t) {
  return static_cast<gen1::Gen1DecoderState*>(memory);
}
uint32_t fake_gen1_decode(FrameBuffers*, uint8_t* map, uint32_t, const uint8_t* payload,
                          uint32_t key, const uint8_t* end, gen1::Gen1DecoderState*, uint32_t flags,
                          uint32_t) {
  std::lock_guard<std::mutex> lock(g_fakes_mutex);
  // With mark_marker_block set, the frame's first payload byte chooses which change-map byte is
  // set, so a test picks the changed block through the frame's marker.
  if (g_fakes.mark_marker_block && map) map[payload[0]] = 1;
  g_fakes.video.push_back({0, flags, static_cast<uint32_t>(end - payload), payload[0], key});
  record_busy();
  return g_fakes.video_result;
}

size_t fake_audio_size(uint32_t, uint32_t, uint32_t) { return 64; }
audio::AudioDecoder* fake_audio_init(void* memory, uint32_t, uint32_t, uint32_t) {
  return static_cast<audio::AudioDecoder*>(memory);
}
uint32_t fake_audio_block(audio::AudioDecoder*, const uint8_t* pos, const uint8_t* end,
                          void* output, float* coefficients) {
  std::lock_guard<std::mutex> lock(g_fakes_mutex);
  auto* out = static_cast<uint8_t*>(output);
  // n counts blocks across the whole test, so each block's output bytes from audio_byte differ and
  // can be traced back to the block.
  const uint32_t n = g_fakes.blocks_decoded++;
  // The decoder uses its work area before it writes the output.
  std::memset(coefficients, 0xEE, 2 * g_fakes.block_bytes);
  for (uint32_t i = 0; i < g_fakes.block_bytes; ++i) out[i] = audio_byte(n, i);
  g_fakes.audio.push_back({output, coefficients});
  // Consumes bytes_per_block of the packet, or whatever remains if that is less; with 100 per
  // block and a 60-byte tail it returns 60.
  return std::min<uint32_t>(g_fakes.bytes_per_block, static_cast<uint32_t>(end - pos));
}
uint32_t fake_block_bytes(const audio::AudioDecoder*) { return g_fakes.block_bytes; }
uint32_t fake_overlap_bytes(const audio::AudioDecoder*) { return g_fakes.overlap_bytes; }

// The reader.
FakeFile* file_of(IoProvider* io) { return reinterpret_cast<FakeFile*>(io->file); }

// An offset of LUMO_IO_CONTINUE reads on from the current position, and any other offset seeks
// first. A read past the end delivers what is left, or zero when the position is already beyond
// the file. short_read is set whenever fewer bytes arrive than were asked for: a 100-byte file
// read at 90 for 20 bytes gives 10 and sets it.
uint32_t deliver(IoProvider* io, uint32_t offset, void* buffer, uint32_t bytes) {
  FakeFile* f = file_of(io);
  if (offset != LUMO_IO_CONTINUE) io->position = offset;
  const uint64_t have = f->bytes.size() > io->position ? f->bytes.size() - io->position : 0;
  const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(have, bytes));
  if (n) std::memcpy(buffer, f->bytes.data() + io->position, n);
  io->position += n;
  if (n < bytes) io->short_read = 1;
  return n;
}
uint32_t fake_read_header(IoProvider* io, uint32_t offset, void* buffer, uint32_t bytes) {
  file_of(io)->header_reads++;
  return deliver(io, offset, buffer, bytes);
}
uint32_t fake_read_frame(IoProvider* io, uint32_t, uint32_t offset, void* buffer, uint32_t bytes) {
  file_of(io)->frame_reads++;
  return deliver(io, offset, buffer, bytes);
}
uint32_t fake_buffer_size(IoProvider* io, uint32_t wanted) {
  // Without identity_buffer_size the ring is never smaller than 266240 bytes; with it set, the
  // core gets exactly the size it asks for.
  return file_of(io)->identity_buffer_size ? wanted : std::max<uint32_t>(wanted, 266240);
}
void fake_set_buffer(IoProvider* io, void* buffer, uint32_t bytes, uint32_t file_size) {
  io->ring_start = static_cast<uint8_t*>(buffer);
  io->ring_size = bytes;
  io->file_size = file_size;
}
// Returns 4096 per call while the budget lasts and 0 afterwards. Every call is counted, so a
// budget of 3 plus the call that returns 0 counts 4.
int32_t fake_background_read(IoProvider* io) {
  FakeFile* f = file_of(io);
  f->background_reads++;
  if (f->background_budget == 0) return 0;
  f->background_budget--;
  return 4096;
}
void fake_close(IoProvider* io) { file_of(io)->closes++; }
uint32_t fake_control(IoProvider*, uint32_t) { return 0; }

// The sound output.
int out_ready(SoundTrack*) { return 1; }
int out_set_on(SoundTrack*, int on) {
  g_output.set_on_calls.push_back(on);
  return on;
}
int out_pause(SoundTrack*, int p) {
  g_output.pause_calls.push_back(p);
  return p;
}
void out_close(SoundTrack*) { g_output.closes++; }
// The whole track is zeroed first, so a failed open still leaves it cleared. A rate equal to
// fail_rate fails without counting an open.
int out_open(SoundTrack* t, uint32_t rate, uint32_t bits, uint32_t channels, uint32_t, HLUMO) {
  std::memset(static_cast<void*>(t), 0, sizeof *t);
  if (rate == g_output.fail_rate) return 0;
  g_output.opens++;
  t->rate = rate;
  t->bits = bits;
  t->channels = channels;
  t->low_water = 1024;
  t->speed.store(65536);
  t->kind = 0;
  t->driver.ready = out_ready;
  t->driver.set_on = out_set_on;
  t->driver.pause = out_pause;
  t->driver.close = out_close;
  return 1;
}
SoundTrackOpen fake_system(void*) { return out_open; }

uint32_t fake_now() { return g_now; }

}  // namespace

uint32_t g_now = 0;

FakeDecoders& fakes() { return g_fakes; }
void reset_fakes() { g_fakes = FakeDecoders{}; }

FakeFile& fake_file(const std::string& name) { return g_files[name]; }
void clear_fake_files() { g_files.clear(); }

// A null name is looked up as the empty string. An unknown name fails without setting an error,
// and fail_open fails with open_error set when one is given. On success the FakeFile's address
// goes into io->file for file_of to recover, so the entry must outlive the handle.
int fake_reader_open(IoProvider* io, const char* name, uint32_t) {
  auto it = g_files.find(name ? name : "");
  if (it == g_files.end()) return 0;
  FakeFile& f = it->second;
  if (f.fail_open) {
    if (f.open_error) lumo_set_error(f.open_error);
    return 0;
  }
  f.opens++;
  io->file = reinterpret_cast<intptr_t>(&f);
  io->position = 0;
  io->read_header = fake_read_header;
  io->read_frame = fake_read_frame;
  io->buffer_size = fake_buffer_size;
  io->set_buffer = fake_set_buffer;
  io->background_read = fake_background_read;
  io->close = fake_close;
  io->control = fake_control;
  return 1;
}

FakeOutput& fake_output() { return g_output; }
// Clears recorded switching and routes the core's sound output to out_open until uninstall_output
// removes it.
void install_fake_output() {
  g_output = FakeOutput{};
  lumo_set_sound_system(fake_system);
}
void uninstall_output() { lumo_set_sound_system(nullptr); }

// Sets g_now before installing the override, so the first reading is start; tests then move time
// by assigning g_now.
void use_fake_clock(uint32_t start) {
  g_now = start;
  set_clock_override(fake_now);
}
void use_real_clock() { set_clock_override(nullptr); }

std::vector<uint8_t> make_file(const ContainerLayout& layout,
                               const std::vector<FrameRecord>& frames) {
  return write_container(layout, frames);
}

FrameRecord video_frame(uint8_t marker, bool key, size_t video_bytes) {
  FrameRecord f;
  f.video.assign(video_bytes, marker);
  f.key_frame = key;
  return f;
}

// The first four bytes hold the decoded size in little-endian order, followed by the payload
// filler; sound_packet(1920, 100) is 104 bytes long.
std::vector<uint8_t> sound_packet(uint32_t decoded, size_t payload) {
  std::vector<uint8_t> p(4 + payload, 0xAB);
  store_le32(p.data(), decoded);
  return p;
}

// Combines the rate with the common, 16-bit and stereo bits, so every track made here is 16-bit
// stereo.
TrackEntry track(int32_t id, uint32_t rate, uint32_t max_decoded) {
  return TrackEntry{max_decoded, rate | kTrackCommon | kTrack16Bit | kTrackStereo, id};
}

}  // namespace test

const DecoderOps& builtin_decoder_ops() {
  using namespace test;
  // A function-local static, built once and shared by every handle. Its entries follow the
  // DecoderOps field order, with the last one left null.
  static const DecoderOps ops{
      fake_slice_table, fake_expand,        fake_filter,     fake_install,    fake_gen1_size,
      fake_gen1_init,   fake_gen1_decode,   fake_audio_size, fake_audio_init, fake_audio_block,
      fake_block_bytes, fake_overlap_bytes, nullptr};
  return ops;
}

// The tests install the services they exercise themselves.
void install_builtin_services() {}

}  // namespace lumo
