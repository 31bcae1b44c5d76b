// The SDL devices behind the three outputs.
#pragma once

#include <cstdint>

#include "sound/block_output.h"
#include "sound/ring_output.h"
#include "sound/voice_output.h"

namespace lumo {

RingDevice* create_sdl_ring_device(void* context, uint32_t rate, uint32_t bits, uint32_t channels,
                                   uint32_t buffer_bytes);
BlockDevice* create_sdl_block_device(void* context, uint32_t rate, uint32_t bits,
                                     uint32_t channels);

// The process's multichannel device (created on first use, kept); null when
// no device opens.
VoiceEngine* sdl_voice_engine();

}  // namespace lumo
