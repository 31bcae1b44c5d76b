// Command-line options of lumodump. Each option is one entry of a table, so
// new outputs are added without touching the parser.
#pragma once

#include <cstdint>
#include <string>

namespace lumodump {

struct Options {
  std::string file;
  uint32_t frames = 0;   // 0: every frame of the file once
  uint32_t threads = 0;  // workers that decode each frame's slices (1-8); 0: this thread
  std::string planes;    // decoded planes of every frame
  std::string pixels;    // the copy into a buffer after every frame (needs a surface)
  int32_t surface = -1;
  uint32_t copy_flags = 0;
  std::string wav;    // decoded sound of one track
  int32_t track = 0;  // its track id
};

// Fills `out`; on failure returns false with a message for the user.
bool parse_options(int argc, const char* const* argv, Options* out, std::string* error);

const char* usage();

}  // namespace lumodump
