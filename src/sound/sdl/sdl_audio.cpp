#include "sound/sdl/sdl_audio.h"

#include <algorithm>
#include <mutex>

namespace lumo {

bool sdl_audio_ready() {
  static std::mutex m;
  std::lock_guard<std::mutex> g(m);
  return SDL_WasInit(SDL_INIT_AUDIO) != 0 || SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}

SDL_AudioDeviceID sdl_open_pcm_device(uint32_t rate, uint32_t bits, uint32_t channels,
                                      SDL_AudioCallback callback, void* user,
                                      SDL_AudioSpec* obtained) {
  if (!sdl_audio_ready()) return 0;
  SDL_AudioSpec want{};
  want.freq = static_cast<int>(rate);
  want.format = bits == 8 ? AUDIO_U8 : AUDIO_S16SYS;
  want.channels = static_cast<Uint8>(channels);
  // About 20 ms per callback: short enough for the cursors, long enough to be
  // steady. Exactly 20 ms where the rate allows: a device that paces itself
  // in whole milliseconds (SDL's disk driver) then keeps to real time.
  uint32_t samples = 256;
  while (samples < rate / 50) samples *= 2;
  if (rate % 50 == 0 && rate / 50 >= 64 && rate / 50 <= 65535) samples = rate / 50;
  want.samples = static_cast<Uint16>(samples);
  want.callback = callback;
  want.userdata = user;
  const SDL_AudioDeviceID dev = SDL_OpenAudioDevice(nullptr, 0, &want, obtained, 0);
  if (dev != 0) SDL_PauseAudioDevice(dev, 0);
  return dev;
}

void scale_pcm(uint8_t* data, uint32_t bytes, uint32_t bits, uint32_t channels, float left,
               float right) {
  if (left == 1.0f && right == 1.0f) return;
  if (bits == 8) {
    for (uint32_t i = 0; i < bytes; ++i) {
      const float g = (channels == 2 && (i & 1)) ? right : left;
      const float v = (static_cast<float>(data[i]) - 128.0f) * g + 128.0f;
      data[i] = static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f));
    }
    return;
  }
  auto* s = reinterpret_cast<int16_t*>(data);
  for (uint32_t i = 0; i < bytes / 2; ++i) {
    const float g = (channels == 2 && (i & 1)) ? right : left;
    s[i] = static_cast<int16_t>(std::clamp(static_cast<float>(s[i]) * g, -32768.0f, 32767.0f));
  }
}

}  // namespace lumo
