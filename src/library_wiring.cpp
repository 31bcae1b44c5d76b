// The library's wiring: the playback core bound to the real decoders and to
// the library's own threads (IO, asynchronous decoding, sound mixing). The core's tests bind it to
// fakes instead.
#include "core/decoder_ops.h"
#include "core/sound_service.h"
#include "core/thread_services.h"

namespace lumo {

const DecoderOps& builtin_decoder_ops() {
  static const DecoderOps ops = {
      gen2::compute_slice_table, gen2::expand_frame,        gen2::filter_slice_seams,
      gen2::install_kernels,     gen1::gen1_state_size,     gen1::gen1_state_init,
      gen1::gen1_decode_frame,   audio::audio_decoder_size, audio::audio_decoder_init,
      audio::audio_decode_block, audio::audio_block_bytes,  audio::audio_overlap_bytes,
      audio::audio_restart,
  };
  return ops;
}

void install_builtin_services() {
  install_thread_services();
  install_sound_services();
}

}  // namespace lumo
