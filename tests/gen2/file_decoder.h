// Test harness: decodes every frame of a second-generation file into a
// FrameBuffers the way the playback core does (audio packets stepped over,
// seams filtered, buffer sets switched) and dumps the planes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "container/container_file.h"
#include "gen2/gen2_decoder.h"

namespace lumo::gen2::test {

// How one frame's slices are decoded: given the payload and the table,
// decode every slice (in one call or several).
using SliceRunner = std::function<void(FrameBuffers* fb, const uint8_t* payload, const uint8_t* end,
                                       uint32_t has_alpha, uint32_t keyframe,
                                       const SliceTable& table, uint8_t* seams)>;

// All slices in one call.
void run_all_slices(FrameBuffers* fb, const uint8_t* payload, const uint8_t* end,
                    uint32_t has_alpha, uint32_t keyframe, const SliceTable& table, uint8_t* seams);

struct DecodedFile {
  std::string error;                         // empty on success
  std::vector<std::vector<uint8_t>> frames;  // planes dump of each frame
  uint32_t width = 0, height = 0;            // FrameBuffers luma size
  uint32_t chroma_width = 0, chroma_height = 0;
  bool alpha = false;
  SliceTable table{};
};

DecodedFile decode_file(const std::vector<uint8_t>& file, const SliceRunner& runner);

// The first byte where `expected` (frames one after the other) differs from
// the decoded planes, as "frame F plane P at (x, y): got G, reference R";
// empty when they are equal.
std::string first_difference(const DecodedFile& d, const std::vector<uint8_t>& expected);

}  // namespace lumo::gen2::test
