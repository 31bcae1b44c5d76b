/*
 * Captures decoded sound into a WAV file. install_sound_capture() swaps in the capturing sound
 * system, and WavWriter::start writes a 44-byte header whose two size fields stay zero. append()
 * adds the bytes drain_first_track() takes from track 0 after each frame. finish() pads the data
 * and patches both sizes.
 */
#include "sound_capture.h"

#include <cstring>

#include "lumo/lumo_sound.h"

namespace lumodump {
namespace {

void put_le(uint8_t* p, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

bool install_sound_capture(bool on) {
  return lumo_set_sound_system(on ? lumo_capture_sound : nullptr) == (on ? 1 : 0);
}

bool WavWriter::start(FILE* f, uint32_t rate, uint32_t channels) {
  f_ = f;
  data_bytes_ = 0;
  uint8_t h[44] = {};
  std::memcpy(h, "RIFF", 4);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  put_le(h + 16, 16, 4);
  put_le(h + 20, 1, 2);  // PCM
  put_le(h + 22, channels, 2);
  put_le(h + 24, rate, 4);
  put_le(h + 28, rate * channels * 2, 4);
  put_le(h + 32, channels * 2, 2);
  put_le(h + 34, 16, 2);
  std::memcpy(h + 36, "data", 4);
  return std::fwrite(h, 1, sizeof h, f_) == sizeof h;
}

bool WavWriter::append(const uint8_t* bytes, size_t n) {
  data_bytes_ += n;
  return std::fwrite(bytes, 1, n, f_) == n;
}

bool WavWriter::finish() {
  // Sizes beyond the 32-bit fields are cut; such a file is unusual anyway.
  const uint32_t data =
      data_bytes_ > 0xFFFFFFD3u ? 0xFFFFFFD3u : static_cast<uint32_t>(data_bytes_);
  uint8_t v[4];
  bool ok = true;
  if (data & 1) ok = std::fputc(0, f_) != EOF;  // chunks are padded to even sizes
  // Example: 1001 data bytes get one pad byte, a RIFF size of 1038 and a data size of 1001.
  put_le(v, 36 + data + (data & 1), 4);
  ok = ok && std::fseek(f_, 4, SEEK_SET) == 0 && std::fwrite(v, 1, 4, f_) == 4;
  put_le(v, data, 4);
  ok = ok && std::fseek(f_, 40, SEEK_SET) == 0 && std::fwrite(v, 1, 4, f_) == 4;
  return ok && std::fflush(f_) == 0;
}

bool drain_first_track(HLUMO h, WavWriter* wav) {
  uint8_t chunk[16384];
  bool ok = true;
  while (const uint32_t n = lumo_take_sound(h, 0, chunk, sizeof chunk)) {
    // After a failed write the ring is still drained, but nothing more is written.
    ok = ok && wav->append(chunk, n);
  }
  return ok;
}

bool first_track_format(HLUMO h, uint32_t* rate, uint32_t* channels) {
  return lumo_track_format(h, 0, rate, nullptr, channels) != 0;
}

}  // namespace lumodump
