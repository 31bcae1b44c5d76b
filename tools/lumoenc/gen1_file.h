// First-generation output of lumoenc: the picture stream through the
// first-generation encoder, the sound through the shared audio encoder.
#pragma once

#include <string>
#include <vector>

#include "encoder/audio/audio_encoder.h"

namespace lumoenc {

struct Gen1Options {
  std::string input, output, alpha;
  std::vector<std::string> audio;
  char version = 'i';
  int quality = 75;
  uint32_t keyint = 50;
  lumo::enc::audio::AudioForm form = lumo::enc::audio::AudioForm::kCommon;
};

// Writes the file; returns the process exit code, messages on stderr/stdout.
int encode_gen1_file(const Gen1Options& o);

}  // namespace lumoenc
