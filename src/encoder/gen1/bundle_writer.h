// Writes a plane's descriptors and bundle refills around the inline data of
// its rows. Refills are planned so that each bundle runs dry exactly where
// the decoder refills it; descriptors are chosen from the values sent.
#pragma once

#include <cstdint>
#include <vector>

#include "encoder/common/bit_writer.h"
#include "encoder/gen1/block_coding.h"

namespace lumo::enc::gen1 {

// `rows[r]` are the values the blocks of block row r take from the bundles,
// `inline_rows[r]` the bits they read inline, in block order.
std::vector<uint8_t> write_plane(uint32_t width, const std::vector<BundleValues>& rows,
                                 const std::vector<BitWriter>& inline_rows, bool old_colours);

// The byte a colour is sent as (old streams fold colours around 128).
uint8_t stored_colour(uint8_t colour, bool old_colours);

}  // namespace lumo::enc::gen1
