// Times in the video: the texts the slider shows and the frame a jump of a
// few seconds lands on.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace lumo::player {

// Start of a frame (1-based) in milliseconds at rate / rate_div frames per
// second; 0 without a rate.
uint64_t frame_start_ms(uint32_t frame, uint32_t rate, uint32_t rate_div);

// "mm:ss", whole seconds; minutes go past 59 rather than adding hours.
std::string clock_text(uint64_t ms);

// "mm:ss / mm:ss": the shown frame's start and the length of all frames;
// empty without a rate.
std::string position_text(uint32_t shown_frame, uint32_t frame_count, uint32_t rate,
                          uint32_t rate_div);

// Frames in `ms` milliseconds (rounded, sign kept); 0 without a rate.
int64_t frames_in_ms(int64_t ms, uint32_t rate, uint32_t rate_div);

// The frame a jump of `delta` frames from the shown frame lands on: the key
// frame at or before the aim (the aim held within 1 ... frame_count), so that
// only the key frame needs decoding. Forward, when no key frame lies between
// the shown frame and the aim, it is the aim itself.
uint32_t jump_target(uint32_t shown_frame, uint32_t frame_count, int64_t delta,
                     const std::function<uint32_t(uint32_t)>& key_frame_at_or_before);

}  // namespace lumo::player
