/*
 * Fills entries 0 through size inclusive, so the table needs size + 1 floats.
 */
#include "audio/trig_table.h"

#include "audio/table_formulas.h"

namespace lumo::audio {

void build_trig_table(uint32_t size, float* table) {
  for (uint32_t u = 0; u <= size; ++u) table[u] = trig_table_entry(u, size);
}

}  // namespace lumo::audio
