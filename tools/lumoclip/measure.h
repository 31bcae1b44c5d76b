// Measurements of encoded files through the decode library: fidelity
// against the source picture stream, and decoding speed.
#pragma once

#include <cstdint>
#include <string>

namespace lumoclip {

// Prints "psnr Y Cb Cr" (mean over frames of each frame's PSNR in dB, and
// the count of frames). With alpha_source the alpha plane is compared
// with the luma of that stream instead ("psnr-alpha A").
int measure_psnr(const std::string& source, const std::string& file,
                 const std::string& alpha_source);

// Decodes every frame of the file `runs` times from memory on `threads`
// threads (1 or 2; with 2 the slices are split between two threads) and
// prints the fastest run as frames per second, by wall time and by
// processor time.
int measure_speed(const std::string& file, uint32_t threads, uint32_t runs);

}  // namespace lumoclip
