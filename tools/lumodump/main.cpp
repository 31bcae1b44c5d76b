// lumodump: decodes a Lumo file frame by frame and describes each frame.
#include <cstdio>

#include "dump.h"
#include "standard_options.h"

int main(int argc, char** argv) {
  const int answered =
      lumo::tools::answer_standard_options("lumodump", lumodump::usage(), argc, argv);
  if (answered >= 0) return answered;
  lumodump::Options options;
  std::string error;
  if (!lumodump::parse_options(argc, argv, &options, &error)) {
    // A missing file leaves the usage as the message: printed once.
    if (error != lumodump::usage()) std::fprintf(stderr, "lumodump: %s\n", error.c_str());
    return lumo::tools::usage_error(lumodump::usage());
  }
  return lumodump::run(options, stdout, stderr);
}
