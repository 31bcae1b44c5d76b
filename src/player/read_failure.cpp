// A file that cannot be read to its end (cut short, or its frame index
// pointing beyond it): the core decodes nothing more and finds every frame
// due at once, so the file ends here; the user is told, and the list goes on.
#include "player/player_state.h"

namespace lumo::player {
namespace {

// The core keeps no text of its own for a failed frame read.
constexpr const char* kReadError = "Error reading Lumo file.";

}  // namespace

void end_file_on_read_error(Player& p) {
  decode_finish(p);
  p.finished = true;
  p.file_failed = true;
  const std::string core_text = lumo_last_error();
  const std::string text = core_text.empty() ? kReadError : core_text;
  platform::show_message_box("Lumo Error", text.c_str(), platform::BoxKind::kError, p.window,
                             p.file_name.c_str());
}

}  // namespace lumo::player
