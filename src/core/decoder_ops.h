// The decoders as the playback core calls them: a table of entry points, so
// the core links without them and tests can put recording fakes in their
// place. Any entry may be null; that part of the work is then skipped.
#pragma once

#include "audio/audio_decoder.h"
#include "gen1/gen1_decoder.h"
#include "gen2/gen2_decoder.h"

namespace lumo {

struct DecoderOps {
  decltype(&gen2::compute_slice_table) compute_slice_table;
  decltype(&gen2::expand_frame) expand_frame;
  decltype(&gen2::filter_slice_seams) filter_slice_seams;
  decltype(&gen2::install_kernels) install_kernels;

  decltype(&gen1::gen1_state_size) gen1_state_size;
  decltype(&gen1::gen1_state_init) gen1_state_init;
  decltype(&gen1::gen1_decode_frame) gen1_decode_frame;

  decltype(&audio::audio_decoder_size) audio_decoder_size;
  decltype(&audio::audio_decoder_init) audio_decoder_init;
  decltype(&audio::audio_decode_block) audio_decode_block;
  decltype(&audio::audio_block_bytes) audio_block_bytes;
  decltype(&audio::audio_overlap_bytes) audio_overlap_bytes;
  decltype(&audio::audio_restart) audio_restart;
};

// What the core is wired to, defined in one place where the library is
// assembled (and by the core's tests, with fakes); lumo_core itself defines
// neither. The decoders:
const DecoderOps& builtin_decoder_ops();
// The services of the library's own threads (the IO thread, the asynchronous
// decode close hook, the mixing thread), put into the core's services by the first open.
void install_builtin_services();

}  // namespace lumo
