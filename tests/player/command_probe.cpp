// Parses its own command line the way the player does and prints the outcome:
// the embedded text, the screen-saver mode, whether the help shows, the names.
#include <cstdio>

#include "player/command_line.h"
#include "player/embedded_command_line.h"
#include "player/process_arguments.h"

int main(int argc, char** argv) {
  using namespace lumo::player;
  const std::string embedded = embedded_command_line();
  const ProcessArguments args = build_process_arguments(argc, argv);
  CommandLineInput in;
  in.embedded = embedded;
  in.process_command_line = args.command_line;
  in.executable_name = args.executable_name;
  in.help_requested = args.help_requested;
  const CommandLine out = parse_command_line(in);
  std::printf("[%s] saver %d help %d loops %d files", embedded.c_str(),
              static_cast<int>(out.screen_saver.mode), out.show_help ? 1 : 0,
              out.settings.loop_count);
  for (const std::string& f : out.files) std::printf(" [%s]", f.c_str());
  std::printf("\n");
  return 0;
}
