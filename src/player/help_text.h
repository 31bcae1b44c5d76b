// The help shown for an unknown or repeated switch, an empty file list, or a
// request for help.
#pragma once

namespace lumo::player {

constexpr const char* kHelpTitle = "Lumo Video Player Help";
constexpr const char* kVersion = "2.4c/1.994c";

// Lines separated by "\n"; a tab between each switch and its text.
const char* help_text();

}  // namespace lumo::player
