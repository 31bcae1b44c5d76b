// Arbitrary packets through the decoder, block by block as the decode step
// runs them. The first byte picks the rate, channels and form; the rest is
// the packet. Data is copied to its own allocation so that any read past the
// packet's end is caught.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "audio/audio_decoder.h"

namespace {

struct alignas(16) Chunk {
  uint8_t bytes[16];
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace lumo::audio;
  if (size < 1) return 0;
  static const uint32_t kRates[8] = {8000, 11025, 16000, 22050, 32000, 44100, 48000, 65535};
  const uint32_t rate = kRates[data[0] & 7];
  const uint32_t channels = (data[0] & 8) ? 2 : 1;
  const uint32_t variant = (data[0] >> 4) & 1;
  const bool shared_buffer = (data[0] & 0x20) != 0;

  std::vector<Chunk> memory(audio_decoder_size(rate, channels, variant) / 16);
  AudioDecoder* d = audio_decoder_init(memory.data(), rate, channels, variant);
  const uint32_t block = audio_block_bytes(d);
  std::vector<float> coefficients(block / 2);  // N x transform count floats
  std::vector<uint8_t> output(block);

  std::vector<uint8_t> packet(data + 1, data + size);
  const uint8_t* pos = packet.data();
  const uint8_t* end = pos + packet.size();
  // At most one block per word of packet, plus one.
  size_t blocks = 0;
  while (pos < end) {
    void* out = shared_buffer ? static_cast<void*>(coefficients.data()) : output.data();
    const uint32_t used = audio_decode_block(d, pos, end, out, coefficients.data());
    if (used == 0 || used > static_cast<size_t>(end - pos) + 3) __builtin_trap();
    pos += used;
    if (++blocks > packet.size() / 4 + 1) __builtin_trap();
  }
  return 0;
}
