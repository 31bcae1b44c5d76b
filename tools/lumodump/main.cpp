// lumodump: decodes a Lumo file frame by frame and describes each frame.
#include <cstdio>

#include "dump.h"

int main(int argc, char** argv) {
  lumodump::Options options;
  std::string error;
  if (!lumodump::parse_options(argc, argv, &options, &error)) {
    std::fprintf(stderr, "lumodump: %s\n", error.c_str());
    return 1;
  }
  return lumodump::run(options, stdout, stderr);
}
