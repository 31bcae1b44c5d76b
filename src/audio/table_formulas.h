// The formulas behind the audio decoder's numeric tables, evaluated in double
// and rounded once to float. The build-time generator and the run-time table
// builder both use them, so built and constant tables agree bit for bit.
#pragma once

#include <cstdint>

namespace lumo::audio {

// cos(pi * u / (2 * size)) for 0 <= u <= size.
float trig_table_entry(uint32_t u, uint32_t size);

// 10^(0.0664 i).
float quantizer_value(uint32_t i);

}  // namespace lumo::audio
