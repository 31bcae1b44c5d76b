// Decoding and reconstruction of one 32 x 32 macroblock in either coding mode.
#pragma once

#include "gen2/decoder_context.h"

namespace lumo::gen2 {

// Reads the macroblock at (m.x, m.y), reconstructs its kept pixels, stores its
// vectors in row.mv_cur, its quantizers in row.q_cur (integer mode) and its
// information words in row.words_cur.
void decode_macroblock(const MbContext& m);

}  // namespace lumo::gen2
