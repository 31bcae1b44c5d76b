// The PCM format record DirectSound, waveOut and XAudio2 take for a track.
#pragma once

#include <windows.h>
#include <mmsystem.h>

#include <cstdint>

namespace lumo {

inline WAVEFORMATEX pcm_format(uint32_t rate, uint32_t bits, uint32_t channels) {
  WAVEFORMATEX f{};
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = static_cast<WORD>(channels);
  f.nSamplesPerSec = rate;
  f.nAvgBytesPerSec = bits / 8 * channels * rate;
  f.nBlockAlign = static_cast<WORD>(bits / 8 * channels);
  f.wBitsPerSample = static_cast<WORD>(bits);
  return f;
}

}  // namespace lumo
