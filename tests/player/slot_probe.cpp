/*
 * Prints the embedded command line between brackets, so empty or padded text shows.
 */
#include <cstdio>

#include "player/embedded_command_line.h"

int main() {
  std::printf("[%s]\n", lumo::player::embedded_command_line().c_str());
  return 0;
}
