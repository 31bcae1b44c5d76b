// Mask tables of the edge filters.
#include "gen2/kernels/kernels.h"

namespace lumo::gen2 {

// Entry s1 + 4 * s2. A side of strength 0 keeps both its samples, 1 moves only
// the sample next to the edge, 2 and 3 move both. Words 4..7 are unused.
#define M(m0, m1, m2, m3) \
  { m0, m1, m2, m3, 0, 0, 0, 0 }
alignas(16) const int16_t kEdgeMasks[16][8] = {
    M(0, 0, 0, 0),     M(0, -1, 0, 0),    M(-1, -1, 0, 0),  M(-1, -1, 0, 0),  M(0, 0, -1, 0),
    M(0, -1, -1, 0),   M(-1, -1, -1, 0),  M(-1, -1, -1, 0), M(0, 0, -1, -1),  M(0, -1, -1, -1),
    M(-1, -1, -1, -1), M(-1, -1, -1, -1), M(0, 0, -1, -1),  M(0, -1, -1, -1), M(-1, -1, -1, -1),
    M(0, 0, 0, 0),  // both sides 3: never filtered
};
#undef M

alignas(16) const int16_t kResidualMasks[5][8] = {
    {0, 0, 0, 0, 0, 0, 0, 0},         {0, 0, 0, 0, 0, 0, 0, 0},
    {-1, -1, -1, -1, -1, -1, -1, -1}, {-1, -1, -1, -1, -1, -1, -1, -1},
    {-1, -1, -1, -1, -1, -1, -1, -1},
};

}  // namespace lumo::gen2
