// Fill orders of run-filled blocks: 64 positions (row * 8 + column) each.
#pragma once

#include <cstdint>

namespace lumo::gen1 {

extern const uint8_t kRunScans[16][64];

}  // namespace lumo::gen1
