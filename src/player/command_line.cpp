/*
 * Turns the startup input into a CommandLine. It assembles the command text, removes cancelled
 * switches, parses the switches, applies the screen-saver request, and finally takes the file list
 * from what is left of the text.
 */
#include "player/command_line.h"

#include "player/command_text.h"
#include "player/file_list.h"
#include "player/switch_parser.h"

namespace lumo::player {

CommandLine parse_command_line(const CommandLineInput& input) {
  CommandLine out;
  const bool saver = is_screen_saver_name(input.executable_name);
  if (saver) out.screen_saver = screen_saver_request(input.process_command_line);

  std::string text = assemble_command_text(input.embedded, input.process_command_line, saver);
  // Cancelling runs before parsing, so a switch cancelled by "/-X" never reaches parse_switches.
  apply_cancelling(text);
  out.settings = parse_switches(text, input.quick_play);
  apply_screen_saver(out.screen_saver, out.settings);

  out.show_help = input.help_requested || holds_switch(text) || only_blanks(text);
  out.file_list = std::string(trim_blanks(text));
  out.files = split_file_list(out.file_list);
  return out;
}

}  // namespace lumo::player
