// Reader of 16-bit PCM sound files (RIFF "WAVE", one or two channels).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lumo::enc {

struct Sound {
  uint32_t rate = 0;
  uint32_t channels = 0;
  std::vector<int16_t> samples;  // interleaved
  size_t frames() const { return channels ? samples.size() / channels : 0; }
};

// Parses a whole file held in memory; false with `error` set when the data is
// not 16-bit PCM with one or two channels.
bool parse_wav(const std::vector<uint8_t>& bytes, Sound* out, std::string* error);
bool read_wav_file(const std::string& path, Sound* out, std::string* error);

// The 44-byte-header file for a sound; used by tools and tests.
std::vector<uint8_t> wav_bytes(const Sound& sound);

}  // namespace lumo::enc
