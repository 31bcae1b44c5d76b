// Encoding of one first-generation plane: a block type for every 8x8 block
// (or a half-resolution 16x16 area), then the plane's descriptors, bundle
// refills and inline data in the order the decoder reads them.
#pragma once

#include <cstdint>
#include <vector>

#include "encoder/gen1/block_coding.h"

namespace lumo::enc::gen1 {

struct PlaneInput {
  uint32_t width = 0, height = 0;  // multiples of 8
  const uint8_t* target = nullptr;
  uint32_t target_pitch = 0;
  const uint8_t* previous = nullptr;  // the decoded previous picture; null on key frames
  uint32_t previous_pitch = 0;
  double max_mse = 10.0;     // allowed mean squared error per block
  bool old_colours = false;  // versions f, g, h
  uint8_t* expected =
      nullptr;  // optional: receives the picture the decoder will make, pitch = width
};

struct PlaneStats {
  uint64_t types[kBlockTypeCount] = {};      // scaled areas counted once
  uint64_t sub_types[kBlockTypeCount] = {};  // of scaled areas
  void add(const PlaneStats& o) {
    for (uint32_t k = 0; k < kBlockTypeCount; ++k) {
      types[k] += o.types[k];
      sub_types[k] += o.sub_types[k];
    }
  }
};

// The plane's bytes, a whole number of 32-bit words.
std::vector<uint8_t> encode_plane(const PlaneInput& in, PlaneStats* stats);

}  // namespace lumo::enc::gen1
