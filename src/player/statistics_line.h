// The one-line running statistics shown above the picture with /Q.
#pragma once

#include <cstdint>
#include <string>

#include "lumo/lumo.h"

namespace lumo::player {

std::string statistics_line(const RealtimeStats& s, uint32_t shown_frame);

}  // namespace lumo::player
