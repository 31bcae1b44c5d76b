#include "audio/table_formulas.h"

#include <cmath>

namespace lumo::audio {

float trig_table_entry(uint32_t u, uint32_t size) {
  const double half_pi = 1.5707963267948966192313216916398;
  // Past the eighth wave the sine of the complement keeps full relative
  // precision for the small values near the end of the table.
  if (2 * u <= size) return static_cast<float>(std::cos(half_pi * u / size));
  return static_cast<float>(std::sin(half_pi * (size - u) / size));
}

float quantizer_value(uint32_t i) { return static_cast<float>(std::pow(10.0, 0.0664 * i)); }

}  // namespace lumo::audio
