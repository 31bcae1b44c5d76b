#include "player/sound_probe.h"

#include <SDL.h>
#include <dlfcn.h>

namespace lumo::player {
namespace {

// libasound's error handler type; its printf-style arguments are ignored.
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int error,
                                  const char* format, ...);
using SetAlsaErrorHandler = int (*)(AlsaErrorHandler);

void ignore_alsa_error(const char*, int, const char*, int, const char*, ...) {}

// SDL loads libasound at run time, so the player does too: the same loaded
// library, whose handler then serves SDL's calls. Without it, nothing to do.
void silence_alsa() {
  void* alsa = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
  if (!alsa) return;
  if (auto set =
          reinterpret_cast<SetAlsaErrorHandler>(::dlsym(alsa, "snd_lib_error_set_handler"))) {
    set(ignore_alsa_error);
  }
}

}  // namespace

std::string probe_sound_device() {
  silence_alsa();
  if (SDL_WasInit(SDL_INIT_AUDIO) == 0 && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
    return SDL_GetError();
  SDL_AudioSpec want{};
  want.freq = 44100;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 1024;
  SDL_AudioSpec got{};
  const SDL_AudioDeviceID device =
      SDL_OpenAudioDevice(nullptr, 0, &want, &got, SDL_AUDIO_ALLOW_ANY_CHANGE);
  if (device == 0) return SDL_GetError();
  SDL_CloseAudioDevice(device);
  return {};
}

}  // namespace lumo::player
