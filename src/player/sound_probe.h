// Whether sound can play here, asked once before the first file.
#pragma once

#include <string>

namespace lumo::player {

// Opens and closes a sound device: empty when one opens, else why none does.
// libasound's own reports are silenced first: it prints many lines to stderr
// for one missing card, at every attempt.
std::string probe_sound_device();

}  // namespace lumo::player
