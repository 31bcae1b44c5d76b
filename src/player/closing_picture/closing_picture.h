// The player's built-in closing picture: a one-frame first-generation file
// made at build time by the project's encoder.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lumo {

const uint8_t* closing_picture_data();
size_t closing_picture_size();

}  // namespace lumo
