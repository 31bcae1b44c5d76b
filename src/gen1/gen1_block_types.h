// Block types of a first-generation plane, as the type bundle codes them.
#pragma once

#include <cstdint>

namespace lumo::gen1 {

enum BlockType : uint32_t {
  kSkip = 0,
  kScaled = 1,
  kMotion = 2,
  kRun = 3,
  kResidue = 4,
  kIntra = 5,
  kFill = 6,
  kInter = 7,
  kPattern = 8,
  kRaw = 9,
};
constexpr uint32_t kBlockTypeCount = 10;

}  // namespace lumo::gen1
