// Decoding one sound packet into a played track's ring.
#pragma once

#include <cstdint>

#include "core/decoder_ops.h"
#include "core/sound_track.h"

namespace lumo {

// Bytes of the scratch area a block goes through when it does not fit
// before the ring's end; also the decoder's work area then.
constexpr uint32_t kSoundScratchBytes = 16384;

// [packet, packet_end) is the packet without its length word: the count of
// decoded bytes it yields, then the blocks. Writes behind the ring's write
// position, never over bytes the mixer has not taken yet.
void decode_sound_packet(SoundTrack* track, const uint8_t* packet, const uint8_t* packet_end,
                         const DecoderOps& ops);

}  // namespace lumo
