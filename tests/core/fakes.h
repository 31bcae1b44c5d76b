// Stand-ins for the decoders, the file reader and a sound output, recording
// what the playback core asks of them.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "container/container_writer.h"
#include "core/handle.h"
#include "core/sound_track.h"

namespace lumo::test {

struct VideoCall {
  uint32_t selector;      // low byte of the slice selector (gen2) or 0
  uint32_t decode_flags;  // gen1 only
  uint32_t payload_size;  // bytes from payload to frame end
  uint8_t marker;         // first payload byte
  uint32_t keyframe;
  uint32_t decoder_busy = 0;  // the watched reader's mark during the call
};

struct AudioCall {
  const void* output;
  const void* work;
};

struct FakeDecoders {
  uint32_t slice_count = 4;
  uint32_t seam_record_size = 16;
  uint32_t video_result = 5;
  uint32_t block_bytes = 2048;
  uint32_t overlap_bytes = 128;
  uint32_t bytes_per_block = 100;  // packet bytes one block consumes
  uint32_t blocks_decoded = 0;
  uint32_t seam_filters = 0;
  std::vector<VideoCall> video;
  bool mark_marker_block = false;  // gen1: mark map byte <first payload byte> in the output map
  const IoProvider* watch_busy = nullptr;  // reader whose decoder_busy the video calls record
  std::vector<AudioCall> audio;
};
FakeDecoders& fakes();
void reset_fakes();

// Byte i of the n-th decoded audio block (0-based across the whole test).
inline uint8_t audio_byte(uint32_t block, uint32_t i) {
  return static_cast<uint8_t>(block * 31 + i);
}

// Files served by the fake reader, by name.
struct FakeFile {
  std::vector<uint8_t> bytes;
  uint32_t opens = 0, closes = 0, frame_reads = 0, header_reads = 0;
  bool fail_open = false;
  const char* open_error = nullptr;  // text the reader sets when it fails
  bool identity_buffer_size = true;
  uint32_t background_reads = 0;
  uint32_t background_budget = 0;  // calls that report bytes read before reporting 0
};
FakeFile& fake_file(const std::string& name);
void clear_fake_files();
int fake_reader_open(IoProvider* io, const char* name, uint32_t flags);

// A sound output that records switching.
struct FakeOutput {
  std::vector<int> set_on_calls;
  std::vector<int> pause_calls;
  uint32_t opens = 0, closes = 0;
  uint32_t fail_rate = 0;  // tracks opened with this rate fail
};
FakeOutput& fake_output();
void install_fake_output();
void uninstall_output();

// Clock the tests move by hand.
extern uint32_t g_now;
void use_fake_clock(uint32_t start);
void use_real_clock();

// Container helpers.
std::vector<uint8_t> make_file(const ContainerLayout& layout,
                               const std::vector<FrameRecord>& frames);
FrameRecord video_frame(uint8_t marker, bool key, size_t video_bytes = 32);
// A packet yielding `decoded` bytes with `payload` further bytes.
std::vector<uint8_t> sound_packet(uint32_t decoded, size_t payload);
TrackEntry track(int32_t id, uint32_t rate = 22050, uint32_t max_decoded = 8192);

inline HandleState* state(HLUMO h) { return state_of(h); }

}  // namespace lumo::test
